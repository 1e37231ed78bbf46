// The wizard pages under Xvfb, answered through the page hook: every row of
// the transition table, the converter flags of page 3, the folder rules of
// page 4 and its picker, and the other-settings page's values.
#include "mainwindow/index_wizard.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "mainwindow/index_operations.h"
#include "platform/program_folder.h"
#include "platform/ui/wx_text.h"
#include "platform/utf16.h"
#include "tests/mainwindow/wizard_test_support.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/ui/ui_test.h"

namespace {

namespace fs = std::filesystem;
using lv::test::CPageScript;
using lv::test::kPageStillOpen;

// A page of each kind over the settings and folder the test gives.
std::unique_ptr<CWizardPage> MakePage(int32_t operation, CSettings& settings, const std::u16string& folder) {
  switch (operation) {
    case IDXOP_WELCOME:
      return std::make_unique<CLumenvale1Setting>(nullptr);
    case IDXOP_LOCATION:
      return std::make_unique<CLumenvale2Setting>(nullptr, u"/opt/lv/_lv_index");
    case IDXOP_CONVERTERS:
      return std::make_unique<CLumenvale6Setting>(nullptr, settings);
    case IDXOP_FOLDER:
      return std::make_unique<CLumenvale3Setting>(nullptr, folder);
    default:
      return std::make_unique<CLumenvale7Setting>(nullptr);
  }
}

enum class EAction { Click, Escape, CloseBox };

// Each row builds a fresh page, scripts one action on it and checks both the result of
// RunWizardPage and whether the quit question was asked.
TEST(WizardPages, EachControlEndsItsPageWithTheResultOfTheTransitionTable) {
  struct CRow {
    int32_t m_Page;
    EAction m_Action;
    int m_Control;
    int m_Answer;  // to the quit question; 0 when none may be asked
    int32_t m_Result;
  };
  // Escape never asks and abandons on every page, while the close box on the converter and
  // other-settings pages ends without asking. On the other-settings page the close box returns to
  // the folder page instead of abandoning. Rows expecting kPageStillOpen answer the quit question
  // No, so the page stays up after the step.
  const std::vector<CRow> rows = {
      {IDXOP_WELCOME, EAction::Click, wxID_OK, 0, IDXOP_LOCATION},
      {IDXOP_WELCOME, EAction::CloseBox, 0, lv::IDYES, kWizardAbandoned},
      {IDXOP_WELCOME, EAction::CloseBox, 0, lv::IDNO, kPageStillOpen},
      {IDXOP_WELCOME, EAction::Escape, 0, 0, kWizardAbandoned},
      {IDXOP_LOCATION, EAction::Click, wxID_OK, 0, IDXOP_CONVERTERS},
      {IDXOP_LOCATION, EAction::Click, IDC_WIZARD_QUIT, lv::IDYES, kWizardAbandoned},
      {IDXOP_LOCATION, EAction::Click, IDC_WIZARD_QUIT, lv::IDNO, kPageStillOpen},
      {IDXOP_LOCATION, EAction::CloseBox, 0, lv::IDYES, kWizardAbandoned},
      {IDXOP_LOCATION, EAction::Escape, 0, 0, kWizardAbandoned},
      {IDXOP_CONVERTERS, EAction::Click, IDC_WIZARD_CONVERTERS_BACK, 0, IDXOP_LOCATION},
      {IDXOP_CONVERTERS, EAction::Click, IDC_WIZARD_CONVERTERS_NEXT, 0, IDXOP_FOLDER},
      {IDXOP_CONVERTERS, EAction::CloseBox, 0, 0, kWizardAbandoned},
      {IDXOP_CONVERTERS, EAction::Escape, 0, 0, kWizardAbandoned},
      {IDXOP_FOLDER, EAction::Click, wxID_OK, 0, IDXOP_START_BUILD},
      {IDXOP_FOLDER, EAction::Click, IDC_WIZARD_FOLDER_BACK, 0, IDXOP_CONVERTERS},
      {IDXOP_FOLDER, EAction::Click, IDC_WIZARD_OTHER_SETTINGS, 0, IDXOP_OTHER_SETTINGS},
      {IDXOP_FOLDER, EAction::CloseBox, 0, lv::IDYES, kWizardAbandoned},
      {IDXOP_FOLDER, EAction::CloseBox, 0, lv::IDNO, kPageStillOpen},
      {IDXOP_FOLDER, EAction::Escape, 0, 0, kWizardAbandoned},
      {IDXOP_OTHER_SETTINGS, EAction::Click, IDC_WIZARD_OTHER_SET, 0, IDXOP_FOLDER},
      {IDXOP_OTHER_SETTINGS, EAction::Click, IDC_WIZARD_OTHER_CANCEL, 0, IDXOP_FOLDER},
      {IDXOP_OTHER_SETTINGS, EAction::CloseBox, 0, 0, IDXOP_FOLDER},
      {IDXOP_OTHER_SETTINGS, EAction::Escape, 0, 0, kWizardAbandoned},
  };
  // The docs folder must exist so the folder page's start button is enabled and the wxID_OK row
  // can reach IDXOP_START_BUILD.
  lv::test::CTempProgramFolder folder;
  fs::create_directories(folder / "docs");
  for (const CRow& row : rows) {
    // The action is printed as its enum integer, so Click is 0, Escape 1 and CloseBox 2 in failure
    // messages.
    SCOPED_TRACE(::testing::Message() << "page " << row.m_Page << " control " << row.m_Control << " action "
                                      << static_cast<int>(row.m_Action) << " answer " << row.m_Answer);
    // A new recorder per row keeps Shown() limited to this row's boxes; an answer is scripted only
    // for rows that expect the question.
    lv::test::CRecordingMessageBox boxes;
    if (row.m_Answer != 0) boxes.ScriptAnswer(row.m_Answer);
    // Fresh settings per row stop converter flags stored by one row's button from leaking into the
    // next.
    CSettings settings;
    std::unique_ptr<CWizardPage> page = MakePage(row.m_Page, settings, folder.Path16() + u"/docs");
    // The script has one step, which gets the shown page and an unused int32_t; it captures the
    // row by reference, which outlives the run.
    CPageScript script({[&row](CWizardPage& shown, int32_t) {
      switch (row.m_Action) {
        case EAction::Click:
          lv::test::ClickControl(shown, row.m_Control);
          break;
        case EAction::Escape:
          lv::test::PressEscape(shown);
          break;
        case EAction::CloseBox:
          shown.Close();
          break;
      }
    }});
    EXPECT_EQ(RunWizardPage(*page, row.m_Page), row.m_Result);
    const auto shown = boxes.Shown();
    if (row.m_Answer == 0) {
      EXPECT_TRUE(shown.empty());
    } else {
      // Exactly one box may appear, and only the low four style bits, which hold the button set,
      // are compared with MB_YESNO.
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].m_Text, u"終了しても良いですか？");
      EXPECT_EQ(shown[0].m_Style & 0xF, static_cast<unsigned>(lv::MB_YESNO));
    }
  }
}

