// The extension grid's model: which cell a path falls into, the selection a
// click makes, a new search's empty grid, the classification of hit files a
// time slice at a time, and their classification again after new rules.
#include "search/grid_classification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/utf16.h"
#include "search/search_state.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

// The rule settings with user columns (caption, pattern) from column 2 on.
struct CRules {
  std::array<std::u16string, kSeparationRuleCount> m_Captions;
  std::array<std::u16string, kSeparationRuleCount> m_Patterns;
};
CRules RulesOf(const std::vector<std::pair<std::u16string, std::u16string>>& columns) {
  CRules rules;
  for (size_t i = 0; i < columns.size(); ++i) {
    rules.m_Captions[kGridFirstUserColumn + i] = columns[i].first;
    rules.m_Patterns[kGridFirstUserColumn + i] = columns[i].second;
  }
  return rules;
}

class GridClassificationTest : public ::testing::Test {
 protected:
  void Build(const CRules& rules) { m_Grid.BuildColumns(rules.m_Captions, rules.m_Patterns); }
  // "EXT@column" of a path's cell.
  std::string Where(const std::string& path) {
    const int32_t cell = m_Grid.Classify(lv::Utf8ToUtf16(path));
    return lv::Utf16ToUtf8(m_Grid.RowExtension(GridCellRow(cell))) + "@" + std::to_string(GridCellColumn(cell));
  }
  CTempProgramFolder m_Folder;
  CSeparationGrid m_Grid;
};

TEST_F(GridClassificationTest, PathsFallIntoTheRowOfTheirExtensionAndTheFirstColumnWhosePatternTheyHold) {
  // A large file stands as a folder of its parts.
  lv::test::WriteFile(m_Folder / "dir/big.log", "x\n");
  const std::string big = m_Folder / "dir/big.log";
  Build(RulesOf({{u"ソース", u"/src/"}, {u"文書", u"/Doc"}}));
  struct CCase {
    std::string m_Path;
    std::string m_Where;
  };
  const CCase cases[] = {
      {"/p/a.txt", "TXT@1"},
      {"/p/B.TXT", "TXT@1"},           // extensions compare without case
      {"/p/src/main.cpp", "CPP@2"},    // pattern compared in upper case
      {"/p/docs/src/x.cpp", "CPP@2"},  // both patterns: the first column wins
      {"/p/DOCS/readme.md", "MD@3"},
      {"/p/README", "*@1"},                // no extension: row 0
      {"/p/.hidden/none", "*@1"},          // the dot belongs to a folder
      {big + "/big.log<00003>", "LOG@1"},  // a part of a large file: its file's extension
      {"/p/a.t<00003>", "T<00003>@1"},     // not a part path: '<' is part of the name
  };
  for (const CCase& c : cases) EXPECT_EQ(Where(c.m_Path), c.m_Where) << c.m_Path;
  EXPECT_EQ(m_Grid.ColumnCount(), 4);
  EXPECT_EQ(m_Grid.ColumnCaption(0), kGridCaptionColumnText);
  EXPECT_EQ(m_Grid.ColumnCaption(1), kGridAnyText);
  EXPECT_EQ(m_Grid.ColumnCaption(3), u"文書");
  EXPECT_EQ(m_Grid.ColumnPattern(3), u"/DOC");
}

TEST_F(GridClassificationTest, AColumnAfterAnEmptyCaptionIsNeverBuilt) {
  CRules rules = RulesOf({{u"SRC", u"src"}, {u"", u"skip"}, {u"DOC", u"doc"}});
  Build(rules);
  EXPECT_EQ(m_Grid.ColumnCount(), 3);
  EXPECT_EQ(Where("/doc/a.txt"), "TXT@1");
  EXPECT_EQ(Where("/src/doc/a.txt"), "TXT@2");
}

