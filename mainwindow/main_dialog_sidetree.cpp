// The side panel of the main window and its key tree. In the batch panel the
// tree holds the key files of _lv_greplist, one parent per file and one
// child per key; a batch run searches the keys of one parent in turn,
// advancing on the listing's ID_BATCH_NEXT, and writes each key's hit count
// into its label. In the variant panel the tree holds the words that the
// variant scan finds for the search box's word, added on the refresh. The
// tree selects and searches a key itself, so a key equal to the box's text
// is searched like any other. Everything here runs on the UI thread.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "foundation/status_texts.h"
#include "indexer/key_bit_job.h"
#include "mainwindow/clipboard_text.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/heat_map_panel.h"
#include "mainwindow/index_operations.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/splitter_bar.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/ui/wx_text.h"
#include "search/variant_search.h"

using lv::FromWx;
using lv::ToWx;

namespace {

constexpr std::u16string_view kBatchCaption = u"検索キーをファイルから";
constexpr std::u16string_view kVariantCaption = u"単語の表記ゆれ検索";
constexpr std::u16string_view kBatchButtonText = u"一括検索";
constexpr std::u16string_view kBatchStopText = u"中止";
constexpr std::u16string_view kCloseButtonText = u"閉じる";
constexpr std::u16string_view kVariantButtonText = u"表記ゆれ";
constexpr std::u16string_view kVariantCancelText = u"キャンセル";
constexpr std::u16string_view kVariantCancellingText = u"キャンセル中";
constexpr std::u16string_view kNothingToSearchMessage = u"検索対象がありません。";
constexpr std::u16string_view kSelectParentMessage = u"親を選択してください。";
constexpr std::u16string_view kClipboardFailedMessage = u"GlobalAlloc Error メモリが足りません";
constexpr std::u16string_view kTooManyItemsMessage = u"10000以上のアイテムがあります";
// The key-bit index cannot be asked for while the build worker builds an
// index or a key-bit index.
constexpr std::u16string_view kIndexJobRunningMessage = u"インデックス作成中の為、実行できません。";
constexpr std::u16string_view kScanDoneFormat = u"キー展開完了(key=%d)";
constexpr std::u16string_view kScanCancelledFormat = u"キャンセル(%d/%d)";
constexpr std::u16string_view kScanRunningFormat = u"キー展開(%d/%d key=%d)";

// The option boxes 1250..1259 of the variant search, in the order of the
// options (search/variant_search.h EVariantOption).
constexpr std::u16string_view kVariantOptionLabels[kGroupSearchFlagCount] = {u"前を補完",
                                                                             u"後を補完",
                                                                             u"一文字違う",
                                                                             u"並びを一か所反転",
                                                                             u"１文字少ない",
                                                                             u"１文字多い",
                                                                             u"２文字少ない",
                                                                             u"２文字多い",
                                                                             u"レーベンシュタイン距離1を残す",
                                                                             u"レーベンシュタイン距離2を残す"};

// The menu of a tree item ("グループ検索").
struct CKeyTreeMenuItem {
  int m_Id;
  std::u16string_view m_Text;
};
constexpr CKeyTreeMenuItem kKeyTreeMenu[] = {
    {ID_GROUP_SEARCH, u"検索"},
    {ID_GROUP_SORT_BY_KEY, u"キー順に並び替え"},
    {ID_GROUP_SORT_BY_COUNT, u"一致した数順に並び替え"},
    {ID_GROUP_SORT_BY_EDIT_DISTANCE, u"編集距離順に並び替え"},
    {ID_GROUP_COPY_TO_CLIPBOARD, u"クリップボードにコピー"},
};

// States of the variant search (m_VariantState): 0 and 1 idle.
constexpr int32_t kVariantIdle = 1;
constexpr int32_t kVariantRunning = 2;
constexpr int32_t kVariantTooManyPatterns = 5;
// Trigger code of a searched key.
constexpr int32_t kTriggerKeyTreeLeaf = 8;

// Sets a flag for as long as it lives.
class CFlagGuard {
 public:
  explicit CFlagGuard(bool& flag) : m_Flag(flag) { m_Flag = true; }
  ~CFlagGuard() { m_Flag = false; }
  CFlagGuard(const CFlagGuard&) = delete;
  CFlagGuard& operator=(const CFlagGuard&) = delete;

 private:
  bool& m_Flag;
};

void ShowInformation(std::u16string_view text) { lv::ShowMessageBox(text, lv::MB_OK | lv::MB_ICONINFORMATION); }

}  // namespace