// Each numbered page shows its step out of four, and the location page's edit starts with the path
// it was built with.
TEST(WizardPages, PagesCarryTheirCaptionsAndTheIndexLocation) {
  CSettings settings;
  EXPECT_EQ(lv::FromWx(CLumenvale1Setting(nullptr).GetTitle()), u"lumenvale searchへ ようこそ(1/4)");
  CLumenvale2Setting location(nullptr, u"/opt/lv/_lv_index");
  EXPECT_EQ(lv::FromWx(location.GetTitle()), u"lumenvale searchへ ようこそ(2/4)");
  EXPECT_EQ(lv::FromWx(location.m_LocationEdit->GetValue()), u"/opt/lv/_lv_index");
  EXPECT_EQ(lv::FromWx(CLumenvale6Setting(nullptr, settings).GetTitle()), u"lumenvale searchへ ようこそ(3/4)");
  EXPECT_EQ(lv::FromWx(CLumenvale3Setting(nullptr, u"").GetTitle()), u"lumenvale searchへ ようこそ(4/4)");
  EXPECT_EQ(lv::FromWx(CLumenvale7Setting(nullptr).GetTitle()), u"lumenvale searchへ ようこそ(その他設定)");
}

// The document box covers flags 0 to 3 together, while the OCR boxes read and write flag 4 alone.
TEST(WizardPages, ConverterPageSetsTheDocumentTypesTogetherAndTheImageFlagsApart) {
  CSettings settings;
  settings.m_ConverterUseFlag = {1, 1, 1, 1, 0};
  settings.m_ConverterCacheFlag = {1, 1, 1, 1, 1};
  {
    CLumenvale6Setting page(nullptr, settings);
    EXPECT_TRUE(page.m_UseDocConverter->GetValue());
    EXPECT_TRUE(page.m_CacheDocConverter->GetValue());
    EXPECT_FALSE(page.m_UseOcr->GetValue());
    EXPECT_TRUE(page.m_CacheOcr->GetValue());
    // Unticking the document box unticks its hidden cache box with it.
    lv::test::ClickControl(page, IDC_WIZARD_USE_DOC_CONVERTER);
    EXPECT_FALSE(page.m_CacheDocConverter->GetValue());
    // Nothing changes until the page is left with a button.
    EXPECT_EQ(settings.m_ConverterUseFlag[0], 1);
    lv::test::ClickControl(page, IDC_WIZARD_CONVERTERS_NEXT);
    EXPECT_EQ(page.GetReturnCode(), IDXOP_FOLDER);
  }
  // Next wrote 0 into use flags 0 to 3 and cache flags 0 to 3, while the OCR flags kept their
  // values: use 0 and cache 1.
  EXPECT_EQ(settings.m_ConverterUseFlag, (std::array<int32_t, kConverterSettingCount>{0, 0, 0, 0, 0}));
  EXPECT_EQ(settings.m_ConverterCacheFlag, (std::array<int32_t, kConverterSettingCount>{0, 0, 0, 0, 1}));
  {
    // The page shows type 1's flags and 戻る stores too.
    settings.m_ConverterUseFlag = {0, 1, 0, 0, 1};
    CLumenvale6Setting page(nullptr, settings);
    EXPECT_TRUE(page.m_UseDocConverter->GetValue());
    lv::test::ClickControl(page, IDC_WIZARD_CONVERTERS_BACK);
    EXPECT_EQ(page.GetReturnCode(), IDXOP_LOCATION);
  }
  EXPECT_EQ(settings.m_ConverterUseFlag, (std::array<int32_t, kConverterSettingCount>{1, 1, 1, 1, 1}));
}

