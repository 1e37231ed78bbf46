// Results leaving a real main window under Xvfb: Ctrl+C in the line list
// puts the selected rows' file name, line and text on the clipboard (commas
// in a text unchanged), Ctrl+C in the file list its selection, with
// nothing selected the clipboard keeps what it held, and a copy the
// clipboard refuses is told; dragging rows drags
// each hit file once, copy only, parts of a large file left out, and a
// selection of parts alone starts no drag.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/clipboard_text.h"
#include "mainwindow/file_drag.h"
#include "mainwindow/modal_dialog_hook.h"
#include "platform/file_uri.h"
#include "storage/file_part_registry.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/support/recording_message_box.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;
using lv::ToWx;
using lv::test::CSearchWindow;
using lv::test::LargeText;
using lv::test::PumpFor;
using lv::test::PumpUntil;

constexpr char kSmallName[] = "ファイル #1.txt";

class ClipboardDragWindowTest : public lv::test::CSearchWindowTest {
 protected:
  void SetUp() override {
    Open({{"docs/big.log", LargeText()},
          {std::string("docs/") + kSmallName, "zebrafish, seal, otter\nzebrafish two\nzebrafish 3\n"},
          {"docs/other.txt", "zebrafish elsewhere\n"}});
    m_Small = m_Root + u"docs/" + lv::Utf8ToUtf16(kSmallName);
    m_Other = m_Root + u"docs/other.txt";
    m_Big = m_Root + u"docs/big.log";
    CSearchWindow::Type(m_Dlg->m_SearchEdit, u"zebrafish");
    ASSERT_TRUE(m_Window->WaitForSearchOf(u"zebrafish"));
    ASSERT_TRUE(PumpUntil([&] { return m_Dlg->m_LineList->GetItemCount() == 6; }, "the six hit lines"));
  }

  // The items of the rows of `path`, in list order.
  std::vector<long> ItemsOf(const std::u16string& path) {
    std::vector<long> items;
    for (long item = 0; item < m_Dlg->m_LineList->GetItemCount(); ++item) {
      CListingRow row;
      if (!m_State.m_ListingResults.RowAt(m_Dlg->LineListItemToRow(item), row)) continue;
      std::u16string stored;
      m_State.m_fileNameDB.GetName(row.m_FileNo, stored);
      if (stored == path || (stored.size() > path.size() && stored.compare(0, path.size() + 1, path + u"/") == 0))
        items.push_back(item);
    }
    return items;
  }

  void Select(const std::vector<long>& items) {
    wxListCtrl* list = m_Dlg->m_LineList;
    for (long item = 0; item < list->GetItemCount(); ++item) list->SetItemState(item, 0, wxLIST_STATE_SELECTED);
    for (const long item : items) list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }

  static std::u16string Clipboard() {
    std::u16string text;
    EXPECT_TRUE(ReadClipboardText(text));
    return text;
  }

  // Drags from item `item` of the line list as the mouse does; the hook
  // gets what the drag would carry.
  std::vector<std::pair<std::string, int>> DragFrom(long item) {
    std::vector<std::pair<std::string, int>> drags;
    SetFileDragHook([&drags](const std::string& uris, int flags) { drags.emplace_back(uris, flags); });
    wxListCtrl* list = m_Dlg->m_LineList;
    wxRect rect;
    EXPECT_TRUE(list->GetItemRect(item, rect));
    const wxPoint start = list->ClientToScreen(wxPoint(rect.GetX() + 60, rect.GetY() + rect.GetHeight() / 2));
    wxUIActionSimulator mouse;
    mouse.MouseMove(start);
    PumpFor(20ms);
    mouse.MouseDown();
    PumpFor(20ms);
    for (int step = 1; step <= 4; ++step) {
      mouse.MouseMove(start + wxPoint(8 * step, 8 * step));
      PumpFor(20ms);
    }
    lv::test::CEventCounter released(wxEVT_LEFT_UP);
    mouse.MouseUp();
    released.WaitFor(1, "the button to be released");
    SetFileDragHook({});
    return drags;
  }

  std::u16string m_Small;
  std::u16string m_Other;
  std::u16string m_Big;
};