TEST_F(GridClassificationTest, RowZeroTakesFilesWithoutExtensionAndEveryExtensionBeyondTheRows) {
  Build({});
  // Row 0 is "*": 79 extensions fill the other rows, the next has none left.
  for (int i = 1; i < kGridRowCount; ++i) {
    const std::string extension = "e" + std::to_string(i);
    ASSERT_EQ(Where("/p/f." + extension), "E" + std::to_string(i) + "@1");
  }
  EXPECT_EQ(m_Grid.RowCount(), kGridRowCount);
  EXPECT_EQ(Where("/p/one.more"), "*@1");
  EXPECT_EQ(m_Grid.FindOrAddRow(u"more"), kGridRowCount);
  EXPECT_EQ(Where("/p/f.E5"), "E5@1");
}

TEST_F(GridClassificationTest, ClicksSelectACellARowOrAColumnAndRestartTheirListedCounts) {
  Build({});
  const int32_t txt = GridCellRow(m_Grid.Classify(u"/a.txt"));
  for (int32_t column = 0; column < kGridColumnCount; ++column) m_Grid.AddHit(GridCell(txt, column));
  m_Grid.AddHit(GridCell(0, 1));
  const auto selected = [this] {
    std::vector<int32_t> cells;
    for (int32_t cell = 0; cell < kGridRowCount * kGridColumnCount; ++cell)
      if (m_Grid.IsSelected(cell)) cells.push_back(cell);
    return cells;
  };
  EXPECT_EQ(selected().size(), static_cast<size_t>(kGridRowCount * kGridColumnCount));

  m_Grid.SelectCell(txt, 1);
  EXPECT_EQ(selected(), std::vector<int32_t>{GridCell(txt, 1)});
  EXPECT_EQ(m_Grid.Hits(txt, 1), 0);
  EXPECT_EQ(m_Grid.Hits(txt, 2), 1);  // counts of other cells stay

  m_Grid.SelectCell(txt, kGridCaptionColumn);  // the row's caption: the whole row
  EXPECT_EQ(selected().size(), static_cast<size_t>(kGridColumnCount));
  EXPECT_TRUE(m_Grid.IsSelected(txt, 15));
  EXPECT_EQ(m_Grid.Hits(txt, 2), 0);

  m_Grid.SelectColumn(1);  // a header: that column in all 80 rows
  EXPECT_EQ(selected().size(), static_cast<size_t>(kGridRowCount));
  EXPECT_TRUE(m_Grid.IsSelected(kGridRowCount - 1, 1));
  EXPECT_EQ(m_Grid.Hits(0, 1), 0);
}

TEST_F(GridClassificationTest, NewSearchEmptiesTheCellsAndKeepsOnlyRowZero) {
  Build(RulesOf({{u"SRC", u"src"}}));
  const int32_t cell = m_Grid.Classify(u"/src/a.cpp");
  m_Grid.AddFile(cell);
  m_Grid.AddHit(cell);
  const uint32_t version = m_Grid.Version();
  m_Grid.StartSearch();
  EXPECT_NE(m_Grid.Version(), version);
  EXPECT_EQ(m_Grid.Total(), 0);
  EXPECT_EQ(m_Grid.Files(GridCellRow(cell), 2), 0);
  EXPECT_EQ(m_Grid.Hits(GridCellRow(cell), 2), 0);
  EXPECT_EQ(m_Grid.RowCount(), 1);
  EXPECT_EQ(m_Grid.RowExtension(0), u"*");
  EXPECT_EQ(m_Grid.ColumnCount(), 3);  // the columns stay
}

// Hit files classified by the refresh, a slice at a time.
class ClassifyHitFilesTest : public lv::test::CSearchEngineTest {
 protected:
  void SetUp() override {
    CSearchEngineTest::SetUp();
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite), INDEX_OPEN_OK);
    m_Search->m_SeparationGrid.BuildColumns(CRules().m_Captions, CRules().m_Patterns);
  }
};

