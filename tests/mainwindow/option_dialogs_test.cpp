// The option dialogs under Xvfb, driven through the events their controls
// send when the user clicks, ticks and types: the editor choice and the
// whole command kept by OK, the rewrite target, the cache and wrap boxes,
// the cache clearing and its refusals, the colours with the strength 450,
// the grid rules with the font size spin stopping at 0 and 100, and the font
// dialog.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "indexer/index_open.h"
#include "mainwindow/color_set_dialog.h"
#include "mainwindow/edit_setting_dialog.h"
#include "mainwindow/font_setting.h"
#include "mainwindow/index_wizard.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/cache_clear.h"
#include "mainwindow/model/editor_setting.h"
#include "mainwindow/program_state.h"
#include "mainwindow/separation_dialog.h"
#include "platform/ui/wx_text.h"
#include "platform/utf16.h"
#include "tests/mainwindow/wizard_test_support.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/ui/ui_test.h"

namespace {

namespace fs = std::filesystem;
using lv::FromWx;
using lv::ToWx;
using lv::test::CDialogScript;
using lv::test::ClickControl;
using lv::test::ClickSpin;
using lv::test::Control;

// A program state whose file list records the folder it covers.
class OptionDialogsTest : public ::testing::Test {
 protected:
  // Writes one file into the documents folder, opens the index read-write on the state and scans
  // that folder, so the file list knows an index folder; the rewrite-target test expects both
  // rewrite boxes to open showing this folder. The owner frame is shown so that the dialogs have a
  // visible parent.
  void SetUp() override {
    lv::test::WriteFile(m_Documents / "a.txt", "text");
    ASSERT_EQ(OpenIndex(*m_State, *m_State, kIndexOpenReadWrite), INDEX_OPEN_OK);
    m_State->m_fileNameDB.ScanFolder(m_Documents.Path16(), nullptr, 0, u"", u"");
    m_IndexedFolder = m_State->m_fileNameDB.GetIndexFolder();
    ASSERT_FALSE(m_IndexedFolder.empty());
    m_Frame = new wxFrame(nullptr, wxID_ANY, wxT("owner"));
    m_Frame->Show();
  }
  // The frame is released with Destroy(), as wx expects for top-level windows, and not with
  // delete. Members are destroyed in reverse order of declaration, so m_State and its open index
  // go before m_Folder and m_Documents.
  void TearDown() override { m_Frame->Destroy(); }

