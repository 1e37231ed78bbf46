// The program's language at start, on a Japanese desktop and on another:
// the buttons of a question read はい and いいえ and a message's OK, the
// folder picker is titled in Japanese and shows the desktop's own buttons,
// and numbers keep the C form, in which the settings file writes and reads
// them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/translation.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/settings_file.h"
#include "mainwindow/index_wizard.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/ui/desktop_locale.h"
#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"
#include "tests/support/ui/ui_test.h"

namespace {

// The desktop's language as the program finds it at start; the process's
// own again afterwards.
class CDesktopLanguage {
 public:
  explicit CDesktopLanguage(const char* locale) : m_Locale(std::setlocale(LC_ALL, nullptr)) {
    if (const char* before = std::getenv("LC_ALL")) m_Environment = before;
    setenv("LC_ALL", locale, 1);
    lv::UseDesktopLocale();
  }
  ~CDesktopLanguage() {
    if (m_Environment) {
      setenv("LC_ALL", m_Environment->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    std::setlocale(LC_ALL, m_Locale.c_str());
    wxTranslations::Set(nullptr);
  }
  CDesktopLanguage(const CDesktopLanguage&) = delete;
  CDesktopLanguage& operator=(const CDesktopLanguage&) = delete;

 private:
  std::string m_Locale;
  std::optional<std::string> m_Environment;
};

// What a GTK dialog showed: its title and the labels of its buttons by
// response, without their mnemonic marks.
struct CShownDialog {
  std::string m_Title;
  std::vector<std::pair<int, std::string>> m_Buttons;
  int m_Answer = GTK_RESPONSE_CANCEL;
  bool m_Seen = false;
};

// A button's label as shown, without its mnemonic mark; a stock button
// shows the toolkit's label of its stock item, in the desktop's language.
std::string ShownLabel(GtkButton* button) {
  const char* label = gtk_button_get_label(button);
  if (!label) return "";
  std::string shown = label;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStockItem stock;
  if (gtk_button_get_use_stock(button) && gtk_stock_lookup(label, &stock)) shown = stock.label;
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::erase(shown, '_');
  return shown;
}

// Once a dialog is on the screen, notes it and answers it.
gboolean AnswerShownDialog(gpointer data) {
  auto* shown = static_cast<CShownDialog*>(data);
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (!GTK_IS_DIALOG(item->data) || !gtk_widget_get_mapped(GTK_WIDGET(item->data))) continue;
    GtkDialog* dialog = GTK_DIALOG(item->data);
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    shown->m_Title = title ? title : "";
    for (const int response :
         {GTK_RESPONSE_YES, GTK_RESPONSE_NO, GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
      GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
      if (button && GTK_IS_BUTTON(button)) shown->m_Buttons.emplace_back(response, ShownLabel(GTK_BUTTON(button)));
    }
    shown->m_Seen = true;
    gtk_dialog_response(dialog, shown->m_Answer);
    break;
  }
  g_list_free(windows);
  return shown->m_Seen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Runs `show`, which shows a GTK dialog modally; the dialog is answered
// with `answer` once it is on the screen.
CShownDialog ShowAndAnswer(int answer, const std::function<void()>& show) {
  CShownDialog shown;
  shown.m_Answer = answer;
  const guint source = g_timeout_add(20, AnswerShownDialog, &shown);
  show();
  if (!shown.m_Seen) g_source_remove(source);
  EXPECT_TRUE(shown.m_Seen) << "no dialog was shown";
  return shown;
}

std::string LabelOf(const CShownDialog& shown, int response) {
  for (const auto& [id, label] : shown.m_Buttons)
    if (id == response) return label;
  return "(none)";
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

const char* const kDesktops[] = {"ja_JP.UTF-8", "C.UTF-8"};

TEST(DesktopLanguage, QuestionsAndMessagesShowJapaneseButtonsOnEveryDesktop) {
  for (const char* desktop : kDesktops) {
    SCOPED_TRACE(desktop);
    const CDesktopLanguage language(desktop);
    int answer = 0;
    const CShownDialog question = ShowAndAnswer(GTK_RESPONSE_NO, [&] {
      answer = lv::ShowMessageBox(u"終了しても良いですか？", lv::MB_YESNO | lv::MB_ICONINFORMATION);
    });
    EXPECT_EQ(answer, lv::IDNO);
    EXPECT_PRED2(StartsWith, LabelOf(question, GTK_RESPONSE_YES), "はい");
    EXPECT_PRED2(StartsWith, LabelOf(question, GTK_RESPONSE_NO), "いいえ");
    const CShownDialog message = ShowAndAnswer(GTK_RESPONSE_OK, [] { lv::ShowMessageBox(u"完了しました。"); });
    EXPECT_PRED2(StartsWith, LabelOf(message, GTK_RESPONSE_OK), "OK");
  }
}

// The picker's title is the program's; its buttons are the desktop's.
TEST(DesktopLanguage, FolderPickerHasAJapaneseTitleAndTheDesktopsButtons) {
  struct CCase {
    const char* m_Desktop;
    const char* m_Cancel;
  };
  const CCase cases[] = {{"ja_JP.UTF-8", "キャンセル"}, {"C.UTF-8", "Cancel"}};
  lv::test::CTempProgramFolder folder;
  auto* owner = new wxFrame(nullptr, wxID_ANY, wxT("owner"));
  owner->Show();
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_Desktop);
    const CDesktopLanguage language(c.m_Desktop);
    CBrowseForFolder picker(owner, folder.Path16());
    int result = 0;
    const CShownDialog shown = ShowAndAnswer(GTK_RESPONSE_CANCEL, [&] { result = picker.Browse(); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(shown.m_Title, lv::Utf16ToUtf8(kFolderPickerTitle));
    EXPECT_PRED2(StartsWith, LabelOf(shown, GTK_RESPONSE_CANCEL), c.m_Cancel);
  }
  owner->Destroy();
}

// Settings and stored files are read and written in the C form; the
// messages follow the desktop.
TEST(DesktopLanguage, OnAJapaneseDesktop_NumbersKeepTheCForm_TheSettingsFileReadsAndWritesThem) {
  const CDesktopLanguage language("ja_JP.UTF-8");
  EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "ja_JP.UTF-8");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(lv::FormatText(u"%d %.1f%%", 1234567, 99.5), u"1234567 99.5%");

  lv::test::CTempProgramFolder folder;
  CSettings written;
  written.m_StartTime[20] = 1700000000123;
  written.m_FontSize = -19;
  CSettingsFile().Save(written);
  const std::string file = lv::test::ReadFile(folder / "Lumenvale_search.ini");
  EXPECT_NE(file.find(lv::test::EncodeText("UTF-16LE", u"int=1700000000123")), std::string::npos);
  EXPECT_NE(file.find(lv::test::EncodeText("UTF-16LE", u"int=-19")), std::string::npos);
  CSettings read;
  CSettingsFile().Load(read, SETTINGS_LOAD_FULL);
  EXPECT_EQ(read.m_StartTime[20].Load(), 1700000000123);
  EXPECT_EQ(read.m_FontSize, -19);
}

}  // namespace
