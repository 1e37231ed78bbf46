// The keyboard of a real main window under Xvfb, pressed on the keyboard:
// each key reaches the window's one char hook and does what it does in
// whichever control has the focus; Enter and Esc never close the window nor
// press the focused button.
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "search/keyword_search.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/support/recording_launcher.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;
using lv::test::CSearchWindow;
using lv::test::PumpFor;
using lv::test::PumpUntil;

class WindowKeysTest : public lv::test::CSearchWindowTest {
 protected:
  // Each test starts with 東京 searched and hit 1 of docs/tokyo.txt shown, so the lists and the pane
  // hold text to select.
  void SetUp() override {
    Open();
    Search(u"東京");
    const std::u16string path = m_Root + u"docs/tokyo.txt";
    ShowHit(m_Window->ItemOfHit(path, 1), path);
  }

  // Records what the window asks to launch, so a press of 編集 or 関連 would show up in Requests().
  lv::test::CRecordingLauncher m_Launcher;
};

TEST_F(WindowKeysTest, KeysOfTheWindow_ActInTheFocusedControl) {
  struct CCase {
    const char* m_Name;
    std::function<wxWindow*()> m_Target;
    int m_Key;
    int m_Modifiers;
    std::function<bool()> m_Done;
  };
  CLumenvale_searchDlg* dlg = m_Dlg;
  // True only when the whole text is selected and the text is not empty; to > 0 keeps an empty box
  // from passing.
  const auto allSelected = [](wxTextCtrl* edit) {
    long from = 0;
    long to = 0;
    edit->GetSelection(&from, &to);
    return from == 0 && to == edit->GetLastPosition() && to > 0;
  };
  // The cases run in order on one window, each pressing its key on the target and pumping until
  // its check holds. Ctrl+S is pressed in the file-name filter, so the focus has to move to the
  // search box.
  const CCase cases[] = {
      {"Ctrl+S goes to the search box and selects its text", [dlg] { return dlg->m_FileNameFilter; }, 'S',
       wxMOD_CONTROL,
       [dlg, allSelected] { return wxWindow::FindFocus() == dlg->m_SearchEdit && allSelected(dlg->m_SearchEdit); }},
      {"Ctrl+A selects every row of the line list", [dlg] { return dlg->m_LineList; }, 'A', wxMOD_CONTROL,
       [dlg] { return dlg->m_LineList->GetSelectedItemCount() == dlg->m_LineList->GetItemCount(); }},
      {"Ctrl+A selects the whole file list", [dlg] { return dlg->m_FileList; }, 'A', wxMOD_CONTROL,
       [dlg, allSelected] { return allSelected(dlg->m_FileList); }},
      {"Ctrl+A selects the whole pane", [this] { return static_cast<wxWindow*>(Pane()); }, 'A', wxMOD_CONTROL,
       [this] {
         // Both start at -1, so the check fails if the selection is never filled in; the end is
         // compared with the pane text's length in UTF-16 units.
         int32_t start = -1;
         int32_t end = -1;
         Pane()->GetTextSelection(&start, &end);
         return start == 0 && end == static_cast<int32_t>(Pane()->GetPaneText().size());
       }},
      {"↓ in the search box steps to the next key of the index", [dlg] { return dlg->m_SearchEdit; }, WXK_DOWN,
       wxMOD_NONE, [this] { return m_State.GetRequest().m_SearchText != u"東京"; }},
      {"Ctrl+F opens the highlight rows", [dlg] { return dlg->m_FileList; }, 'F', wxMOD_CONTROL,
       [this] { return m_State.m_DistributionVisible == 1; }},
  };
  for (const CCase& c : cases) {
    CSearchWindow::PressKey(c.m_Target(), c.m_Key, c.m_Modifiers);
    EXPECT_TRUE(PumpUntil(c.m_Done, c.m_Name)) << c.m_Name;
  }
  // ↓ changed the request's search text, but the box itself must still read 東京.
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"東京") << "the key step leaves the box's text";
}

