// The preview panes of the main window: one highlighting pane per search
// tab (the last one wraps its lines) with the line-number gutter, the line
// scroller and the hit strip beside it, the loading of a clicked hit's file
// on the preview's loader, the selection and scroll of the hit, the switch
// between the tabs' panes, the spins of the file list and of the focus
// offset, and the double-click word selection. The highlight rows and the
// strip's stepping are main_dialog_highlight.cpp.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "indexer/doc_text.h"
#include "indexer/file_name_db.h"
#include "mainwindow/arrow_spin.h"
#include "mainwindow/clipboard_text.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/hit_strip_window.h"
#include "mainwindow/line_gutter.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/listing_display.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/file_list_rewrite.h"
#include "mainwindow/model/hit_selection.h"
#include "mainwindow/model/line_scroll.h"
#include "mainwindow/model/preview_loader.h"
#include "mainwindow/model/word_selection.h"
#include "mainwindow/preview_reader_link.h"
#include "mainwindow/progress_line_window.h"
#include "platform/ui/wx_text.h"
#include "platform/utf16.h"
#include "search/keyword_search.h"

using lv::FromWx;
using lv::ToWx;

namespace {

// Texts that ShowSelectedHit writes into the path line: the first when the listing holds -1 listed
// lines, the second when the clicked item maps to no listed row, the third while the file is
// loading. OnPreviewLoaded puts the fourth into the pane itself when the loader returns no text.
constexpr std::u16string_view kInvalidListingText = u" 無効な指定です。";
constexpr std::u16string_view kNoRowText = u" ―";
constexpr std::u16string_view kLoadingText = u" 読み込み中...";
constexpr std::u16string_view kOpenErrorText = u"ファイルオープンエラー";
// The tab of a path without a folder.
constexpr std::u16string_view kTabLabelWithoutFolder = u"FILE1";
// The path line is read back at most this long for the tab label.
constexpr size_t kTabLabelSourceLength = 4000;
// The one pane that wraps its lines.
constexpr size_t kWrappingPane = kSearchTabCount - 1;

// A wx text position (a count of characters) as a UTF-16 offset in `text`,
// and back.
int32_t Utf16OffsetOf(std::u16string_view text, long position) {
  // Walks `position` characters and counts a high surrogate with its following unit as one
  // character. For u"a" + a surrogate pair + u"b", position 2 gives 1 + 2 = 3. The walk stops at
  // the end of `text`. A high surrogate in the last unit counts as a single unit.
  int32_t offset = 0;
  for (long i = 0; i < position && offset < static_cast<int32_t>(text.size()); ++i) {
    offset += lv::IsHighSurrogate(text[offset]) && offset + 1 < static_cast<int32_t>(text.size()) ? 2 : 1;
  }
  return offset;
}

// The reverse walk counts one character per step over `offset` units. For the same text, offset 3
// gives position 2. An offset inside a pair (2) also gives 2, because the pair is passed whole.
long PositionOfUtf16(std::u16string_view text, int32_t offset) {
  long position = 0;
  for (int32_t i = 0; i < offset && i < static_cast<int32_t>(text.size()); ++position) {
    i += lv::IsHighSurrogate(text[i]) && i + 1 < static_cast<int32_t>(text.size()) ? 2 : 1;
  }
  return position;
}

// The controls of a highlight row from left to right.
std::vector<wxWindow*> RowControls(const CLumenvale_searchDlg::CHighlightRow& row) {
  // The order is the order of creation in CreatePreviewControls, which hides every control of a
  // row through this list.
  return {row.m_Caption,   row.m_Edit,      row.m_Up,    row.m_Down, row.m_Counter,
          row.m_WholeWord, row.m_MatchCase, row.m_Regex, row.m_Link};
}

}  // namespace

// ------------------------------------------------------------------ controls