// Trimming removes ASCII spaces, tabs, U+3000 and trailing slashes, but a lone "/" is kept. Start
// needs an existing folder that is none of the program's own index, cache or greplist folders; the
// program folder itself is allowed.
TEST(WizardPages, FolderPageTrimsTheTextAndStartsOnlyForAnExistingFolderThatIsNotTheProgramsOwn) {
  lv::test::CTempProgramFolder folder;
  fs::create_directories(folder / "docs");
  for (const char* own : {"_lv_index", "_lv_cache", "_lv_greplist/keys"}) fs::create_directories(folder / own);
  const std::u16string docs = folder.Path16() + u"/docs";
  struct CCase {
    std::u16string m_Typed;
    std::u16string m_FolderText;
    bool m_CanStart;
  };
  const std::vector<CCase> cases = {
      {u"  " + docs + u"//  ", docs, true},
      {u"\u3000" + docs + u"\t", docs, true},
      {u"/", u"/", true},
      {u" / ", u"/", true},
      {u"docs", u"docs", false},
      {docs + u"/missing", docs + u"/missing", false},
      {u"", u"", false},
      {folder.Path16() + u"/_lv_index/", folder.Path16() + u"/_lv_index", false},
      {folder.Path16() + u"/_lv_cache", folder.Path16() + u"/_lv_cache", false},
      {folder.Path16() + u"/_lv_greplist/keys", folder.Path16() + u"/_lv_greplist/keys", false},
      {folder.Path16(), folder.Path16(), true},
  };
  // An empty folder leaves start disabled before anything is typed.
  CLumenvale3Setting page(nullptr, u"");
  EXPECT_FALSE(page.m_StartButton->IsEnabled());
  for (const CCase& test : cases) {
    SCOPED_TRACE(lv::Utf16ToUtf8(test.m_Typed));
    // SetValue raises the text event, so the page recomputes m_FolderText and the start button for
    // each case.
    page.m_FolderEdit->SetValue(lv::ToWx(test.m_Typed));
    EXPECT_EQ(page.m_FolderText, test.m_FolderText);
    EXPECT_EQ(page.m_StartButton->IsEnabled(), test.m_CanStart);
    // The edit keeps what was typed.
    EXPECT_EQ(lv::FromWx(page.m_FolderEdit->GetValue()), test.m_Typed);
  }
  // The page starts from the folder it is given.
  CLumenvale3Setting given(nullptr, docs + u"/");
  // The constructor trims like typing does, so the given docs path loses its trailing slash and
  // enables start.
  EXPECT_EQ(given.m_FolderText, docs);
  EXPECT_TRUE(given.m_StartButton->IsEnabled());
}

