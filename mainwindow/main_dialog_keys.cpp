// The keyboard of the main window, in one place: every key reaches the
// window's char hook before the focused control, which gets only the keys
// the hook leaves. Ctrl+A selects everything in the focused list, text box
// or pane; Ctrl+C copies the line list's rows or the file list's selection;
// Ctrl+S goes to the search box; ↑ and ↓ in the search box or its history
// list step through the index's keys (with Shift through the history);
// Ctrl+F opens the highlight rows; F3 and Shift+F3 step from hit to hit;
// Enter and Esc do nothing, so they never close the window or press a
// button.
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/hit_step.h"

namespace {

// True when `focus` is `window` or lies inside it (a list's rows are a
// window of their own inside the list).
bool IsWithin(const wxWindow* focus, const wxWindow* window) {
  for (const wxWindow* w = focus; w; w = w->GetParent()) {
    if (w == window) return true;
  }
  return false;
}

bool IsEnterOrEscape(int key) { return key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE; }

}  // namespace

void CLumenvale_searchDlg::BindKeyEvents() { Bind(wxEVT_CHAR_HOOK, &CLumenvale_searchDlg::OnCharHook, this); }

void CLumenvale_searchDlg::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const int modifiers = event.GetModifiers();
  wxWindow* focus = wxWindow::FindFocus();
  if (IsEnterOrEscape(key)) return;
  if (modifiers == wxMOD_CONTROL) {
    switch (key) {
      case 'A':
        if (SelectAllInFocus(focus)) return;
        break;
      case 'C':
        if (IsWithin(focus, m_LineList)) {
          // Once the key has been handled: the copy-column chooser is modal.
          CallAfter([this] {
            if (!IsClosing()) CopyLineListSelection();
          });
          return;
        }
        if (focus == m_FileList) {
          CopyFileListSelection();
          return;
        }
        break;
      case 'S':
        m_SearchEdit->SetFocus();
        m_SearchEdit->SelectAll();
        return;
      case 'F':
        m_DistributionByCtrl = true;
        PostCommand(IDC_TOGGLE_DISTRIBUTION);
        return;
      default:
        break;
    }
  }
  if (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT) {
    const bool shift = modifiers == wxMOD_SHIFT;
    if (key == WXK_F3) {
      int32_t focusedRow = -1;
      for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
        if (focus == m_HighlightRows[k].m_Edit) focusedRow = static_cast<int32_t>(k);
      }
      StepHitOnce(F3Step(focusedRow, m_State.m_HitStripModel.GetCurrentSlot(), shift));
      return;
    }
    const bool up = key == WXK_UP || key == WXK_NUMPAD_UP;
    const bool down = key == WXK_DOWN || key == WXK_NUMPAD_DOWN;
    if ((up || down) && (focus == m_SearchEdit || IsWithin(focus, m_HistoryCombo))) {
      StepSearchInput(up, shift);
      return;
    }
  }
  event.Skip();
}

bool CLumenvale_searchDlg::SelectAllInFocus(wxWindow* focus) {
  if (IsWithin(focus, m_LineList)) {
    m_LineList->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    return true;
  }
  if (auto* pane = dynamic_cast<CColorCEdit*>(focus)) {
    pane->SelectAll();
    return true;
  }
  if (auto* edit = dynamic_cast<wxTextCtrl*>(focus)) {
    edit->SelectAll();
    // A box of one line shows a position by moving its caret there, which
    // drops the selection.
    if (edit->IsMultiLine()) edit->ShowPosition(edit->GetLastPosition());
    return true;
  }
  return false;
}