void CLumenvale_searchDlg::CreatePreviewControls() {
  // Every control is a child of the panel. The panes and the highlight rows start hidden.
  // SwitchFileView shows only the current tab's pane.
  wxWindow* p = m_Panel;
  m_FileListSpin = new CArrowSpin(p, IDC_FILE_LIST_SPIN);
  m_FocusOffsetSpin = new CArrowSpin(p, IDC_PANE_SPIN);
  m_DistributionButton =
      new wxButton(p, IDC_TOGGLE_DISTRIBUTION, ToWx(u"分布"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  m_ColorButton = new wxButton(p, IDC_COLOR_BUTTON, ToWx(u"色"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  m_LineScroll = new wxScrollBar(p, IDC_LINE_SCROLL, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
  m_HitStrip = new CHitStripWindow(p, wxID_ANY, m_State.m_HitStripModel);
  m_LineGutter = new CLineGutter(p, IDC_LINE_GUTTER);
  for (size_t k = 0; k < m_ViewEdit.size(); ++k) {
    // Pane ids run on from IDC_PANE_FIRST in tab order. SwitchFileView relies on this, because it
    // stores IDC_PANE_FIRST + tab as the current view id. Only the last pane gets line wrapping.
    m_ViewEdit[k] = new CColorCEdit(p, IDC_PANE_FIRST + static_cast<int>(k), k == kWrappingPane);
    m_ViewEdit[k]->Hide();
  }
  // Each table has three entries, indexed by the row. Row 0 links to the search key
  // (FinishShowHit), row 1 to the clipboard (RefreshPreview), and row 2 to the double-click word
  // (SelectWordAtCaret).
  const int editIds[] = {IDC_HIGHLIGHT_EDIT_0, IDC_HIGHLIGHT_EDIT_1, IDC_HIGHLIGHT_EDIT_2};
  const int upIds[] = {IDC_HIT_UP_0, IDC_HIT_UP_1, IDC_HIT_UP_2};
  const int downIds[] = {IDC_HIT_DOWN_0, IDC_HIT_DOWN_1, IDC_HIT_DOWN_2};
  const int counterIds[] = {IDC_HIT_COUNT_0, IDC_HIT_COUNT_1, IDC_HIT_COUNT_2};
  const int wordIds[] = {IDC_WORD_UNIT_0, IDC_WORD_UNIT_1, IDC_WORD_UNIT_2};
  const int caseIds[] = {IDC_MATCH_CASE_0, IDC_MATCH_CASE_1, IDC_MATCH_CASE_2};
  const int regexIds[] = {IDC_REGEX_0, IDC_REGEX_1, IDC_REGEX_2};
  const int linkIds[] = {IDC_SEARCH_KEY_LINK, IDC_CLIPBOARD_LINK, IDC_DOUBLE_CLICK_LINK};
  const char16_t* captions[] = {u"強調1", u"強調2", u"強調3"};
  const char16_t* links[] = {u"検索キー連動", u"クリップボード連動", u"ダブルクリック連動"};
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    CHighlightRow& row = m_HighlightRows[k];
    row.m_Caption = new wxStaticText(p, wxID_ANY, ToWx(captions[k]));
    row.m_Edit = new wxTextCtrl(p, editIds[k], wxEmptyString);
    row.m_Up = new wxButton(p, upIds[k], ToWx(u"↑"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    row.m_Down = new wxButton(p, downIds[k], ToWx(u"↓"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    // The counter starts as "-/-". It is centred and keeps its size when its text changes.
    row.m_Counter = new wxStaticText(p, counterIds[k], ToWx(u"-/-"), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    row.m_WholeWord = new wxCheckBox(p, wordIds[k], ToWx(u"単語単位"));
    row.m_MatchCase = new wxCheckBox(p, caseIds[k], ToWx(u"大小文字を区別"));
    row.m_Regex = new wxCheckBox(p, regexIds[k], ToWx(u"正規表現"));
    row.m_Link = new wxCheckBox(p, linkIds[k], ToWx(links[k]));
    for (wxWindow* control : RowControls(row)) control->Hide();
  }
  m_ColorButton->Hide();
  m_HitStrip->Hide();
  // Last, so that it lies over the window's top edge.
  m_ProgressLine = new CProgressLineWindow(p, wxID_ANY);
}

void CLumenvale_searchDlg::BindPreviewEvents() {
  Bind(
      wxEVT_LIST_ITEM_SELECTED,
      [this](wxListEvent& event) {
        event.Skip();
        // The press that changes the selection records the item here. The LEFT_UP handler then
        // skips that item, so the hit is shown only once. A click on a row that is already
        // selected raises no selection event, so LEFT_UP shows it.
        m_LineListSelectedByPress = event.GetIndex();
        OnLineListClick(event.GetIndex());
      },
      IDC_LINE_LIST);
  // A click on the row already selected shows its hit again (the list
  // hands its rows' mouse events up, in its rows' coordinates, before it
  // acts on them).
  m_LineList->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    event.Skip();
    m_LineListSelectedByPress = -1;
  });
  m_LineList->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    const long item = m_LineList->HitTest(event.GetPosition(), flags);
    // std::exchange also resets the mark to -1, so the next click starts clean. LEFT_DOWN resets
    // it too, before any selection event.
    if (item < 0 || item == std::exchange(m_LineListSelectedByPress, -1)) return;
    // Only a row still selected after the click is shown. A click that deselects it shows nothing.
    if (m_LineList->GetItemState(item, wxLIST_STATE_SELECTED) != 0) OnLineListClick(item);
  });
  // The button and the menu command share this handler. A Ctrl state recorded earlier in
  // m_DistributionByCtrl is used once and cleared; otherwise the live Ctrl key decides.
  const auto toggle = [this](wxCommandEvent&) {
    if (!IsClosing()) OnBnClickedDistribution(std::exchange(m_DistributionByCtrl, false) || wxGetKeyState(WXK_CONTROL));
  };
  Bind(wxEVT_BUTTON, toggle, IDC_TOGGLE_DISTRIBUTION);
  Bind(wxEVT_MENU, toggle, IDC_TOGGLE_DISTRIBUTION);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { PostCommand(IDC_TOGGLE_DISTRIBUTION); }, WxCommandId(ID_VIEW_DISTRIBUTION));
  // A left button going up on a step button, or anywhere while the panel
  // holds the mouse after a press on one, ends the repetition.
  const auto release = [this](wxMouseEvent& event) {
    // A step ends on release and also drops any mouse capture the panel holds. A lost capture
    // (465) ends the repetition without releasing.
    event.Skip();
    m_StepRepeat.Release();
    if (m_Panel->HasCapture()) m_Panel->ReleaseMouse();
  };
  m_Panel->Bind(wxEVT_LEFT_UP, release);
  m_Panel->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_StepRepeat.Release(); });
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    CHighlightRow& row = m_HighlightRows[k];
    const int editId = row.m_Edit->GetId();
    // The edit's id, captured by value, tells ApplyHighlightKey and ReadHighlightOptions which row
    // changed. A text change re-applies the key; a box change re-reads the options.
    row.m_Edit->Bind(wxEVT_TEXT, [this, editId](wxCommandEvent&) { ApplyHighlightKey(editId); });
    for (wxCheckBox* box : {row.m_WholeWord, row.m_MatchCase, row.m_Regex})
      box->Bind(wxEVT_CHECKBOX, [this, editId](wxCommandEvent&) { ReadHighlightOptions(editId); });
    const int32_t slot = static_cast<int32_t>(k);
    // ↑ steps by -1 and ↓ by +1 through the hits of this row's slot.
    for (const auto& [button, step] : {std::pair{row.m_Up, -1}, std::pair{row.m_Down, +1}}) {
      const auto press = [this, slot, step = step](wxMouseEvent& event) {
        event.Skip();
        OnHitStepPress(slot, step);
      };
      button->Bind(wxEVT_LEFT_DOWN, press);
      // A quick second press arrives as a double click rather than a press, so it starts a step
      // too.
      button->Bind(wxEVT_LEFT_DCLICK, press);
      button->Bind(wxEVT_LEFT_UP, release);
    }
  }
  m_HitStrip->SetEntryHandler([this](int32_t line) { OnStripEntry(line); });
  // All six scroll kinds go to OnLineScroll, which turns the event type into an ELineScroll
  // action.
  for (const auto& type : {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
                           wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE})
    m_LineScroll->Bind(type, &CLumenvale_searchDlg::OnLineScroll, this);
  // OnDeltaposFileViewOffset subtracts its delta, so the up arrow lowers the file-list offset. The
  // focus spin adds its delta.
  m_FileListSpin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { OnDeltaposFileViewOffset(+1); });
  m_FileListSpin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { OnDeltaposFileViewOffset(-1); });
  m_FocusOffsetSpin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { OnDeltaposFileFocusOffset(+1); });
  m_FocusOffsetSpin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { OnDeltaposFileFocusOffset(-1); });
  for (CColorCEdit* pane : m_ViewEdit) {
    pane->Bind(wxEVT_STC_UPDATEUI, [this](wxStyledTextEvent& event) {
      // Skip lets the pane handle its own update. Any scroll or edit in a pane then redraws the
      // gutter's numbers.
      event.Skip();
      RefreshGutter();
    });
  }
  // The double-click word selection of the panes and the search box.
  std::vector<wxWindow*> selecting(m_ViewEdit.begin(), m_ViewEdit.end());
  // The search box and the search caption also take the double-click word selection.
  selecting.insert(selecting.end(), {m_SearchEdit, m_SearchCaption});
  for (wxWindow* target : selecting) {
    target->Bind(wxEVT_LEFT_DCLICK, [this, target](wxMouseEvent& event) {
      // When SelectWordAtCaret does not handle the window, the control's default double-click
      // runs.
      if (!SelectWordAtCaret(target)) event.Skip();
    });
  }
}