// The hook stands in for the folder dialog: it records the folder the dialog would open in and
// returns the choice, with an empty string meaning nothing was picked.
TEST(WizardPages, BrowseStartsInTheProgramFolderAndPutsTheChosenFolderIntoTheEdit) {
  lv::test::CTempProgramFolder folder;
  fs::create_directories(folder / "picked");
  std::u16string initial;
  SetFolderPickerHook([&](const std::u16string& start) {
    initial = start;
    return folder.Path16() + u"/picked";
  });
  CLumenvale3Setting page(nullptr, u"");
  lv::test::ClickControl(page, IDC_WIZARD_BROWSE);
  // The picker is opened in the program folder even though the edit was empty.
  EXPECT_EQ(initial, lv::ProgramFolder());
  EXPECT_EQ(lv::FromWx(page.m_FolderEdit->GetValue()), folder.Path16() + u"/picked");
  EXPECT_EQ(page.m_FolderText, folder.Path16() + u"/picked");
  EXPECT_TRUE(page.m_StartButton->IsEnabled());
  // Nothing chosen: the edit stays.
  SetFolderPickerHook([](const std::u16string&) { return std::u16string(); });
  lv::test::ClickControl(page, IDC_WIZARD_BROWSE);
  // An empty pick leaves the edit and m_FolderText at the earlier choice.
  EXPECT_EQ(page.m_FolderText, folder.Path16() + u"/picked");
  // The hook is set globally, so an empty function is installed to keep it from affecting later
  // tests.
  SetFolderPickerHook({});
}

// The fields are set before ShowValues because ShowValues copies them into the controls; in the
// other order the controls would show whatever the page held before.
class OtherSettingsPageTest : public ::testing::Test {
 protected:
  OtherSettingsPageTest() {
    m_Page.m_SymbolicFLG = 0;
    m_Page.m_NonIndexDirFLG = 1;
    m_Page.m_NonIndexDirStr = u"_lv_index;.svn";
    m_Page.m_NonIndexFileStr = u"*.bin;";
    m_Page.m_WordMakeTHREADMAX = 4;
    m_Page.ShowValues();
  }
  CLumenvale7Setting m_Page{nullptr};
};

