// Every panel of the main window and every dialog it opens, at the built-in
// size, at 640 × 480 and with a 14-point font (the program's and the
// desktop's): each shown label, check box, radio button, button, choice,
// group caption and list column caption is drawn at least as large as its
// text, or its window scrolls; a text shortened with "…" has its whole text
// in its tool tip; a window is as wide as its title and no larger than a
// 640 × 480 screen; no text opens selected.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <functional>
#include <optional>
#include <string>

#include "mainwindow/build_progress_dialog.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/font_setting.h"
#include "mainwindow/index_operations.h"
#include "mainwindow/index_wizard.h"
#include "mainwindow/modal_dialog_hook.h"
#include "platform/ui/screen_area.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/support/recording_message_box.h"

namespace {

using namespace std::chrono_literals;
using lv::test::DescribeWindow;
using lv::test::DrawnSizeFault;
using lv::test::PumpUntil;

// A dialog on a screen of this size shows whole.
const wxSize kSmallScreen(640, 480);

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

bool IsInsideScrolledWindow(const wxWindow* window) {
  for (const wxWindow* parent = window->GetParent(); parent && !parent->IsTopLevel(); parent = parent->GetParent())
    if (dynamic_cast<const wxScrolledWindow*>(parent) || dynamic_cast<const wxScrolledCanvas*>(parent)) return true;
  return false;
}

// Whether `window`'s tool tip shows `text` whole.
bool TipShowsWhole(const wxWindow* window, const wxString& text) {
  return !text.empty() && window->GetToolTipText().Find(text) != wxNOT_FOUND;
}

// The width a choice needs to show `text` whole: its best width less the
// widest item's text, plus `text`.
int ChoiceWidthFor(const wxChoice* choice, const wxString& text) {
  int widest = 0;
  for (unsigned i = 0; i < choice->GetCount(); ++i)
    widest = std::max(widest, choice->GetTextExtent(choice->GetString(i)).GetWidth());
  return choice->GetBestSize().GetWidth() - widest + choice->GetTextExtent(text).GetWidth();
}

// A report list's column shows its caption whole at its caption's width and
// the list's margins around it; a column of 5 pixels or less is one the
// list keeps folded until the user opens it.
constexpr int kFoldedColumnWidth = 5;
constexpr int kHeaderMargins = 8;

std::string ListFaults(wxListCtrl* list) {
  std::string faults;
  for (int column = 0; column < list->GetColumnCount(); ++column) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
    list->GetColumn(column, item);
    const int width = list->GetColumnWidth(column);
    if (width <= kFoldedColumnWidth) continue;
    if (list->GetTextExtent(item.GetText()).GetWidth() + kHeaderMargins > width)
      faults += "\ncolumn caption cut: " + Utf8(item.GetText()) + " in " + DescribeWindow(list);
    // The state column shows texts of a few words: each shown whole.
    if (item.GetText() != wxString::FromUTF8("状態")) continue;
    for (long row = list->GetTopItem();
         row >= 0 && row < list->GetTopItem() + list->GetCountPerPage() && row < list->GetItemCount(); ++row) {
      const wxString text = list->GetItemText(row, column);
      if (list->GetTextExtent(text).GetWidth() + kHeaderMargins > width)
        faults += "\nstate cut: " + Utf8(text) + " in " + DescribeWindow(list);
    }
  }
  return faults;
}

// The size `window` needs to show all of its text: a GTK control's natural
// width and least height (given less height, the toolkit draws it at that
// height anyway, which DrawnSizeFault finds), what wx computes for its own.
wxSize NaturalSize(wxWindow* window) {
  auto* widget = static_cast<GtkWidget*>(window->GetHandle());
  if (!widget || !(GTK_IS_LABEL(widget) || GTK_IS_BUTTON(widget) || GTK_IS_COMBO_BOX(widget) || GTK_IS_FRAME(widget)))
    return window->GetBestSize();
  GtkRequisition least;
  GtkRequisition natural;
  gtk_widget_get_preferred_size(widget, &least, &natural);
  return wxSize(natural.width, least.height);
}

std::string SizeText(const wxSize& size) {
  return std::to_string(size.GetWidth()) + "x" + std::to_string(size.GetHeight());
}

// A history list beside a text box shows its arrow only.
bool IsArrowOnly(const wxChoice* choice) {
  return dynamic_cast<const wxComboBox*>(choice) && choice->GetSize().GetWidth() <= 2 * choice->GetSize().GetHeight();
}

// The extension grid shows its header and this many rows.
constexpr int kGridRows = 3;