// --- The side panel ---

void CLumenvale_searchDlg::CreateSidePanelControls() {
  wxWindow* p = m_Panel;
  // The box first, so that the controls inside it lie above it.
  m_SideGroup = new wxStaticBox(p, IDC_SIDE_GROUP, wxEmptyString);
  m_KeyTree = new CKeyTree(p, IDC_KEY_TREE);
  m_BatchButton = new wxButton(p, IDC_BATCH_BUTTON, ToWx(kBatchButtonText));
  m_SideCloseButton = new wxButton(p, IDC_SIDE_CLOSE_BUTTON, ToWx(kCloseButtonText));
  for (size_t k = 0; k < m_VariantOptions.size(); ++k)
    m_VariantOptions[k] =
        new wxCheckBox(p, IDC_VARIANT_OPTION_FIRST + static_cast<int>(k), ToWx(kVariantOptionLabels[k]));
  m_HeatAxisX = new wxChoice(p, IDC_HEAT_AXIS_X);
  m_HeatAxisY = new wxChoice(p, IDC_HEAT_AXIS_Y);
  m_HeatMapPanel = new CHeatMapPanel(p, wxID_ANY, m_State.m_HeatMap);
  for (wxWindow* side : std::initializer_list<wxWindow*>{m_SideGroup, m_KeyTree, m_BatchButton, m_SideCloseButton,
                                                         m_HeatAxisX, m_HeatAxisY, m_HeatMapPanel, m_Splitters[3]})
    side->Hide();
  for (wxCheckBox* option : m_VariantOptions) option->Hide();
  EnableClosePanelItem(false);
}

void CLumenvale_searchDlg::BindSidePanelEvents() {
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnShowBatchSearch, this, WxCommandId(ID_VIEW_BATCH));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnShowVariantSearch, this, WxCommandId(ID_VIEW_VARIANTS));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnShowDateHeatMap, this, WxCommandId(ID_VIEW_DATE_HEATMAP));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnShowBwhHeatMap, this, WxCommandId(ID_VIEW_BWH_HEATMAP));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnClosePanelCommand, this, WxCommandId(ID_VIEW_CLOSE_HEATMAP));
  Bind(wxEVT_BUTTON, &CLumenvale_searchDlg::OnClosePanelCommand, this, IDC_SIDE_CLOSE_BUTTON);
  Bind(wxEVT_BUTTON, &CLumenvale_searchDlg::OnBnClickedBatchSearch, this, IDC_BATCH_BUTTON);
  Bind(wxEVT_BUTTON, &CLumenvale_searchDlg::OnBnClickedVariantSearch, this, IDC_VARIANT_BUTTON);
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnBatchNext, this, WxCommandId(ID_BATCH_NEXT));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnGroupSearch, this, WxCommandId(ID_GROUP_SEARCH));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnGroupSort(CKeyTree::SORT_BY_KEY); }, WxCommandId(ID_GROUP_SORT_BY_KEY));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnGroupSort(CKeyTree::SORT_BY_COUNT); },
      WxCommandId(ID_GROUP_SORT_BY_COUNT));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OnGroupSort(CKeyTree::SORT_BY_EDIT_DISTANCE); },
      WxCommandId(ID_GROUP_SORT_BY_EDIT_DISTANCE));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnGroupCopyToClipboard, this, WxCommandId(ID_GROUP_COPY_TO_CLIPBOARD));
  Bind(wxEVT_CHOICE, &CLumenvale_searchDlg::OnCbnSelchangeHeatAxis, this, IDC_HEAT_AXIS_X);
  Bind(wxEVT_CHOICE, &CLumenvale_searchDlg::OnCbnSelchangeHeatAxis, this, IDC_HEAT_AXIS_Y);
  Bind(wxEVT_CHECKBOX, &CLumenvale_searchDlg::OnVariantOptionClicked, this, IDC_VARIANT_OPTION_FIRST,
       IDC_VARIANT_OPTION_LAST);
  m_KeyTree->Bind(wxEVT_TREE_SEL_CHANGED, &CLumenvale_searchDlg::OnTvnSelchangedKeyTree, this);
  m_KeyTree->Bind(wxEVT_TREE_ITEM_MENU, &CLumenvale_searchDlg::OnKeyTreeMenu, this);
  m_HeatMapPanel->SetCellClickHandler([this](int32_t column, int32_t row) { OnHeatCellClick(column, row); });
}

