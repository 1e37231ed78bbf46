// The key tree of the side panel under Xvfb, on an index of a small corpus
// built in the test's program folder: the key files of _lv_greplist, batch
// runs over their keys (keys equal to the search box's text, duplicates, a
// key whose listing hits the row limit), the variant search with its tree,
// its Shift form, its sorting and its copy, and the key-bit index that an
// empty index needs first.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/priority_lock.h"
#include "foundation/settings_file.h"
#include "indexer/key_bit_job.h"
#include "mainwindow/clipboard_text.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/index_operations.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/splitter_bar.h"
#include "platform/file_system.h"
#include "platform/lock_file.h"
#include "platform/program_folder.h"
#include "search/variant_search.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/recording_message_box.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;
using lv::ToWx;
using lv::test::CSearchWindow;

class KeyTreeWindowTest : public ::testing::Test {
 protected:
  // Builds the index, then makes the program's state, which reads the
  // key-bit index's table as the program does at its start.
  void BuildIndex(const lv::test::CCorpus& corpus, const CSettings& settings = CSettings()) {
    m_Corpus = corpus;
    lv::test::BuildCorpusIndex(m_Docs.Path(), m_Corpus, settings);
    m_State = std::make_unique<CProgramState>();
    m_State->m_MainWindowRect = {0, 0, 1100, 800};
    m_State->m_MainWindowShowCmd = 1;
  }

  void WriteKeyFile(const std::string& name, const std::string& text) {
    lv::test::WriteFile(m_Program / ("_lv_greplist/" + name), text);
  }

  // Lines of the corpus that hold `word`.
  int32_t LinesWith(const std::string& word) const {
    int32_t lines = 0;
    for (const auto& [path, text] : m_Corpus) {
      size_t start = 0;
      while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (text.substr(start, end - start).find(word) != std::string::npos) ++lines;
        start = end + 1;
      }
    }
    return lines;
  }

  static void Command(CLumenvale_searchDlg* window, int id) {
    wxCommandEvent event(wxEVT_MENU, WxCommandId(id));
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }

  static void Check(wxCheckBox* box, bool checked) {
    box->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(checked ? 1 : 0);
    box->ProcessWindowEvent(event);
  }

  static std::u16string Label(CKeyTree* tree, const wxTreeItemId& item) { return FromWx(tree->GetItemText(item)); }

  static std::vector<std::u16string> ChildLabels(CKeyTree* tree, const wxTreeItemId& parent) {
    std::vector<std::u16string> labels;
    for (const wxTreeItemId& child : tree->GetChildItems(parent)) labels.push_back(Label(tree, child));
    return labels;
  }

  // The words under the variant panel's keyword.
  static size_t WordCount(CKeyTree* tree) { return tree->GetChildItems(tree->GetFirstRoot()).size(); }

  static std::vector<wxTreeItemId> Roots(CKeyTree* tree) { return tree->GetChildItems(tree->GetRootItem()); }

  // Selects `item` as a click on it does.
  static void Select(CKeyTree* tree, const wxTreeItemId& item) { tree->SelectItem(item); }

  // Opens the context menu of `item` as a right click on it does, and
  // chooses entry `entry` of it with the keyboard.
  static void ChooseFromMenu(CLumenvale_searchDlg* window, const wxTreeItemId& item, int entry) {
    CKeyTree* tree = window->m_KeyTree;
    wxRect rect;
    tree->GetBoundingRect(item, rect, true);
    // The menu runs a loop of its own: the keys are typed from inside it,
    // once it is open.
    auto armed = std::make_shared<bool>(true);
    tree->Bind(wxEVT_MENU_OPEN, [tree, entry, armed](wxMenuEvent& event) {
      event.Skip();
      if (!*armed) return;
      *armed = false;
      tree->CallAfter([entry] {
        wxUIActionSimulator keys;
        for (int i = 0; i <= entry; ++i) keys.Char(WXK_DOWN);
        keys.Char(WXK_RETURN);
      });
    });
    wxTreeEvent event(wxEVT_TREE_ITEM_MENU, tree, item);
    event.SetPoint(rect.GetPosition() + wxPoint(4, rect.GetHeight() / 2));
    tree->ProcessWindowEvent(event);
    *armed = false;
  }

  // What a refused 表記ゆれ leaves as it was: the batch panel with its
  // caption and controls, its selected key, and a label that Shift does
  // not turn into a variant's marks.
  void ExpectBatchPanelAsItWas(CLumenvale_searchDlg* dlg, const wxTreeItemId& key) {
    EXPECT_EQ(m_State->m_SidePanelMode, SIDE_PANEL_BATCH);
    EXPECT_EQ(m_State->m_SearchInputs.m_SearchKind, SEARCH_KEYWORD);
    EXPECT_EQ(FromWx(dlg->m_SideGroup->GetLabel()), u"検索キーをファイルから");
    EXPECT_TRUE(dlg->m_BatchButton->IsShown());
    EXPECT_FALSE(dlg->m_VariantOptions[0]->IsShown());
    EXPECT_EQ(dlg->m_KeyTree->GetSelectedItem(), key);
    const std::u16string label = Label(dlg->m_KeyTree, key);
    wxUIActionSimulator keys;
    keys.KeyDown(WXK_SHIFT);
    lv::test::PumpFor(300ms);
    const std::u16string shifted = Label(dlg->m_KeyTree, key);
    keys.KeyUp(WXK_SHIFT);
    lv::test::PumpFor(200ms);
    EXPECT_EQ(shifted, label);
  }

  bool WaitForBatchEnd() {
    return lv::test::PumpUntil([this] { return m_State->m_BatchRunning == 0; }, "the batch run to end",
                               std::chrono::seconds(30));
  }

  lv::test::CTempProgramFolder m_Docs;
  lv::test::CTempProgramFolder m_Program;
  lv::test::CRecordingMessageBox m_Boxes;
  lv::test::CCorpus m_Corpus;
  std::unique_ptr<CProgramState> m_State;
};

