/*
 * A list control that asks for its rows' texts through OnGetItemText instead of storing them, and
 * takes its columns, captions and cell texts from a CVListModel, which gets this list back through
 * SetList. It widens columns to fit their captions, the status texts and the largest numbers, and
 * caps the row count so the rows' total height stays within an int. It also carries out the
 * model's requests: yes/no questions, menu commands posted to the parent, and calls queued on the
 * UI thread.
 */
#include "mainwindow/line_list_ctrl.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "mainwindow/control_ids.h"
#include "mainwindow/model/cell_text.h"
#include "mainwindow/model/column_view.h"
#include "mainwindow/model/number_column.h"
#include "platform/message_box.h"
#include "platform/ui/wx_text.h"
#include "platform/ui_thread.h"

namespace {

// The generic list keeps the rows' total height in an int: half of its range
// leaves room for the header and the control's own arithmetic.
constexpr int64_t kMaxRowsHeight = INT_MAX / 2;
// Space a row takes beyond its text (margins and the rule between rows).
constexpr int kRowPadding = 4;
// Space a cell keeps around its text: the list's margins on both sides.
constexpr int kCellMargin = 12;

int WidestText(const wxListCtrl& list, const std::vector<std::u16string>& texts) {
  int widest = 0;
  for (const std::u16string& text : texts) widest = std::max(widest, list.GetTextExtent(lv::ToWx(text)).GetWidth());
  return widest;
}

}  // namespace

int FittedColumnWidth(const wxListCtrl& list, const CVList& view, int width) {
  // A column at or below the folded width stays folded.
  if (width <= kFoldedColumnWidth) return width;
  int needed = list.GetTextExtent(lv::ToWx(view.m_Caption)).GetWidth();
  if (view.m_Kind == KIND_STATUS) needed = std::max(needed, WidestText(list, AllStatusTexts()));
  // Only widens: width 40 with a 50-pixel caption gives 62, while width 80 stays 80.
  return std::max(width, needed + kCellMargin);
}

CLineListCtrl::CLineListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxListCtrl(parent, id, position, size, kStyle) {}

void CLineListCtrl::SetModel(CVListModel* model) {
  m_pModel = model;
  if (model) model->SetList(this);
}

void CLineListCtrl::ShowModelColumns() {
  DeleteAllColumns();
  if (!m_pModel) return;
  for (int32_t i = 0; i < m_pModel->GetColumnCount(); ++i) {
    const CVList* column = m_pModel->GetColumn(i);
    const int format = column->m_Format == CVList::ALIGN_RIGHT ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT;
    InsertColumn(i, lv::ToWx(column->m_Caption), format, FittedColumnWidth(*this, *column, column->m_Width));
  }
}

void CLineListCtrl::FitColumnCaptions() {
  if (!m_pModel) return;
  // The control's and the model's column counts can differ until ShowModelColumns runs again, so
  // only the columns both have are fitted.
  const int32_t columns = std::min(m_pModel->GetColumnCount(), static_cast<int32_t>(GetColumnCount()));
  for (int32_t i = 0; i < columns; ++i) {
    const int width = GetColumnWidth(i);
    const int fitted = FittedColumnWidth(*this, *m_pModel->GetColumn(i), width);
    if (fitted != width) SetColumnWidth(i, fitted);
  }
}

void CLineListCtrl::FitNumberColumns(const std::function<int64_t(int32_t kind)>& largestOf) {
  if (!m_pModel) return;
  int digitWidth = 0;
  // In a proportional font the digits can differ in width, so the widest one is used.
  for (const wxChar digit : wxString(wxT("0123456789")))
    digitWidth = std::max(digitWidth, GetTextExtent(digit).GetWidth());
  const int32_t columns = std::min(m_pModel->GetColumnCount(), static_cast<int32_t>(GetColumnCount()));
  for (int32_t i = 0; i < columns; ++i) {
    const int32_t kind = m_pModel->GetColumn(i)->m_Kind;
    if (!IsWholeNumberKind(kind)) continue;
    const int width = GetColumnWidth(i);
    const int fitted = WidthForNumbers(width, largestOf(kind), digitWidth, kCellMargin);
    if (fitted != width) SetColumnWidth(i, fitted);
  }
}

int32_t CLineListCtrl::GetMaxItemCount() const {
  int rowHeight = GetCharHeight() + kRowPadding;
  wxRect rect;
  // A real row taller than the font's estimate wins.
  if (GetItemCount() > 0 && GetItemRect(0, rect)) rowHeight = std::max(rowHeight, rect.height);
  // With rows 20 pixels high, 1073741823 / 20 gives at most 53687091 rows; the max with 1 keeps
  // the division off zero.
  return static_cast<int32_t>(kMaxRowsHeight / std::max(rowHeight, 1));
}

bool CLineListCtrl::TrySetItemCount(int32_t count) {
  // A rejected count leaves the list's row count as it was.
  if (count < 0 || count > GetMaxItemCount()) return false;
  SetItemCount(count);
  return true;
}

void CLineListCtrl::Redraw() { Refresh(); }

int32_t CLineListCtrl::GetNextSelected(int32_t row) {
  // Passing -1 starts the search at the first row; the result is -1 when no row after `row` is
  // selected.
  return static_cast<int32_t>(GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

bool CLineListCtrl::AskYesNo(std::u16string_view question) {
  // No is the default button, so Enter answers no.
  return lv::ShowMessageBox(question, lv::MB_YESNO | lv::MB_DEFBUTTON2) == lv::IDYES;
}

void CLineListCtrl::QueueOnUiThread(std::function<void()> call) { lv::RunOnUiThread(std::move(call), false); }

void CLineListCtrl::PostCommand(int32_t command) {
  // The command reaches the parent later, as a menu event; without a parent it is dropped.
  if (wxWindow* parent = GetParent()) wxQueueEvent(parent, new wxCommandEvent(wxEVT_MENU, WxCommandId(command)));
}

wxString CLineListCtrl::OnGetItemText(long item, long column) const {
  if (!m_pModel || m_pModel->GetColumnCount() == 0) return wxString();
  const CVList* view = m_pModel->GetColumn(static_cast<int32_t>(column));
  // MapRow turns the list's row into the row the column reads from.
  std::u16string text = view->GetDisplayText(m_pModel->MapRow(static_cast<int32_t>(item)));
  // The cut counts UTF-16 units.
  if (text.size() > kMaxCellUnits) text.resize(kMaxCellUnits);
  return lv::ToWx(text);
}
