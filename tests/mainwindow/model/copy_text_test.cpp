// The clipboard text of selected rows: ',' between cells, '/' joining a
// folder cell and the name cell after it, a line feed after every row, and
// cell texts copied as they are; and the rows of a list model with its
// columns flagged for copying.
#include "mainwindow/model/copy_text.h"

#include <gtest/gtest.h>

#include "mainwindow/model/column_view.h"
#include "mainwindow/model/index_browser.h"
#include "mainwindow/model/list_model.h"
#include "platform/utf16.h"
#include "tests/mainwindow/model/model_test_support.h"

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

// The browser's file columns: only the flagged ones are copied, in display
// order, the folder and the name joined into one path, rows in the order
// asked for.
TEST(MakeModelCopyText, FlaggedColumnsOfTheGivenRows) {
  lv::test::CIndexFixture index;
  index.AddFileAt(u"/docs/a.txt");
  index.AddFileAt(u"/docs/sub/b.log");
  index.InitViews();
  CVListModel model;
  for (const int32_t column : kIndexBrowserFileColumns) model.AdoptColumn(&index.Columns()[column]);
  model.SetRowCount(2);
  const std::u16string root = index.m_Folder.Path16();

  for (const int32_t shown : {2, 3, 4}) model.GetColumn(shown)->m_CopyFlag = 1;  // folder, name, type
  EXPECT_EQ(MakeModelCopyText(model, std::vector<int32_t>{1, 0}),
            root + u"/docs/sub/b.log,log\n" + root + u"/docs/a.txt,txt\n");
  EXPECT_EQ(MakeModelCopyText(model, std::vector<int32_t>{}), u"");
}