void CLumenvale_searchDlg::InitPreview() {
  CProgramState& state = m_State;
  for (std::unique_ptr<CDocText>& doc : state.m_pViewDoc) {
    // Only missing per-tab documents are created, so documents that already exist are kept.
    if (!doc) doc = std::make_unique<CDocText>();
  }
  // The loader's thread only queues: a command, and the clearing of the
  // pane that is current when the UI thread gets to it.
  const auto refresh = [this] { PostCommand(IDC_REFRESH_TICK); };
  const auto clearColors = [this] {
    CallAfter([this] {
      if (CColorCEdit* pane = CurrentPane()) pane->ClearAllColors();
    });
  };
  m_PreviewReaderLink = std::make_unique<CPreviewReaderLink>(refresh, clearColors);
  // The preview document reports to the reader link for both its owner and its highlight.
  // ReleasePreview removes these pointers only while they still point at this link.
  state.m_PreviewDoc.m_pOwner = m_PreviewReaderLink.get();
  state.m_PreviewDoc.m_pHighlight = m_PreviewReaderLink.get();
  state.m_PreviewDoc.m_pHitGrid = &state.m_HitStripModel;
  for (CColorCEdit* pane : m_ViewEdit) {
    pane->m_pCharTables = &state.m_WildMatcher;
    // Every slot of every pane starts as (match case 0, whole word 1, regex 0), in the argument
    // order that SwitchFileView uses. The current pane then takes the boxes' values through the
    // SwitchFileView call below.
    for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) pane->SetSlotOptions(slot, 0, 1, 0);
  }
  // As the start leaves the rows: 単語単位 only in the third, 検索キー連動 and
  // ダブルクリック連動 on.
  const std::array<bool, 3> wordUnits = {false, false, true};
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    m_HighlightRows[k].m_WholeWord->SetValue(wordUnits[k]);
    m_HighlightRows[k].m_MatchCase->SetValue(false);
    m_HighlightRows[k].m_Regex->SetValue(false);
  }
  m_HighlightRows[0].m_Link->SetValue(true);
  m_HighlightRows[1].m_Link->SetValue(false);
  m_HighlightRows[2].m_Link->SetValue(true);
  // The boxes become the current pane's options.
  SwitchFileView(state.m_CurSearchTab, state.m_CurSearchTab);
}

