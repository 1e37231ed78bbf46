// The extension grid 1173: a wxGrid over the grid model of the search state
// (search/grid_classification.h). Column 0 shows each row's extension with
// the icon of its file type from the MIME database; the other cells show
// "listed/classified". A selected cell has a tinted background; a cell
// without listed files has grey text. Clicks go to the window through two
// callbacks; the grid itself neither selects nor edits anything.
#pragma once

#include <wx/grid.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CSeparationGrid;
class CExtensionGridTable;

class CExtensionGrid : public wxGrid {
 public:
  // `iconFlag` is the setting m_CKeySeparationIconViewFlg: 0 gives every row
  // the plain file icon.
  CExtensionGrid(wxWindow* parent, int id, CSeparationGrid& model, const int32_t& iconFlag);

  // Brings the rows, columns, icons and texts up to the model; does nothing
  // when the model did not change since the last call.
  void SyncWithModel();

  // The look of a cell as drawn.
  wxColour CellBackground(int32_t row, int32_t column) const;
  wxColour CellTextColour(int32_t row, int32_t column) const;
  const wxBitmap& RowIcon(int32_t row) const;

  // A click in the cell area: the cell, or -1 and -1 outside every cell.
  std::function<void(int32_t row, int32_t column)> m_OnCellClick;
  // A click on a column header.
  std::function<void(int32_t column)> m_OnHeaderClick;

 private:
  void OnGridWindowLeftDown(wxMouseEvent& event);
  void OnLabelLeftClick(wxGridEvent& event);
  void UpdateRowIcons();
  wxBitmap IconOfExtension(const std::u16string& extension);

  CSeparationGrid& m_Model;
  const int32_t& m_IconFlag;
  CExtensionGridTable* m_Table;
  uint32_t m_ShownVersion;
  // Per shown row: its extension and icon.
  std::vector<std::pair<std::u16string, wxBitmap>> m_RowIcons;
  // Icons already made, by the file of the MIME database's icon.
  std::map<wxString, wxBitmap> m_IconCache;
  wxBitmap m_PlainIcon;
};
