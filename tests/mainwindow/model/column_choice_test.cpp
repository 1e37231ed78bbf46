// Rows of column combos: a row that takes another row's column pushes that
// row to the last column no row shows; the chooser's first columns; and the
// copy columns chosen while none is set, in the browser's two modes and in
// the line list.
#include "mainwindow/model/column_choice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Kinds of the index state browser's columns and of the line list.
const std::vector<int32_t> kFileModeKinds = {8, 9, 11, 12, 13, 15, 14, 17, 18, 20, 21, 16, 19, 22};
const std::vector<int32_t> kKeyModeKinds = {1, 3, 4, 7, 6, 5};
const std::vector<int32_t> kLineListKinds = {23, 29, 24, 25, 30, 27, 26, 28};

TEST(ColumnChoice, ChoosingAnotherRowsColumn_MovesThatRowToTheLastUnshownColumn) {
  struct CCase {
    std::vector<int32_t> m_Before;
    size_t m_Changed;
    int32_t m_Columns;
    std::vector<int32_t> m_After;
  };
  const CCase cases[] = {
      // Row 2 takes row 1's column 1: row 1 goes to the last free column, 5.
      {{1, 1, 3}, 1, 6, {5, 1, 3}},
      {{1, 2, 2}, 2, 6, {1, 5, 2}},
      // The last column is taken: the last free one before it.
      {{4, 5, 4}, 2, 6, {3, 5, 4}},
      // No collision: nothing moves.
      {{0, 1, 2}, 0, 6, {0, 1, 2}},
      // Every column shown: the colliding row stays.
      {{0, 0, 1}, 1, 2, {0, 0, 1}},
      // Four rows of the chooser.
      {{2, 2, 3, 4}, 0, 8, {2, 7, 3, 4}},
  };
  for (const CCase& c : cases) {
    std::vector<int32_t> rows = c.m_Before;
    MoveCollidingRows(rows, c.m_Changed, c.m_Columns);
    EXPECT_EQ(rows, c.m_After);
  }
}

TEST(ColumnChoice, ChooserRowsStartAfterTheFileNumberOfTheLineList) {
  EXPECT_EQ(InitialRowColumns(FirstCopyRowColumn(kFileModeKinds), 4, 14), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(InitialRowColumns(FirstCopyRowColumn(kKeyModeKinds), 4, 6), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(InitialRowColumns(FirstCopyRowColumn(kLineListKinds), 4, 8), (std::vector<int32_t>{2, 3, 4, 5}));
  // Past the last column a row shows column 0.
  EXPECT_EQ(InitialRowColumns(1, 4, 3), (std::vector<int32_t>{1, 2, 0, 0}));
}

TEST(ColumnChoice, DefaultCopyFlags) {
  struct CCase {
    const char* m_What;
    std::vector<int32_t> m_Kinds;
    std::vector<int32_t> m_Flags;
    std::vector<int32_t> m_Expected;
  };
  const CCase cases[] = {
      {"file mode: folder and name",
       kFileModeKinds,
       std::vector<int32_t>(14),
       {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"key mode: the key", kKeyModeKinds, std::vector<int32_t>(6), {0, 1, 0, 0, 0, 0}},
      {"line list: name, line, text", kLineListKinds, std::vector<int32_t>(8), {0, 0, 1, 1, 1, 0, 0, 0}},
      {"a chosen flag is kept alone",
       kFileModeKinds,
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"too few columns", {23, 29, 24}, {0, 0, 0}, {0, 0, 1}},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_What);
    std::vector<int32_t> flags = c.m_Flags;
    ApplyDefaultCopyFlags(c.m_Kinds, flags);
    EXPECT_EQ(flags, c.m_Expected);
  }
}

}  // namespace
