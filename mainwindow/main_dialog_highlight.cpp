// The highlight rows under the preview (強調1 to 強調3) and the hit strip
// beside it: the rows push their texts and options into the current pane,
// whose marks follow at once and whose strip is marked anew on the
// hit-marking worker; the 分布 toggle opens and closes both; the ↑/↓
// buttons (held, they repeat) step from hit to hit (so do F3 and Shift+F3,
// mainwindow/main_dialog_keys.cpp); a
// click on the strip scrolls the pane to the hit; the refresh shows the
// counts and the marking's progress on 色.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/hit_selection.h"
#include "platform/format.h"
#include "platform/ui/wx_text.h"

using lv::FromWx;
using lv::ToWx;

namespace {

constexpr std::u16string_view kDistributionClosed = u"分布";
constexpr std::u16string_view kDistributionOpen = u"閉じる";
constexpr std::u16string_view kNoHitsText = u"-/-";
constexpr std::u16string_view kRegexInvalidText = u"正規表現不正";

void SetLabelIfChanged(wxWindow* window, const std::u16string& text) {
  const wxString label = ToWx(text);
  if (window->GetLabel() != label) window->SetLabel(label);
}

}  // namespace

// ------------------------------------------------------------------ the rows

void CLumenvale_searchDlg::ApplyHighlightKey(int editId) {
  CProgramState& state = m_State;
  CColorCEdit* pane = CurrentPane();
  if (!pane || state.m_DistributionVisible == 0) return;
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    if (m_HighlightRows[k].m_Edit->GetId() != editId) continue;
    const int32_t slot = static_cast<int32_t>(k);
    pane->ClearColor(slot);
    pane->ResetColorFields();
    pane->SetHighlightPattern(FromWx(m_HighlightRows[k].m_Edit->GetValue()), slot);
    RestartHitStrip();
  }
}

void CLumenvale_searchDlg::ReadHighlightOptions(int editId) {
  CColorCEdit* pane = CurrentPane();
  if (!pane) return;
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    const CHighlightRow& row = m_HighlightRows[k];
    pane->SetSlotOptions(static_cast<int32_t>(k), row.m_MatchCase->GetValue() ? 1 : 0,
                         row.m_WholeWord->GetValue() ? 1 : 0, row.m_Regex->GetValue() ? 1 : 0);
    EnableRowOptions(static_cast<int32_t>(k));
  }
  ApplyHighlightKey(editId);
}

void CLumenvale_searchDlg::ShowSlotOptions(int32_t row, const CColorCEdit& pane) {
  const CMarkSlot& slot = pane.GetSlots()[row];
  m_HighlightRows[row].m_WholeWord->SetValue(slot.m_WholeWord == 1);
  m_HighlightRows[row].m_MatchCase->SetValue(slot.m_MatchCase == 1);
  m_HighlightRows[row].m_Regex->SetValue(slot.m_UseRegex == 1);
  EnableRowOptions(row);
}

void CLumenvale_searchDlg::EnableRowOptions(int32_t row) {
  // An expression is searched as written: word mode and case do not apply.
  const bool plain = !m_HighlightRows[row].m_Regex->GetValue();
  m_HighlightRows[row].m_WholeWord->Enable(plain);
  m_HighlightRows[row].m_MatchCase->Enable(plain);
}

void CLumenvale_searchDlg::RestartHitStrip() {
  CProgramState& state = m_State;
  CColorCEdit* pane = CurrentPane();
  if (!pane || state.m_DistributionVisible == 0) {
    state.m_HitStripModel.Restart(nullptr);
    return;
  }
  auto snapshot = std::make_shared<CMarkSnapshot>();
  snapshot->m_pText = m_PaneDocuments[CurrentTab()].m_pText;
  snapshot->m_Slots = pane->GetSlots();
  snapshot->m_SelStart = state.m_PreviewDoc.m_SelStart.load();
  snapshot->m_SelEnd = state.m_PreviewDoc.m_SelEnd.load();
  snapshot->m_pCharTables = &state.m_WildMatcher;
  state.m_HitStripModel.Restart(std::move(snapshot));
}

// ------------------------------------------------------------------ the toggle