// --- Batch runs ---

lv::test::CCorpus FruitCorpus() {
  return {
      {"docs/a.txt", "apple pie\napple juice\npear tart\n"},
      {"docs/b.txt", "apple\nkiwi and kiwi\nplum\n"},
      {"docs/c.md", "nothing\n"},
  };
}

TEST_F(KeyTreeWindowTest, BatchPanel_ShowsTheKeyFilesInNameOrder_AParentFillsTheBoxOnly_AKeyIsSearched) {
  BuildIndex(FruitCorpus());
  WriteKeyFile("fruits.txt", "apple\tred fruit\n pear skipped\npear green one\n");
  WriteKeyFile("animals.lst", "cat\n");
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CKeyTree* tree = dlg->m_KeyTree;

  Command(dlg, ID_VIEW_BATCH);
  ASSERT_TRUE(tree->IsShown());
  EXPECT_TRUE(dlg->m_BatchButton->IsShown());
  EXPECT_FALSE(dlg->m_VariantOptions[0]->IsShown());
  EXPECT_EQ(FromWx(dlg->m_SideGroup->GetLabel()), u"検索キーをファイルから");
  EXPECT_TRUE(dlg->GetMenuBar()->IsEnabled(WxCommandId(ID_VIEW_CLOSE_HEATMAP)));
  const std::vector<wxTreeItemId> roots = Roots(tree);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(Label(tree, roots[0]), u"animals");
  EXPECT_EQ(Label(tree, roots[1]), u"fruits");
  EXPECT_EQ(ChildLabels(tree, roots[1]), (std::vector<std::u16string>{u"apple", u"pear"}));
  EXPECT_EQ(tree->GetRecord(tree->GetChildItems(roots[1])[1])->m_pNote, u"green one");

  Select(tree, roots[1]);
  EXPECT_EQ(FromWx(dlg->m_SearchEdit->GetValue()), u"fruits");
  lv::test::PumpFor(50ms);
  EXPECT_EQ(m_State->m_SearchCtl.m_Request.load(), 0);
  EXPECT_NE(m_State->GetRequest().m_SearchText, u"fruits");

  Select(tree, tree->GetChildItems(roots[1])[1]);
  EXPECT_EQ(FromWx(dlg->m_SearchEdit->GetValue()), u"pear");
  ASSERT_TRUE(window.WaitForSearchOf(u"pear"));
  EXPECT_EQ(m_State->m_ListingResults.m_ListedLines.load(), LinesWith("pear"));

  // The same menu item closes the panel.
  Command(dlg, ID_VIEW_BATCH);
  EXPECT_FALSE(tree->IsShown());
  EXPECT_FALSE(dlg->m_BatchButton->IsShown());
  EXPECT_FALSE(dlg->GetMenuBar()->IsEnabled(WxCommandId(ID_VIEW_CLOSE_HEATMAP)));
  EXPECT_FALSE(tree->GetFirstRoot().IsOk());
}

