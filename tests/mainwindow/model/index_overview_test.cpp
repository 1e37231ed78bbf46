// The index overview's keys read from a real index, built from a small
// corpus with dates and then updated after one file went away: each key's
// name, its postings and the files among them that are indexed, for an
// ordinary key and for the date key, whose postings are date groups; and one
// reading of the key per drawing of its row.
#include "mainwindow/model/index_overview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "indexer/date_tokens.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/utf16.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

// The time of the corpus files (seconds since 1970).
constexpr int64_t kCorpusTime = 1700000000;

struct CKeyRow {
  std::u16string m_Key;
  std::vector<std::u16string> m_Cells;  // columns 1 to 4: key, length, postings, indexed files
};

class IndexOverviewKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // a.txt holds two dates, b.txt one; b.txt goes away before the update,
    // which then reads nothing (both are dated well before the build).
    lv::test::WriteFileAt(m_Corpus / "a.txt", "apple banana\n2020/1/2 meeting\n2020/3/4 lunch\n", kCorpusTime);
    lv::test::WriteFileAt(m_Corpus / "b.txt", "banana cherry\n2021/5/6 dinner\n", kCorpusTime);
    m_Settings.m_TimeIndexFLG = 1;
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite), INDEX_OPEN_OK);
    ASSERT_EQ(Build(), BUILD_DONE);
    ASSERT_EQ(std::remove((m_Corpus / "b.txt").c_str()), 0);
    ASSERT_EQ(Build(), BUILD_DONE);
  }
  void TearDown() override {
    m_Workers.reset();
    m_Index.reset();
  }

  // Without slot workers the build reads and merges on this thread.
  int32_t Build() {
    m_Workers->m_BuildCtl.m_Stop = 0;
    m_Index->m_IndexFolder = lv::Utf8ToUtf16(m_Corpus.Path());
    return RunIndexBuild(*m_Workers, *m_Index, m_Settings);
  }

  // Columns 1 to 4 of the key's row, drawn as the list draws a row: every
  // column in order, from column 0 on.
  std::vector<std::u16string> Cells(COverviewKeyCells& cells, std::u16string_view key) {
    const int32_t number = m_Index->m_WordDB.Find(key.data(), static_cast<int32_t>(key.size()));
    std::vector<std::u16string> row;
    if (number < 0) return row;
    for (int32_t column = 0; column <= 4; ++column) row.push_back(cells.CellText(number, column));
    row.erase(row.begin());
    return row;
  }

  lv::test::CTempProgramFolder m_Corpus;  // made first: the program folder is the later one
  lv::test::CTempProgramFolder m_Program;
  lv::test::CRecordingMessageBox m_Boxes;
  CSettings m_Settings;
  std::unique_ptr<CIndexerState> m_Index = std::make_unique<CIndexerState>();
  std::unique_ptr<CFoundationState> m_Workers = std::make_unique<CFoundationState>();
};

// The index's keys, counting how often a key is read.
class CCountingKeys : public IOverviewKeys {
 public:
  explicit CCountingKeys(IOverviewKeys& keys) : m_Keys(keys) {}
  int64_t GetKeyCount() override { return m_Keys.GetKeyCount(); }
  bool ReadKey(int64_t number, COverviewKey& key) override {
    ++m_Reads;
    return m_Keys.ReadKey(number, key);
  }

  IOverviewKeys& m_Keys;
  int m_Reads = 0;
};

TEST_F(IndexOverviewKeys, KeysShowTheirNameLengthPostingsAndIndexedFiles_DateKeysToo) {
  CIndexOverviewKeys keys(m_Index->m_WordDB, m_Index->m_fileNameDB);
  ASSERT_EQ(keys.GetKeyCount(), m_Index->m_WordDB.GetCount());
  COverviewKeyCells cells(keys);
  const std::u16string dateKey(kDateContextWord);
  const CKeyRow rows[] = {
      {u"APPLE", {u"APPLE", u"5", u"1", u"1"}},
      // b.txt's posting stays, its file is no longer indexed.
      {u"BANANA", {u"BANANA", u"6", u"2", u"1"}},
      // One posting per date: two in a.txt, one in the gone b.txt.
      {dateKey, {dateKey, u"3", u"3", u"1"}},
  };
  for (const CKeyRow& row : rows) {
    EXPECT_EQ(Cells(cells, row.m_Key), row.m_Cells) << lv::Utf16ToUtf8(row.m_Key);
  }
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

// A date key's reading sorts its postings and reads a status per file: the
// four key columns of a row share one reading, and drawing the row again
// reads the index again.
TEST_F(IndexOverviewKeys, EachDrawingOfARowReadsItsKeyOnce_DateKeyToo) {
  CIndexOverviewKeys index(m_Index->m_WordDB, m_Index->m_fileNameDB);
  CCountingKeys keys(index);
  COverviewKeyCells cells(keys);
  const std::u16string dateKey(kDateContextWord);
  for (const std::u16string_view key :
       {std::u16string_view(dateKey), std::u16string_view(dateKey), std::u16string_view(u"APPLE")}) {
    const int readsBefore = keys.m_Reads;
    ASSERT_EQ(Cells(cells, key).front(), key);
    EXPECT_EQ(keys.m_Reads - readsBefore, 1) << lv::Utf16ToUtf8(key);
  }
}

}  // namespace
