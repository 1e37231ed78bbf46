// The clipboard text of selected rows: ',' between cells, '/' joining a
// folder cell and the name cell after it, a line feed after every row, and
// cell texts copied as they are.
#include "mainwindow/model/copy_text.h"

#include <gtest/gtest.h>

#include "platform/utf16.h"

namespace {

TEST(MakeCopyText, RowsOfCopiedColumns) {
  struct CCase {
    std::vector<int32_t> m_Kinds;
    std::vector<std::vector<std::u16string>> m_Rows;
    std::u16string m_Text;
  };
  const CCase cases[] = {
      // The line list's default columns: ファイル名, 行数, 内容.
      {{24, 25, 30}, {{u"a.txt", u"12", u"x, y"}, {u"メモ.txt", u"3", u""}}, u"a.txt,12,x, y\nメモ.txt,3,\n"},
      {{11, 12, 13}, {{u"/data/docs", u"a b.txt", u"txt"}}, u"/data/docs/a b.txt,txt\n"},
      {{12, 11}, {{u"a.txt", u"/data"}}, u"a.txt,/data\n"},
      {{11, 13, 12}, {{u"/data", u"txt", u"a.txt"}}, u"/data,txt,a.txt\n"},
      {{3}, {{u"\"quoted\"\ttab"}}, u"\"quoted\"\ttab\n"},
      {{24, 25, 30}, {}, u""},
  };
  for (const CCase& c : cases) {
    EXPECT_EQ(MakeCopyText(c.m_Kinds, c.m_Rows), c.m_Text) << lv::Utf16ToUtf8(c.m_Text);
  }
}

}  // namespace