// The bar right of the panel sets its width; dragged far to the left it
// stops at 150 pixels.
TEST_F(KeyTreeWindowTest, SidePanelBar_DraggedLeftOrRight_SetsThePanelsWidth_NoLessThan150) {
  BuildIndex(FruitCorpus());
  WriteKeyFile("fruits.txt", "apple\n");
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  Command(dlg, ID_VIEW_BATCH);
  wxWindow* bar = dlg->m_Splitters[SPLITTER_SIDE];
  ASSERT_TRUE(bar->IsShown());
  const auto drag = [bar](int dx) {
    const wxPoint start = bar->ClientToScreen(wxPoint(4, 50));
    const auto send = [bar](wxEventType type, wxPoint screen, bool leftDown) {
      wxMouseEvent event(type);
      event.SetEventObject(bar);
      event.SetPosition(bar->ScreenToClient(screen));
      event.SetLeftDown(leftDown);
      bar->GetEventHandler()->ProcessEvent(event);
    };
    send(wxEVT_LEFT_DOWN, start, true);
    send(wxEVT_MOTION, start + wxPoint(dx / 2, 0), true);
    send(wxEVT_MOTION, start + wxPoint(dx, 0), true);
    send(wxEVT_LEFT_UP, start + wxPoint(dx, 0), false);
  };
  const int32_t width = m_State->m_ItemPos3_x;
  const int treeWidth = dlg->m_KeyTree->GetSize().GetWidth();
  drag(40);
  EXPECT_EQ(m_State->m_ItemPos3_x, width + 40);
  EXPECT_EQ(dlg->m_KeyTree->GetSize().GetWidth(), treeWidth + 40);
  drag(-1000);
  EXPECT_EQ(m_State->m_ItemPos3_x, 150);
  // Moving without the button drags nothing.
  wxMouseEvent move(wxEVT_MOTION);
  move.SetEventObject(bar);
  move.SetPosition(wxPoint(300, 50));
  bar->GetEventHandler()->ProcessEvent(move);
  EXPECT_EQ(m_State->m_ItemPos3_x, 150);
}

// A key equal to the search box's text, and a key that repeats the one
// before it, leave the box's text as it was: each is searched all the same,
// and the run reaches the last key.
TEST_F(KeyTreeWindowTest, BatchRun_KeysEqualToTheBoxText_AreEachSearched_AndTheParentGetsTheSum) {
  BuildIndex(FruitCorpus());
  WriteKeyFile("fruits.txt", "apple\tred fruit\napple\npear green\nkiwi\n");
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CKeyTree* tree = dlg->m_KeyTree;
  CSearchWindow::Type(dlg->m_SearchEdit, u"apple");
  ASSERT_TRUE(window.WaitForSearchOf(u"apple"));
  Command(dlg, ID_VIEW_BATCH);
  const wxTreeItemId fruits = tree->GetFirstRoot();
  ASSERT_TRUE(fruits.IsOk());

  // Started from a selected key: the run goes on from it.
  Select(tree, tree->GetChildItems(fruits)[0]);
  ASSERT_TRUE(window.WaitForSearchOf(u"apple"));
  CSearchWindow::PressButton(dlg->m_BatchButton);
  EXPECT_EQ(FromWx(dlg->m_BatchButton->GetLabel()), u"中止");
  ASSERT_TRUE(WaitForBatchEnd());
  const int32_t apple = LinesWith("apple");
  const int32_t pear = LinesWith("pear");
  const int32_t kiwi = LinesWith("kiwi");
  ASSERT_EQ(apple, 3);
  EXPECT_EQ(ChildLabels(tree, fruits),
            (std::vector<std::u16string>{
                lv::FormatText(u"[%03d]apple → red fruit", apple), lv::FormatText(u"[%03d]apple → ", apple),
                lv::FormatText(u"[%03d]pear → green", pear), lv::FormatText(u"[%03d]kiwi → ", kiwi)}));
  lv::test::SaveScreenshot(dlg, "key_tree_batch_run");
  EXPECT_EQ(Label(tree, fruits), lv::FormatText(u"[%03d]fruits", 2 * apple + pear + kiwi));
  EXPECT_EQ(tree->GetRecord(fruits)->m_HitCount, 2 * apple + pear + kiwi);
  EXPECT_EQ(FromWx(dlg->m_BatchButton->GetLabel()), u"一括検索");
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

// A listing that a key's own search stopped ends too, before that search
// starts: its end does not count for the key.
TEST_F(KeyTreeWindowTest, BatchRun_TheEndOfAListingStoppedByTheKeysSearch_DoesNotAdvanceTheRun) {
  BuildIndex(FruitCorpus());
  WriteKeyFile("fruits.txt", "apple\npear\n");
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CKeyTree* tree = dlg->m_KeyTree;
  Command(dlg, ID_VIEW_BATCH);
  const wxTreeItemId fruits = tree->GetFirstRoot();
  Select(tree, fruits);
  {
    // A listing still running when the run starts; once let go it sees
    // its stop flag and ends.
    CPriorityLock busy(&m_State->m_DisplayCtl.m_Lock);
    m_State->m_DisplayCtl.m_Request.store(1);
    CSearchWindow::PressButton(dlg->m_BatchButton);
    // Its end arrives while the key's search waits for it.
    dlg->PostCommand(ID_BATCH_NEXT);
    lv::test::PumpFor(50ms);
    EXPECT_EQ(Label(tree, tree->GetChildItems(fruits)[0]), u"apple");
    EXPECT_EQ(tree->GetSelectedItem(), tree->GetChildItems(fruits)[0]);
  }
  // Or once the key's search has started: the loop may take the stopped
  // listing's end after the search's start.
  const uint32_t stoppedGeneration = m_State->m_ListingResults.m_Generation.load();
  ASSERT_TRUE(
      lv::test::PumpUntil([&] { return m_State->GetRequest().m_SearchText == u"apple"; }, "the key's search to start"));
  auto* stoppedEnd = new wxCommandEvent(wxEVT_MENU, WxCommandId(ID_BATCH_NEXT));
  stoppedEnd->SetExtraLong(static_cast<long>(stoppedGeneration));
  wxQueueEvent(dlg, stoppedEnd);
  ASSERT_TRUE(WaitForBatchEnd());
  EXPECT_EQ(ChildLabels(tree, fruits),
            (std::vector<std::u16string>{lv::FormatText(u"[%03d]apple → ", 3), lv::FormatText(u"[%03d]pear → ", 1)}));
}

// The row limit ends a listing without the batch advance: the run stays
// where it is until 中止 ends it.
TEST_F(KeyTreeWindowTest, BatchRun_AKeyPastTheRowLimitStopsTheRun_And中止EndsIt) {
  std::string many;
  for (int i = 0; i <= kListingRowLimit; ++i) many += "zeta\n";
  lv::test::CCorpus corpus = FruitCorpus();
  corpus["docs/many.txt"] = many;
  BuildIndex(corpus);
  WriteKeyFile("keys.txt", "zeta\napple\n");
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CKeyTree* tree = dlg->m_KeyTree;
  Command(dlg, ID_VIEW_BATCH);
  CSearchWindow::PressButton(dlg->m_BatchButton);
  ASSERT_TRUE(lv::test::PumpUntil([this] { return !m_Boxes.Shown().empty(); }, "the row limit's message",
                                  std::chrono::seconds(60)));
  EXPECT_EQ(m_Boxes.Shown().front().m_Text, kListingLimitMessage);
  lv::test::PumpFor(300ms);
  const std::vector<wxTreeItemId> keys = tree->GetChildItems(tree->GetFirstRoot());
  EXPECT_EQ(m_State->m_BatchRunning, 1);
  EXPECT_EQ(FromWx(dlg->m_BatchButton->GetLabel()), u"中止");
  EXPECT_EQ(tree->GetSelectedItem(), keys[0]);
  EXPECT_EQ(ChildLabels(tree, tree->GetFirstRoot()), (std::vector<std::u16string>{u"zeta", u"apple"}));

  CSearchWindow::PressButton(dlg->m_BatchButton);
  EXPECT_EQ(m_State->m_BatchRunning, 0);
  EXPECT_EQ(FromWx(dlg->m_BatchButton->GetLabel()), u"一括検索");
}

// --- Variant searches ---

// The words colo + three letters, 950 of them, ten to a line.
lv::test::CCorpus VariantCorpus(std::vector<std::string>& words) {
  std::string text;
  for (int i = 0; i < 950; ++i) {
    std::string word = "colo";
    word += static_cast<char>('a' + i / 676);
    word += static_cast<char>('a' + i / 26 % 26);
    word += static_cast<char>('a' + i % 26);
    words.push_back(word);
    text += word + (i % 10 == 9 ? "\n" : " ");
  }
  return {{"docs/words.txt", text}, {"docs/other.txt", "colour and color\n"}};
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), ::toupper);
  return text;
}