TEST_F(ClassifyHitFilesTest, EachFileGetsTheCellOfItsPathAndIsCounted) {
  for (const char* name : {"a.txt", "b.md", "c.txt"}) lv::test::WriteFile(m_Corpus / name, "alpha\n");
  ASSERT_EQ(Build(), BUILD_DONE);
  const int32_t files = m_Index->m_fileNameDB.GetFileCount();
  ASSERT_EQ(files, 3);
  for (int32_t f = 0; f < files; ++f) m_Search->m_HitFiles.AddInt(f);

  EXPECT_EQ(ClassifyHitFiles(*m_Search, m_Index->m_fileNameDB), 3);
  CSeparationGrid& grid = m_Search->m_SeparationGrid;
  EXPECT_EQ(grid.Total(), 3);
  for (int32_t f = 0; f < files; ++f) {
    std::u16string path;
    m_Index->m_fileNameDB.GetName(f, path);
    const std::u16string extension = path.substr(path.rfind(u'.') + 1);
    const int32_t cell = m_Search->m_FileGridCell.GetInt(f);
    EXPECT_EQ(GridCellColumn(cell), kGridAnyPathColumn);
    EXPECT_EQ(grid.RowExtension(GridCellRow(cell)), extension == u"txt" ? u"TXT" : u"MD");
  }
  const int32_t txtRow = GridCellRow(m_Search->m_FileGridCell.GetInt(0));
  EXPECT_EQ(grid.Files(txtRow, 1) + grid.Files(txtRow == 1 ? 2 : 1, 1), 3);
  // Nothing new: nothing to do.
  EXPECT_EQ(ClassifyHitFiles(*m_Search, m_Index->m_fileNameDB), 0);
}

// A listing thread that needs a cell classifies the hits up to it, and the
// refresh goes on after them: the cells, rows and counts are those of the
// refresh alone.
TEST_F(ClassifyHitFilesTest, ListingClassifiesUpToItsHit_RefreshGoesOn_SameGridAsTheRefreshAlone) {
  for (const char* name : {"a.txt", "b.md", "c.log", "d.md", "e.csv"}) lv::test::WriteFile(m_Corpus / name, "alpha\n");
  ASSERT_EQ(Build(), BUILD_DONE);
  const int32_t files = m_Index->m_fileNameDB.GetFileCount();
  ASSERT_EQ(files, 5);
  // The refresh alone, in a search state of its own.
  CSearchState refreshed;
  refreshed.m_SeparationGrid.BuildColumns(CRules().m_Captions, CRules().m_Patterns);
  for (int32_t f = files - 1; f >= 0; --f) {
    refreshed.m_HitFiles.AddInt(f);
    m_Search->m_HitFiles.AddInt(f);
  }
  ClassifyHitFiles(refreshed, m_Index->m_fileNameDB);

  const int32_t third = m_Search->m_HitFiles.GetInt(2);
  std::u16string thirdPath;
  m_Index->m_fileNameDB.GetName(third, thirdPath);
  const int32_t cell = ClassifyHitFilesThrough(*m_Search, m_Index->m_fileNameDB, 2, third, thirdPath);
  EXPECT_EQ(cell, refreshed.m_FileGridCell.GetInt(third));
  EXPECT_EQ(m_Search->m_SeparationGrid.Total(), 3);
  // A hit with its cell is not classified again.
  EXPECT_EQ(ClassifyHitFilesThrough(*m_Search, m_Index->m_fileNameDB, 2, third, thirdPath), cell);
  EXPECT_EQ(m_Search->m_SeparationGrid.Total(), 3);
  EXPECT_EQ(ClassifyHitFiles(*m_Search, m_Index->m_fileNameDB), 2);

  const CSeparationGrid& grid = m_Search->m_SeparationGrid;
  for (int32_t f = 0; f < files; ++f) EXPECT_EQ(m_Search->m_FileGridCell.GetInt(f), refreshed.m_FileGridCell.GetInt(f));
  ASSERT_EQ(grid.RowCount(), refreshed.m_SeparationGrid.RowCount());
  for (int32_t row = 0; row < grid.RowCount(); ++row) {
    EXPECT_EQ(grid.RowExtension(row), refreshed.m_SeparationGrid.RowExtension(row));
    EXPECT_EQ(grid.Files(row, kGridAnyPathColumn), refreshed.m_SeparationGrid.Files(row, kGridAnyPathColumn));
  }
}

