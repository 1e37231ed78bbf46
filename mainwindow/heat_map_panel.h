// The heat map of the side panel: the cells of the search's grid
// (search/heatmap_search.h CHeatMapGrid) over two axes of dates or body
// measurements, each cell shaded red by its count, with the axes' labels.
// The window's 50 ms refresh paints what the search added into an
// off-screen bitmap, which the paint handler shows; a click on a cell hands
// that cell to the window, which lists its records.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mainwindow/hit_grid.h"
#include "search/heatmap_search.h"

class CHeatMapPanel : public wxWindow {
 public:
  CHeatMapPanel(wxWindow* parent, wxWindowID id, CHeatMapGrid& cells);

  // The axes of search kind `searchKind`: their labels (until an empty one
  // ends an axis) set the number of columns and rows; the cells, the frame
  // and the labels are painted anew.
  void SetAxes(int32_t searchKind, int32_t axisX, int32_t axisY);
  // The window's refresh: paints the cells the search added since the last
  // call (frame, labels and every cell again after a new search).
  void RefreshCells();
  // Called with the column and row of a clicked cell.
  void SetCellClickHandler(std::function<void(int32_t column, int32_t row)> handler) {
    m_CellClickHandler = std::move(handler);
  }

  // The off-screen picture the paint handler shows.
  const wxBitmap& GetBitmap() const { return m_Bitmap; }
  const CHitGridGeometry& GetGeometry() const { return m_Grid.m_Geometry; }
  const std::vector<std::u16string>& GetColumnLabels() const { return m_ColumnLabels; }
  const std::vector<std::u16string>& GetRowLabels() const { return m_RowLabels; }

 private:
  void SyncGeometry();
  void DrawLabels(wxDC& dc) const;
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);

  CHeatMapGrid& m_Cells;
  CHitGrid m_Grid;
  wxBitmap m_Bitmap;
  std::vector<std::u16string> m_ColumnLabels;
  std::vector<std::u16string> m_RowLabels;
  std::function<void(int32_t column, int32_t row)> m_CellClickHandler;
};