TEST_F(ClipboardDragWindowTest, CtrlCInTheLineList_CopiesNameLineAndText_NothingSelectedKeepsTheClipboard) {
  const std::vector<long> small = ItemsOf(m_Small);
  ASSERT_EQ(small.size(), 3u);
  Select(small);
  // The copy-column chooser comes first; OK keeps its usual columns.
  int choosers = 0;
  SetModalDialogHook([&choosers](wxDialog& dialog) {
    ++choosers;
    dialog.EndModal(wxID_OK);
  });
  ASSERT_TRUE(WriteClipboardText(u"kept"));
  CSearchWindow::PressKey(m_Dlg->m_LineList, 'C', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([&] { return choosers == 1; }, "the chooser"));
  const std::u16string name = lv::Utf8ToUtf16(kSmallName);
  std::u16string expected;
  for (const long item : small) {
    CListingRow row;
    ASSERT_TRUE(m_State.m_ListingResults.RowAt(m_Dlg->LineListItemToRow(item), row));
    const std::u16string texts[] = {u"zebrafish, seal, otter", u"zebrafish two", u"zebrafish 3"};
    expected += name + u"," + lv::FormatText(u"%d", row.m_LineNo) + u"," + texts[row.m_LineNo - 1] + u"\n";
  }
  EXPECT_EQ(Clipboard(), expected);

  ASSERT_TRUE(WriteClipboardText(u"kept"));
  Select({});
  CSearchWindow::PressKey(m_Dlg->m_LineList, 'C', wxMOD_CONTROL);
  ASSERT_TRUE(PumpUntil([&] { return choosers == 2; }, "the chooser"));
  SetModalDialogHook({});
  EXPECT_EQ(Clipboard(), u"kept");
}

TEST_F(ClipboardDragWindowTest, CtrlCInTheFileList_CopiesItsSelection_NothingSelectedKeepsTheClipboard) {
  wxTextCtrl* files = m_Dlg->m_FileList;
  ASSERT_TRUE(WriteClipboardText(u"kept"));
  CSearchWindow::PressKey(files, 'C', wxMOD_CONTROL);
  files->SetSelection(0, 0);
  CSearchWindow::PressKey(files, 'C', wxMOD_CONTROL);
  EXPECT_EQ(Clipboard(), u"kept");

  const wxString first = files->GetLineText(0);
  files->SetSelection(0, static_cast<long>(first.length()));
  CSearchWindow::PressKey(files, 'C', wxMOD_CONTROL);
  // A loaded display may deliver the key after PressKey's pause.
  PumpUntil([&] { return Clipboard() == FromWx(first); }, "the selection on the clipboard");
  EXPECT_EQ(Clipboard(), FromWx(first));
}

// A copy that the clipboard does not take is told in a message box: Ctrl+C
// of the line list (after the copy-column chooser) and of the file list.
TEST_F(ClipboardDragWindowTest, CopyTheClipboardRefuses_IsToldInBothLists) {
  lv::test::CRecordingMessageBox boxes;
  std::vector<std::u16string> offered;
  SetClipboardWriteHook([&offered](const std::u16string& text) {
    offered.push_back(text);
    return false;
  });
  SetModalDialogHook([](wxDialog& dialog) { dialog.EndModal(wxID_OK); });
  Select(ItemsOf(m_Small));
  CSearchWindow::PressKey(m_Dlg->m_LineList, 'C', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 1; }, "the line list's copy to be told"));

  wxTextCtrl* files = m_Dlg->m_FileList;
  const wxString first = files->GetLineText(0);
  files->SetSelection(0, static_cast<long>(first.length()));
  CSearchWindow::PressKey(files, 'C', wxMOD_CONTROL);
  EXPECT_TRUE(PumpUntil([&] { return boxes.Shown().size() == 2; }, "the file list's copy to be told"));
  SetModalDialogHook({});
  SetClipboardWriteHook({});
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[1], FromWx(first));
  for (const auto& box : boxes.Shown()) EXPECT_EQ(box.m_Text, u"GlobalAlloc Error メモリが足りません");
}

TEST_F(ClipboardDragWindowTest, DraggingRows_DragsEachFileOnceCopyOnly_PartsLeftOut_OnlyPartsStartNoDrag) {
  std::vector<long> rows = ItemsOf(m_Small);
  const std::vector<long> parts = ItemsOf(m_Big);
  ASSERT_EQ(parts.size(), 2u);
  rows.push_back(parts[0]);
  rows.push_back(ItemsOf(m_Other).at(0));
  Select(rows);
  const auto drags = DragFrom(rows[0]);
  ASSERT_EQ(drags.size(), 1u);
  // In the order of each file's first selected row.
  const bool smallFirst = ItemsOf(m_Small)[0] < ItemsOf(m_Other)[0];
  const std::string small = lv::FileUri(m_Small) + "\r\n";
  const std::string other = lv::FileUri(m_Other) + "\r\n";
  EXPECT_EQ(drags[0].first, smallFirst ? small + other : other + small);
  EXPECT_EQ(drags[0].second, wxDrag_CopyOnly);
  EXPECT_NE(drags[0].first.find("%23"), std::string::npos) << "the '#' of the name is escaped";

  Select(parts);
  EXPECT_TRUE(DragFrom(parts[0]).empty());
}

}  // namespace