std::vector<std::string> UpperLines(const std::u16string& text) {
  std::vector<std::string> lines;
  const std::string utf8 = lv::Utf16ToUtf8(text);
  size_t start = 0;
  while (start < utf8.size()) {
    const size_t end = utf8.find('\n', start);
    lines.push_back(Upper(utf8.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

// A scan that ends before the refresh has put its words into the tree: they
// go in after it, a hundred per refresh, every one of them.
TEST_F(KeyTreeWindowTest, VariantSearch_NineHundredFiftyWords_AllReachTheTree_AndTheCopyListsThem) {
  std::vector<std::string> words;
  BuildIndex(VariantCorpus(words));
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CKeyTree* tree = dlg->m_KeyTree;
  Command(dlg, ID_VIEW_VARIANTS);
  ASSERT_TRUE(dlg->m_VariantOptions[0]->IsShown());
  EXPECT_EQ(FromWx(dlg->m_SideGroup->GetLabel()), u"単語の表記ゆれ検索");
  for (size_t k = 0; k < dlg->m_VariantOptions.size(); ++k) Check(dlg->m_VariantOptions[k], k == VARIANT_COMPLETE_BACK);
  CSearchWindow::Type(dlg->m_SearchEdit, u"colo");
  ASSERT_TRUE(dlg->m_VariantButton->IsEnabled());
  CSearchWindow::PressButton(dlg->m_VariantButton);
  EXPECT_EQ(m_State->m_SearchInputs.m_SearchKind, SEARCH_VARIANT);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State->m_VariantState == 1 && WordCount(tree) == 952; },
                                  "every word in the tree"));
  const wxTreeItemId root = tree->GetFirstRoot();
  EXPECT_EQ(Label(tree, root), u"colo");
  std::vector<std::string> inTree;
  for (const std::u16string& label : ChildLabels(tree, root)) inTree.push_back(Upper(lv::Utf16ToUtf8(label)));
  std::vector<std::string> expected;
  for (const std::string& word : words) expected.push_back(Upper(word));
  expected.push_back("COLOUR");
  expected.push_back("COLOR");
  std::sort(inTree.begin(), inTree.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(inTree, expected);
  EXPECT_EQ(FromWx(dlg->m_StatusSide->GetLabel()), lv::FormatText(u"キー展開完了(key=%d)", 952));
  EXPECT_EQ(FromWx(dlg->m_VariantButton->GetLabel()), u"表記ゆれ");
  lv::test::SaveScreenshot(dlg, "key_tree_variant_words");

  // The copy of the root's children, in tree order, read back.
  Select(tree, root);
  Command(dlg, ID_GROUP_COPY_TO_CLIPBOARD);
  std::u16string copied;
  ASSERT_TRUE(ReadClipboardText(copied));
  std::vector<std::string> lines;
  for (const std::u16string& label : ChildLabels(tree, root)) lines.push_back("-1 , " + Upper(lv::Utf16ToUtf8(label)));
  EXPECT_EQ(UpperLines(copied), lines);
  // Without a parent selected there is nothing to copy.
  Select(tree, tree->GetChildItems(root)[0]);
  Command(dlg, ID_GROUP_COPY_TO_CLIPBOARD);
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, u"親を選択してください。");
}

// Shift shows only what the pattern's wildcards matched.
TEST_F(KeyTreeWindowTest, VariantSearch_HoldingShift_ShowsWhatTheWildcardsMatched) {
  BuildIndex({{"docs/a.txt", "colour color colr\n"}});
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CKeyTree* tree = dlg->m_KeyTree;
  Command(dlg, ID_VIEW_VARIANTS);
  for (size_t k = 0; k < dlg->m_VariantOptions.size(); ++k) Check(dlg->m_VariantOptions[k], k == VARIANT_ONE_MORE);
  CSearchWindow::Type(dlg->m_SearchEdit, u"color");
  CSearchWindow::PressButton(dlg->m_VariantButton);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State->m_VariantState == 1 && WordCount(tree) == 2; },
                                  "the words in the tree"));
  const wxTreeItemId root = tree->GetFirstRoot();
  wxTreeItemId colour;
  for (const wxTreeItemId& child : tree->GetChildItems(root)) {
    if (Upper(lv::Utf16ToUtf8(tree->GetRecord(child)->m_pText)) == "COLOUR") colour = child;
  }
  ASSERT_TRUE(colour.IsOk());
  const std::string word = Upper(lv::Utf16ToUtf8(Label(tree, colour)));
  EXPECT_EQ(word, "COLOUR");
  wxUIActionSimulator keys;
  keys.KeyDown(WXK_SHIFT);
  const bool marked =
      lv::test::PumpUntil([&] { return Upper(lv::Utf16ToUtf8(Label(tree, colour))) == "    U "; }, "the Shift form");
  keys.KeyUp(WXK_SHIFT);
  ASSERT_TRUE(marked);
  ASSERT_TRUE(
      lv::test::PumpUntil([&] { return Upper(lv::Utf16ToUtf8(Label(tree, colour))) == "COLOUR"; }, "the words again"));
}