void CLumenvale_searchDlg::StartPreviewWorkers() {
  CProgramState& state = m_State;
  StartHitMarkWorker(state.m_MarkCtl, state.m_PreviewDoc, state.m_TerminateFLG, state.m_BackgroundPriority);
  // The loader's callback runs off the UI thread. CallAfter moves the result onto the UI thread,
  // and OnPreviewLoaded then checks it against the pending ticket.
  m_PreviewLoader = std::make_unique<CPreviewLoader>(state.m_PreviewDoc, [this](CPreviewLoadResult result) {
    CallAfter([this, result = std::move(result)] { OnPreviewLoaded(result); });
  });
}

bool CLumenvale_searchDlg::StopPreviewLoader() {
  // True means there is no loader or it has ended. False means it was told to stop but is still
  // running.
  if (!m_PreviewLoader) return true;
  m_PreviewLoader->Stop();
  return m_PreviewLoader->HasEnded();
}

void CLumenvale_searchDlg::ReleasePreview() {
  // The loader is destroyed first, so it runs no more. Only then are the document's pointers to
  // the reader link cleared.
  m_PreviewLoader.reset();
  CDocText& preview = m_State.m_PreviewDoc;
  if (preview.m_pOwner == m_PreviewReaderLink.get()) preview.m_pOwner = nullptr;
  if (preview.m_pHighlight == m_PreviewReaderLink.get()) preview.m_pHighlight = nullptr;
}

CColorCEdit* CLumenvale_searchDlg::CurrentPane() const {
  const int32_t tab = CurrentTab();
  return tab >= 0 ? m_ViewEdit[tab] : nullptr;
}

int32_t CLumenvale_searchDlg::CurrentTab() const {
  const int32_t tab = m_State.m_CurSearchTab;
  // The result is -1 when the stored tab is out of range or its pane does not exist. Every caller
  // checks for a negative tab before indexing m_ViewEdit.
  return tab >= 0 && tab < static_cast<int32_t>(kSearchTabCount) && m_ViewEdit[tab] ? tab : -1;
}

// Ticket 0 stands for "nothing pending". ShowSelectedHit stores 0 when there is no loader, and
// ShowPaneText and OnPreviewLoaded reset it to 0.
bool CLumenvale_searchDlg::IsPreviewLoading() const { return m_PendingTicket != 0; }

void CLumenvale_searchDlg::MarkProgressDirty() {
  if (m_ProgressLine) m_ProgressLine->MarkDirty();
}

// ------------------------------------------------------------------ refresh

void CLumenvale_searchDlg::RefreshPreview() {
  CColorCEdit* pane = CurrentPane();
  if (!pane || !m_HitStrip) return;
  CProgramState& state = m_State;
  const int32_t lines = pane->GetDisplayLineCount();
  // The range is counted in display lines, so wrapped rows count. The page is at least 1. The
  // scrollbar is set again only when one of the three values differs.
  const int32_t page = std::max(pane->m_VisibleLineCount, 1);
  const int32_t first = pane->GetFirstDisplayLine();
  if (m_LineScroll->GetRange() != lines || m_LineScroll->GetPageSize() != page ||
      m_LineScroll->GetThumbPosition() != first)
    m_LineScroll->SetScrollbar(first, page, lines, page);

  // The step repeat returns a step only when one is due at this moment. Holding a step button
  // therefore steps through hits at the repeat's pace from this refresh.
  if (const std::optional<CHitStep> step = m_StepRepeat.Tick(CHitStepRepeat::CTime::clock::now())) StepHitOnce(*step);
  pane->Repaint();
  RefreshGutter();
  m_HitStrip->RefreshMarks();
  RefreshHighlightRows();

  // Every sixth refresh reads the clipboard while row 1 is linked. SetValue, unlike ChangeValue,
  // raises the text event, so the new text is applied as the row's key.
  if (m_TickCount % 6 == 0 && m_HighlightRows[1].m_Link->IsChecked()) {
    std::u16string text;
    if (ReadClipboardText(text) && text != m_LastClipboardText) {
      m_LastClipboardText = text;
      m_HighlightRows[1].m_Edit->SetValue(ToWx(text));
    }
  }
  // The progress line is updated every other refresh, from the search and display counters of the
  // workers.
  if (m_TickCount % 2 == 0) {
    m_ProgressLine->UpdateProgress({state.m_SearchProgress.load(), state.m_SearchProgressTotal.load(),
                                    state.m_DisplayProgress.load(), state.m_DisplayProgressTotal.load()});
  }
}

