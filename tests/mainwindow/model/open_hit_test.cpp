// What 編集, 関連 and the ReadMe ask of the launcher, through a recording
// stand-in: '@' asks for the text/plain default, 関連 opens with the
// associated application and falls back to the chooser, Shift shows the
// file in the file manager, and each failure is told in a message box.
#include "mainwindow/model/open_hit.h"

#include <gtest/gtest.h>

#include "platform/file_uri.h"
#include "platform/format.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/utf16.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_launcher.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/test_desktop.h"

namespace {

using lv::Utf8ToUtf16;
using ERequest = lv::test::CRecordingLauncher::ERequest;
using CRequest = lv::test::CRecordingLauncher::CRequest;

// Each test gets its own temporary program folder with a.txt written into it, a recorder of
// message boxes and a recording launcher. The tests check two things: the requests the launcher
// received, and the boxes that were shown.
class OpenHit : public ::testing::Test {
 protected:
  void SetUp() override { lv::test::WriteFile(m_Folder / "a.txt", "text\n"); }

  std::u16string Path() const { return Utf8ToUtf16(m_Folder / "a.txt"); }
  lv::ILauncher& Launcher() { return m_Launcher.Launcher(); }

  lv::test::CTempProgramFolder m_Folder;
  lv::test::CRecordingMessageBox m_Boxes;
  lv::test::CRecordingLauncher m_Launcher;
};

TEST_F(OpenHit, DefaultEditorMark_AsksForTheTextPlainDefaultWithTheFile) {
  for (const std::u16string command : {u"@", u"@C:\\Program Files\\Hidemaru\\Hidemaru.exe /j%L,%R %P"}) {
    lv::test::CRecordingLauncher launcher;
    OpenInEditor(command, Path(), 12, 5, launcher.Launcher());
    EXPECT_EQ(launcher.Requests(), (std::vector<CRequest>{{ERequest::OpenFileAs, {Path(), u"text/plain"}}}));
  }
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(OpenHit, DefaultEditorMark_NoTextEditor_ShowsTheCommandAndTheReason) {
  // ScriptResult makes the OpenFileAs request end with NoApplication. The one box that follows
  // holds the failed-start message, filled with the setting as typed and the no-text-editor
  // reason.
  m_Launcher.ScriptResult(ERequest::OpenFileAs, {lv::ELaunchEnd::NoApplication, {}});
  OpenInEditor(u"@", Path(), 1, 1, Launcher());
  const auto shown = m_Boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].m_Text, lv::FormatText(kEditorStartFailedMessage, u"@", kNoTextEditorReason));
}