  // Holds the scanned a.txt; its path is what the index records as the indexed folder.
  lv::test::CTempProgramFolder m_Documents;
  // The tests expect the folder picker to start at this folder's path and the cache to live in its
  // _lv_cache subfolder.
  lv::test::CTempProgramFolder m_Folder;
  lv::test::CRecordingMessageBox m_Boxes;
  std::unique_ptr<CProgramState> m_State = std::make_unique<CProgramState>();
  std::u16string m_IndexedFolder;
  wxFrame* m_Frame = nullptr;
};

// A leading '@' in m_EditerStr selects the desktop-editor radio. The command box shows the rest of
// the string without the mark and is disabled. Choosing the other editor enables the box, and OK
// stores the command with no '@'.
TEST_F(OptionDialogsTest, DesktopEditorShowsTheRememberedCommandDisabled_OtherEditorStoresItWithoutTheMark) {
  m_State->m_EditerStr = u"@gedit +%L:%R %P";
  CDialogScript script([](wxDialog& dialog) {
    EXPECT_EQ(FromWx(dialog.GetTitle()), u"ﾀﾞｲｱﾛｸﾞ");
    EXPECT_TRUE(Control<wxRadioButton>(dialog, IDC_EDITSET_DESKTOP_EDITOR)->GetValue());
    auto* command = Control<wxTextCtrl>(dialog, IDC_EDITSET_COMMAND);
    EXPECT_EQ(FromWx(command->GetValue()), u"gedit +%L:%R %P");
    EXPECT_FALSE(command->IsEnabled());
    auto* help = Control<wxTextCtrl>(dialog, IDC_EDITSET_HELP);
    EXPECT_EQ(FromWx(help->GetValue()), kEditorHelpText);
    EXPECT_FALSE(help->HasSelection()) << "the help opens with nothing selected";
    EXPECT_EQ(help->GetInsertionPoint(), 0);
    lv::test::SaveScreenshot(&dialog, "edit_setting_dialog");
    ClickControl(dialog, IDC_EDITSET_OTHER_EDITOR);
    EXPECT_TRUE(command->IsEnabled());
    ClickControl(dialog, wxID_OK);
  });
  // The third argument is the same flag the cache test passes as m_HoldsLockFile; true lets the
  // dialog act as the instance holding the lock.
  EXPECT_EQ(ShowVariousSettings(m_Frame, *m_State, true), wxID_OK);
  EXPECT_EQ(m_State->m_EditerStr, u"gedit +%L:%R %P");
}

TEST_F(OptionDialogsTest, OkKeepsTheWholeCommand) {
  // The prefix "/opt/editor/bin/ed " is 19 characters, so padding with 1024 - 19 'x' gives exactly
  // 1024. This checks that neither the box nor OK cuts a long command.
  const std::u16string longCommand = u"/opt/editor/bin/ed " + std::u16string(1024 - 19, u'x');
  ASSERT_EQ(longCommand.size(), 1024u);
  struct CCase {
    std::u16string m_Before;
    int m_Click;  // 0: none
    std::u16string m_After;
  };
  // Covers a plain command, the same command behind the desktop mark, and an empty command where
  // only the desktop radio is clicked, which stores the bare mark "@".
  const CCase cases[] = {
      {longCommand, 0, longCommand},
      {u"@" + longCommand, 0, u"@" + longCommand},
      // メモ帳 with an empty command.
      {u"", IDC_EDITSET_DESKTOP_EDITOR, u"@"},
  };
  for (const CCase& c : cases) {
    m_State->m_EditerStr = c.m_Before;
    CDialogScript script([&](wxDialog& dialog) {
      // The box never shows the mark. For example, "@" followed by the 1024-character command is
      // 1025 long and must appear as 1024 characters.
      EXPECT_EQ(FromWx(Control<wxTextCtrl>(dialog, IDC_EDITSET_COMMAND)->GetValue()).size(),
                c.m_Before.size() - (c.m_Before.starts_with(u'@') ? 1 : 0));
      if (c.m_Click != 0) ClickControl(dialog, c.m_Click);
      ClickControl(dialog, wxID_OK);
    });
    EXPECT_EQ(ShowVariousSettings(m_Frame, *m_State, true), wxID_OK);
    EXPECT_EQ(m_State->m_EditerStr, c.m_After);
  }
}

// An untouched dialog shows the indexed folder in both rewrite boxes, yet OK stores an empty
// m_ChangeSearchPath, meaning no rewrite.
TEST_F(OptionDialogsTest, RewriteTarget_UntouchedStaysEmpty_BrowsedFolderIsKept) {
  CDialogScript untouched([&](wxDialog& dialog) {
    EXPECT_EQ(FromWx(Control<wxTextCtrl>(dialog, IDC_EDITSET_REWRITE_FROM)->GetValue()), m_IndexedFolder);
    EXPECT_EQ(FromWx(Control<wxTextCtrl>(dialog, IDC_EDITSET_REWRITE_TO)->GetValue()), m_IndexedFolder);
    ClickControl(dialog, wxID_OK);
  });
  ShowVariousSettings(m_Frame, *m_State, true);
  EXPECT_EQ(m_State->m_ChangeSearchPath, u"");

  std::u16string pickerStart;
  // The hook stands in for the folder picker: it records where the picker would open and returns a
  // fixed choice.
  SetFolderPickerHook([&](const std::u16string& initialFolder) {
    pickerStart = initialFolder;
    return std::u16string(u"/mnt/moved/docs");
  });
  CDialogScript browsed([](wxDialog& dialog) {
    ClickControl(dialog, IDC_EDITSET_BROWSE);
    EXPECT_EQ(FromWx(Control<wxTextCtrl>(dialog, IDC_EDITSET_REWRITE_TO)->GetValue()), u"/mnt/moved/docs");
    ClickControl(dialog, wxID_OK);
  });
  ShowVariousSettings(m_Frame, *m_State, true);
  // The hook is cleared so that later tests get the real picker again.
  SetFolderPickerHook({});
  EXPECT_EQ(pickerStart, m_Folder.Path16());
  EXPECT_EQ(m_State->m_ChangeSearchPath, u"/mnt/moved/docs");
}

// Cancel must discard everything: two ticked boxes, the editor switch and a typed command. The
// state keeps its defaults of 0, 0 and "@".
TEST_F(OptionDialogsTest, BoxesAreStoredByOkOnly) {
  CDialogScript cancelled([](wxDialog& dialog) {
    ClickControl(dialog, IDC_EDITSET_CACHE);
    ClickControl(dialog, IDC_EDITSET_WRAP);
    ClickControl(dialog, IDC_EDITSET_OTHER_EDITOR);
    Control<wxTextCtrl>(dialog, IDC_EDITSET_COMMAND)->ChangeValue(wxT("kate %P"));
    ClickControl(dialog, wxID_CANCEL);
  });
  EXPECT_EQ(ShowVariousSettings(m_Frame, *m_State, true), wxID_CANCEL);
  EXPECT_EQ(m_State->m_cacheflg, 0);
  EXPECT_EQ(m_State->m_EditScrollChange, 0);
  EXPECT_EQ(m_State->m_EditerStr, u"@");

  CDialogScript ticked([](wxDialog& dialog) {
    ClickControl(dialog, IDC_EDITSET_CACHE);
    ClickControl(dialog, IDC_EDITSET_WRAP);
    ClickControl(dialog, wxID_OK);
  });
  ShowVariousSettings(m_Frame, *m_State, true);
  EXPECT_EQ(m_State->m_cacheflg, 1);
  EXPECT_EQ(m_State->m_EditScrollChange, 1);
}

TEST_F(OptionDialogsTest, ClearCache_EmptiesTheCacheAtOnce_RefusedWithoutTheLockOrDuringABuild) {
  // A cache entry is planted under m_Folder's _lv_cache before each case so that clearing can be
  // observed.
  const std::string cached = m_Folder / "_lv_cache/0123456789ABCDEF0123456789ABCDEF";
  struct CCase {
    bool m_HoldsLockFile;
    int32_t m_BuildRequest;
    bool m_Cleared;
    std::u16string_view m_Message;  // empty: none
  };
  // The cases are: without the lock file the clear is refused with the read-only message; with a
  // pending build request it is refused with the building message; with the lock and no build the
  // entry goes at once and no box is shown.
  const CCase cases[] = {
      {false, 0, false, kReadOnlyInstanceMessage},
      {true, 1, false, kCacheClearBuildingMessage},
      {true, 0, true, u""},
  };
  for (const CCase& c : cases) {
    lv::test::WriteFile(cached, "cached text");
    m_State->m_BuildCtl.m_Request = c.m_BuildRequest;
    // Boxes pile up across cases, so each case compares against its own starting count.
    const size_t boxesBefore = m_Boxes.Shown().size();
    CDialogScript script([](wxDialog& dialog) {
      ClickControl(dialog, IDC_EDITSET_CLEAR_CACHE);
      // The clear has already taken effect before Cancel, so Cancel does not undo it.
      ClickControl(dialog, wxID_CANCEL);
    });
    ShowVariousSettings(m_Frame, *m_State, c.m_HoldsLockFile);
    // The request is reset so that the next case starts without a build.
    m_State->m_BuildCtl.m_Request = 0;
    EXPECT_EQ(fs::exists(cached), !c.m_Cleared);
    // In every case only the entries go; the _lv_cache folder itself stays.
    EXPECT_TRUE(fs::is_directory(m_Folder / "_lv_cache"));
    const auto shown = m_Boxes.Shown();
    if (c.m_Message.empty()) {
      EXPECT_EQ(shown.size(), boxesBefore);
    } else {
      ASSERT_EQ(shown.size(), boxesBefore + 1);
      EXPECT_EQ(shown.back().m_Text, c.m_Message);
    }
  }
}

// Moving the strength slider and then cancelling must leave the stored point at its default of
// 300.
TEST_F(OptionDialogsTest, Colours_OkWithStrength450StoresIt_CancelChangesNothing) {
  CDialogScript cancelled([](wxDialog& dialog) {
    Control<wxSlider>(dialog, IDC_COLORSET_STRENGTH)->SetValue(450);
    ClickControl(dialog, wxID_CANCEL);
  });
  EXPECT_FALSE(ShowColorSetting(m_Frame, *m_State));
  EXPECT_EQ(m_State->m_ColorBarColorPoint, 300);

  CDialogScript chosen([](wxDialog& dialog) {
    EXPECT_EQ(FromWx(dialog.GetTitle()), u"色設定ダイアログ");
    auto* slider = Control<wxSlider>(dialog, IDC_COLORSET_STRENGTH);
    // The slider spans 100 to 500; 450 is inside that range, so it is kept as set.
    EXPECT_EQ(slider->GetMin(), 100);
    EXPECT_EQ(slider->GetMax(), 500);
    EXPECT_EQ(slider->GetValue(), 300);
    auto* key2 = Control<wxChoice>(dialog, IDC_COLORSET_KEY2);
    // The second key colour offers 8 named choices. It starts at index 2, and index 6 is picked
    // here.
    ASSERT_EQ(key2->GetCount(), 8u);
    EXPECT_EQ(FromWx(key2->GetString(5)), u"ピンク");
    EXPECT_EQ(key2->GetSelection(), 2);
    slider->SetValue(450);
    key2->SetSelection(6);
    ClickControl(dialog, wxID_OK);
  });
  EXPECT_TRUE(ShowColorSetting(m_Frame, *m_State));
  EXPECT_EQ(m_State->m_ColorBarColorPoint, 450);
  EXPECT_EQ(m_State->m_ColorBarColor1, 1);
  EXPECT_EQ(m_State->m_ColorBarColor2, 6);
  // Only key 2 was changed, so keys 1 and 3 keep 1 and 4.
  EXPECT_EQ(m_State->m_ColorBarColor3, 4);
}

// Each repeat sends one spin click. Any direction other than wxEVT_SPIN_UP spins down.
void Spin(wxDialog& dialog, wxEventType direction, int times) {
  for (int i = 0; i < times; ++i) ClickSpin(dialog, IDC_SEPARATION_FONT_SPIN, direction == wxEVT_SPIN_UP);
}

std::u16string FontSizeText(wxDialog& dialog) {
  return FromWx(Control<wxStaticText>(dialog, IDC_SEPARATION_FONT_SIZE)->GetLabel());
}

// Starts at 80%. One step up gives 81%, 30 more stop at 100%, and 130 down stop at 0%. Five up
// then leave 5, the value OK must store.
TEST_F(OptionDialogsTest, SeparationRules_SpinUpGrowsAndStopsAt100And0_OkStoresTheRules) {
  m_State->m_CKeySeparationColumnView[0] = u"hidden";
  m_State->m_CKeySeparationColumnView[2] = u"文書";
  m_State->m_CKeySeparationColumnKey[2] = u"docs";
  CDialogScript script([](wxDialog& dialog) {
    EXPECT_EQ(FromWx(dialog.GetTitle()), u"振り分け設定");
    // With these rules set, rule 0's name box and rule 1's key box are hidden.
    EXPECT_FALSE(dialog.FindWindow(IDC_SEPARATION_RULE_NAME_FIRST)->IsShown());
    EXPECT_FALSE(dialog.FindWindow(IDC_SEPARATION_RULE_KEY_FIRST + 1)->IsShown());
    EXPECT_EQ(FromWx(Control<wxTextCtrl>(dialog, IDC_SEPARATION_RULE_NAME_FIRST + 2)->GetValue()), u"文書");
    EXPECT_EQ(FontSizeText(dialog), u"■フォントサイズ　　80%");
    Spin(dialog, wxEVT_SPIN_UP, 1);
    EXPECT_EQ(FontSizeText(dialog), u"■フォントサイズ　　81%");
    Spin(dialog, wxEVT_SPIN_UP, 30);
    EXPECT_EQ(FontSizeText(dialog), u"■フォントサイズ　　100%");
    Spin(dialog, wxEVT_SPIN_DOWN, 130);
    EXPECT_EQ(FontSizeText(dialog), u"■フォントサイズ　　0%");
    Spin(dialog, wxEVT_SPIN_UP, 5);
    Control<wxTextCtrl>(dialog, IDC_SEPARATION_RULE_KEY_FIRST + 15)->ChangeValue(wxT("backup"));
    ClickControl(dialog, IDC_SEPARATION_ICONS);
    lv::test::SaveScreenshot(&dialog, "separation_dialog");
    ClickControl(dialog, wxID_OK);
  });
  EXPECT_TRUE(ShowSeparationSetting(m_Frame, *m_State));
  EXPECT_EQ(m_State->m_CKeySeparationFontSize, 5);
  EXPECT_EQ(m_State->m_CKeySeparationIconViewFlg, 0);
  EXPECT_EQ(m_State->m_CKeySeparationColumnView[0], u"hidden");
  EXPECT_EQ(m_State->m_CKeySeparationColumnView[2], u"文書");
  EXPECT_EQ(m_State->m_CKeySeparationColumnKey[15], u"backup");

  // Three steps up and then Cancel must keep the stored size at 5.
  CDialogScript cancelled([](wxDialog& dialog) {
    Spin(dialog, wxEVT_SPIN_UP, 3);
    ClickControl(dialog, wxID_CANCEL);
  });
  EXPECT_FALSE(ShowSeparationSetting(m_Frame, *m_State));
  EXPECT_EQ(m_State->m_CKeySeparationFontSize, 5);
}

// The picker hook receives the pane's current font. A returned font replaces it and makes the call
// return true, while nullopt keeps the font and returns false.
TEST(FontSetting, ChosenFontReplacesThePanesFont_CancelOrNoFontKeepIt) {
  wxFont font(wxFontInfo(12).FaceName(wxT("Monospace")));
  const wxFont chosen(wxFontInfo(16).FaceName(wxT("Serif")));
  wxFont opened;
  SetFontPickerHook([&](const wxFont& initial) -> std::optional<wxFont> {
    opened = initial;
    return chosen;
  });
  EXPECT_TRUE(ChoosePaneFont(nullptr, font));
  EXPECT_EQ(opened.GetPointSize(), 12);
  EXPECT_EQ(font.GetPointSize(), 16);

  SetFontPickerHook([](const wxFont&) -> std::optional<wxFont> { return std::nullopt; });
  EXPECT_FALSE(ChoosePaneFont(nullptr, font));
  EXPECT_EQ(font.GetPointSize(), 16);

  // A default-constructed wxFont is not a usable font. With it the call returns false without ever
  // opening the picker, as the counter checks.
  wxFont none;
  int asked = 0;
  SetFontPickerHook([&](const wxFont&) -> std::optional<wxFont> {
    ++asked;
    return chosen;
  });
  EXPECT_FALSE(ChoosePaneFont(nullptr, none));
  EXPECT_EQ(asked, 0);
  // The hook is cleared so that later tests reach the real font dialog.
  SetFontPickerHook({});
}

}  // namespace