// After a batch run over the words, the root's label holds its count; the
// edit distance is measured from its text all the same.
TEST_F(KeyTreeWindowTest, VariantTree_SortByEditDistanceAfterABatchRun_MeasuresFromTheKeyword) {
  BuildIndex({{"docs/a.txt", "colorxy here\n"}, {"docs/b.txt", "0002color there\n"}});
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CKeyTree* tree = dlg->m_KeyTree;
  Command(dlg, ID_VIEW_VARIANTS);
  for (size_t k = 0; k < dlg->m_VariantOptions.size(); ++k)
    Check(dlg->m_VariantOptions[k], k == VARIANT_COMPLETE_FRONT || k == VARIANT_COMPLETE_BACK);
  CSearchWindow::Type(dlg->m_SearchEdit, u"color");
  CSearchWindow::PressButton(dlg->m_VariantButton);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State->m_VariantState == 1 && WordCount(tree) == 2; },
                                  "the words in the tree"));
  const wxTreeItemId root = tree->GetFirstRoot();
  Select(tree, root);
  CSearchWindow::PressButton(dlg->m_BatchButton);
  ASSERT_TRUE(WaitForBatchEnd());
  ASSERT_EQ(Label(tree, root), u"[002]color");

  // Sorted by key first, so that only the distance can put COLORXY first.
  ChooseFromMenu(dlg, root, 1);
  EXPECT_EQ(Upper(lv::Utf16ToUtf8(tree->GetRecord(tree->GetChildItems(root)[0])->m_pText)), "0002COLOR");
  ChooseFromMenu(dlg, root, 3);
  std::vector<std::string> order;
  for (const KeyTreeItem& record : tree->GetChildRecords(root)) order.push_back(Upper(lv::Utf16ToUtf8(record.m_pText)));
  EXPECT_EQ(order, (std::vector<std::string>{"COLORXY", "0002COLOR"}));
}

