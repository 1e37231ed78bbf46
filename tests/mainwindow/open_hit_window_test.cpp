// Opening the previewed file from a real main window under Xvfb: 編集 starts
// the editor of the settings with the selected hit's line and column and the
// file the preview reader opened (never the text of the path line), '@' asks
// for the desktop's text editor, a part of a large file opens as a copy of
// its bytes (and a copy that cannot be written opens nothing); 関連 opens the
// file, with the chooser when no application takes it, and with Shift held
// shows it in the file manager (a stand-in on a private D-Bus bus) while the
// button says エク, and the window keeps answering while the file manager
// does not; the help menu opens the ReadMe or says it is missing (the
// build's own ReadMe opens), and shows the About box with the program's icon.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/about_dialog.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/open_hit.h"
#include "mainwindow/model/part_copy.h"
#include "platform/file_uri.h"
#include "platform/launcher.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/ui/desktop_launcher.h"
#include "storage/file_lv.h"
#include "storage/file_part_registry.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_launcher.h"
#include "tests/support/recording_message_box.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;
using lv::test::CRecordingLauncher;
using lv::test::CSearchWindow;
using lv::test::LargeText;
using lv::test::PumpFor;
using lv::test::PumpUntil;
using ERequest = CRecordingLauncher::ERequest;
using CRequest = CRecordingLauncher::CRequest;

class OpenHitWindowTest : public lv::test::CSearchWindowTest {
 protected:
  // The first line-list item of the file (or part) `path`.
  long ItemOfFile(const std::u16string& path) {
    for (long item = 0; item < m_Dlg->m_LineList->GetItemCount(); ++item) {
      CListingRow row;
      if (!m_State.m_ListingResults.RowAt(m_Dlg->LineListItemToRow(item), row)) continue;
      std::u16string stored;
      m_State.m_fileNameDB.GetName(row.m_FileNo, stored);
      if (stored == path) return item;
    }
    ADD_FAILURE() << "no row of " << lv::Utf16ToUtf8(path);
    return -1;
  }

  void Press(wxButton* button) { CSearchWindow::PressButton(button); }

  // Opens a folder of the one file `name` holding 東京, searches it and shows
  // its hit; the file's path.
  std::u16string ShowTheTokyoHitOf(const std::u16string& name) {
    Open({{lv::Utf16ToUtf8(name), "東京 data\n"}});
    const std::u16string path = m_Root + name;
    Search(u"東京");
    ShowHit(m_Window->ItemOfHit(path, 1), path);
    return path;
  }

  // Holds Shift until the 関連 button says so and clicks it; Shift stays
  // held for the caller to release.
  void ClickRelatedWithShift(wxUIActionSimulator& input) {
    input.KeyDown(WXK_SHIFT);
    EXPECT_TRUE(PumpUntil([&] { return FromWx(m_Dlg->m_RelatedButton->GetLabel()) == kRelatedShiftCaption; },
                          "the Shift caption"));
    input.MouseMove(m_Dlg->m_RelatedButton->ClientToScreen(wxPoint(10, 10)));
    PumpFor(20ms);
    input.MouseClick();
  }

  lv::test::CRecordingMessageBox m_Boxes;
  CRecordingLauncher m_Launcher;
};

TEST_F(OpenHitWindowTest, Edit_StartsTheEditorAtTheHitsLineAndColumn_WithThePathTheReaderOpened) {
  Open({{"docs/my notes.txt", "first line\nsecond 東京 here\n"}});
  const std::u16string path = m_Root + u"docs/my notes.txt";
  m_State.m_EditerStr = u"'/opt/my tools/ed' -l%L -c%R %P";
  Search(u"東京");
  ShowHit(m_Window->ItemOfHit(path, 2), path);
  // The path line is only shown text: the buttons never read it.
  m_Dlg->m_PathEdit->ChangeValue(wxT("/elsewhere/other.txt"));

  Press(m_Dlg->m_EditButton);
  const std::vector<CRequest> editor = {{ERequest::StartProgram, {u"/opt/my tools/ed", u"-l2", u"-c8", path}}};
  EXPECT_EQ(m_Launcher.Requests(), editor);

  m_State.m_EditerStr = u"@";
  Press(m_Dlg->m_EditButton);
  ASSERT_EQ(m_Launcher.Requests().size(), 2u);
  EXPECT_EQ(m_Launcher.Requests()[1], (CRequest{ERequest::OpenFileAs, {path, u"text/plain"}}));

  m_State.m_EditerStr = u"";
  Press(m_Dlg->m_EditButton);
  EXPECT_EQ(m_Launcher.Requests().size(), 2u) << "an empty command starts nothing";
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_NE(m_Boxes.Shown()[0].m_Text.find(kEmptyEditorCommandReason), std::u16string::npos);

  // A program that cannot start: the command and the system's reason.
  m_State.m_EditerStr = u"/no/such/editor %P";
  m_Launcher.ScriptResult(ERequest::StartProgram, {lv::ELaunchEnd::Failed, u"No such file or directory"});
  Press(m_Dlg->m_EditButton);
  ASSERT_EQ(m_Boxes.Shown().size(), 2u);
  EXPECT_EQ(m_Boxes.Shown()[1].m_Text,
            lv::FormatText(kEditorStartFailedMessage, u"/no/such/editor %P", u"No such file or directory"));
}

