// Driving the search side of a real main window in UI tests: a small
// corpus in mixed extensions indexed in the test's program folder, a window
// started on it, typing as the search box receives it, clicks on labels and
// grid cells as those windows receive them, and the wait for a search and
// its listing to end.
#pragma once

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
// After the platform's static text, which the generic one would keep out.
#include <wx/generic/stattextg.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/extension_grid.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/column_setup.h"
#include "mainwindow/program_state.h"
#include "platform/format.h"
#include "platform/ui/wx_text.h"
#include "platform/utf16.h"
#include "search/hit_listing.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/ui/ui_test.h"

namespace lv::test {

// Files below the corpus folder and their UTF-8 texts.
using CCorpus = std::map<std::string, std::string>;

inline CCorpus SearchCorpus() {
  return {
      {"docs/tokyo.txt", "東京都の天気は晴れです。\n大阪は雨です。\n東京タワーに行きました。\n"},
      {"docs/notes.md", "会議のメモ\n東京支社との打ち合わせ\n"},
      {"docs/sub/report.log", "報告：東京と京都\ninternationalization of the tool\n"},
      {"docs/decoy.txt", "東の空と京の都\n"},
      {"docs/plain.txt", "nothing here\ninternationalization\n"},
      {"docs/other.md", "english only\n"},
  };
}

// A text over 10 MiB, read in parts of about 1 MiB, with "zebrafish" on a
// line of part 0 and of part 2.
inline std::string LargeText() {
  std::string text;
  for (int line = 1; text.size() < 0xA00000 + 300000; ++line)
    text += line == 1000 || line == 100000 ? "zebrafish swims here\n"
                                           : "alpha beta gamma delta " + std::to_string(line % 97) + "\n";
  return text;
}

// Writes the corpus below `folder` and builds its index in the current
// program folder with the index options of `settings`, as the headless
// engine would.
inline void BuildCorpusIndex(const std::string& folder, const CCorpus& corpus,
                             const CSettings& settings = CSettings()) {
  for (const auto& [path, text] : corpus) WriteFile(folder + "/" + path, text);
  auto index = std::make_unique<CIndexerState>();
  auto workers = std::make_unique<CFoundationState>();
  ASSERT_EQ(OpenIndex(*workers, *index, kIndexOpenReadWrite), INDEX_OPEN_OK);
  index->m_IndexFolder = Utf8ToUtf16(folder);
  workers->m_BuildCtl.m_Stop = 0;
  ASSERT_EQ(RunIndexBuild(*workers, *index, settings), BUILD_DONE);
}

// Column views of the line list (indices into the window's column views).
inline constexpr int32_t kFileNameView = 24;
inline constexpr int32_t kLineNumberView = 25;
inline constexpr int32_t kLineTextView = 30;

// The line list's column that shows column view `view`.
inline long LineListColumnOf(int32_t view) {
  const auto* found = std::find(std::begin(kLineListColumns), std::end(kLineListColumns), view);
  EXPECT_NE(found, std::end(kLineListColumns));
  return static_cast<long>(found - std::begin(kLineListColumns));
}

// The texts of column view `view` in the order the line list shows its
// items.
inline std::vector<std::string> LineListColumn(CLumenvale_searchDlg* window, int32_t view) {
  std::vector<std::string> cells;
  CLineListCtrl* list = window->m_LineList;
  for (long i = 0; i < list->GetItemCount(); ++i)
    cells.push_back(Utf16ToUtf8(FromWx(list->GetItemText(i, LineListColumnOf(view)))));
  return cells;
}

// "name:line:text" of every item of the line list, in the list's order.
inline std::vector<std::string> LineListRows(CLumenvale_searchDlg* window) {
  const std::vector<std::string> names = LineListColumn(window, kFileNameView);
  const std::vector<std::string> lines = LineListColumn(window, kLineNumberView);
  const std::vector<std::string> texts = LineListColumn(window, kLineTextView);
  std::vector<std::string> rows;
  for (size_t i = 0; i < names.size(); ++i) rows.push_back(names[i] + ":" + lines[i] + ":" + texts[i]);
  return rows;
}

// A main window started on the program folder's index.
class CSearchWindow {
 public:
  explicit CSearchWindow(CProgramState& state) : m_State(state) {
    // The tests wait for the hit marking: on a busy machine an idle worker
    // gets no time at all.
    state.m_BackgroundPriority = EWorkerPriority::Normal;
    m_Window = new CLumenvale_searchDlg(state);
    m_Window->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
      if (event.GetEventObject() == m_Window) m_Destroyed = true;
      event.Skip();
    });
    m_Window->Show();
    m_Started = m_Window->OnInitDialog({});
  }
  ~CSearchWindow() { Close(); }

  void Close() {
    if (m_Destroyed) return;
    m_Window->Close();
    PumpUntil([this] { return m_Destroyed; }, "the main window to close", std::chrono::seconds(30));
  }

  // Types `text` at the end of `edit`, one character at a time, each with
  // the change event the box sends.
  static void Type(wxTextCtrl* edit, const std::u16string& text, bool pumpBetweenKeys = true) {
    for (const char16_t unit : text) {
      edit->AppendText(ToWx(std::u16string(1, unit)));
      if (pumpBetweenKeys) PumpFor(std::chrono::milliseconds(5));
    }
  }

  // A left click on a window, with Shift held or not.
  static void Click(wxWindow* window, wxPoint at = wxPoint(2, 2), bool shift = false) {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(window);
    down.SetPosition(at);
    down.SetShiftDown(shift);
    down.SetLeftDown(true);
    window->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(window);
    up.SetPosition(at);
    up.SetShiftDown(shift);
    window->GetEventHandler()->ProcessEvent(up);
  }

  // A click in the extension grid's cell area at the middle of a cell, and
  // one on a column's header.
  static void ClickGridCell(CLumenvale_searchDlg* window, int row, int column) {
    CExtensionGrid* grid = window->m_ExtensionGrid;
    const wxRect cell = grid->CellToRect(row, column);
    Click(grid->GetGridWindow(),
          grid->CalcScrolledPosition(cell.GetPosition()) + wxPoint(cell.GetWidth() / 2, cell.GetHeight() / 2));
  }
  static void ClickGridHeader(CLumenvale_searchDlg* window, int column) {
    CExtensionGrid* grid = window->m_ExtensionGrid;
    const wxRect cell = grid->CellToRect(0, column);
    const int x = cell.GetX() + cell.GetWidth() / 2;
    Click(grid->GetGridColLabelWindow(), wxPoint(grid->CalcScrolledPosition(wxPoint(x, 0)).x, 3));
  }

  // Whether the focus is on `target` or a window inside it (a list's rows).
  static bool HasFocusWithin(const wxWindow* target) {
    for (const wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
      if (focus == target) return true;
    return false;
  }

  // A key pressed on the keyboard while `target` has the focus, with the
  // modifiers held (wxMOD_SHIFT, wxMOD_CONTROL): the window's char hook sees
  // it before the control. The pointer rests on the window, where the
  // display sends the keys.
  static void PressKey(wxWindow* target, int key, int modifiers = wxMOD_NONE) {
    target->SetFocus();
    PumpUntil([target] { return HasFocusWithin(target); }, "the focus on the key's control");
    wxWindow* top = wxGetTopLevelParent(target);
    wxUIActionSimulator keys;
    keys.MouseMove(top->ClientToScreen(wxPoint(top->GetClientSize().GetWidth() / 2, 4)));
    PumpFor(std::chrono::milliseconds(20));
    // Key events name a letter by its capital.
    const int code = key < 128 ? std::toupper(key) : key;
    CEventCounter released(wxEVT_KEY_UP,
                           [code](wxEvent& event) { return static_cast<wxKeyEvent&>(event).GetKeyCode() == code; });
    keys.Char(key, modifiers);
    released.WaitFor(1, "the key to arrive");
  }

  // The line-list item of the hit in `path` on line `line`; -1 (and a test
  // failure) when the list shows none.
  long ItemOfHit(const std::u16string& path, int32_t line) const {
    for (long item = 0; item < m_Window->m_LineList->GetItemCount(); ++item) {
      CListingRow row;
      if (!m_State.m_ListingResults.RowAt(m_Window->LineListItemToRow(item), row) || row.m_LineNo != line) continue;
      std::u16string stored;
      m_State.m_fileNameDB.GetName(row.m_FileNo, stored);
      if (stored == path) return item;
    }
    ADD_FAILURE() << "no row of " << Utf16ToUtf8(path) << ":" << line;
    return -1;
  }

  // A left click on item `item` of the line list, as the mouse makes it.
  void ClickRow(long item) const {
    wxListCtrl* list = m_Window->m_LineList;
    list->EnsureVisible(item);
    PumpFor(std::chrono::milliseconds(30));
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(item, rect));
    wxUIActionSimulator mouse;
    mouse.MouseMove(list->ClientToScreen(wxPoint(rect.GetX() + 60, rect.GetY() + rect.GetHeight() / 2)));
    PumpFor(std::chrono::milliseconds(20));
    mouse.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemState(item, wxLIST_STATE_SELECTED) != 0; }, "the row to select"));
  }

  static void PressButton(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
  }

  // The search of `text` has been requested, and then as WaitForSearch.
  bool WaitForSearchOf(const std::u16string& text) {
    return PumpUntil([this, &text] { return m_State.GetRequest().m_SearchText == text; },
                     "the search of " + Utf16ToUtf8(text)) &&
           WaitForSearch();
  }

  // Both search workers are idle and the listing of the last search has
  // ended and been shown.
  bool WaitForSearch() {
    const std::u16string done(kListingFileDoneFormat.substr(0, kListingFileDoneFormat.find(u'%')));
    return PumpUntil(
        [this, done] {
          return m_State.m_SearchCtl.m_Request.load() == 0 && m_State.m_DisplayCtl.m_Request.load() == 0 &&
                 FromWx(m_Window->m_FileCountLabel->GetLabel()).rfind(done, 0) == 0;
        },
        "the search and its listing to end");
  }

  // A listing pass (a grid click) has ended and the window shows it: the
  // click leaves the count captions as they are, so once the worker is idle
  // a refresh shows what the listing published last.
  bool WaitForListing() {
    const bool idle = PumpUntil([this] { return m_State.m_DisplayCtl.m_Request.load() == 0; }, "the listing to end");
    m_Window->OnRefreshTick();
    return idle;
  }

  // The lines of the file list.
  std::vector<std::u16string> FileListLines() const {
    std::vector<std::u16string> lines;
    const std::u16string text = FromWx(m_Window->m_FileList->GetValue());
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of(u"\r\n", start);
      if (end == std::u16string::npos) end = text.size();
      if (end > start) lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  CProgramState& m_State;
  CLumenvale_searchDlg* m_Window = nullptr;
  bool m_Started = false;
  bool m_Destroyed = false;
};

