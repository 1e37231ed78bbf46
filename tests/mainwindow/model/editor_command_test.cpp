// The editor command from template to the arguments a real editor receives:
// the template is split once by the shell's quoting rules and never run
// through a shell, the placeholders are filled inside each argument, and the
// path is one untouched argument whatever it holds. A stand-in editor
// records the arguments it was started with.
#include "mainwindow/model/editor_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "mainwindow/model/open_hit.h"
#include "platform/format.h"
#include "platform/launcher.h"
#include "platform/utf16.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/test_desktop.h"

namespace {

using lv::Utf16ToUtf8;
using lv::Utf8ToUtf16;

// Each case pairs a template with the words it must split into. Blanks, tabs and newlines part
// words. Quoted pieces join the text touching them into one word, so --title="a b"'c d' gives
// --title=a bc d. An empty pair of quotes still yields an empty word. A backslash-newline
// vanishes, while a trailing lone backslash stays. Placeholders pass through untouched, and an
// empty or blank template gives no words.
TEST(SplitCommandWords, QuotingRulesOfTheShell) {
  struct CCase {
    std::u16string m_Command;
    std::vector<std::u16string> m_Words;
  };
  const CCase cases[] = {
      {u"/opt/tools/ed /l%L /c%R %P", {u"/opt/tools/ed", u"/l%L", u"/c%R", u"%P"}},
      {u"  ed\t-n%L \n %P  ", {u"ed", u"-n%L", u"%P"}},
      {u"'/opt/my tools/ed' -n%L %P", {u"/opt/my tools/ed", u"-n%L", u"%P"}},
      {u"\"/opt/my tools/ed\" \"%P\"", {u"/opt/my tools/ed", u"%P"}},
      {u"/opt/my\\ tools/ed %P", {u"/opt/my tools/ed", u"%P"}},
      {u"ed --title=\"a b\"'c d' %P", {u"ed", u"--title=a bc d", u"%P"}},
      {u"ed '' \"\" %P", {u"ed", u"", u"", u"%P"}},
      // Inside double quotes a backslash escapes only $ ` " \ and a newline.
      {u"ed \"\\$HOME \\\" \\\\ \\n\" %P", {u"ed", u"$HOME \" \\ \\n", u"%P"}},
      // Inside single quotes nothing is special.
      {u"ed '\\$(x) \"q\"' %P", {u"ed", u"\\$(x) \"q\"", u"%P"}},
      // No shell runs: operators, expansions and '#' are plain characters.
      {u"ed $(rm -rf x); echo `id` | cat > o & #c",
       {u"ed", u"$(rm", u"-rf", u"x);", u"echo", u"`id`", u"|", u"cat", u">", u"o", u"&", u"#c"}},
      {u"ed a\\\nb", {u"ed", u"ab"}},
      {u"ed trailing\\", {u"ed", u"trailing\\"}},
      {u"", {}},
      {u"   ", {}},
  };
  for (const CCase& c : cases) {
    std::vector<std::u16string> words;
    // ASSERT rather than EXPECT: after a refused split the words are not compared, and the
    // template is printed so the failing case can be found.
    ASSERT_TRUE(SplitCommandWords(c.m_Command, &words)) << Utf16ToUtf8(c.m_Command);
    EXPECT_EQ(words, c.m_Words) << Utf16ToUtf8(c.m_Command);
  }
}

TEST(SplitCommandWords, UnclosedQuote_IsRefused) {
  // Each template leaves a quote open at its end. In the third the escaped quote is literal, so
  // the opening one never closes; in the fourth the third single quote opens a string of its own.
  for (const std::u16string command : {u"'/opt/ed %P", u"ed \"%P", u"ed \"a\\\"", u"ed 'a''"}) {
    std::vector<std::u16string> words;
    EXPECT_FALSE(SplitCommandWords(command, &words)) << Utf16ToUtf8(command);
  }
}

TEST(FillEditorArguments, LineThenColumnThenPath_AndTheProgramIsLeftAlone) {
  // The first word is the program and keeps its %L. In the others %L, %R and %P become 12, 5 and
  // the path, so -n%L:%R gives -n12:5. Text put in by a placeholder is not read again, so the
  // path's own %L%R%P survives in 125/d/%L%R%P.txt12. In %%LL the first % stays a plain character,
  // giving %12L.
  const std::vector<std::u16string> words = {u"/opt/100%Level/ed", u"-n%L:%R", u"%L%R%P%L", u"%%LL", u"x%P.bak"};
  EXPECT_EQ(FillEditorArguments(words, 12, 5, u"/d/%L%R%P.txt"),
            (std::vector<std::u16string>{u"/opt/100%Level/ed", u"-n12:5", u"125/d/%L%R%P.txt12", u"%12L",
                                         u"x/d/%L%R%P.txt.bak"}));
}

// The end-to-end table: the template of the settings, the stand-in editor
// in place of the program, and what the editor receives.
class EditorCommandToEditor : public ::testing::Test {
 protected:
  lv::test::CTempProgramFolder m_Folder;
  lv::test::CRecordingMessageBox m_Boxes;
  lv::CSystemLauncher m_Launcher;
};

TEST_F(EditorCommandToEditor, EachTemplateGivesTheseArguments) {
  lv::test::CLaunchRecorder editor(m_Folder / "tools");
  // Its folder name holds a space, so only a template that quotes its program reaches this
  // recorder.
  lv::test::CLaunchRecorder spacedEditor(m_Folder / "my tools");
  const std::string program = editor.Program();
  const std::string spaced = spacedEditor.Program();
  const std::string docs = m_Folder / "docs";
  std::filesystem::create_directories(docs);
  struct CCase {
    std::string m_Template;
    std::string m_FileName;
    lv::test::CLaunchRecorder* m_pEditor;
    std::vector<std::string> m_Arguments;  // "PATH" stands for the file's path
  };
  const std::vector<CCase> cases = {
      {program + " /l%L /c%R %P", "a.txt", &editor, {"/l12", "/c5", "PATH"}},
      {program + " /j%L,%R %P", "a.txt", &editor, {"/j12,5", "PATH"}},
      {"'" + spaced + "' -n%L %P", "a.txt", &spacedEditor, {"-n12", "PATH"}},
      {"\"" + spaced + "\" -n%L %P", "a.txt", &spacedEditor, {"-n12", "PATH"}},
      {program + " --log=run.log +%L %P", "a.txt", &editor, {"--log=run.log", "+12", "PATH"}},
      {program + " -Y=%L -X=%R %P", "a b.txt", &editor, {"-Y=12", "-X=5", "PATH"}},
      {program + " %P", "say \"hi\".txt", &editor, {"PATH"}},
      {program + " %P", "$(touch pwned).txt", &editor, {"PATH"}},
      {program + " %P", "a; touch pwned.txt", &editor, {"PATH"}},
      {program + " %P", "two\nlines.txt", &editor, {"PATH"}},
      {program + " -n%L %P", "100%L %R %P.txt", &editor, {"-n12", "PATH"}},
      {program + " --file=%P", "x %L.txt", &editor, {"--file=PATH"}},
  };
  for (const CCase& c : cases) {
    const std::string path = docs + "/" + c.m_FileName;
    lv::test::WriteFile(path, "text\n");
    OpenInEditor(Utf8ToUtf16(c.m_Template), Utf8ToUtf16(path), 12, 5, m_Launcher);
    std::vector<std::string> expected = c.m_Arguments;
    // Only the first PATH in each argument is swapped for the real path, so --file=PATH becomes
    // --file= plus the path, with nothing else changed.
    for (std::string& argument : expected) {
      const size_t at = argument.find("PATH");
      if (at != std::string::npos) argument.replace(at, 4, path);
    }
    // AwaitStart yields the arguments after the program, so a path holding quotes, $( ), a
    // semicolon or a newline must arrive as one unchanged argument.
    EXPECT_EQ(c.m_pEditor->AwaitStart(), expected) << c.m_Template;
  }
  EXPECT_TRUE(m_Boxes.Shown().empty());
  // A shell would have run the touch in the current directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned.txt"));
}

TEST_F(EditorCommandToEditor, CommandWithoutDot_StartsTheProgram) {
  lv::test::CLaunchRecorder editor(m_Folder / "bin");
  const std::string path = m_Folder / "a.txt";
  lv::test::WriteFile(path, "text\n");
  OpenInEditor(Utf8ToUtf16(editor.Program() + " +%L %P"), Utf8ToUtf16(path), 3, 1, m_Launcher);
  EXPECT_EQ(editor.AwaitStart(), (std::vector<std::string>{"+3", path}));
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

// A failed start shows one box: a fixed prefix with the command as typed, then a reason. An empty
// or blank template, and one whose first word is an empty quoted string, get the empty-command
// reason; an open quote gets its own. A program that does not exist gets the system's text,
// checked only for being non-empty.
TEST_F(EditorCommandToEditor, EmptyOrUnstartableCommand_ShowsTheCommandAndTheReason) {
  const std::string path = m_Folder / "a.txt";
  lv::test::WriteFile(path, "text\n");
  const std::u16string missing = Utf8ToUtf16(m_Folder / "no-editor") + u" %P";
  struct CCase {
    std::u16string m_Command;
    std::u16string m_Reason;  // empty: the system's own words
  };
  const CCase cases[] = {
      {u"", kEmptyEditorCommandReason},
      {u"   ", kEmptyEditorCommandReason},
      {u"'' %P", kEmptyEditorCommandReason},
      {u"'/opt/ed %P", kUnclosedQuoteReason},
      {missing, u""},
  };
  for (const CCase& c : cases) {
    // Boxes pile up across cases, so the count taken before each call shows whether this case
    // added exactly one.
    const size_t before = m_Boxes.Shown().size();
    OpenInEditor(c.m_Command, Utf8ToUtf16(path), 1, 1, m_Launcher);
    const auto shown = m_Boxes.Shown();
    ASSERT_EQ(shown.size(), before + 1) << Utf16ToUtf8(c.m_Command);
    const std::u16string prefix =
        lv::FormatText(u"エディターを起動できませんでした。\r\nコマンド：%s\r\n理由：", c.m_Command);
    EXPECT_EQ(shown.back().m_Text.substr(0, prefix.size()), prefix) << Utf16ToUtf8(shown.back().m_Text);
    // substr throws when its start lies past the end, so the start is capped at the text's length
    // for a box shorter than the prefix.
    const std::u16string reason = shown.back().m_Text.substr(std::min(prefix.size(), shown.back().m_Text.size()));
    if (c.m_Reason.empty()) {
      EXPECT_FALSE(reason.empty());
    } else {
      EXPECT_EQ(reason, c.m_Reason);
    }
  }
}

}  // namespace