TEST_F(OpenHit, Related_OpensWithTheAssociatedApplication) {
  OpenWithAssociatedApplication(Path(), false, Launcher());
  EXPECT_EQ(m_Launcher.Requests(), (std::vector<CRequest>{{ERequest::OpenFile, {Path()}}}));
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(OpenHit, Related_NoApplicationForTheType_OpensTheChooser) {
  // In both the plain and the Shift case, the first request ending with NoApplication is followed
  // by exactly one ChooseApplication request for the same path, and no box is shown.
  for (const bool shift : {false, true}) {
    lv::test::CRecordingLauncher launcher;
    const ERequest first = shift ? ERequest::ShowInFileManager : ERequest::OpenFile;
    launcher.ScriptResult(first, {lv::ELaunchEnd::NoApplication, {}});
    OpenWithAssociatedApplication(Path(), shift, launcher.Launcher());
    EXPECT_EQ(launcher.Requests(), (std::vector<CRequest>{{first, {Path()}}, {ERequest::ChooseApplication, {Path()}}}));
  }
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(OpenHit, ShiftRelated_ShowsTheFileInTheFileManager) {
  OpenWithAssociatedApplication(Path(), true, Launcher());
  EXPECT_EQ(m_Launcher.Requests(), (std::vector<CRequest>{{ERequest::ShowInFileManager, {Path()}}}));
}

// Shift+関連 with the desktop's launcher, on a bus of the test's own: the
// file manager there receives the file's URI; without one the folder opens
// in the folder's default application.
TEST_F(OpenHit, ShiftRelated_OnTheDesktop_AsksTheFileManagerElseOpensTheFolder) {
  // This recorder registers whatever the test desktop starts as the folder's default application,
  // so it catches the fallback.
  lv::test::CLaunchRecorder& folderApplication = lv::test::TestDesktop().Application();
  // The expected URI is built by lv::FileUri from the same path. The launcher's URI for a name
  // with a blank, a '#' and non-ASCII characters must match it exactly.
  const std::string path = m_Folder / "資料 #3.txt";
  lv::test::WriteFile(path, "text\n");
  lv::test::CPrivateBus bus;
  lv::CSystemLauncher launcher(bus.Address());
  {
    // The fake file manager lives only in this block. After it is destroyed, the same launcher on
    // the same bus finds no file manager and falls back.
    const lv::test::CFakeFileManager fileManager(bus.Address());
    ASSERT_TRUE(fileManager.Serving());
    OpenWithAssociatedApplication(Utf8ToUtf16(path), true, launcher);
    // The request is answered on the main context, so the test pumps that context until a URI
    // arrives.
    EXPECT_TRUE(lv::test::RunMainContextUntil([&] { return !fileManager.ShownUris().empty(); }));
    EXPECT_EQ(fileManager.ShownUris(), std::vector<std::string>{lv::FileUri(Utf8ToUtf16(path))});
    // Pumping a little longer shows that a successful file-manager call starts no folder
    // application afterwards.
    lv::test::RunMainContextAWhile();
    EXPECT_TRUE(folderApplication.NothingStarted());
  }
  OpenWithAssociatedApplication(Utf8ToUtf16(path), true, launcher);
  EXPECT_TRUE(lv::test::RunMainContextUntil([&] { return !folderApplication.NothingStarted(); }));
  // The fallback opens the file's containing folder, which here is the program folder itself.
  EXPECT_EQ(folderApplication.AwaitStart(), std::vector<std::string>{m_Folder.Path()});
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(OpenHit, Related_FailedOpen_ShowsThePathAndTheReason) {
  // A Failed end carries its reason text, and the box places that text after the file's path.
  m_Launcher.ScriptResult(ERequest::OpenFile, {lv::ELaunchEnd::Failed, u"no permission"});
  OpenWithAssociatedApplication(Path(), false, Launcher());
  const auto shown = m_Boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].m_Text, lv::FormatText(lv::kOpenFailedMessage, Path(), u"no permission"));
}

TEST_F(OpenHit, ReadMe_Missing_ShowsTheExactMessage) {
  // No ReadMe.txt exists in the program folder. The test expects exactly this text, caption and
  // icon style, and no request at all.
  OpenReadMe(kReadMeFileName, Launcher());
  const auto shown = m_Boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].m_Text,
            u"ReadMe.txtファイルが見つかりませんでした。\r\nlumenvale_searchを再インストールをして下さい。");
  EXPECT_EQ(shown[0].m_Caption, u"lumenvale_search");
  EXPECT_EQ(shown[0].m_Style & 0xF0u, 0x30u);  // MB_ICONEXCLAMATION
  EXPECT_TRUE(m_Launcher.Requests().empty());
}

TEST_F(OpenHit, ReadMe_Present_OpensIt) {
  lv::test::WriteFile(m_Folder / "ReadMe.txt", "read me\n");
  OpenReadMe(kReadMeFileName, Launcher());
  EXPECT_EQ(m_Launcher.Requests(),
            (std::vector<CRequest>{{ERequest::OpenFile, {Utf8ToUtf16(m_Folder / "ReadMe.txt")}}}));
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(OpenHit, ReadMe_AFolderOfThatName_IsMissing) {
  // Writing a file inside ReadMe.txt makes ReadMe.txt a folder. A folder counts as missing: one
  // box is shown and nothing is launched.
  lv::test::WriteFile(m_Folder / "ReadMe.txt/inside", "");
  OpenReadMe(kReadMeFileName, Launcher());
  EXPECT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_TRUE(m_Launcher.Requests().empty());
}

}  // namespace