// A test of a main window of 1100 × 860 pixels on an indexed corpus: the
// folders, the program state, and the window once the test opens it. The
// window closes in TearDown, before the members of a derived test (a
// recording launcher or message box the window may still call) go.
class CSearchWindowTest : public ::testing::Test {
 protected:
  CSearchWindowTest() {
    m_State.m_MainWindowRect = {0, 0, 1100, 860};
    m_State.m_MainWindowShowCmd = 1;
  }

  void TearDown() override {
    if (m_Window) m_Window->Close();
  }

  // Indexes `corpus` below the documents' folder and starts the window.
  void Open(const CCorpus& corpus = SearchCorpus()) {
    IndexCorpus(corpus);
    ASSERT_TRUE(OpenWindow());
  }
  void IndexCorpus(const CCorpus& corpus = SearchCorpus()) {
    m_Corpus = corpus;
    BuildCorpusIndex(m_Docs.Path(), m_Corpus);
    m_Root = Utf8ToUtf16(std::filesystem::canonical(m_Docs.Path()).string() + "/");
  }
  // Starts the window on m_State; whether it started.
  bool OpenWindow() {
    m_Window = std::make_unique<CSearchWindow>(m_State);
    m_Dlg = m_Window->m_Window;
    return m_Window->m_Started;
  }

