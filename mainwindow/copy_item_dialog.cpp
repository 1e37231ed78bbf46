/*
 * Lets the user pick which model columns a text copy takes, then copies the selected list rows.
 * Each of the kCopyItemRows rows pairs a column combo with a check box. SyncChecks moves copy
 * flags between those boxes and the model's columns. OnSelectColumn keeps the rows on distinct
 * columns through MoveCollidingRows. The flags reach the model while the user works, so
 * ChooseAndCopyRows uses them after the dialog however it closed.
 */
#include "mainwindow/copy_item_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "mainwindow/clipboard_text.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/column_choice.h"
#include "mainwindow/model/column_view.h"
#include "mainwindow/model/copy_text.h"
#include "mainwindow/model/list_model.h"
#include "platform/ui/wx_text.h"

using lv::ToWx;

namespace {

constexpr int kBorder = 4;
constexpr int kComboWidth = 200;

}  // namespace

LumenvaleSelectCopyItem::LumenvaleSelectCopyItem(wxWindow* parent, CVListModel& model)
    : wxDialog(parent, IDD_SELECT_COPY_ITEM, ToWx(u"コピーするアイテムを選択")), m_Model(model) {
  wxArrayString captions;
  std::vector<int32_t> kinds;
  for (int32_t i = 0; i < m_Model.GetColumnCount(); ++i) {
    captions.Add(ToWx(m_Model.GetColumn(i)->m_Caption));
    kinds.push_back(m_Model.GetColumn(i)->m_Kind);
  }
  // InitialRowColumns gives each row a column index, starting from the column that
  // FirstCopyRowColumn finds among the column kinds.
  const std::vector<int32_t> shown =
      InitialRowColumns(FirstCopyRowColumn(kinds), kCopyItemRows, m_Model.GetColumnCount());
  auto* rows = new wxFlexGridSizer(2, kBorder, kBorder);
  for (size_t row = 0; row < kCopyItemRows; ++row) {
    const int offset = static_cast<int>(row);
    m_CopyCheck[row] = new wxCheckBox(this, IDC_COPYITEM_CHECK1 + offset, wxEmptyString);
    m_pColumnCombo[row] =
        new wxChoice(this, IDC_COPYITEM_COLUMN1 + offset, wxDefaultPosition, wxSize(kComboWidth, -1), captions);
    // With no columns the combos stay unselected and GetSelection later returns -1; SyncChecks
    // returns at once on a zero count.
    if (!captions.empty()) m_pColumnCombo[row]->SetSelection(shown[row]);
    rows->Add(m_CopyCheck[row], 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(m_pColumnCombo[row], 1, wxEXPAND);
    Bind(
        wxEVT_CHOICE, [this, row](wxCommandEvent&) { OnSelectColumn(row); }, IDC_COPYITEM_COLUMN1 + offset);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { SyncChecks(1); }, IDC_COPYITEM_CHECK1 + offset);
  }
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(rows, 0, wxALL | wxEXPAND, kBorder * 2);
  auto* ok = new wxButton(this, wxID_OK, ToWx(u"OK（Ctrl+C）"));
  page->Add(ok, 0, wxALL | wxALIGN_RIGHT, kBorder * 2);
  SetSizerAndFit(page);
  ok->SetDefault();
  Bind(wxEVT_CHAR_HOOK, &LumenvaleSelectCopyItem::OnCharHook, this);
  // Shows the flags as the dialog opens; this already stores into the model any defaults that
  // ApplyDefaultCopyFlags set.
  SyncChecks(0);
  CentreOnParent();
}

std::vector<int32_t> LumenvaleSelectCopyItem::RowColumns() const {
  std::vector<int32_t> columns;
  for (wxChoice* combo : m_pColumnCombo) columns.push_back(combo->GetSelection());
  return columns;
}

void LumenvaleSelectCopyItem::SyncChecks(int mode) {
  const int32_t count = m_Model.GetColumnCount();
  if (count == 0) return;
  std::vector<int32_t> kinds;
  std::vector<int32_t> flags;
  for (int32_t i = 0; i < count; ++i) {
    kinds.push_back(m_Model.GetColumn(i)->m_Kind);
    flags.push_back(m_Model.GetColumn(i)->m_CopyFlag);
  }
  ApplyDefaultCopyFlags(kinds, flags);
  const std::vector<int32_t> columns = RowColumns();
  for (size_t row = 0; row < kCopyItemRows; ++row) {
    const int32_t column = columns[row];
    // Rows with no selection (-1) are skipped, and so is any index past the model's columns.
    if (column < 0 || column >= count) continue;
    if (mode == 0) {
      m_CopyCheck[row]->SetValue(flags[column] != 0);
    } else {
      flags[column] = m_CopyCheck[row]->GetValue() ? 1 : 0;
    }
  }
  // Written back in both modes, so even mode 0 stores the defaults chosen above.
  for (int32_t i = 0; i < count; ++i) m_Model.GetColumn(i)->m_CopyFlag = flags[i];
}

void LumenvaleSelectCopyItem::OnSelectColumn(size_t row) {
  std::vector<int32_t> columns = RowColumns();
  MoveCollidingRows(columns, row, m_Model.GetColumnCount());
  // All combos are reset, because MoveCollidingRows may have changed rows other than the one
  // picked.
  for (size_t i = 0; i < kCopyItemRows; ++i) m_pColumnCombo[i]->SetSelection(columns[i]);
  SyncChecks(0);
}

void LumenvaleSelectCopyItem::OnCharHook(wxKeyEvent& event) {
  // Only Ctrl alone counts: the modifiers must equal wxMOD_CONTROL exactly, so Ctrl+Shift+C passes
  // through. Every other key is skipped on to normal handling, such as Esc.
  if (event.GetKeyCode() == 'C' && event.GetModifiers() == wxMOD_CONTROL) {
    EndModal(wxID_OK);
    return;
  }
  event.Skip();
}

void ChooseCopyColumns(wxWindow* parent, CVListModel& model) {
  LumenvaleSelectCopyItem dialog(parent, model);
  RunModalDialog(dialog);
}

void ChooseAndCopyRows(wxWindow* parent, CVListModel& model, const wxListCtrl& list) {
  ChooseCopyColumns(parent, model);
  std::vector<int32_t> rows;
  for (long item = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
       item = list.GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    // MapRow turns the list's item index into the model's row.
    rows.push_back(model.MapRow(static_cast<int32_t>(item)));
  }
  // With no selected rows the clipboard is not touched.
  if (rows.empty()) return;
  CopyTextToClipboard(MakeModelCopyText(model, rows));
}