void CLumenvale_searchDlg::EnableClosePanelItem(bool enable) {
  GetMenuBar()->Enable(WxCommandId(ID_VIEW_CLOSE_HEATMAP), enable);
}

void CLumenvale_searchDlg::OnClosePanelCommand(wxCommandEvent&) { ClosePanel(); }

void CLumenvale_searchDlg::ClosePanel() {
  CProgramState& state = m_State;
  EnableClosePanelItem(false);
  state.m_SidePanelMode = SIDE_PANEL_CLOSED;
  state.m_SearchInputs.m_SearchKind = SEARCH_KEYWORD;
  LayoutControls();
}

void CLumenvale_searchDlg::RefreshSidePanel() {
  CProgramState& state = m_State;
  if (state.m_SidePanelMode == SIDE_PANEL_HEAT_MAP) m_HeatMapPanel->RefreshCells();
  // The tree's Shift form and the variant progress every 100 ms.
  if (m_TickCount % 2 != 0) return;
  ShowVariantMarks();
  if (m_KeyBitJobPending && !IsKeyBitJobRunning(state)) {
    m_KeyBitJobPending = false;
    // A job that could not write the index has said so; a scan of the
    // empty index would only report that it found nothing.
    if (state.m_KeyBitJobFailed.load() == 0) {
      StartVariantScanNow();
    } else {
      m_VariantButton->SetLabel(ToWx(kVariantButtonText));
    }
  }
  RefreshVariantSearch();
}

// --- Opening the tree panels ---

void CLumenvale_searchDlg::TogglePanel(int32_t mode) {
  CProgramState& state = m_State;
  state.m_SearchInputs.m_SearchKind = SEARCH_KEYWORD;
  const bool close = state.m_SidePanelMode == mode;
  state.m_SidePanelMode = close ? SIDE_PANEL_CLOSED : mode;
  EnableClosePanelItem(!close);
  StopVariantScan(state);
  m_KeyBitJobPending = false;
  if (state.m_VariantState == kVariantRunning) {
    state.m_VariantState = kVariantIdle;
    m_VariantButton->SetLabel(ToWx(kVariantButtonText));
  }
  ClearKeyTree();
  LayoutControls();
}

void CLumenvale_searchDlg::OnShowBatchSearch(wxCommandEvent&) {
  TogglePanel(SIDE_PANEL_BATCH);
  LoadBatchKeyFiles();
  m_SideGroup->SetLabel(ToWx(kBatchCaption));
}

void CLumenvale_searchDlg::OnShowVariantSearch(wxCommandEvent&) {
  TogglePanel(SIDE_PANEL_VARIANT);
  m_State.m_VariantState = kVariantIdle;
  FillVariantTree(false);
  m_SideGroup->SetLabel(ToWx(kVariantCaption));
}

void CLumenvale_searchDlg::ClearKeyTree() {
  const CFlagGuard changing(m_ChangingKeyTree);
  m_KeyTree->DeleteAllItems();
  m_MenuTreeItem = wxTreeItemId();
  m_VariantFill.Reset();
  m_VariantFilling = false;
}

void CLumenvale_searchDlg::LoadBatchKeyFiles() {
  CProgramState& state = m_State;
  if (state.m_SidePanelMode != SIDE_PANEL_BATCH || m_KeyTree->GetFirstRoot().IsOk()) return;
  {
    const CFlagGuard changing(m_ChangingKeyTree);
    for (CBatchKeyFile& file : ::LoadBatchKeyFiles(state.m_WildMatcher, state.m_FileTypes)) {
      const std::u16string title = file.m_Parent.m_pText;
      const wxTreeItemId parent = m_KeyTree->AddRecord(wxTreeItemId(), std::move(file.m_Parent), title);
      for (KeyTreeItem& key : file.m_Keys) {
        const std::u16string label = key.m_pText;
        m_KeyTree->AddRecord(parent, std::move(key), label);
      }
    }
  }
  LayoutControls();
}

// --- Selecting and searching keys ---

void CLumenvale_searchDlg::OnTvnSelchangedKeyTree(wxTreeEvent&) {
  if (m_ChangingKeyTree) return;
  SearchTreeItem(m_KeyTree->GetSelectedItem());
}

void CLumenvale_searchDlg::SelectTreeItem(const wxTreeItemId& item) {
  {
    const CFlagGuard changing(m_ChangingKeyTree);
    m_KeyTree->SelectItem(item);
    m_KeyTree->EnsureVisible(item);
  }
  SearchTreeItem(item);
}