TEST_F(KeyTreeWindowTest, VariantSearch_TooManyPatterns_SaysSoAndTheButtonStartsAgain) {
  BuildIndex(FruitCorpus());
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  Command(dlg, ID_VIEW_VARIANTS);
  // Two characters more, which takes one more with it: past 10,000
  // patterns for so long a word.
  for (size_t k = 0; k < dlg->m_VariantOptions.size(); ++k) Check(dlg->m_VariantOptions[k], k == VARIANT_TWO_MORE);
  CSearchWindow::Type(dlg->m_SearchEdit, std::u16string(139, u'a'), false);
  CSearchWindow::PressButton(dlg->m_VariantButton);
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kTooManyPatternsMessage);
  EXPECT_TRUE(dlg->m_VariantOptions[VARIANT_ONE_MORE]->GetValue());
  EXPECT_EQ(FromWx(dlg->m_VariantButton->GetLabel()), u"表記ゆれ");
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State->m_VariantState == 1; }, "the refresh"));
  EXPECT_EQ(FromWx(dlg->m_StatusSide->GetLabel()), kTooManyPatternsMessage);
}

// The machine's file system, except that a read of the key-bit file lasts
// until the scan reading it is told to stop (its cancel flag or its abort)
// or the test lets it go: a scan that is still running whenever the test
// looks.
class CStallingKeyBitReads final : public lv::IFileSystem {
 public:
  explicit CStallingKeyBitReads(const CSearchState& search) : m_Search(search) {}

  bool HasStalledARead() const { return m_Stalled.load(); }
  void Release() { m_Released = true; }

  int OpenAt(int folder, std::u16string_view path, int flags, int mode, int* fd) override {
    const int result = m_Base.OpenAt(folder, path, flags, mode, fd);
    if (result == 0) {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_KeyBitFile[*fd] = path.ends_with(u"/BinaryDB_00000.cdb");
    }
    return result;
  }
  int Close(int fd) override {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_KeyBitFile.erase(fd);
    }
    return m_Base.Close(fd);
  }
  int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t* done) override {
    if (IsKeyBitFile(fd)) {
      m_Stalled = true;
      while (!m_Released.load() && !ScanToldToStop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_Base.ReadAt(fd, buffer, count, offset, done);
  }
  int WriteAt(int fd, const void* buffer, size_t count, int64_t offset) override {
    return m_Base.WriteAt(fd, buffer, count, offset);
  }
  int Sync(int fd, lv::ESync scope) override { return m_Base.Sync(fd, scope); }
  int Truncate(int fd, int64_t length) override { return m_Base.Truncate(fd, length); }
  int StatOpen(int fd, lv::CFileInfo* info) override { return m_Base.StatOpen(fd, info); }
  int ListFolder(int fd, std::vector<lv::CFolderEntry>* entries) override { return m_Base.ListFolder(fd, entries); }
  int StatAt(int folder, std::u16string_view path, bool followLinks, lv::CFileInfo* info) override {
    return m_Base.StatAt(folder, path, followLinks, info);
  }
  int UnlinkAt(int folder, std::u16string_view path) override { return m_Base.UnlinkAt(folder, path); }
  int MakeFolderAt(int folder, std::u16string_view path, int mode) override {
    return m_Base.MakeFolderAt(folder, path, mode);
  }
  int RemoveFolderAt(int folder, std::u16string_view path) override { return m_Base.RemoveFolderAt(folder, path); }
  int Rename(std::u16string_view from, std::u16string_view to) override { return m_Base.Rename(from, to); }
  int SyncFolder(std::u16string_view path) override { return m_Base.SyncFolder(path); }
  int GetFileSystemType(std::u16string_view path, int64_t* type) override {
    return m_Base.GetFileSystemType(path, type);
  }
  int ResolvePath(std::u16string_view path, std::u16string* resolved) override {
    return m_Base.ResolvePath(path, resolved);
  }

 private:
  bool IsKeyBitFile(int fd) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto found = m_KeyBitFile.find(fd);
    return found != m_KeyBitFile.end() && found->second;
  }
  bool ScanToldToStop() const {
    return m_Search.m_ScannerStop.load() != 0 || (m_Search.m_pScanner && m_Search.m_pScanner->m_Abort.load() != 0);
  }

  lv::IFileSystem& m_Base = lv::RealFileSystem();
  const CSearchState& m_Search;
  std::mutex m_Lock;
  std::map<int, bool> m_KeyBitFile;
  std::atomic<bool> m_Stalled{false};
  std::atomic<bool> m_Released{false};
};