void CLumenvale_searchDlg::OnBnClickedDistribution(bool ctrlHeld) {
  CProgramState& state = m_State;
  CHighlightRow& second = m_HighlightRows[1];
  if (ctrlHeld && second.m_WholeWord->GetValue()) {
    second.m_WholeWord->SetValue(false);
    ReadHighlightOptions(second.m_Edit->GetId());
  }
  // Ctrl+F on an open strip only jumps to the second row.
  if (ctrlHeld && state.m_DistributionVisible != 0) {
    second.m_Edit->SetFocus();
    second.m_Edit->SelectAll();
    return;
  }
  state.m_DistributionVisible = 1 - state.m_DistributionVisible;
  if (state.m_DistributionVisible == 0) {
    m_DistributionButton->SetLabel(ToWx(kDistributionClosed));
    if (CColorCEdit* pane = CurrentPane()) {
      for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) {
        pane->ClearColor(slot);
        pane->SetHighlightPattern(u"", slot);
      }
    }
    RestartHitStrip();
  } else {
    m_DistributionButton->SetLabel(ToWx(kDistributionOpen));
    // The rows are laid out before the focus goes to one of them; what they
    // hold marks the pane again.
    LayoutControls();
    for (const CHighlightRow& row : m_HighlightRows) ApplyHighlightKey(row.m_Edit->GetId());
    second.m_Edit->SetFocus();
    second.m_Edit->SelectAll();
    if (!m_MarkingStarted) {
      m_MarkingStarted = true;
      state.m_MarkCtl.Request();
    }
  }
  ShowSelectedHit(m_LineList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
  LayoutControls();
}

// ------------------------------------------------------------------ stepping and the strip

void CLumenvale_searchDlg::StepHitOnce(const CHitStep& step) {
  CColorCEdit* pane = CurrentPane();
  if (!pane) return;
  const std::optional<CMarkHit> hit = m_State.m_HitStripModel.StepHit(step.m_Slot, step.m_Step);
  if (!hit) return;
  pane->SetTextSelection(hit->m_Start, hit->m_End);
  pane->EnsureCaretVisible();
}

void CLumenvale_searchDlg::OnHitStepPress(int32_t slot, int32_t step) {
  StepHitOnce(m_StepRepeat.Press(slot, step, CHitStepRepeat::CTime::clock::now()));
  // The refresh disables the button when its slot has no hits, and the
  // toolkit then never delivers the release to it: the panel, which stays
  // enabled, holds the mouse until the button goes up.
  if (!m_Panel->HasCapture()) m_Panel->CaptureMouse();
}

void CLumenvale_searchDlg::OnStripEntry(int32_t line) {
  CColorCEdit* pane = CurrentPane();
  if (!pane) return;
  const std::shared_ptr<const CMarkText>& text = m_PaneDocuments[CurrentTab()].m_pText;
  if (!text || line < 0 || line >= text->GetLineCount()) return;
  const int32_t paneLine = pane->GetDisplayLineOf(text->m_LineStarts[line]);
  pane->ScrollDisplayLines(
      FocusScrollLines(paneLine, m_State.m_FileFocusOffset, pane->GetFirstDisplayLine(), pane->LinesOnScreen()));
}

// ------------------------------------------------------------------ refresh

void CLumenvale_searchDlg::RefreshHighlightRows() {
  CProgramState& state = m_State;
  const CHitStripModel& strip = state.m_HitStripModel;
  const CColorCEdit* pane = CurrentPane();
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    const CHighlightRow& row = m_HighlightRows[k];
    const int32_t slot = static_cast<int32_t>(k);
    const int32_t hits = strip.GetHitCount(slot);
    std::u16string counter(kNoHitsText);
    if (pane && pane->GetSlots()[slot].m_UseRegex == 1 && pane->m_RegexValid[slot] == 0) {
      counter = kRegexInvalidText;
    } else if (hits > 0) {
      counter = lv::FormatText(u"%d/%d", strip.GetCurrentHit(slot) + 1, hits);
    }
    SetLabelIfChanged(row.m_Counter, counter);
    row.m_Up->Enable(hits > 0);
    row.m_Down->Enable(hits > 0);
  }
  SetLabelIfChanged(m_ColorButton, MarkProgressCaption(strip.GetMarkLine(), strip.GetMarkLineCount()));
}