// Ctrl+A in a box of the window selects its whole text, so that a key typed
// next replaces it; in a read-only box it selects the text to copy.
TEST_F(WindowKeysTest, CtrlAInEveryTextBox_SelectsAllOfIt_AndTheNextKeyReplacesIt) {
  // Choice 1 of the AND scope opens the highlight rows, whose boxes the cases below need shown on
  // the screen.
  m_Dlg->m_AndScope->SetSelection(1);
  wxCommandEvent scope(wxEVT_CHOICE, IDC_AND_SCOPE);
  scope.SetInt(1);
  m_Dlg->ProcessWindowEvent(scope);
  ASSERT_EQ(m_State.m_DistributionVisible, 1) << "the first click opened the highlight rows";
  struct CCase {
    const char* m_Name;
    wxTextCtrl* m_Box;
  };
  const CCase cases[] = {
      {"search box", m_Dlg->m_SearchEdit},
      {"AND box", m_Dlg->m_AndEdit},
      {"folder filter", m_Dlg->m_FolderFilter},
      {"file-name filter", m_Dlg->m_FileNameFilter},
      {"highlight row 1", m_Dlg->m_HighlightRows[0].m_Edit},
      {"highlight row 3", m_Dlg->m_HighlightRows[2].m_Edit},
      {"search caption", m_Dlg->m_SearchCaption},
      {"path line", m_Dlg->m_PathEdit},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    wxTextCtrl* box = c.m_Box;
    ASSERT_TRUE(box->IsShownOnScreen());
    // Editable boxes get six characters so the selection has a nonzero end; read-only boxes keep
    // their own text.
    if (box->IsEditable()) box->ChangeValue(wxT("abcdef"));
    // The caret at the end: nothing selected before the key.
    box->SetFocus();
    ASSERT_TRUE(PumpUntil([box] { return CSearchWindow::HasFocusWithin(box); }, "the focus on the box"));
    // With the caret at the end and nothing selected, any selection afterwards comes from Ctrl+A.
    box->SetInsertionPointEnd();
    ASSERT_FALSE(box->HasSelection());
    CSearchWindow::PressKey(box, 'A', wxMOD_CONTROL);
    long from = -1;
    long to = -1;
    box->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, box->GetLastPosition());
    EXPECT_GT(to, 0);
    // A read-only box takes no typing, so only its selection is checked.
    if (!box->IsEditable()) continue;
    CSearchWindow::PressKey(box, 'x');
    // The typed key replaces the whole selection, leaving just "x".
    EXPECT_EQ(FromWx(box->GetValue()), u"x");
  }
}

TEST_F(WindowKeysTest, EnterAndEscape_NeverCloseTheWindowNorPressTheFocusedButton) {
  const std::u16string paneText = Pane()->GetPaneText();
  // Return, Esc and keypad Enter go to each target, including the two buttons.
  for (wxWindow* target : std::initializer_list<wxWindow*>{m_Dlg->m_SearchEdit, m_Dlg->m_LineList, m_Dlg->m_FileList,
                                                           Pane(), m_Dlg->m_EditButton, m_Dlg->m_RelatedButton}) {
    for (const int key : {WXK_RETURN, WXK_ESCAPE, WXK_NUMPAD_ENTER}) CSearchWindow::PressKey(target, key);
  }
  // Pumping for 200 ms lets any queued close or launch run before the checks.
  PumpFor(200ms);
  EXPECT_FALSE(m_Window->m_Destroyed);
  EXPECT_TRUE(m_Dlg->IsShown());
  EXPECT_FALSE(m_Dlg->IsClosing());
  EXPECT_TRUE(m_Launcher.Requests().empty()) << "編集 and 関連 were not pressed";
  EXPECT_EQ(Pane()->GetPaneText(), paneText);
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"東京");
}

}  // namespace