void CLumenvale_searchDlg::RefreshGutter() {
  const CColorCEdit* pane = CurrentPane();
  if (!pane || !m_LineGutter) return;
  const wxString path = m_PathEdit->GetValue();
  // An empty path line, or one holding a single space, leaves the gutter blank instead of
  // numbering it.
  if (path.empty() || path == " ") {
    m_LineGutter->ShowBlank();
  } else {
    m_LineGutter->ShowNumbers(pane->GetFirstDisplayLine(), pane->m_LineHeight);
  }
}

// ------------------------------------------------------------------ showing a hit

void CLumenvale_searchDlg::OnLineListClick(long item) {
  if (IsClosing()) return;
  // The first click after start-up opens the strip (or closes it).
  if (!m_LineListClicked) {
    m_LineListClicked = true;
    OnBnClickedDistribution(false);
  }
  ShowSelectedHit(item);
}

void CLumenvale_searchDlg::ShowSelectedHit(long item) {
  CProgramState& state = m_State;
  const int32_t tab = CurrentTab();
  if (tab < 0) return;
  CColorCEdit* pane = m_ViewEdit[tab];
  // Colours are reset even when no hit is shown afterwards.
  pane->ResetColorFields();
  // A negative item is taken as the first row.
  if (item < 0) item = 0;
  if (state.m_ListingResults.m_ListedLines.load() == -1) {
    m_PathEdit->ChangeValue(ToWx(kInvalidListingText));
    return;
  }
  // The item is mapped through the model's sort order. Rows past the listed count, or rows that
  // RowAt cannot read, show the "no row" text.
  const int32_t row = LineListItemToRow(item);
  CListingRow listed;
  if (row < 0 || row >= state.m_ListingResults.m_ListedLines.load() || !state.m_ListingResults.RowAt(row, listed)) {
    m_PathEdit->ChangeValue(ToWx(kNoRowText));
    return;
  }
  CHitToShow hit;
  hit.m_Tab = tab;
  hit.m_FileNo = listed.m_FileNo;
  state.m_fileNameDB.GetName(listed.m_FileNo, hit.m_StoredPath);
  // A file with no stored name shows nothing. The pane keeps its text.
  if (hit.m_StoredPath.empty()) return;
  // The loader gets the path mapped by the preview document. The tab label and path line use the
  // path mapped by the list document (FinishShowHit).
  hit.m_Path = state.m_PreviewDoc.MapPath(hit.m_StoredPath);
  hit.m_LineNo = listed.m_LineNo;
  hit.m_Info = listed.m_Info;
  const CSearchRequest request = state.GetRequest();
  hit.m_SearchKind = state.m_SearchKind.load();
  hit.m_SearchText = request.m_SearchText;
  hit.m_SearchKeyCount = state.m_SearchKeyCount.load();

  const CPaneDocument& shown = m_PaneDocuments[tab];
  if (m_PendingTicket != 0 && m_PendingHit.m_Tab == tab && m_PendingHit.m_Path == hit.m_Path) {
    // The file is on its way: the newest row is shown when it comes.
    m_PendingHit = std::move(hit);
    return;
  }
  // The pane already shows this file and the preview document holds it, so no load is needed. If
  // the pane kept no text, the earlier open failed and is treated as a failed load again.
  if (!shown.m_Path.empty() && shown.m_Path == hit.m_Path && state.m_PreviewDoc.GetPath() == hit.m_Path) {
    FinishShowHit(hit, !shown.m_pText);
    return;
  }
  // The load this one replaces leaves its pane empty, not loading.
  if (m_PendingTicket != 0 && m_PendingHit.m_Tab != tab) m_TabPathTexts[m_PendingHit.m_Tab].clear();
  // The pane and its document are emptied before loading. A click that comes before the load ends
  // therefore cannot take the fast path above for the old file.
  pane->SetPaneText(u"");
  m_PaneDocuments[tab] = CPaneDocument();
  m_PathEdit->ChangeValue(ToWx(kLoadingText));
  RestartHitStrip();
  // The file's digest from the name database goes with the request, together with the cache flag
  // and the file types.
  lv::CMD5Digest digest{};
  state.m_fileNameDB.GetMD5(hit.m_FileNo, digest.data());
  m_PendingHit = std::move(hit);
  // Without a loader the ticket stays 0. The pending hit is then never finished, and the pane
  // keeps the loading text.
  m_PendingTicket = m_PreviewLoader ? m_PreviewLoader->Load(MakePreviewLoadRequest(
                                          tab, m_PendingHit.m_Path, digest, state.m_cacheflg != 0, state.m_FileTypes))
                                    : 0;
}