// What a user would see cut in `window` or a window inside it.
void CollectFaults(wxWindow* window, std::string& faults) {
  for (wxWindow* child : window->GetChildren()) {
    if (child->IsTopLevel() || !child->IsShown()) continue;
    const wxSize size = child->GetSize();
    const wxSize natural = NaturalSize(child);
    const bool small = size.GetWidth() < natural.GetWidth() || size.GetHeight() < natural.GetHeight();
    if (auto* choice = dynamic_cast<wxChoice*>(child)) {
      // GTK overstates a choice's natural width: wx's best size holds its
      // widest item.
      const wxString shown = choice->GetStringSelection();
      const int needed = ChoiceWidthFor(choice, shown);
      if (!IsArrowOnly(choice) &&
          (size.GetHeight() < choice->GetCharHeight() || (needed > size.GetWidth() && !TipShowsWhole(choice, shown))))
        faults +=
            "\nchoice cut: " + DescribeWindow(choice) + " needs " + std::to_string(needed) + " for " + Utf8(shown);
    } else if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child) ||
               dynamic_cast<wxRadioButton*>(child) || dynamic_cast<wxStaticBox*>(child) ||
               dynamic_cast<wxStaticTextBase*>(child)) {
      const bool ellipsized = child->HasFlag(wxST_ELLIPSIZE_END) || child->HasFlag(wxST_ELLIPSIZE_MIDDLE) ||
                              child->HasFlag(wxST_ELLIPSIZE_START);
      const bool empty = child->GetLabel().empty();
      if (small && !empty && !(ellipsized && TipShowsWhole(child, child->GetLabel())))
        faults += "\ntext cut: " + DescribeWindow(child) + " needs " + SizeText(natural);
    } else if (auto* list = dynamic_cast<wxListCtrl*>(child); list && list->InReportView()) {
      faults += ListFaults(list);
    } else if (auto* grid = dynamic_cast<wxGrid*>(child)) {
      if (size.GetHeight() < grid->GetColLabelSize() + kGridRows * grid->GetDefaultRowSize())
        faults +=
            "\ngrid without room for its header and " + std::to_string(kGridRows) + " rows: " + DescribeWindow(grid);
    }
    // Inside its parent, unless the parent scrolls; a book's pages stand
    // where the book puts them.
    const wxRect room(wxPoint(0, 0), window->GetClientSize());
    if (!IsInsideScrolledWindow(child) && !window->IsKindOf(wxCLASSINFO(wxScrolledWindow)) &&
        !dynamic_cast<wxBookCtrlBase*>(window) && !dynamic_cast<wxGrid*>(window) && !room.Contains(child->GetRect()))
      faults += "\noutside its window: " + DescribeWindow(child);
    if (const std::string drawn = DrawnSizeFault(child); !drawn.empty() && !dynamic_cast<wxGrid*>(window))
      faults += "\n" + drawn;
    // A read-only box without a frame is a caption: its text whole, or
    // ending in an ellipsis with the whole text in its tool tip.
    if (auto* caption = dynamic_cast<wxTextCtrl*>(child);
        caption && !caption->IsEditable() && caption->HasFlag(wxBORDER_NONE)) {
      const wxString text = caption->GetValue();
      const bool whole = caption->GetTextExtent(text).GetWidth() + 2 * caption->GetCharWidth() <= size.GetWidth();
      const wxString ellipsis = wxString::FromUTF8("\u2026");
      const bool tipped = text.EndsWith(ellipsis) && caption->GetToolTipText().StartsWith(text.Left(text.length() - 1));
      if (!whole && !tipped) faults += "\ncaption cut: " + DescribeWindow(caption) + " " + Utf8(text);
    }
    // A dialog's box given the focus may select all its text; a part of it,
    // never. (The main window's file list selects the file of the hit shown.)
    long from = 0;
    long to = 0;
    if (auto* text = dynamic_cast<wxTextCtrl*>(child);
        text && text->HasSelection() && dynamic_cast<wxDialog*>(wxGetTopLevelParent(text))) {
      text->GetSelection(&from, &to);
      if (from != 0 || to != text->GetLastPosition()) faults += "\nopens with a part selected: " + DescribeWindow(text);
    }
    CollectFaults(child, faults);
  }
}

// A dialog keeps its texts this far off its right edge.
constexpr int kDialogMargin = 8;

// The texts and text boxes of several lines that run to `dialog`'s right
// edge.
void CollectEdgeFaults(wxWindow* dialog, wxWindow* window, std::string& faults) {
  for (wxWindow* child : window->GetChildren()) {
    if (child->IsTopLevel() || !child->IsShown()) continue;
    const auto* box = dynamic_cast<wxTextCtrl*>(child);
    if ((dynamic_cast<wxStaticTextBase*>(child) || (box && box->IsMultiLine())) && !IsInsideScrolledWindow(child)) {
      const int right = dialog->ScreenToClient(child->GetScreenPosition()).x + child->GetSize().GetWidth();
      if (right > dialog->GetClientSize().GetWidth() - kDialogMargin)
        faults += "\nat the right edge: " + DescribeWindow(child);
    }
    CollectEdgeFaults(dialog, child, faults);
  }
}