TEST_F(OpenHitWindowTest, PartOfALargeFile_OpensACopyOfThePartsBytes_AndACopyThatCannotBeWrittenOpensNothing) {
  Open({{"docs/big.log", LargeText()}, {"docs/small.txt", "zebrafish one\n"}});
  const std::u16string bigPath = m_Root + u"docs/big.log";
  const std::u16string partPath = lv::MakePartPath(bigPath, 2);
  m_State.m_EditerStr = u"ed %P";
  Search(u"zebrafish");
  ShowHit(ItemOfFile(partPath), partPath);

  Press(m_Dlg->m_EditButton);
  const std::u16string copyPath = PartCopyPath(bigPath, 2);
  const std::vector<CRequest> editor = {{ERequest::StartProgram, {u"ed", copyPath}}};
  ASSERT_EQ(m_Launcher.Requests(), editor);
  std::string partBytes;
  {
    CFileLV part;
    ASSERT_TRUE(part.Open(partPath, CFile64::modeRead | CFile64::shareDenyNone));
    std::vector<char> buffer(1 << 16);
    for (uint32_t got; (got = part.Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) != 0;)
      partBytes.append(buffer.data(), got);
  }
  EXPECT_NE(partBytes.find("zebrafish"), std::string::npos);
  EXPECT_EQ(lv::test::ReadFile(lv::Utf16ToUtf8(copyPath)), partBytes);
  Press(m_Dlg->m_RelatedButton);
  ASSERT_EQ(m_Launcher.Requests().size(), 2u);
  EXPECT_EQ(m_Launcher.Requests()[1], (CRequest{ERequest::OpenFile, {copyPath}}));

  // A cache folder that cannot be made: a message naming the part, nothing
  // started.
  lv::test::RemoveTree(lv::Utf16ToUtf8(lv::ProgramPath(lv::kCacheFolderName)));
  lv::test::WriteFile(lv::Utf16ToUtf8(lv::ProgramPath(lv::kCacheFolderName)), "not a folder");
  Press(m_Dlg->m_EditButton);
  Press(m_Dlg->m_RelatedButton);
  EXPECT_EQ(m_Launcher.Requests().size(), 2u);
  ASSERT_EQ(m_Boxes.Shown().size(), 2u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text.rfind(lv::FormatText(kPartCopyFailedMessage, partPath, u""), 0), 0u)
      << lv::Utf16ToUtf8(m_Boxes.Shown()[0].m_Text);
}