// Closing the window stops the variant scan and joins its threads before
// anything they use goes.
TEST_F(KeyTreeWindowTest, VariantSearch_ClosingTheWindowDuringAScan_StopsAndJoinsTheScan) {
  BuildIndex({{"docs/a.txt", "colour color colr\n"}});
  CStallingKeyBitReads reads(*m_State);
  {
    lv::CScopedFileSystem scoped(reads);
    CSearchWindow window(*m_State);
    ASSERT_TRUE(window.m_Started);
    CLumenvale_searchDlg* dlg = window.m_Window;
    Command(dlg, ID_VIEW_VARIANTS);
    for (size_t k = 0; k < dlg->m_VariantOptions.size(); ++k) Check(dlg->m_VariantOptions[k], k == VARIANT_ONE_MORE);
    CSearchWindow::Type(dlg->m_SearchEdit, u"color");
    CSearchWindow::PressButton(dlg->m_VariantButton);
    ASSERT_TRUE(lv::test::PumpUntil([&] { return reads.HasStalledARead(); }, "the scan to read the key-bit file"));
    ASSERT_EQ(m_State->m_VariantState, 2);
    window.Close();
    ASSERT_TRUE(window.m_Destroyed);
    const bool scanEnded = m_State->m_pScanner->IsFinished();
    reads.Release();
    EXPECT_TRUE(scanEnded);
    StopVariantScan(*m_State);
    EXPECT_TRUE(m_Boxes.Shown().empty());
  }
  // The stores were opened through `reads`: they close before it goes.
  m_State.reset();
}

// --- The key-bit index ---

CSettings WithoutKeyBitIndex() {
  CSettings settings;
  settings.m_KeyBITDB_SKIP = 1;
  return settings;
}

TEST_F(KeyTreeWindowTest, EmptyKeyBitIndex_IsBuiltByTheBuildWorker_ThenTheScanRuns) {
  BuildIndex({{"docs/a.txt", "colour color colr\n"}}, WithoutKeyBitIndex());
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  ASSERT_TRUE(m_State->m_KeyBitDB.IsEmpty());
  Command(dlg, ID_VIEW_VARIANTS);
  for (size_t k = 0; k < dlg->m_VariantOptions.size(); ++k) Check(dlg->m_VariantOptions[k], k == VARIANT_ONE_MORE);
  CSearchWindow::Type(dlg->m_SearchEdit, u"color");
  const int32_t builds = m_State->m_BuildResult.load();
  CSearchWindow::PressButton(dlg->m_VariantButton);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State->m_VariantState == 1 && dlg->m_KeyTree->GetFirstRoot().IsOk(); },
                                  "the scan"));
  ASSERT_TRUE(lv::test::PumpUntil([&] { return WordCount(dlg->m_KeyTree) == 2; }, "its words"));
  EXPECT_FALSE(m_State->m_KeyBitDB.IsEmpty());
  // The job built the key-bit index alone: no build, no settings saved.
  EXPECT_EQ(m_State->m_BuildResult.load(), builds);
  EXPECT_FALSE(std::filesystem::exists(m_Program / lv::Utf16ToUtf8(kSettingsFileName)));
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

// A key-bit index that cannot be written is said to be so, and no scan runs
// on the empty index as if it had found nothing.
TEST_F(KeyTreeWindowTest, EmptyKeyBitIndexThatCannotBeWritten_SaysSoAndRunsNoScan) {
  BuildIndex({{"docs/a.txt", "colour color colr\n"}}, WithoutKeyBitIndex());
  lv::test::CFaultFileSystem disk;
  {
    lv::CScopedFileSystem scoped(disk);
    CSearchWindow window(*m_State);
    ASSERT_TRUE(window.m_Started);
    CLumenvale_searchDlg* dlg = window.m_Window;
    Command(dlg, ID_VIEW_VARIANTS);
    CSearchWindow::Type(dlg->m_SearchEdit, u"color");
    const std::u16string status = FromWx(dlg->m_StatusSide->GetLabel());
    // The new key-bit file cannot take the place of the old one.
    disk.AddFault(
        {lv::EFileCall::Rename, disk.GetCallCount(lv::EFileCall::Rename) + 1, lv::test::kEveryLaterCall, EIO});
    CSearchWindow::PressButton(dlg->m_VariantButton);
    ASSERT_TRUE(lv::test::PumpUntil([&] { return !m_Boxes.Shown().empty() && !IsKeyBitJobRunning(*m_State); },
                                    "the key-bit job's failure"));
    lv::test::PumpFor(300ms);
    ASSERT_EQ(m_Boxes.Shown().size(), 1u);
    EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kKeyBitJobFailedMessage);
    EXPECT_TRUE(m_State->m_KeyBitDB.IsEmpty());
    EXPECT_FALSE(dlg->m_KeyTree->GetFirstRoot().IsOk());
    EXPECT_EQ(FromWx(dlg->m_StatusSide->GetLabel()), status);
    EXPECT_EQ(m_State->m_VariantState, 1);
    EXPECT_EQ(FromWx(dlg->m_VariantButton->GetLabel()), u"表記ゆれ");
  }
  // The stores were opened through `disk`: they close before it goes.
  m_State.reset();
}