void CLumenvale_searchDlg::OnPreviewLoaded(const CPreviewLoadResult& result) {
  // A newer hit was asked for meanwhile, or its pane shows other text now.
  if (IsClosing() || result.m_Ticket != m_PendingTicket) return;
  // The ticket is cleared first, so IsPreviewLoading is false from here on. A cancelled load
  // leaves the pane empty.
  m_PendingTicket = 0;
  if (result.m_Cancelled) return;
  const CHitToShow hit = std::move(m_PendingHit);
  CDocText& preview = m_State.m_PreviewDoc;
  CColorCEdit* pane = m_ViewEdit[hit.m_Tab];
  // The drawing state code brackets the pane's text change, and the drawn state follows it.
  preview.SetStateCode(DOCSTATE_DRAWING);
  // The pane document shares the loaded text. PreviewedFile and the fast path of ShowSelectedHit
  // read it later.
  m_PaneDocuments[hit.m_Tab] = CPaneDocument{result.m_Path, result.m_pText};
  // A null text means the file could not be read, so the pane shows the open error and the hit is
  // finished as a failed load.
  pane->SetPaneText(result.m_pText ? std::u16string_view(result.m_pText->m_Text) : kOpenErrorText);
  preview.SetStateCode(DOCSTATE_DRAWN);
  pane->ResetColorFields();
  FinishShowHit(hit, !result.m_pText);
}

void CLumenvale_searchDlg::FinishShowHit(const CHitToShow& hit, bool loadFailed) {
  CProgramState& state = m_State;
  const bool current = hit.m_Tab == CurrentTab();
  const std::u16string path = state.m_ListDoc.MapPath(hit.m_StoredPath);
  SetTabPathText(hit.m_Tab, path);
  // The label is taken from the first 4000 units of the path, after its last slash.
  // "dir/sub/a.txt" gives "a.txt", and a path without a slash gives FILE1.
  const std::u16string shown = path.substr(0, kTabLabelSourceLength);
  const size_t slash = shown.rfind(u'/');
  // When only the wrapping tab is shown, the notebook has one page, so the label goes on page 0.
  const size_t page = m_OnlyWrappingTab ? 0 : static_cast<size_t>(hit.m_Tab);
  if (page < m_SearchTabs->GetPageCount())
    m_SearchTabs->SetPageText(page, ToWx(slash == std::u16string::npos ? kTabLabelWithoutFolder
                                                                       : std::u16string_view(shown).substr(slash + 1)));
  // The hit is selected even in a tab that is not current. That pane then shows it when switched
  // to.
  if (!loadFailed) SelectHitInPane(hit);
  if (!current) return;
  if (!loadFailed) {
    // ChangeValue raises no text event. The loop below applies all three keys itself, once the
    // state code is back to none.
    if (state.m_DistributionVisible != 0 && m_HighlightRows[0].m_Link->IsChecked())
      m_HighlightRows[0].m_Edit->ChangeValue(ToWx(hit.m_SearchText));
    state.m_PreviewDoc.SetStateCode(DOCSTATE_NONE);
    for (const CHighlightRow& highlight : m_HighlightRows) ApplyHighlightKey(highlight.m_Edit->GetId());
    ShowStatusText(m_StatusSide, std::u16string());
  }
  // Last: selecting in the pane takes the toolkit's primary selection, and
  // with it the file list's selection.
  if (state.m_DisplayCtl.m_Request.load(std::memory_order_acquire) == 0) SelectListedFile(hit.m_FileNo);
}

void CLumenvale_searchDlg::SelectHitInPane(const CHitToShow& hit) {
  // This runs only after a successful load (loadFailed false), so the pane's text is not null
  // here.
  CProgramState& state = m_State;
  CColorCEdit* pane = m_ViewEdit[hit.m_Tab];
  const std::shared_ptr<const CMarkText>& text = m_PaneDocuments[hit.m_Tab].m_pText;
  CHitRow row;
  row.m_SearchKind = hit.m_SearchKind;
  row.m_LineNumber = hit.m_LineNo;
  std::u16string_view lineText;
  if (hit.m_LineNo > 0 && text->GetLine(hit.m_LineNo - 1, lineText))
    row.m_LineStart = text->m_LineStarts[hit.m_LineNo - 1];
  row.m_LineText = lineText;
  row.m_SearchText = hit.m_SearchText;
  row.m_SearchKeyCount = hit.m_SearchKeyCount;
  row.m_LineInfo = hit.m_Info;
  const CHitSelection selection = ComputeHitSelection(row, state.m_WildMatcher);
  // Only the current tab's selection goes into the program state and the preview document. A
  // background pane keeps its own selection.
  if (hit.m_Tab == CurrentTab()) {
    state.m_PreviewSelStart = selection.m_Start;
    state.m_PreviewSelEnd = selection.m_End;
    state.m_PreviewDoc.m_SelStart = selection.m_Start;
    state.m_PreviewDoc.m_SelEnd = selection.m_End;
  }
  pane->SetTextSelection(selection.m_Start, selection.m_End);
  // FocusScrollLines turns the hit's display line, the focus offset, the first visible line and
  // the page height into the number of lines to scroll.
  pane->ScrollDisplayLines(FocusScrollLines(pane->GetDisplayLineOf(selection.m_ScrollTo), state.m_FileFocusOffset,
                                            pane->GetFirstDisplayLine(), pane->LinesOnScreen()));
}

