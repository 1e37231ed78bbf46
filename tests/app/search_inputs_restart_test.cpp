// The search text, the filters and their modes survive a restart: a window
// on an indexed corpus takes the user's inputs, closes, the settings are
// saved as the program saves them at exit, and a new window on a state
// loaded from the file shows them again and searches them. A start with an
// index option instead begins with an empty search box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "foundation/settings_file.h"
#include "mainwindow/build_progress_dialog.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/mainwindow/wizard_test_support.h"
#include "tests/support/recording_message_box.h"

namespace {

using lv::FromWx;
using lv::ToWx;
using lv::test::CSearchWindow;

// The state as the application object makes it at start-up.
void LoadSettingsAsAtStart(CProgramState& state) {
  const CSettingsFile settingsFile;
  settingsFile.LoadWindowLayout(state);
  settingsFile.Load(state, SETTINGS_LOAD_FULL);
}

// Clicks a filter label until its mode is `mode`.
void ChooseMode(CLumenvale_searchDlg* window, bool folder, int32_t mode) {
  const int32_t& current = folder ? window->m_State.m_FilterDirReverse : window->m_State.m_FilterNameReverse;
  for (int clicks = 0; current != mode && clicks < 3; ++clicks)
    CSearchWindow::Click(folder ? window->m_FolderLabel : window->m_FileNameLabel);
  ASSERT_EQ(current, mode);
}

TEST(SearchInputsRestart, SearchTextAndFiltersInEveryModeSurviveARestart_AnEmptiedFilterStaysEmpty) {
  struct CCase {
    std::u16string m_Folder;
    int32_t m_FolderMode;
    std::u16string m_Name;
    int32_t m_NameMode;
    // After the restart: an empty filter in include mode stands as "*;".
    std::u16string m_FolderAfter;
    std::u16string m_NameAfter;
  };
  const CCase cases[] = {
      {u"*docs*", 0, u"", 1, u"*docs*", u""},
      {u"", 0, u"\\.md$", 2, u"*;", u"\\.md$"},
      {u"sub", 1, u"", 2, u"sub", u""},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(lv::Utf16ToUtf8(c.m_Folder + u" | " + c.m_Name));
    lv::test::CTempProgramFolder docs;  // made first: the program folder is the later one
    lv::test::CTempProgramFolder program;
    lv::test::CRecordingMessageBox boxes;
    lv::test::BuildCorpusIndex(docs.Path(), lv::test::SearchCorpus());
    {
      CProgramState state;
      LoadSettingsAsAtStart(state);
      CSearchWindow window(state);
      ASSERT_TRUE(window.m_Started);
      CLumenvale_searchDlg* dlg = window.m_Window;
      ChooseMode(dlg, true, c.m_FolderMode);
      ChooseMode(dlg, false, c.m_NameMode);
      dlg->m_FolderFilter->SetValue(ToWx(c.m_Folder));
      dlg->m_FileNameFilter->SetValue(ToWx(c.m_Name));
      CSearchWindow::Type(dlg->m_SearchEdit, u"東京");
      ASSERT_TRUE(window.WaitForSearchOf(u"東京"));
      const bool holdsLockFile = dlg->HoldsLockFile();
      window.Close();
      CLumenvale_searchApp::SaveSettingsAtExit(state, holdsLockFile);
    }
    CProgramState state;
    LoadSettingsAsAtStart(state);
    CSearchWindow window(state);
    ASSERT_TRUE(window.m_Started);
    CLumenvale_searchDlg* dlg = window.m_Window;
    EXPECT_EQ(FromWx(dlg->m_SearchEdit->GetValue()), u"東京");
    EXPECT_EQ(FromWx(dlg->m_FolderFilter->GetValue()), c.m_FolderAfter);
    EXPECT_EQ(FromWx(dlg->m_FileNameFilter->GetValue()), c.m_NameAfter);
    EXPECT_EQ(state.m_FilterDirReverse, c.m_FolderMode);
    EXPECT_EQ(state.m_FilterNameReverse, c.m_NameMode);
    const std::u16string folderLabels[] = {u"対象ディレクトリ名", u"■除外ディレクトリ名",
                                           u"正規表現(対象ディレクトリ名)"};
    const std::u16string nameLabels[] = {u"対象ファイル名", u"■除外ファイル名", u"正規表現(対象ファイル名)"};
    EXPECT_EQ(FromWx(dlg->m_FolderLabel->GetLabel()), folderLabels[c.m_FolderMode]);
    EXPECT_EQ(FromWx(dlg->m_FileNameLabel->GetLabel()), nameLabels[c.m_NameMode]);
    // The restored inputs are searched as they stand.
    ASSERT_TRUE(window.WaitForSearchOf(u"東京"));
    const CSearchRequest request = state.GetRequest();
    EXPECT_EQ(request.m_FilterDirReverse, c.m_FolderMode);
    EXPECT_EQ(request.m_FilterNameReverse, c.m_NameMode);
    EXPECT_EQ(request.m_DirFilterText, c.m_FolderAfter);
    // The index views set up again (after 新規 or 更新) keep what was typed.
    dlg->m_FolderFilter->SetValue(ToWx(u"typed"));
    dlg->InitListColumns();
    EXPECT_EQ(FromWx(dlg->m_FolderFilter->GetValue()), u"typed");
    EXPECT_EQ(FromWx(dlg->m_SearchEdit->GetValue()), u"東京");
    window.Close();
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

// -init, -initC and -renew begin with an empty search box: the text the last
// run saved is not in the box at start, is not searched after the build, and
// the close keeps the box's empty text for the next start.
TEST(SearchInputsRestart, StartWithAnIndexOption_BeginsWithAnEmptySearchBox_NeitherSearchesNorKeepsTheSavedText) {
  struct CCase {
    std::u16string m_Option;
    bool m_ClosesAfterBuild;
  };
  const CCase cases[] = {{u"-init", false}, {u"-initC", true}, {u"-renew", false}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(lv::Utf16ToUtf8(c.m_Option));
    lv::test::CTempProgramFolder docs;  // made first: the program folder is the later one
    lv::test::CTempProgramFolder program;
    lv::test::CRecordingMessageBox boxes;
    lv::test::BuildCorpusIndex(docs.Path(), lv::test::SearchCorpus());
    {
      CSettings saved;
      saved.m_SearchStr = u"東京";
      ASSERT_TRUE(CSettingsFile().Save(saved));
    }
    // The user closes the progress dialog at once; the build goes on.
    SetBuildProgressDialogHook([](CLumenvale4Setting& dialog) { lv::test::ClickControl(dialog, wxID_OK); });
    CProgramState state;
    LoadSettingsAsAtStart(state);
    ASSERT_EQ(state.m_SearchStr, u"東京");
    auto* dlg = new CLumenvale_searchDlg(state);
    bool destroyed = false;
    dlg->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
      if (event.GetEventObject() == dlg) destroyed = true;
      event.Skip();
    });
    dlg->Show();
    EXPECT_TRUE(dlg->OnInitDialog({c.m_Option, lv::Utf8ToUtf16(docs.Path())}));
    EXPECT_EQ(FromWx(dlg->m_SearchEdit->GetValue()), u"");

    bool savedTextSearched = false;
    const auto buildEnded = [&] {
      savedTextSearched = savedTextSearched || state.GetRequest().m_SearchText == u"東京";
      return state.m_BuildCtl.m_Request.load() == 0 && state.m_BuildResult.load() != BUILD_NOT_RUN;
    };
    ASSERT_TRUE(lv::test::PumpUntil(buildEnded, "the build to end", std::chrono::seconds(60)));
    if (!c.m_ClosesAfterBuild) {
      lv::test::PumpFor(std::chrono::milliseconds(300));
      buildEnded();
      dlg->Close();
    }
    ASSERT_TRUE(lv::test::PumpUntil(
        [&] {
          buildEnded();
          return destroyed;
        },
        "the main window to close", std::chrono::seconds(30)));
    SetBuildProgressDialogHook({});
    EXPECT_EQ(state.m_BuildResult.load(), BUILD_DONE);
    EXPECT_FALSE(savedTextSearched);
    EXPECT_EQ(state.m_SearchStr, u"");
  }
}

}  // namespace