// The title bar of the window manager shows the title beside its buttons.
constexpr int kTitleBarButtons = 3;

std::string WindowFaults(wxTopLevelWindow* top, bool smallScreen) {
  std::string faults;
  CollectFaults(top, faults);
  if (dynamic_cast<wxDialog*>(top)) CollectEdgeFaults(top, top, faults);
  const wxFont titleFont = top->GetFont().Bold();
  int titleWidth = 0;
  top->GetTextExtent(top->GetTitle(), &titleWidth, nullptr, nullptr, nullptr, &titleFont);
  if (!top->GetTitle().empty() && top->GetSize().GetWidth() < titleWidth + kTitleBarButtons * top->GetCharHeight() * 2)
    faults += "\ntitle cut: " + Utf8(top->GetTitle()) + " in " + std::to_string(top->GetSize().GetWidth());
  if (smallScreen &&
      (top->GetSize().GetWidth() > kSmallScreen.GetWidth() || top->GetSize().GetHeight() > kSmallScreen.GetHeight()))
    faults += "\nlarger than the screen: " + DescribeWindow(top);
  return faults;
}

struct CCondition {
  const char* m_Name;
  wxSize m_Window;  // the main window's size
  int m_Points;     // the fonts' point size; 0 keeps them
  bool m_SmallScreen;
};