// While the build worker builds the key-bit index no build runs: the title,
// 作成状況 and the close say so.
TEST_F(KeyTreeWindowTest, KeyBitJob_IsNoBuild_ForTheTitleTheBuildStatusAndTheClose) {
  BuildIndex({{"docs/a.txt", "colour color colr\n"}}, WithoutKeyBitIndex());
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CSearchWindow::Type(dlg->m_SearchEdit, u"color");
  lv::test::PumpFor(100ms);
  const wxString title = dlg->GetTitle();
  {
    // The job waits for the key-bit index's buckets.
    CPriorityLock held(m_State->m_KeyBitDB.m_Buckets.m_pLock);
    CSearchWindow::PressButton(dlg->m_VariantButton);
    ASSERT_TRUE(lv::test::PumpUntil([&] { return IsKeyBitJobRunning(*m_State); }, "the key-bit job"));
    lv::test::PumpFor(200ms);
    EXPECT_EQ(dlg->GetTitle(), title);
    Command(dlg, ID_VIEW_BUILD_PROGRESS);
    ASSERT_EQ(m_Boxes.Shown().size(), 1u);
    EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kNoBuildRunningMessage);
    dlg->Close();
    lv::test::PumpFor(50ms);
    EXPECT_EQ(m_Boxes.Shown().size(), 1u);
  }
  window.Close();
  EXPECT_TRUE(window.m_Destroyed);
}

// Only the instance that holds the lock file writes the index. The refusal
// leaves the panel as it was.
TEST_F(KeyTreeWindowTest, EmptyKeyBitIndexInAReadOnlyInstance_IsRefusedWithTheLockMessage) {
  BuildIndex({{"docs/a.txt", "colour color colr\n"}}, WithoutKeyBitIndex());
  // A note that reads as a pattern of its key: the variant marks would show.
  WriteKeyFile("colours.txt", "colour\tcol*\n");
  lv::CLockFile other;
  other.Acquire(lv::ProgramPath(lv::kLockFileName));
  ASSERT_TRUE(other.IsHeld());
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  ASSERT_FALSE(dlg->HoldsLockFile());
  Command(dlg, ID_VIEW_BATCH);
  const wxTreeItemId key = dlg->m_KeyTree->GetChildItems(dlg->m_KeyTree->GetFirstRoot())[0];
  Select(dlg->m_KeyTree, key);
  CSearchWindow::Type(dlg->m_SearchEdit, u"color");
  CSearchWindow::PressButton(dlg->m_VariantButton);
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kLockedOperationMessage);
  ExpectBatchPanelAsItWas(dlg, key);
  EXPECT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_State->m_BuildCtl.m_Request.load(), 0);
  EXPECT_TRUE(m_State->m_KeyBitDB.IsEmpty());
  EXPECT_EQ(FromWx(dlg->m_VariantButton->GetLabel()), u"表記ゆれ");
}

// While the build worker has a job, the key-bit index is not asked for: the
// message says that a job is running, and the panel stays as it was.
TEST_F(KeyTreeWindowTest, EmptyKeyBitIndexWhileTheBuildWorkerHasAJob_SaysAJobIsRunning) {
  BuildIndex({{"docs/a.txt", "colour color colr\n"}}, WithoutKeyBitIndex());
  WriteKeyFile("colours.txt", "colour\tcol*\n");
  CSearchWindow window(*m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CSearchWindow::Type(dlg->m_SearchEdit, u"color");
  {
    // The key-bit job of a first 表記ゆれ waits for the key-bit index's
    // buckets; the batch panel then drops its scan, not the job.
    CPriorityLock held(m_State->m_KeyBitDB.m_Buckets.m_pLock);
    Command(dlg, ID_VIEW_VARIANTS);
    CSearchWindow::PressButton(dlg->m_VariantButton);
    ASSERT_TRUE(lv::test::PumpUntil([&] { return IsKeyBitJobRunning(*m_State); }, "the key-bit job"));
    Command(dlg, ID_VIEW_BATCH);
    const wxTreeItemId key = dlg->m_KeyTree->GetChildItems(dlg->m_KeyTree->GetFirstRoot())[0];
    Select(dlg->m_KeyTree, key);
    CSearchWindow::PressButton(dlg->m_VariantButton);
    ASSERT_EQ(m_Boxes.Shown().size(), 1u);
    EXPECT_EQ(m_Boxes.Shown()[0].m_Text, u"インデックス作成中の為、実行できません。");
    ExpectBatchPanelAsItWas(dlg, key);
    EXPECT_TRUE(IsKeyBitJobRunning(*m_State));
  }
  ASSERT_TRUE(lv::test::PumpUntil([&] { return !IsKeyBitJobRunning(*m_State); }, "the key-bit job to end"));
  EXPECT_EQ(m_Boxes.Shown().size(), 1u);
}

}  // namespace