void CLumenvale_searchDlg::SearchTreeItem(const wxTreeItemId& item) {
  const KeyTreeItem* record = m_KeyTree->GetRecord(item);
  if (!record) {
    SetBatchRunning(false);
    ShowInformation(kNothingToSearchMessage);
    return;
  }
  // The box takes the text without a change event: the same text as before
  // raises none, and the key must be searched all the same.
  m_SearchEdit->ChangeValue(ToWx(record->m_pText));
  // A parent's text is only shown.
  if (m_KeyTree->ItemHasChildren(item)) return;
  OnEnChangeSearchString();
  m_State.m_SearchInputs.m_SearchTrigger = kTriggerKeyTreeLeaf;
}

// --- Batch runs ---

void CLumenvale_searchDlg::SetBatchRunning(bool running) {
  m_State.m_BatchRunning = running ? 1 : 0;
  m_BatchButton->SetLabel(ToWx(running ? kBatchStopText : kBatchButtonText));
}

void CLumenvale_searchDlg::OnBnClickedBatchSearch(wxCommandEvent&) { StartOrStopBatch(wxTreeItemId()); }

void CLumenvale_searchDlg::OnGroupSearch(wxCommandEvent&) { StartOrStopBatch(m_MenuTreeItem); }

void CLumenvale_searchDlg::StartOrStopBatch(const wxTreeItemId& start) {
  CProgramState& state = m_State;
  if (state.m_BatchRunning == 1) {
    SetBatchRunning(false);
    return;
  }
  // With nothing to start from the run stays asked for: the next click
  // only ends it.
  state.m_BatchRunning = 1;
  wxTreeItemId item = start.IsOk() ? start : m_KeyTree->GetSelectedItem();
  if (!item.IsOk()) item = m_KeyTree->GetFirstRoot();
  if (!item.IsOk()) return;
  SetBatchRunning(true);
  wxTreeItemIdValue cookie;
  const wxTreeItemId firstChild = m_KeyTree->GetFirstChild(item, cookie);
  SelectTreeItem(firstChild.IsOk() ? firstChild : item);
}

void CLumenvale_searchDlg::OnBatchNext(wxCommandEvent& event) {
  CProgramState& state = m_State;
  const wxTreeItemId item = m_KeyTree->GetSelectedItem();
  if (state.m_BatchRunning == 1 && item.IsOk()) {
    // The listing that ended is not the key's own while the key's search
    // has not started yet, nor when it began before that search started: a
    // listing the search stopped may end after it (the end and the search's
    // start are events that the loop may take in either order).
    const auto endedGeneration = static_cast<uint32_t>(event.GetExtraLong());
    if (m_RunSearchPending || static_cast<int32_t>(endedGeneration - m_SearchStartGeneration) <= 0) return;
    if (KeyTreeItem* record = m_KeyTree->GetRecord(item)) {
      record->m_HitCount = state.m_ListingResults.m_ListedLines.load();
      if (state.m_SidePanelMode == SIDE_PANEL_BATCH) m_KeyTree->SetLabel(item, FormatBatchKeyLabel(*record));
      if (state.m_SidePanelMode == SIDE_PANEL_VARIANT) m_KeyTree->SetLabel(item, FormatVariantWordLabel(*record));
    }
    const wxTreeItemId next = m_KeyTree->GetNextSibling(item);
    if (next.IsOk()) {
      SelectTreeItem(next);
      return;
    }
    if (!m_KeyTree->IsTopLevel(item)) {
      const wxTreeItemId parent = m_KeyTree->GetItemParent(item);
      if (KeyTreeItem* parentRecord = m_KeyTree->GetRecord(parent)) {
        parentRecord->m_HitCount = SumHitCounts(m_KeyTree->GetChildRecords(parent));
        m_KeyTree->SetLabel(parent, FormatParentLabel(*parentRecord));
      }
    }
  }
  SetBatchRunning(false);
}

// --- The context menu ---

void CLumenvale_searchDlg::OnKeyTreeMenu(wxTreeEvent& event) {
  const wxTreeItemId item = event.GetItem();
  if (!item.IsOk()) return;
  m_MenuTreeItem = item;
  wxMenu menu;
  for (const CKeyTreeMenuItem& entry : kKeyTreeMenu) menu.Append(WxCommandId(entry.m_Id), ToWx(entry.m_Text));
  m_KeyTree->PopupMenu(&menu, event.GetPoint());
}