TEST_F(OpenHitWindowTest, Related_OpensTheFile_AndWithoutAnApplicationTheChooser) {
  const std::u16string path = ShowTheTokyoHitOf(u"docs/notes.lvdata");
  Press(m_Dlg->m_RelatedButton);
  m_Launcher.ScriptResult(ERequest::OpenFile, {lv::ELaunchEnd::NoApplication, u""});
  Press(m_Dlg->m_RelatedButton);
  const std::vector<CRequest> expected = {
      {ERequest::OpenFile, {path}}, {ERequest::OpenFile, {path}}, {ERequest::ChooseApplication, {path}}};
  EXPECT_EQ(m_Launcher.Requests(), expected);
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

// With Shift held the button says エク, and a click on it asks the file
// manager to show the file selected.
TEST_F(OpenHitWindowTest, ShiftRelated_ShowsTheFileInTheFileManager_AndTheButtonSaysSo) {
  const std::u16string path = ShowTheTokyoHitOf(u"docs/資料 #1.txt");
  lv::test::CPrivateBus bus;
  ASSERT_FALSE(bus.Address().empty());
  lv::test::CFakeFileManager fileManager(bus.Address());
  ASSERT_TRUE(fileManager.Serving());
  const std::shared_ptr<lv::ILauncher> recording =
      lv::SetLauncher(std::make_shared<lv::CDesktopLauncher>(m_Dlg, bus.Address()));

  EXPECT_EQ(FromWx(m_Dlg->m_RelatedButton->GetLabel()), kRelatedCaption);
  wxUIActionSimulator input;
  ClickRelatedWithShift(input);
  EXPECT_TRUE(PumpUntil([&] { return !fileManager.ShownUris().empty(); }, "the file manager to be asked"));
  input.KeyUp(WXK_SHIFT);
  EXPECT_EQ(fileManager.ShownUris(), std::vector<std::string>{lv::FileUri(path)});
  EXPECT_TRUE(PumpUntil([&] { return FromWx(m_Dlg->m_RelatedButton->GetLabel()) == kRelatedCaption; },
                        "the caption without Shift"));
  lv::SetLauncher(recording);
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

// A desktop launcher whose opens are recorded: a file manager's answer
// given up would open the file's folder in its place.
class CDesktopLauncherRecordingOpens : public lv::CDesktopLauncher {
 public:
  using lv::CDesktopLauncher::CDesktopLauncher;
  lv::CLaunchResult OpenFile(std::u16string_view path) override {
    m_Opened.emplace_back(path);
    return {lv::ELaunchEnd::Started, {}};
  }
  std::vector<std::u16string> m_Opened;
};

// Shift+関連 with a file manager that does not answer: the window keeps
// answering while the call is pending, and the answer that comes at last is
// taken (nothing else is opened).
TEST_F(OpenHitWindowTest, ShiftRelated_FileManagerThatDoesNotAnswer_LeavesTheWindowAnswering) {
  const std::u16string path = ShowTheTokyoHitOf(u"docs/a.txt");
  lv::test::CPrivateBus bus;
  ASSERT_FALSE(bus.Address().empty());
  lv::test::CFakeFileManager fileManager(bus.Address());
  ASSERT_TRUE(fileManager.Serving());
  fileManager.HoldAnswers();
  const auto launcher = std::make_shared<CDesktopLauncherRecordingOpens>(m_Dlg, bus.Address());
  const std::shared_ptr<lv::ILauncher> recording = lv::SetLauncher(launcher);

  wxUIActionSimulator input;
  ClickRelatedWithShift(input);
  EXPECT_TRUE(PumpUntil([&] { return fileManager.HeldCalls() == 1; }, "the file manager to be asked"));
  input.KeyUp(WXK_SHIFT);
  // The refresh still runs: the caption follows the released Shift.
  EXPECT_TRUE(PumpUntil([&] { return FromWx(m_Dlg->m_RelatedButton->GetLabel()) == kRelatedCaption; },
                        "the caption without Shift"));
  EXPECT_EQ(fileManager.HeldCalls(), 1u) << "the call is still pending";

  fileManager.ReleaseAnswers();
  EXPECT_TRUE(PumpUntil([&] { return fileManager.HeldCalls() == 0; }, "the file manager's answer"));
  PumpFor(100ms);
  EXPECT_TRUE(launcher->m_Opened.empty()) << "the file manager's answer was given up";
  EXPECT_EQ(fileManager.ShownUris(), std::vector<std::string>{lv::FileUri(path)});
  lv::SetLauncher(recording);
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(OpenHitWindowTest, HelpMenu_OpensTheReadMe_OrSaysItIsMissing_AndShowsTheAboutBox) {
  Open({{"docs/a.txt", "text\n"}});
  Menu(ID_HELP_ABOUT_PROGRAM);
  EXPECT_TRUE(m_Launcher.Requests().empty());
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text,
            u"ReadMe.txtファイルが見つかりませんでした。\r\nlumenvale_searchを再インストールをして下さい。");

  lv::test::WriteFile(m_Program / "ReadMe.txt", "read me\n");
  Menu(ID_HELP_ABOUT_PROGRAM);
  const std::vector<CRequest> opened = {{ERequest::OpenFile, {lv::ProgramPath(u"ReadMe.txt")}}};
  EXPECT_EQ(m_Launcher.Requests(), opened);

  std::u16string caption;
  bool iconShown = false;
  SetModalDialogHook([&](wxDialog& dialog) {
    caption = FromWx(dialog.GetTitle());
    iconShown = m_Dlg->GetIcon().IsOk();
    dialog.EndModal(wxID_OK);
  });
  Menu(ID_HELP_VERSION);
  SetModalDialogHook({});
  EXPECT_EQ(caption, kAboutCaption);
  EXPECT_TRUE(iconShown);
}

}  // namespace

namespace {

// The build puts the user's ReadMe into the program folder, as UTF-8 text in
// Japanese that says how to start, build an index and where the settings
// and the index are kept; with that file the help menu hands its path to
// the desktop's handler and shows no message.
TEST_F(OpenHitWindowTest, BuiltProgramFolderHoldsTheReadMe_TheHelpMenuOpensIt) {
  const std::string built = std::string(LV_PROGRAM_BINARY_DIR) + "/ReadMe.txt";
  ASSERT_TRUE(std::filesystem::is_regular_file(built)) << built;
  const std::string bytes = lv::test::ReadFile(built);
  const std::u16string text = lv::Utf8ToUtf16(bytes);
  EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }), 0)
      << "not UTF-8";
  for (const std::u16string_view said :
       {u"インデックスの作り方", u"-initC", u"Ctrl+F", u"16,384", u"_lv_index", u"Lumenvale_search.ini"})
    EXPECT_NE(text.find(said), std::u16string::npos) << lv::Utf16ToUtf8(std::u16string(said));

  Open({{"docs/a.txt", "text\n"}});
  std::filesystem::copy_file(built, m_Program / "ReadMe.txt");
  Menu(ID_HELP_ABOUT_PROGRAM);
  const std::vector<CRequest> opened = {{ERequest::OpenFile, {lv::ProgramPath(u"ReadMe.txt")}}};
  EXPECT_EQ(m_Launcher.Requests(), opened);
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

}  // namespace