class TextsFitWindowTest : public lv::test::CSearchWindowTest {
 protected:
  void SetUp() override {
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &m_DesktopFont, nullptr);
    m_State.m_MainWindowRect = {};
  }
  void TearDown() override {
    SetModalDialogHook({});
    SetBuildProgressDialogHook({});
    SetWizardPageHook({});
    lv::SetScreenWorkArea(std::nullopt);
    g_object_set(gtk_settings_get_default(), "gtk-font-name", m_DesktopFont, nullptr);
    g_free(m_DesktopFont);
    CSearchWindowTest::TearDown();
  }

  // The desktop's font at `points` (0: as it was).
  void UseDesktopFontSize(int points) {
    PangoFontDescription* font = pango_font_description_from_string(m_DesktopFont);
    if (points != 0) pango_font_description_set_size(font, points * PANGO_SCALE);
    char* name = pango_font_description_to_string(font);
    g_object_set(gtk_settings_get_default(), "gtk-font-name", name, nullptr);
    g_free(name);
    pango_font_description_free(font);
  }

  // The program's font at `points`, chosen in 設定 → フォント.
  void UseProgramFontSize(int points) {
    SetFontPickerHook([points](const wxFont& current) -> std::optional<wxFont> {
      wxFont chosen(current);
      chosen.SetPointSize(points);
      return chosen;
    });
    Menu(ID_SETTINGS_FONT);
    SetFontPickerHook({});
  }

  // Waits until `top` is drawn as laid out, then what is cut in it.
  std::string FaultsOf(wxTopLevelWindow* top, const std::string& name) {
    PumpUntil([&] { return top->IsShownOnScreen(); }, "the window on the screen");
    PumpUntil([&] { return WindowFaults(top, m_Condition->m_SmallScreen).empty(); }, "texts whole", 1s);
    lv::test::SaveScreenshot(top, std::string("texts_") + m_Condition->m_Name + "_" + name);
    return WindowFaults(top, m_Condition->m_SmallScreen);
  }

  // Checks the modal dialog that `open` shows once it is on the screen,
  // then ends it.
  void CheckModal(const std::string& name, const std::function<void()>& open) {
    bool shown = false;
    const auto check = [&](wxDialog& dialog) {
      shown = true;
      const std::string faults = FaultsOf(&dialog, name);
      EXPECT_TRUE(faults.empty()) << name << faults;
      dialog.EndModal(wxID_CANCEL);
    };
    SetModalDialogHook(check);
    SetBuildProgressDialogHook([&](CLumenvale4Setting& dialog) { check(dialog); });
    open();
    SetModalDialogHook({});
    SetBuildProgressDialogHook({});
    EXPECT_TRUE(shown) << name;
  }

  void CheckPage(const std::string& name, CWizardPage&& page) {
    bool shown = false;
    SetWizardPageHook([&](CWizardPage& shownPage, int32_t) {
      shown = true;
      const std::string faults = FaultsOf(&shownPage, name);
      EXPECT_TRUE(faults.empty()) << name << faults;
      shownPage.EndPage(kWizardAbandoned);
    });
    RunWizardPage(page, IDXOP_WELCOME);
    SetWizardPageHook({});
    EXPECT_TRUE(shown) << name;
  }

  void CheckMainWindow(const std::string& name) {
    const std::string faults = FaultsOf(m_Dlg, name);
    EXPECT_TRUE(faults.empty()) << name << faults;
  }

  void CheckEverySurface() {
    m_Dlg->m_AndScope->SetSelection(3);
    wxCommandEvent scope(wxEVT_CHOICE, IDC_AND_SCOPE);
    scope.SetInt(3);
    m_Dlg->ProcessWindowEvent(scope);
    // A long search string, a long key count in the status bar's side field.
    Search(u"internationalization");
    m_Dlg->ShowStatusText(m_Dlg->m_StatusSide, lv::FormatText(u"キー展開完了(key=%d)", 1234567890));
    CheckMainWindow("main");
    Menu(ID_VIEW_BATCH);
    CheckMainWindow("batch");
    Menu(ID_VIEW_VARIANTS);
    CheckMainWindow("variants");
    Menu(ID_VIEW_DATE_HEATMAP);
    CheckMainWindow("date_map");
    Menu(ID_VIEW_BWH_HEATMAP);
    CheckMainWindow("bwh_map");
    Menu(ID_VIEW_CLOSE_HEATMAP);
    m_Dlg->OnBnClickedDistribution(false);
    CheckMainWindow("highlight_rows");

    CheckModal("about", [&] { Menu(ID_HELP_VERSION); });
    CheckModal("settings", [&] { Menu(ID_SETTINGS_OPTIONS); });
    CheckModal("colors", [&] {
      wxCommandEvent click(wxEVT_BUTTON, IDC_COLOR_BUTTON);
      m_Dlg->ProcessWindowEvent(click);
    });
    CheckModal("rules", [&] { lv::test::CSearchWindow::ClickGridHeader(m_Dlg, 0); });
    CheckModal("copy_columns", [&] { m_Dlg->CopyLineListSelection(); });
    CheckModal("overview", [&] { Menu(ID_VIEW_INDEX_OVERVIEW); });
    CheckModal("files", [&] { Menu(ID_VIEW_INDEX_FILES); });
    CheckModal("keys", [&] { Menu(ID_VIEW_INDEX_KEYS); });
    CheckModal("progress", [&] { Menu(IDC_SHOW_BUILD_PROGRESS); });
    CheckPage("wizard1", CLumenvale1Setting(m_Dlg));
    CheckPage("wizard2", CLumenvale2Setting(m_Dlg, m_Program.Path16() + u"/_lv_index"));
    CheckPage("wizard3", CLumenvale6Setting(m_Dlg, m_State));
    CheckPage("wizard4", CLumenvale3Setting(m_Dlg, m_Root));
    CheckPage("wizard_other", CLumenvale7Setting(m_Dlg));
  }

  gchar* m_DesktopFont = nullptr;
  const CCondition* m_Condition = nullptr;
  lv::test::CRecordingMessageBox m_Boxes;
};

TEST_F(TextsFitWindowTest, EveryPanelAndDialog_AtTheBuiltInSize640x480And14Points_ShowsItsTextsWhole) {
  // Built twice, so that the state column shows the marks of an update.
  IndexCorpus();
  IndexCorpus();
  const CCondition conditions[] = {
      {"default", {812, 500}, 0, false},
      {"640x480", {640, 480}, 0, true},
      {"14pt", {812, 500}, 14, false},
  };
  for (const CCondition& condition : conditions) {
    SCOPED_TRACE(condition.m_Name);
    m_Condition = &condition;
    m_State.m_SidePanelMode = SIDE_PANEL_CLOSED;
    m_State.m_DistributionVisible = 0;
    UseDesktopFontSize(condition.m_Points);
    lv::SetScreenWorkArea(condition.m_SmallScreen ? std::optional<wxRect>(wxRect(wxPoint(0, 0), kSmallScreen))
                                                  : std::nullopt);
    ASSERT_TRUE(OpenWindow());
    if (condition.m_Points != 0) UseProgramFontSize(condition.m_Points);
    m_Dlg->m_SearchEdit->ChangeValue(wxEmptyString);
    m_Dlg->SetSize(condition.m_Window);
    wxSize expected = condition.m_Window;
    expected.IncTo(m_Dlg->GetMinSize());
    ASSERT_TRUE(PumpUntil([&] { return m_Dlg->GetSize() == expected; }, "the window's size"));
    CheckEverySurface();
    m_Window->Close();
    m_Window.reset();
    m_Dlg = nullptr;
  }
}

}  // namespace