// New rules after a search: the same hits go into the new columns, every
// cell selected, and a listing thread finds no cell of the old columns.
TEST_F(ClassifyHitFilesTest, RestartAfterNewColumns_SortsTheSameHitsIntoThemWithEveryCellSelected) {
  for (const char* name : {"a.txt", "sub/b.txt", "c.md"}) lv::test::WriteFile(m_Corpus / name, "alpha\n");
  ASSERT_EQ(Build(), BUILD_DONE);
  const int32_t files = m_Index->m_fileNameDB.GetFileCount();
  ASSERT_EQ(files, 3);
  for (int32_t f = 0; f < files; ++f) m_Search->m_HitFiles.AddInt(f);
  CSeparationGrid& grid = m_Search->m_SeparationGrid;
  ASSERT_EQ(ClassifyHitFiles(*m_Search, m_Index->m_fileNameDB), 3);
  grid.SelectCell(1, kGridAnyPathColumn);

  const CRules rules = RulesOf({{u"サブ", u"/sub/"}});
  grid.BuildColumns(rules.m_Captions, rules.m_Patterns);
  RestartClassification(*m_Search);
  EXPECT_EQ(grid.Total(), 0);
  EXPECT_EQ(grid.RowCount(), 1) << "row 0 only";
  for (int32_t f = 0; f < files; ++f) EXPECT_EQ(m_Search->m_FileGridCell.GetInt(f), 0) << f;
  for (int32_t column = kGridAnyPathColumn; column < grid.ColumnCount(); ++column)
    EXPECT_TRUE(grid.IsSelected(1, column)) << column;

  EXPECT_EQ(ClassifyHitFiles(*m_Search, m_Index->m_fileNameDB), 3);
  for (int32_t f = 0; f < files; ++f) {
    std::u16string path;
    m_Index->m_fileNameDB.GetName(f, path);
    const int32_t expected = path.find(u"/sub/") != std::u16string::npos ? kGridFirstUserColumn : kGridAnyPathColumn;
    EXPECT_EQ(GridCellColumn(m_Search->m_FileGridCell.GetInt(f)), expected) << lv::Utf16ToUtf8(path);
  }
  int32_t counted = 0;
  for (int32_t row = 0; row < grid.RowCount(); ++row) {
    for (int32_t column = kGridAnyPathColumn; column < grid.ColumnCount(); ++column) counted += grid.Files(row, column);
  }
  EXPECT_EQ(counted, 3);
}

TEST_F(ClassifyHitFilesTest, ThousandsOfHits_AreAllClassifiedByRepeatedCalls_EachClassifyingSome) {
  // Hit numbers beyond the (empty) file list have no path: row 0, column 1.
  constexpr int32_t kHits = 10000;
  for (int32_t f = 0; f < kHits; ++f) m_Search->m_HitFiles.AddInt(f);
  int calls = 0;
  while (m_Search->m_SeparationGrid.Total() < kHits) {
    ASSERT_GT(ClassifyHitFiles(*m_Search, m_Index->m_fileNameDB), 0);
    ++calls;
  }
  EXPECT_GE(calls, 1);
  EXPECT_EQ(m_Search->m_SeparationGrid.Files(0, kGridAnyPathColumn), kHits);
  for (int32_t f : {0, 4999, kHits - 1}) EXPECT_EQ(m_Search->m_FileGridCell.GetInt(f), GridCell(0, 1));
}

}  // namespace