void CLumenvale_searchDlg::OnGroupSort(int order) {
  if (!m_MenuTreeItem.IsOk()) return;
  // Measured from the first top-level item's own text, never from its
  // label, which a batch run changes.
  const KeyTreeItem* root = m_KeyTree->GetRecord(m_KeyTree->GetFirstRoot());
  m_KeyTree->SortChildrenBy(m_MenuTreeItem, static_cast<CKeyTree::ESortOrder>(order), root ? *root : KeyTreeItem());
}

void CLumenvale_searchDlg::OnGroupCopyToClipboard(wxCommandEvent&) {
  const wxTreeItemId item = m_KeyTree->GetSelectedItem();
  if (!item.IsOk() || !m_KeyTree->ItemHasChildren(item)) {
    ShowInformation(kSelectParentMessage);
    return;
  }
  if (!WriteClipboardText(FormatKeyTreeCopyText(m_KeyTree->GetChildRecords(item))))
    ShowInformation(kClipboardFailedMessage);
}

// --- The variant search ---

void CLumenvale_searchDlg::OnVariantOptionClicked(wxCommandEvent& event) {
  // Kept at once: every layout shows the boxes from the settings.
  const int option = event.GetId() - IDC_VARIANT_OPTION_FIRST;
  m_State.m_GroupSearchFlg[static_cast<size_t>(option)] = event.IsChecked() ? 1 : 0;
}

void CLumenvale_searchDlg::OnBnClickedVariantSearch(wxCommandEvent&) {
  CProgramState& state = m_State;
  // An empty key-bit index is built first, by the build worker, which only
  // the lock holder asks and only while it has no job. A refusal is asked
  // for before anything changes, so that it leaves the panel as it was.
  const bool needsKeyBitIndex =
      state.m_VariantState != kVariantRunning && !m_KeyBitJobPending && state.m_KeyBitDB.IsEmpty();
  if (needsKeyBitIndex) {
    const int32_t answer = RequestKeyBitIndex(state, state, state, m_LockFile.IsHeld());
    if (answer != KEYBIT_JOB_REQUESTED) {
      ShowInformation(answer == KEYBIT_JOB_WORKER_BUSY ? kIndexJobRunningMessage : kLockedOperationMessage);
      return;
    }
  }
  m_SideGroup->SetLabel(ToWx(kVariantCaption));
  SetBatchRunning(false);
  m_VariantKeyword = FromWx(m_SearchEdit->GetValue());
  // Two characters more or fewer take one more or fewer with them.
  if (m_VariantOptions[VARIANT_TWO_MORE]->GetValue()) m_VariantOptions[VARIANT_ONE_MORE]->SetValue(true);
  if (m_VariantOptions[VARIANT_TWO_FEWER]->GetValue()) m_VariantOptions[VARIANT_ONE_FEWER]->SetValue(true);
  for (size_t k = 0; k < m_VariantOptions.size(); ++k) state.m_GroupSearchFlg[k] = m_VariantOptions[k]->GetValue();
  {
    const CFlagGuard changing(m_ChangingKeyTree);
    m_KeyTree->UnselectAll();
  }
  state.m_SidePanelMode = SIDE_PANEL_VARIANT;
  state.m_SearchInputs.m_SearchKind = SEARCH_VARIANT;
  if (state.m_VariantState == kVariantRunning) {
    state.m_ScannerStop.store(1);
    m_VariantButton->SetLabel(ToWx(kVariantCancellingText));
    return;
  }
  if (m_KeyBitJobPending) {
    // The key-bit index is still built, but no scan follows.
    m_KeyBitJobPending = false;
    m_VariantButton->SetLabel(ToWx(kVariantButtonText));
    return;
  }
  LayoutControls();
  if (needsKeyBitIndex) {
    // The refresh starts the scan when the job is done.
    m_KeyBitJobPending = true;
    m_VariantButton->SetLabel(ToWx(kVariantCancelText));
    return;
  }
  StartVariantScanNow();
}

void CLumenvale_searchDlg::StartVariantScanNow() {
  CProgramState& state = m_State;
  m_VariantButton->SetLabel(ToWx(kVariantCancelText));
  state.m_ScannerStop.store(0);
  FillVariantTree(false);
  state.m_VariantState = kVariantRunning;
  std::u16string options(kGroupSearchFlagCount, u'\0');
  for (size_t k = 0; k < options.size(); ++k) options[k] = static_cast<char16_t>(state.m_GroupSearchFlg[k]);
  // Too many patterns: StartVariantScan has said so, and nothing runs.
  if (StartVariantScan(state, state.m_KeyBitDB, m_VariantKeyword, options) < 0) {
    state.m_VariantState = kVariantTooManyPatterns;
    m_VariantButton->SetLabel(ToWx(kVariantButtonText));
    return;
  }
  EnableClosePanelItem(true);
  m_VariantFilling = true;
}