void CLumenvale_searchDlg::SelectListedFile(int32_t fileNo) {
  // The file's position in the listed files is its line in the file list. A file not found gives a
  // negative line, and nothing is selected.
  const int32_t line = m_State.m_ListedFiles.FindInt(fileNo);
  // The file list is brought up to date before its line count is read.
  m_ListingDisplay->Update();
  if (line < 0 || line >= m_FileList->GetNumberOfLines()) return;
  const long start = m_FileList->XYToPosition(0, line);
  // The path, without the CR that the toolkit keeps inside the line.
  wxString text = m_FileList->GetLineText(line);
  if (text.EndsWith("\r")) text.RemoveLast();
  m_FileList->SetSelection(start, start + static_cast<long>(text.length()));
  m_FileList->ShowPosition(start);
}

void CLumenvale_searchDlg::SetTabPathText(int32_t tab, const std::u16string& text) {
  // Only the current tab's path goes to the path line. Other tabs keep their text in
  // m_TabPathTexts.
  if (tab == CurrentTab()) {
    m_PathEdit->ChangeValue(ToWx(text));
  } else {
    m_TabPathTexts[tab] = text;
  }
}

void CLumenvale_searchDlg::ShowPaneText(int32_t tab, std::u16string_view text) {
  if (tab < 0 || static_cast<size_t>(tab) >= m_ViewEdit.size()) return;
  // A file still on its way to this pane is no longer wanted.
  if (m_PendingTicket != 0 && m_PendingHit.m_Tab == tab) m_PendingTicket = 0;
  m_ViewEdit[tab]->SetPaneText(text);
  // The emptied document makes the next click on the same file load it again, instead of taking
  // the fast path.
  m_PaneDocuments[tab] = CPaneDocument();
  if (tab == CurrentTab()) RestartHitStrip();
}

// ------------------------------------------------------------------ tabs

void CLumenvale_searchDlg::SwitchFileView(int32_t from, int32_t to) {
  CProgramState& state = m_State;
  const auto valid = [this](int32_t tab) { return tab >= 0 && static_cast<size_t>(tab) < m_ViewEdit.size(); };
  // Out-of-range tabs change nothing. With from equal to to, the boxes are written into the pane
  // and read back, so they become its options.
  if (!valid(from) || !valid(to)) return;
  if (from != to && m_PreviewLoader) m_PreviewLoader->SwitchTexts(*state.m_pViewDoc[from], *state.m_pViewDoc[to]);
  CColorCEdit* leaving = m_ViewEdit[from];
  // The leaving pane keeps the rows' texts in m_TabHighlightTexts and their boxes as its slot
  // options, and the entering pane's values are shown in the rows. ChangeValue sends no text
  // event.
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    const CHighlightRow& row = m_HighlightRows[k];
    m_TabHighlightTexts[from][k] = FromWx(row.m_Edit->GetValue());
    leaving->SetSlotOptions(static_cast<int32_t>(k), row.m_MatchCase->GetValue() ? 1 : 0,
                            row.m_WholeWord->GetValue() ? 1 : 0, row.m_Regex->GetValue() ? 1 : 0);
  }
  CColorCEdit* entering = m_ViewEdit[to];
  // The view id follows the IDC_PANE_FIRST numbering from CreatePreviewControls.
  state.m_CurViewID = IDC_PANE_FIRST + to;
  entering->SetTints(state.m_ColorBarColorPoint,
                     {state.m_ColorBarColor1, state.m_ColorBarColor2, state.m_ColorBarColor3});
  // The strip takes the same three bar colours as the pane's tints.
  state.m_HitStripModel.m_ChannelMask = {state.m_ColorBarColor1, state.m_ColorBarColor2, state.m_ColorBarColor3};
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    ShowSlotOptions(static_cast<int32_t>(k), *entering);
    m_HighlightRows[k].m_Edit->ChangeValue(ToWx(m_TabHighlightTexts[to][k]));
  }
  int32_t selStart = 0;
  int32_t selEnd = 0;
  // The entering pane's own selection becomes the state's and the preview document's selection.
  entering->GetTextSelection(&selStart, &selEnd);
  state.m_PreviewSelStart = selStart;
  state.m_PreviewSelEnd = selEnd;
  state.m_PreviewDoc.m_SelStart = selStart;
  state.m_PreviewDoc.m_SelEnd = selEnd;
  // The pane is hidden only when the tab really changes, so a switch to the same tab never hides
  // the pane it shows.
  if (from != to) leaving->Hide();
  entering->Show();
  entering->UpdateMetrics();
  // Closed rows leave the pane unmarked; open ones mark it and its strip.
  if (state.m_DistributionVisible == 0) {
    for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) entering->SetHighlightPattern(u"", slot);
    RestartHitStrip();
  } else {
    for (const CHighlightRow& row : m_HighlightRows) ApplyHighlightKey(row.m_Edit->GetId());
  }
  entering->ResetColorFields();
}

