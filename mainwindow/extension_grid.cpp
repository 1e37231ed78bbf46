/*
 * Shows a CSeparationGrid model as a read-only wxGrid: one row per extension, and for each column
 * the hits and files. CExtensionGridTable serves cell text and attributes straight from the model
 * and asks the view for colours and icons. SyncWithModel compares the model's version with the one
 * last shown; on a change it reshapes the table, refreshes the row icons and repaints. Left clicks
 * on cells and on column labels go to the m_OnCellClick and m_OnHeaderClick callbacks.
 */
#include "mainwindow/extension_grid.h"

#include <wx/artprov.h>
#include <wx/dc.h>
#include <wx/mimetype.h>
#include <wx/settings.h>

#include <memory>

#include "platform/format.h"
#include "platform/ui/wx_text.h"
#include "search/grid_classification.h"

namespace {

constexpr int kIconSize = 16;
constexpr int kColumnWidth = 60;
constexpr int kIconMargin = 2;
// Background of a selected cell: red 0xE1, green 0xEB, blue 0xEB.
constexpr unsigned char kSelectedRed = 0xE1;
constexpr unsigned char kSelectedGreenBlue = 0xEB;
// Rows of these keep the plain file icon: row 0 ("*") and internet
// shortcuts.
constexpr std::u16string_view kShortcutExtension = u"URL";

// Column 0: the row's icon, then its extension.
class CExtensionRenderer : public wxGridCellStringRenderer {
 public:
  explicit CExtensionRenderer(const CExtensionGrid& view) : m_View(view) {}

  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int column,
            bool isSelected) override {
    (void)isSelected;
    // isSelected is forced to false, so the grid's own selection colour is never painted; a
    // selection shows only through the attribute background that CellBackground gives.
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, column, false);
    int x = rect.x + kIconMargin;
    const wxBitmap& icon = m_View.RowIcon(row);
    if (icon.IsOk()) {
      // The icon is centred vertically: a 16-pixel icon in a 20-pixel row starts 2 pixels down.
      dc.DrawBitmap(icon, x, rect.y + (rect.height - icon.GetHeight()) / 2, true);
      x += icon.GetWidth() + kIconMargin;
    }
    SetTextColoursAndFont(grid, attr, dc, false);
    // Text starts after the icon and its margin; without a valid icon it starts at kIconMargin.
    grid.DrawTextRectangle(dc, grid.GetCellValue(row, column), wxRect(x, rect.y, rect.GetRight() - x, rect.height),
                           wxALIGN_LEFT, wxALIGN_CENTRE);
  }

  wxGridCellRenderer* Clone() const override { return new CExtensionRenderer(m_View); }

 private:
  const CExtensionGrid& m_View;
};

}  // namespace

// The model seen as a grid table; its shape follows the model when the view
// syncs (Reshape), since a wxGrid must be told of every change of shape.
class CExtensionGridTable : public wxGridTableBase {
 public:
  CExtensionGridTable(const CSeparationGrid& model, const CExtensionGrid& view) : m_Model(model), m_View(view) {}

  int GetNumberRows() override { return m_Rows; }
  int GetNumberCols() override { return m_Columns; }
  bool IsEmptyCell(int, int) override { return false; }
  void SetValue(int, int, const wxString&) override {}

  wxString GetValue(int row, int column) override {
    if (column == kGridCaptionColumn) return lv::ToWx(m_Model.RowExtension(row));
    // Each data cell reads hits over files, for example 3/10.
    return lv::ToWx(lv::FormatText(u"%d/%d", m_Model.Hits(row, column), m_Model.Files(row, column)));
  }

  wxString GetColLabelValue(int column) override { return lv::ToWx(m_Model.ColumnCaption(column)); }

  wxGridCellAttr* GetAttr(int row, int column, wxGridCellAttr::wxAttrKind) override {
    // A new attribute is made for every cell, so its colours follow the model's current selection
    // and hit counts.
    auto* attr = new wxGridCellAttr();
    attr->SetBackgroundColour(m_View.CellBackground(row, column));
    attr->SetTextColour(m_View.CellTextColour(row, column));
    attr->SetReadOnly();
    if (column == kGridCaptionColumn) {
      attr->SetRenderer(new CExtensionRenderer(m_View));
    } else {
      attr->SetAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    }
    return attr;
  }

  void Reshape(int rows, int columns) {
    Resize(m_Rows, rows, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, wxGRIDTABLE_NOTIFY_ROWS_DELETED);
    Resize(m_Columns, columns, wxGRIDTABLE_NOTIFY_COLS_APPENDED, wxGRIDTABLE_NOTIFY_COLS_DELETED);
  }

 private:
  void Resize(int& count, int wanted, wxGridTableRequest appended, wxGridTableRequest deleted) {
    // Without an attached grid nothing changes, the count included, so a later call still sees the
    // difference.
    if (wanted == count || !GetView()) return;
    const int before = count;
    count = wanted;
    if (wanted > before) {
      // An append carries only the number added: going from 3 to 5 rows sends 2.
      wxGridTableMessage message(this, appended, wanted - before);
      GetView()->ProcessTableMessage(message);
    } else {
      // A delete gives the first removed position and the number removed: going from 5 to 3 rows
      // sends position 3, count 2.
      wxGridTableMessage message(this, deleted, wanted, before - wanted);
      GetView()->ProcessTableMessage(message);
    }
  }