int32_t CLumenvale_searchDlg::FillVariantTree(bool add) {
  if (!add) {
    ClearKeyTree();
    LayoutControls();
    return 0;
  }
  CVariantTreeFill::CStep step = m_VariantFill.Next(m_VariantKeyword, m_State.m_VariantResults);
  const CFlagGuard changing(m_ChangingKeyTree);
  if (step.m_Root) m_KeyTree->AddRecord(wxTreeItemId(), *step.m_Root, step.m_Root->m_pText);
  const wxTreeItemId root = m_KeyTree->GetFirstRoot();
  for (KeyTreeItem& word : step.m_Words) {
    const std::u16string label = m_VariantMarksShown ? FormatVariantMarkLabel(word, m_MarkMatcher) : word.m_pText;
    m_KeyTree->AddRecord(root, std::move(word), label);
  }
  if (!step.m_Words.empty()) m_KeyTree->Expand(root);
  return m_VariantFill.GetItemCount();
}

void CLumenvale_searchDlg::ShowVariantMarks() {
  if (m_State.m_SidePanelMode != SIDE_PANEL_VARIANT) return;
  const bool shift = wxGetKeyState(WXK_SHIFT);
  if (shift == m_VariantMarksShown) return;
  m_VariantMarksShown = shift;
  for (const wxTreeItemId& child : m_KeyTree->GetChildItems(m_KeyTree->GetFirstRoot())) {
    if (const KeyTreeItem* record = m_KeyTree->GetRecord(child))
      m_KeyTree->SetLabel(child, shift ? FormatVariantMarkLabel(*record, m_MarkMatcher) : record->m_pText);
  }
}

void CLumenvale_searchDlg::RefreshVariantSearch() {
  CProgramState& state = m_State;
  bool tooManyItems = false;
  switch (state.m_VariantState) {
    case kVariantIdle:
      if (state.m_SearchCtl.m_Request.load() == 0 && state.m_DisplayCtl.m_Request.load() == 0 &&
          state.m_Activity.load() < ACT_BUILD_DONE)
        state.m_Activity.store(ACT_READY);
      break;
    case kVariantRunning: {
      CParallelScanner& scanner = *state.m_pScanner;
      // Whether it ended first: threads that end meanwhile leave the
      // progress complete.
      const bool finished = scanner.IsFinished();
      int64_t done = 0;
      int64_t total = 0;
      GetVariantProgress(scanner, done, total);
      const int32_t found = state.m_VariantResults.GetCount();
      std::u16string text = lv::FormatText(kScanRunningFormat, done, total, found);
      if (finished) {
        if (done == total) {
          text = lv::FormatText(kScanDoneFormat, found);
        } else {
          text = lv::FormatText(kScanCancelledFormat, done, total);
          // A cancelled scan's words stay out of the tree.
          m_VariantFilling = false;
        }
        state.m_VariantState = kVariantIdle;
        m_VariantButton->SetLabel(ToWx(kVariantButtonText));
      } else if (state.m_SidePanelMode == SIDE_PANEL_VARIANT && FillVariantTree(true) > CVariantTreeFill::kMaxItems) {
        StopVariantScan(state);
        tooManyItems = true;
        m_VariantFilling = false;
        state.m_VariantState = kVariantIdle;
        m_VariantButton->SetLabel(ToWx(kVariantButtonText));
        text = lv::FormatText(kScanCancelledFormat, done, total);
      }
      ShowStatusText(m_StatusSide, text);
      break;
    }
    case kVariantTooManyPatterns:
      ShowStatusText(m_StatusSide, std::u16string(kTooManyPatternsMessage));
      state.m_VariantState = kVariantIdle;
      break;
    default:
      break;
  }
  // After the scan the words found last go in, a hundred per refresh.
  if (m_VariantFilling && state.m_VariantState != kVariantRunning) {
    if (state.m_SidePanelMode == SIDE_PANEL_VARIANT) tooManyItems = FillVariantTree(true) > CVariantTreeFill::kMaxItems;
    if (state.m_SidePanelMode != SIDE_PANEL_VARIANT || m_VariantFill.IsComplete(state.m_VariantResults))
      m_VariantFilling = false;
  }
  if (tooManyItems) ShowInformation(kTooManyItemsMessage);
}
