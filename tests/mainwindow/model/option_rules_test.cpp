// The option dialog's rules without widgets: the editor choice folded into
// m_EditerStr, every example of the editor help text valid under the
// quoting 編集 splits by, the rewrite target, the grid font size spin, and
// the search tabs that follow the wrap setting.
#include <gtest/gtest.h>

#include <vector>

#include "mainwindow/model/display_options.h"
#include "mainwindow/model/editor_command.h"
#include "mainwindow/model/editor_setting.h"
#include "platform/utf16.h"

namespace {

TEST(EditorSetting, EditerStrTakenApartAndJoined) {
  struct CCase {
    std::u16string m_Setting;
    bool m_DesktopEditor;
    std::u16string m_Command;
  };
  const std::u16string longCommand = u"gedit " + std::u16string(1018, u'x');  // 1,024 characters
  const CCase cases[] = {
      {u"@gedit +%L:%R %P", true, u"gedit +%L:%R %P"},
      {u"kate --line %L %P", false, u"kate --line %L %P"},
      {u"@", true, u""},
      {u"", false, u""},
      {u"@@x", true, u"@x"},
      {longCommand, false, longCommand},
      {u"@" + longCommand, true, longCommand},
  };
  for (const CCase& c : cases) {
    const CEditorChoice choice = SplitEditorSetting(c.m_Setting);
    EXPECT_EQ(choice.m_DesktopEditor, c.m_DesktopEditor) << lv::Utf16ToUtf8(c.m_Setting);
    EXPECT_EQ(choice.m_Command, c.m_Command) << lv::Utf16ToUtf8(c.m_Setting);
    EXPECT_EQ(JoinEditorSetting(choice.m_DesktopEditor, choice.m_Command), c.m_Setting);
  }
  // Choosing the other editor keeps the remembered command without '@'.
  EXPECT_EQ(JoinEditorSetting(false, SplitEditorSetting(u"@gedit %P").m_Command), u"gedit %P");
}

TEST(EditorSetting, HelpTextKeepsItsFirstTwoLinesAndItsExamplesSplitAsShown) {
  const std::u16string help(kEditorHelpText);
  EXPECT_EQ(help.rfind(u"起動時の引数は次の様に指定できます。\nファイルのパス:%P  行:%L  列:%R\n", 0), 0u);
  // Each example after "：　", run for line 12, column 5 of a path with a blank.
  const std::u16string path = u"/data/my docs/a.txt";
  const std::vector<std::vector<std::u16string>> expected = {
      {u"gedit", u"+12:5", path},
      {u"kate", u"--line", u"12", u"--column", u"5", path},
      {u"code", u"--goto", path + u":12:5"},
  };
  std::vector<std::vector<std::u16string>> examples;
  for (size_t at = help.find(u"：　"); at != std::u16string::npos; at = help.find(u"：　", at + 1)) {
    const size_t end = help.find(u'\n', at);
    std::vector<std::u16string> words;
    ASSERT_TRUE(SplitCommandWords(help.substr(at + 2, end - at - 2), &words));
    examples.push_back(FillEditorArguments(words, 12, 5, path));
  }
  EXPECT_EQ(examples, expected);
  // The note's example of a program path with a blank.
  const size_t quoted = help.find(u"\"/opt");
  ASSERT_NE(quoted, std::u16string::npos);
  std::vector<std::u16string> words;
  ASSERT_TRUE(SplitCommandWords(help.substr(quoted, help.find(u" のように") - quoted), &words));
  EXPECT_EQ(FillEditorArguments(words, 12, 5, path),
            (std::vector<std::u16string>{u"/opt/my editor/editor", u"+12", path}));
}

TEST(EditorSetting, RewriteTarget_ShownAsTheIndexedFolderAndKeptOnlyWhenItDiffers) {
  EXPECT_EQ(ShownRewriteTarget(u"", u"/data/docs"), u"/data/docs");
  EXPECT_EQ(ShownRewriteTarget(u"/mnt/docs", u"/data/docs"), u"/mnt/docs");
  EXPECT_EQ(KeptRewriteTarget(u"/data/docs", u"/data/docs"), u"");
  EXPECT_EQ(KeptRewriteTarget(u"/mnt/docs", u"/data/docs"), u"/mnt/docs");
  EXPECT_EQ(KeptRewriteTarget(u"", u"/data/docs"), u"");
}

TEST(DisplayOptions, SeparationSpin_UpArrowGrowsAndStopsAt0And100) {
  struct CCase {
    int32_t m_Size, m_Reported, m_Expected;
  };
  const CCase cases[] = {{80, -1, 81}, {80, 1, 79}, {100, -1, 100}, {0, 1, 0}, {99, -5, 100}, {3, 5, 0}};
  for (const CCase& c : cases) EXPECT_EQ(StepSeparationFontSize(c.m_Size, c.m_Reported), c.m_Expected);
}

TEST(DisplayOptions, WrapSettingCollapsesOrRestoresTheSearchTabs) {
  const auto wrap = SearchTabsForWrap(1, 2);
  ASSERT_TRUE(wrap);
  EXPECT_EQ(wrap->m_Labels, (std::vector<std::u16string>{u"new"}));
  EXPECT_EQ(wrap->m_CurSearchTab, 11);
  const auto unwrap = SearchTabsForWrap(0, 1);
  ASSERT_TRUE(unwrap);
  EXPECT_EQ(unwrap->m_Labels, (std::vector<std::u16string>{u"new", u"..."}));
  EXPECT_EQ(unwrap->m_CurSearchTab, 0);
  EXPECT_FALSE(SearchTabsForWrap(1, 1));
  EXPECT_FALSE(SearchTabsForWrap(0, 2));
  EXPECT_FALSE(SearchTabsForWrap(0, 5));
}

}  // namespace