  const CSeparationGrid& m_Model;
  const CExtensionGrid& m_View;
  int m_Rows = 0;
  int m_Columns = 0;
};

CExtensionGrid::CExtensionGrid(wxWindow* parent, int id, CSeparationGrid& model, const int32_t& iconFlag)
    : wxGrid(parent, id),
      m_Model(model),
      m_IconFlag(iconFlag),
      m_Table(new CExtensionGridTable(model, *this)),
      m_ShownVersion(model.Version() - 1) {
  SetTable(m_Table, true);
  SetRowLabelSize(0);
  SetDefaultColSize(kColumnWidth);
  EnableEditing(false);
  EnableDragGridSize(false);
  DisableDragRowSize();
  SetCellHighlightPenWidth(0);
  SetCellHighlightROPenWidth(0);
  m_PlainIcon = wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_LIST, wxSize(kIconSize, kIconSize));
  GetGridWindow()->Bind(wxEVT_LEFT_DOWN, &CExtensionGrid::OnGridWindowLeftDown, this);
  Bind(wxEVT_GRID_LABEL_LEFT_CLICK, &CExtensionGrid::OnLabelLeftClick, this);
}

void CExtensionGrid::SyncWithModel() {
  const uint32_t version = m_Model.Version();
  if (version == m_ShownVersion) return;
  m_ShownVersion = version;
  // Batching holds repaints while the shape and the icons change.
  BeginBatch();
  m_Table->Reshape(m_Model.RowCount(), m_Model.ColumnCount());
  UpdateRowIcons();
  EndBatch();
  ForceRefresh();
}

wxColour CExtensionGrid::CellBackground(int32_t row, int32_t column) const {
  if (m_Model.IsSelected(row, column)) return wxColour(kSelectedRed, kSelectedGreenBlue, kSelectedGreenBlue);
  return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
}

wxColour CExtensionGrid::CellTextColour(int32_t row, int32_t column) const {
  // Caption cells always use normal text; a data cell with no hits is greyed.
  const bool listed = column == kGridCaptionColumn || m_Model.Hits(row, column) != 0;
  return wxSystemSettings::GetColour(listed ? wxSYS_COLOUR_WINDOWTEXT : wxSYS_COLOUR_GRAYTEXT);
}

const wxBitmap& CExtensionGrid::RowIcon(int32_t row) const {
  // Rows outside the icon list, such as before the first sync, get the plain icon.
  if (row < 0 || static_cast<size_t>(row) >= m_RowIcons.size()) return m_PlainIcon;
  return m_RowIcons[row].second;
}

void CExtensionGrid::UpdateRowIcons() {
  const int32_t rows = m_Model.RowCount();
  m_RowIcons.resize(rows);
  for (int32_t row = 0; row < rows; ++row) {
    const std::u16string extension = m_Model.RowExtension(row);
    // An icon already loaded for the same extension is kept, so a sync that leaves a row's
    // extension unchanged does no new lookup.
    if (m_RowIcons[row].second.IsOk() && m_RowIcons[row].first == extension) continue;
    // Row 0 always keeps the plain icon.
    m_RowIcons[row] = {extension, row == 0 ? m_PlainIcon : IconOfExtension(extension)};
  }
}

wxBitmap CExtensionGrid::IconOfExtension(const std::u16string& extension) {
  // With the icon flag at 0, or for the shortcut extension, no lookup is made.
  if (m_IconFlag == 0 || extension == kShortcutExtension) return m_PlainIcon;
  std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromExtension(lv::ToWx(extension)));
  wxIconLocation location;
  if (!type || !type->GetIcon(&location) || !location.IsOk()) return m_PlainIcon;
  // Bitmaps are cached by the icon's file name, so extensions that resolve to the same file share
  // one bitmap.
  auto cached = m_IconCache.find(location.GetFileName());
  if (cached != m_IconCache.end()) return cached->second;
  wxBitmap bitmap = m_PlainIcon;
  const wxIcon icon(location);
  if (icon.IsOk()) {
    wxBitmap full;
    full.CopyFromIcon(icon);
    wxImage image = full.ConvertToImage();
    // The bitmap is rescaled to 16 by 16; if loading or conversion fails, the plain icon is cached
    // and returned instead.
    if (image.IsOk()) bitmap = wxBitmap(image.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH));
  }
  m_IconCache.emplace(location.GetFileName(), bitmap);
  return bitmap;
}

void CExtensionGrid::OnGridWindowLeftDown(wxMouseEvent& event) {
  // The position is unscrolled before it is mapped. A click past the last cell gives -1
  // coordinates, which the callback gets as they are. The event is not skipped, so the grid's own
  // click handling does not run.
  const wxGridCellCoords cell = XYToCell(CalcUnscrolledPosition(event.GetPosition()));
  if (m_OnCellClick) m_OnCellClick(cell.GetRow(), cell.GetCol());
}

void CExtensionGrid::OnLabelLeftClick(wxGridEvent& event) {
  // A negative row marks a column label; a negative column, the corner, is ignored.
  if (event.GetRow() < 0 && event.GetCol() >= 0 && m_OnHeaderClick) m_OnHeaderClick(event.GetCol());
}