// ------------------------------------------------------------------ scroller, spins, word selection

void CLumenvale_searchDlg::OnLineScroll(wxScrollEvent& event) {
  CColorCEdit* pane = CurrentPane();
  if (!pane) return;
  const wxEventType type = event.GetEventType();
  ELineScroll action = ELineScroll::Other;
  if (type == wxEVT_SCROLL_LINEUP) action = ELineScroll::LineUp;
  if (type == wxEVT_SCROLL_LINEDOWN) action = ELineScroll::LineDown;
  if (type == wxEVT_SCROLL_PAGEUP) action = ELineScroll::PageUp;
  if (type == wxEVT_SCROLL_PAGEDOWN) action = ELineScroll::PageDown;
  if (type == wxEVT_SCROLL_THUMBTRACK || type == wxEVT_SCROLL_THUMBRELEASE) action = ELineScroll::Thumb;
  const int32_t old = pane->GetFirstDisplayLine();
  // The thumb can go no further than range minus page. With 100 display lines and a page of 20,
  // the largest target is 80.
  const int32_t target =
      LineScrollTarget(action, old, event.GetPosition(), m_LineScroll->GetRange() - m_LineScroll->GetPageSize());
  // The thumb is set to the target, and the pane is scrolled by the difference from its first
  // visible line.
  m_LineScroll->SetThumbPosition(target);
  pane->ScrollDisplayLines(target - old);
}

void CLumenvale_searchDlg::OnDeltaposFileViewOffset(int32_t delta) {
  CProgramState& state = m_State;
  // The offset never goes below 0. At 0, the up arrow (delta +1) gives max(-1, 0) = 0.
  state.m_FileViewOffset = std::max(state.m_FileViewOffset - delta, 0);
  SetActivityUnlessBuilding(state, ACT_FILE_VIEW_OFFSET_CHANGED);
  // The lines stand for the files the listing has written, in its order.
  RewriteFileList(state.m_ListingResults, state.m_FileViewOffset, state.m_ListedFiles, [&state](int32_t file) {
    std::u16string path;
    state.m_fileNameDB.GetName(file, path);
    return state.m_ListDoc.MapPath(path);
  });
  m_ListingDisplay->ReloadFileList();
}

void CLumenvale_searchDlg::OnDeltaposFileFocusOffset(int32_t delta) {
  CProgramState& state = m_State;
  // The offset grows with the up arrow and never goes below 0. Later hits are placed on screen
  // with it by FocusScrollLines.
  state.m_FileFocusOffset = std::max(state.m_FileFocusOffset + delta, 0);
  SetActivityUnlessBuilding(state, ACT_FOCUS_OFFSET_CHANGED);
}

bool CLumenvale_searchDlg::SelectWordAtCaret(wxWindow* target) {
  CColorCEdit* pane = CurrentPane();
  if (target == pane && pane) {
    int32_t selStart = 0;
    int32_t selEnd = 0;
    pane->GetTextSelection(&selStart, &selEnd);
    // The word is looked for only in the display line that holds the selection's start. lineStart
    // turns the range into pane offsets.
    const int32_t line = pane->GetDisplayLineOf(selStart);
    const int32_t lineStart = pane->GetDisplayLineStart(line);
    const std::u16string text = pane->GetDisplayLineText(line, pane->GetLength() + 1);
    const CTextRange range = WordSelectionAtCaret(text, lineStart, selStart, selEnd);
    pane->SetTextSelection(range.m_Start, range.m_End);
    pane->EnsureCaretVisible();
    m_State.m_PreviewDoc.m_SelStart = range.m_Start;
    m_State.m_PreviewDoc.m_SelEnd = range.m_End;
    // The word is cut out of the line text by its offset from lineStart. SetValue raises the text
    // event, so row 2 takes the word as its key.
    if (m_HighlightRows[2].m_Link->IsChecked())
      m_HighlightRows[2].m_Edit->SetValue(
          ToWx(std::u16string_view(text).substr(range.m_Start - lineStart, range.m_End - range.m_Start)));
    return true;
  }
  // Only the search box and caption are handled beyond the pane. Other windows return false and
  // keep their default double-click.
  auto* edit = dynamic_cast<wxTextCtrl*>(target);
  if (!edit || (edit != m_SearchEdit && edit != m_SearchCaption)) return false;
  const std::u16string text = FromWx(edit->GetValue());
  long from = 0;
  long to = 0;
  edit->GetSelection(&from, &to);
  // wx positions count characters, while the word search counts UTF-16 units. The selection is
  // converted to units and the result back to positions.
  const CTextRange range = WordSelectionAtCaret(text, 0, Utf16OffsetOf(text, from), Utf16OffsetOf(text, to));
  edit->SetSelection(PositionOfUtf16(text, range.m_Start), PositionOfUtf16(text, range.m_End));
  return true;
}