// Changing the thread edit or clicking the finer-dates box updates the fields at once, so Cancel
// does not undo them. Follow-links, dates and excluded folders wait for Set and keep their fixture
// values.
TEST_F(OtherSettingsPageTest, CancelKeepsTheFinerDatesAndThreadCountThatTookEffectAtOnce) {
  m_Page.m_Threads->SetValue(wxT("8"));
  lv::test::ClickControl(m_Page, IDC_WIZARD_FINER_DATES);
  lv::test::ClickControl(m_Page, IDC_WIZARD_FOLLOW_LINKS);
  lv::test::ClickControl(m_Page, IDC_WIZARD_DATES);
  m_Page.m_ExcludedFolders->SetValue(wxT("other"));
  lv::test::ClickControl(m_Page, IDC_WIZARD_OTHER_CANCEL);
  EXPECT_EQ(m_Page.GetReturnCode(), IDXOP_FOLDER);
  EXPECT_EQ(m_Page.m_WordMakeTHREADMAX, 8);
  EXPECT_EQ(m_Page.m_TimeIndexFLG2, 1);
  EXPECT_EQ(m_Page.m_SymbolicFLG, 0);
  EXPECT_EQ(m_Page.m_TimeIndexFLG, 0);
  EXPECT_EQ(m_Page.m_NonIndexDirStr, u"_lv_index;.svn");
}

// Each click flips the fixture value: follow-links goes from 0 to 1 and exclude from 1 to 0. The
// exclusion texts are stored exactly as typed, trailing semicolons included.
TEST_F(OtherSettingsPageTest, SetStoresTheBoxesAndExclusionTexts) {
  lv::test::ClickControl(m_Page, IDC_WIZARD_FOLLOW_LINKS);
  lv::test::ClickControl(m_Page, IDC_WIZARD_EXCLUDE);
  lv::test::ClickControl(m_Page, IDC_WIZARD_DATES);
  lv::test::ClickControl(m_Page, IDC_WIZARD_SKIP_KEYBIT);
  m_Page.m_ExcludedFolders->SetValue(wxT("BAK;ORG;"));
  m_Page.m_ExcludedFiles->SetValue(wxT("*.tmp;"));
  lv::test::ClickControl(m_Page, IDC_WIZARD_OTHER_SET);
  EXPECT_EQ(m_Page.GetReturnCode(), IDXOP_FOLDER);
  EXPECT_EQ(m_Page.m_SymbolicFLG, 1);
  EXPECT_EQ(m_Page.m_NonIndexDirFLG, 0);
  EXPECT_EQ(m_Page.m_TimeIndexFLG, 1);
  EXPECT_EQ(m_Page.m_KeyBITDB_SKIP, 1);
  EXPECT_EQ(m_Page.m_NonIndexDirStr, u"BAK;ORG;");
  EXPECT_EQ(m_Page.m_NonIndexFileStr, u"*.tmp;");
}

// The cases share one page and run in order, so "previous" means the last accepted count. Starting
// from 4, the values 33, 0, -1 and x put "4" back. An empty edit stays empty and keeps 4. After 32
// and then 1 are accepted, "9a" restores "1".
TEST_F(OtherSettingsPageTest, ThreadCountOutsideOneToThirtyTwoPutsThePreviousValueBack) {
  struct CCase {
    const char16_t* m_Typed;
    const char16_t* m_Shown;
    int32_t m_Value;
  };
  const std::vector<CCase> cases = {
      {u"33", u"4", 4}, {u"0", u"4", 4},    {u"-1", u"4", 4}, {u"x", u"4", 4},
      {u"", u"", 4},    {u"32", u"32", 32}, {u"1", u"1", 1},  {u"9a", u"1", 1},
  };
  for (const CCase& test : cases) {
    SCOPED_TRACE(lv::Utf16ToUtf8(test.m_Typed));
    m_Page.m_Threads->SetValue(lv::ToWx(test.m_Typed));
    EXPECT_EQ(lv::FromWx(m_Page.m_Threads->GetValue()), test.m_Shown);
    EXPECT_EQ(m_Page.m_WordMakeTHREADMAX, test.m_Value);
  }
}

}  // namespace