  // A stored window of 1100 × 800 pixels with the splitters where the grid
  // and both lists have room.
  static void PlaceRoomyWindow(CProgramState& state) {
    state.m_MainWindowRect = {0, 0, 1100, 800};
    state.m_MainWindowShowCmd = 1;
    state.m_ItemPos1_y = 200;
    state.m_ItemPos2_y = 60;
  }

  // Types 東京 in `window` on SearchCorpus and waits for its listing: three
  // files, four rows.
  static void SearchTokyo(CSearchWindow& window) {
    ASSERT_TRUE(window.m_Started);
    CSearchWindow::Type(window.m_Window->m_SearchEdit, u"東京");
    ASSERT_TRUE(window.WaitForSearchOf(u"東京"));
    PumpFor(std::chrono::milliseconds(150));
    ASSERT_EQ(window.m_Window->m_LineList->GetItemCount(), 4);
  }

  // Types `text` in the search box and waits for the line list to show the
  // listing.
  void Search(const std::u16string& text) {
    CSearchWindow::Type(m_Dlg->m_SearchEdit, text);
    ASSERT_TRUE(m_Window->WaitForSearchOf(text));
    ASSERT_TRUE(PumpUntil([&] { return m_Dlg->m_LineList->GetItemCount() == m_State.m_ListingResults.m_ListedLines; },
                          "the line list to show the listing"));
  }

  // Clicks the line-list row `item` and waits for the pane to show `path`.
  void ShowHit(long item, const std::u16string& path) {
    m_Window->ClickRow(item);
    ASSERT_TRUE(PumpUntil([&] { return !m_Dlg->IsPreviewLoading() && FromWx(m_Dlg->m_PathEdit->GetValue()) == path; },
                          "the pane to show the hit"));
  }

  void Menu(int id) {
    wxCommandEvent event(wxEVT_MENU, WxCommandId(id));
    m_Dlg->ProcessWindowEvent(event);
  }

  // The preview pane of the current search tab.
  CColorCEdit* Pane() const { return m_Dlg->m_ViewEdit[m_State.m_CurSearchTab]; }

  CTempProgramFolder m_Docs;  // made first: the program folder is the later one
  CTempProgramFolder m_Program;
  CProgramState m_State;
  CCorpus m_Corpus;
  std::u16string m_Root;  // the documents' folder with its final '/'
  std::unique_ptr<CSearchWindow> m_Window;
  CLumenvale_searchDlg* m_Dlg = nullptr;
};

}  // namespace lv::test
