// Word runs and merges: the run writer's records, pair rounds by the merge
// workers against a one-pass merge, the k-way merge, the merge into an
// existing word database, leftovers of interrupted builds, failed opens and
// the fan-in bound.
#include "indexer/word_runs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/grow_buffer.h"
#include "indexer/date_tokens.h"
#include "indexer/indexer_state.h"
#include "platform/utf16.h"
#include "storage/key_order.h"
#include "storage/word_db.h"
#include "storage/word_tree.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

// A record as stored: the key and the postings as int32.
struct CStoredRecord {
  std::u16string m_Key;
  std::vector<int32_t> m_Postings;
  bool operator==(const CStoredRecord&) const = default;
};

void PrintTo(const CStoredRecord& record, std::ostream* out) {
  *out << lv::Utf16ToUtf8(record.m_Key) << ":";
  for (int32_t value : record.m_Postings) *out << " " << value;
}

std::vector<CStoredRecord> ReadAll(std::u16string_view baseName) {
  CWordDB db;
  EXPECT_EQ(db.Open(baseName, kIndexOpenReadOnly), 0) << lv::Utf16ToUtf8(baseName);
  std::vector<CStoredRecord> records;
  CGrowBuffer key;
  CGrowBuffer postings;
  for (int32_t i = 0; i < db.GetCount(); ++i) {
    EXPECT_TRUE(db.GetRecord(i, key, postings));
    CStoredRecord record;
    record.m_Key.assign(key.GetCharPtr(0), key.GetLength());
    for (int32_t j = 0; j < postings.GetIntCount(); ++j) record.m_Postings.push_back(postings.GetInt(j));
    records.push_back(std::move(record));
  }
  return records;
}

// A slot tree: compare mode 2, words in natural order, value = file number.
class CSlotTree {
 public:
  CSlotTree() { m_Tree.SetCompareMode(COMPARE_TEXT_TAIL); }
  void Add(const std::u16string& word, int32_t file, int32_t count = 1) {
    std::vector<uint8_t> record(word.size() * 2 + 8);
    int32_t length = CTree::MakeRecord(record.data(), word.data(), static_cast<int32_t>(word.size()), file, count);
    m_Tree.Insert(record.data(), length);
  }
  CTree& Tree() { return m_Tree; }

 private:
  CTree m_Tree;
};

std::u16string DateKey(const std::u16string& word, int32_t kind, int32_t value, int32_t file, int32_t line) {
  const int32_t record[5] = {kind, value, line, 3, 10};
  return u"@" + word + u"@" + FormatDateToken(record, file);
}

class WordRunsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(m_Folder / "_lv_index"); }

  void WriteRun(CSlotTree& tree, uint64_t run, std::u16string_view base = kWordDbName) {
    ASSERT_EQ(WriteWordRun(tree.Tree(), run, base, m_State, nullptr), MERGE_DONE);
  }
  bool Exists(const std::string& relative) { return std::filesystem::exists(m_Folder / relative); }

  lv::test::CTempProgramFolder m_Folder;
  lv::test::CRecordingMessageBox m_Boxes;
  CWordRunState m_State;
};

TEST_F(WordRunsTest, WriteWordRun_WordsAndDateKeys_OneRecordPerWordAndPerContextWord) {
  CSlotTree tree;
  tree.Add(u"BETA", 4, 2);
  tree.Add(u"ALPHA", 9);
  tree.Add(u"ALPHA", 2, 3);
  tree.Add(DateKey(u"東京", 1, 20200503, 7, 12), 7);
  tree.Add(DateKey(u"東京", 1, 19750304, 2, 1), 2);
  tree.Add(DateKey(u"\u25C9", 2, 85060088, 1, 3), 1);
  tree.Add(u"@a@b", 5);  // begins and goes on with at signs, but is a plain word
  WriteRun(tree, MakeRunNumber(kSlotRunLevel, 0));
  EXPECT_EQ(tree.Tree().m_NodeCount, 0);

  const std::vector<CStoredRecord> expected = {
      {u"@a@b", {5, 1}},
      {u"@\u25C9@", {2085060088, 1, 3, 3, 10}},
      {u"@東京@", {1019750304, 2, 1, 3, 10, 1020200503, 7, 12, 3, 10}},
      {u"ALPHA", {2, 3, 9, 1}},
      {u"BETA", {4, 2}},
  };
  EXPECT_EQ(ReadAll(RunName(kWordDbName, MakeRunNumber(kSlotRunLevel, 0))), expected);
}

TEST_F(WordRunsTest, RunNames_FollowTheRunNumber) {
  EXPECT_EQ(RunName(kWordDbName, 0), u"_lv_index/m_WordDB00000000.tmp");
  EXPECT_EQ(RunName(kWordDbName, MakeRunNumber(kSlotRunLevel, 0x12345)), u"_lv_index/m_WordDB1000012345.tmp");
  EXPECT_EQ(RunName(kWordDbName, MakeRunNumber(15, 0xFFFFFFFFu)), u"_lv_index/m_WordDBfffffffff.tmp");
  EXPECT_EQ(MergeTargetName(kWordDbName), u"_lv_index/m_WordDB.tmp");
}

// Deterministic words of one file: shared and rare words, some kanji, and
// date-context keys under the two context words.
void AddFileWords(CSlotTree& tree, int32_t file) {
  uint32_t seed = static_cast<uint32_t>(file) * 2654435761u + 12345u;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int i = 0; i < 12; ++i) {
    uint32_t r = next();
    std::u16string word = (r % 3 == 0) ? u"K" + lv::AsciiToUtf16(std::to_string(r % 40))
                                       : u"W" + lv::AsciiToUtf16(std::to_string(r % (5 + file % 300)));
    if (r % 7 == 0) word = u"語" + word;
    tree.Add(word, file, static_cast<int32_t>(r % 4) + 1);
  }
  if (file % 3 == 0) {
    tree.Add(DateKey(u"\u25C9", 1, 20000101 + file, file, file % 50), file);
    tree.Add(DateKey(u"東京", 1, 20000101 + file, file, file % 50), file);
  }
}

// Runs written by several slot workers at once and merged by the sixteen
// merge workers in rounds (the fan-in lowered so that rounds happen) give
// the same store as one run of all the words.
TEST_F(WordRunsTest, ConcurrentRunWritersAndPairMerges_MatchOnePassMerge) {
  constexpr int32_t kFiles = 600;
  constexpr int32_t kFilesPerRun = 15;  // 40 runs
  constexpr int32_t kWriters = 8;
  std::vector<std::thread> writers;
  std::vector<int> results(kWriters, MERGE_DONE);
  for (int32_t w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int32_t first = w * kFilesPerRun; first < kFiles; first += kWriters * kFilesPerRun) {
        CSlotTree tree;
        for (int32_t file = first; file < first + kFilesPerRun; ++file) AddFileWords(tree, file);
        int result = WriteWordRun(tree.Tree(), MakeRunNumber(kSlotRunLevel, static_cast<uint32_t>(first) * 1000),
                                  kWordDbName, m_State, nullptr);
        if (result != MERGE_DONE) results[w] = result;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(std::count(results.begin(), results.end(), MERGE_DONE), kWriters);
  ASSERT_EQ(ListRuns(kWordDbName, kSlotRunLevel).size(), 40u);

  CFoundationState workers;
  StartMergeWorkers(m_State, workers);
  m_State.m_MaxFanIn = 4;
  std::atomic<int32_t> stop{0};
  ASSERT_EQ(MergeRunsParallel(m_State, workers, kWordDbName, &stop), MERGE_DONE);
  EXPECT_EQ(m_State.m_MergeLevel, kSlotRunLevel - 4);  // 40 -> 20 -> 10 -> 5 -> 3 runs
  EXPECT_EQ(ListRuns(kWordDbName, kSlotRunLevel).size(), 0u);
  ASSERT_EQ(MergeRunsToRunZero(m_State, kWordDbName, &stop), MERGE_DONE);
  EXPECT_TRUE(ListRuns(kWordDbName, m_State.m_MergeLevel).empty());

  CSlotTree all;
  for (int32_t file = 0; file < kFiles; ++file) AddFileWords(all, file);
  WriteRun(all, 0, u"_lv_index/one");
  const std::vector<CStoredRecord> merged = ReadAll(RunName(kWordDbName, 0));
  EXPECT_GT(merged.size(), 100u);
  EXPECT_EQ(merged, ReadAll(RunName(u"_lv_index/one", 0)));
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

// A k-way merge cut into parts by key (words spelt in other cases meeting
// at the cuts) gives the store of the merge in one piece, and leaves
// neither its parts nor its inputs behind.
TEST_F(WordRunsTest, KWayMergeInParts_MatchesTheMergeInOnePiece) {
  auto merge = [&](std::u16string_view base, int64_t recordsPerPart) {
    for (int32_t run = 0; run < 30; ++run) {
      CSlotTree tree;
      for (int32_t file = run * 20; file < (run + 1) * 20; ++file) {
        AddFileWords(tree, file);
        tree.Add((file % 2 == 0 ? u"k" : u"K") + lv::AsciiToUtf16(std::to_string(file % 40)), file, 2);
      }
      WriteRun(tree, MakeRunNumber(kSlotRunLevel, static_cast<uint32_t>(run) * 100), base);
    }
    m_State.m_MergeLevel = kSlotRunLevel;
    m_State.m_RecordsPerMergePart = recordsPerPart;
    EXPECT_EQ(MergeRunsToRunZero(m_State, base, nullptr), MERGE_DONE);
    EXPECT_TRUE(ListRuns(base, kSlotRunLevel).empty());
    EXPECT_EQ(ListRuns(base, 0), std::vector<uint32_t>{0});
    return ReadAll(RunName(base, 0));
  };
  const std::vector<CStoredRecord> inParts = merge(u"_lv_index/parts", 40);
  EXPECT_GT(inParts.size(), 300u);
  EXPECT_EQ(inParts, merge(u"_lv_index/whole", INT64_MAX));
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(WordRunsTest, KWayMerge_WordInTwoInputs_PostingsInInputOrderAndCaseInsensitive) {
  for (uint32_t input = 0; input < 9; ++input) {
    CSlotTree tree;
    tree.Add(u"ONLY" + lv::AsciiToUtf16(std::to_string(input)), static_cast<int32_t>(input));
    if (input == 3) tree.Add(u"shared", 30);
    if (input == 7) tree.Add(u"SHARED", 70);
    WriteRun(tree, MakeRunNumber(kSlotRunLevel, input * 5));
  }
  m_State.m_MergeLevel = kSlotRunLevel;
  ASSERT_EQ(MergeRunsToRunZero(m_State, kWordDbName, nullptr), MERGE_DONE);
  std::vector<CStoredRecord> records = ReadAll(RunName(kWordDbName, 0));
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records.back(), (CStoredRecord{u"SHARED", {30, 1, 70, 1}}));  // the last input's spelling
  EXPECT_EQ(records.front(), (CStoredRecord{u"ONLY0", {0, 1}}));
  EXPECT_TRUE(ListRuns(kWordDbName, kSlotRunLevel).empty());
}

TEST_F(WordRunsTest, RunZero_FromOneRunOrNone) {
  m_State.m_MergeLevel = kSlotRunLevel;
  ASSERT_EQ(MergeRunsToRunZero(m_State, kWordDbName, nullptr), MERGE_DONE);
  EXPECT_TRUE(ReadAll(RunName(kWordDbName, 0)).empty());

  CSlotTree tree;
  tree.Add(u"ONE", 1);
  WriteRun(tree, MakeRunNumber(kSlotRunLevel, 77));
  ASSERT_EQ(MergeRunsToRunZero(m_State, kWordDbName, nullptr), MERGE_DONE);
  EXPECT_EQ(ReadAll(RunName(kWordDbName, 0)), (std::vector<CStoredRecord>{{u"ONE", {1, 1}}}));
  EXPECT_TRUE(ListRuns(kWordDbName, kSlotRunLevel).empty());
}

// Builds the existing word database from the given tree.
void MakeWordDb(CSlotTree& tree, CWordRunState& state) {
  ASSERT_EQ(WriteWordRun(tree.Tree(), 0, u"_lv_index/old", state, nullptr), MERGE_DONE);
  CWordDB old;
  ASSERT_EQ(old.Open(RunName(u"_lv_index/old", 0), kIndexOpenReadWrite), 0);
  ASSERT_EQ(old.Rename(kWordDbName), 0);
}

TEST_F(WordRunsTest, MergeIntoExistingWordDb_JoinsPostingsAndReplacesTheDatabase) {
  CSlotTree existing;
  existing.Add(u"ALPHA", 1);
  existing.Add(u"CHARLIE", 2, 5);
  existing.Add(DateKey(u"\u25C9", 1, 20200101, 2, 0), 2);
  MakeWordDb(existing, m_State);
  CSlotTree fresh;
  fresh.Add(u"BRAVO", 3);
  fresh.Add(u"CHARLIE", 4);
  fresh.Add(DateKey(u"\u25C9", 1, 20210101, 4, 1), 4);
  WriteRun(fresh, 0);

  CWordDB wordDb;
  ASSERT_EQ(wordDb.Open(kWordDbName, kIndexOpenReadWrite), 0);
  ASSERT_EQ(MergeRunZeroIntoWordDB(m_State, wordDb, kWordDbName, nullptr, {}), MERGE_DONE)
      << lv::Utf16ToUtf8(m_State.GetMergeError());
  const std::vector<CStoredRecord> expected = {
      {u"@\u25C9@", {1020200101, 2, 0, 3, 10, 1020210101, 4, 1, 3, 10}},
      {u"ALPHA", {1, 1}},
      {u"BRAVO", {3, 1}},
      {u"CHARLIE", {2, 5, 4, 1}},
  };
  EXPECT_EQ(ReadAll(kWordDbName), expected);
  EXPECT_FALSE(Exists("_lv_index/m_WordDB00000000.tmp_Word"));
  EXPECT_FALSE(Exists("_lv_index/m_WordDB.tmp_Word"));
  EXPECT_FALSE(Exists("_lv_index/m_WordDB.tmp_FileNumber"));
}

// Where the merge rewrites the database, the postings of files replaced or
// deleted since it was written are left out, and words only they held go
// with them; run 0, read from files that are there, is taken whole.
TEST_F(WordRunsTest, MergeIntoExistingWordDb_LeavesOutThePostingsOfGoneFiles) {
  CSlotTree existing;
  existing.Add(u"ALPHA", 1);
  existing.Add(u"ALPHA", 5, 2);
  existing.Add(u"CHARLIE", 5);
  existing.Add(u"DELTA", 3, 4);
  existing.Add(u"DELTA", 5);
  existing.Add(u"ECHO", 5, 3);
  existing.Add(DateKey(u"\u25C9", 1, 20200101, 2, 0), 2);
  existing.Add(DateKey(u"\u25C9", 2, 170060050, 5, 1), 5);  // a body measurement
  existing.Add(DateKey(u"\u25C9", 1, 20200303, 5, 2), 5);
  MakeWordDb(existing, m_State);
  CSlotTree fresh;
  fresh.Add(u"BRAVO", 7);
  fresh.Add(u"CHARLIE", 8);
  fresh.Add(DateKey(u"\u25C9", 1, 20210101, 8, 1), 8);
  WriteRun(fresh, 0);
  std::vector<bool> gone(9, false);
  gone[5] = true;
  gone[6] = true;

  CWordDB wordDb;
  ASSERT_EQ(wordDb.Open(kWordDbName, kIndexOpenReadWrite), 0);
  ASSERT_EQ(MergeRunZeroIntoWordDB(m_State, wordDb, kWordDbName, nullptr, gone), MERGE_DONE)
      << lv::Utf16ToUtf8(m_State.GetMergeError());
  const std::vector<CStoredRecord> expected = {
      {u"@\u25C9@", {1020200101, 2, 0, 3, 10, 1020210101, 8, 1, 3, 10}},
      {u"ALPHA", {1, 1}},
      {u"BRAVO", {7, 1}},
      {u"CHARLIE", {8, 1}},
      {u"DELTA", {3, 4}},
  };
  EXPECT_EQ(ReadAll(kWordDbName), expected);
}

// A database of many blocks: the records a block merge writes are those of
// the merge by key, whatever block each word of run 0 falls in (before the
// first word, on the last word of a block and the first of the next, between
// them, after the last).
TEST_F(WordRunsTest, MergeIntoExistingWordDb_ManyBlocks_EveryRecordInKeyOrder) {
  constexpr int32_t kWords = 2 * CBaseDB::kMaxRunRecords + 300;
  auto key = [](int32_t i, const char16_t* tail = u"") {
    std::string digits = std::to_string(i);
    return u"K" + lv::AsciiToUtf16(std::string(7 - digits.size(), '0') + digits) + tail;
  };
  std::map<std::u16string, std::vector<int32_t>> expected;
  {
    CWordDB old;
    ASSERT_EQ(old.Open(kWordDbName, kIndexOpenReadWrite), 0);
    for (CBaseDB* store : {&old.m_WordStore, &old.m_PostingStore}) {
      store->GetOffsetFile().EnableWriteBuffer(0x100000);
      store->GetDataFile().EnableWriteBuffer(0x100000);
    }
    CGrowBuffer postings;
    for (int32_t i = 0; i < kWords; ++i) {
      const std::u16string word = key(i);
      postings.SetIntCount(0);
      postings.AddInt(i % 97);
      postings.AddInt(1);
      ASSERT_GE(old.AddRecord(word.data(), static_cast<int32_t>(word.size() * 2), postings), 0);
      expected[word] = {i % 97, 1};
    }
    old.Close();
  }
  const int32_t block = CBaseDB::kMaxRunRecords;
  CSlotTree fresh;
  auto add = [&](const std::u16string& word) {
    fresh.Add(word, 500, 2);
    expected[word].insert(expected[word].end(), {500, 2});
  };
  for (int32_t i : {0, block - 1, block, 2 * block - 1, 2 * block, kWords - 1, 777}) add(key(i));
  for (int32_t i : {block - 1, 2 * block - 1, kWords - 1, 40000}) add(key(i, u"A"));
  add(u"A");
  add(u"ZZZ");
  WriteRun(fresh, 0);

  CWordDB wordDb;
  ASSERT_EQ(wordDb.Open(kWordDbName, kIndexOpenReadWrite), 0);
  ASSERT_EQ(MergeRunZeroIntoWordDB(m_State, wordDb, kWordDbName, nullptr, {}), MERGE_DONE)
      << lv::Utf16ToUtf8(m_State.GetMergeError());
  const std::vector<CStoredRecord> merged = ReadAll(kWordDbName);
  ASSERT_EQ(merged.size(), expected.size());
  size_t i = 0;
  for (const auto& [word, postings] : expected) {
    EXPECT_EQ(merged[i], (CStoredRecord{word, postings})) << i;
    ++i;
  }
}

TEST_F(WordRunsTest, MergeIntoEmptyWordDb_RunZeroBecomesTheDatabase) {
  CSlotTree fresh;
  fresh.Add(u"BRAVO", 3);
  WriteRun(fresh, 0);
  CWordDB wordDb;
  ASSERT_EQ(wordDb.Open(kWordDbName, kIndexOpenReadWrite), 0);
  ASSERT_EQ(MergeRunZeroIntoWordDB(m_State, wordDb, kWordDbName, nullptr, {}), MERGE_DONE);
  EXPECT_EQ(ReadAll(kWordDbName), (std::vector<CStoredRecord>{{u"BRAVO", {3, 1}}}));
  EXPECT_FALSE(Exists("_lv_index/m_WordDB00000000.tmp_Word"));
}

TEST_F(WordRunsTest, MergeIntoExistingWordDb_EmptyRunZero_KeepsTheDatabaseFilesAndDeletesTheRun) {
  CSlotTree existing;
  existing.Add(u"ALPHA", 1);
  existing.Add(u"CHARLIE", 2, 5);
  MakeWordDb(existing, m_State);
  m_State.m_MergeLevel = kSlotRunLevel;
  ASSERT_EQ(MergeRunsToRunZero(m_State, kWordDbName, nullptr), MERGE_DONE);
  const std::string dataFile = m_Folder / "_lv_index/m_WordDB_FileNumber/CBaseDB2.cdb";
  struct stat before {};
  ASSERT_EQ(stat(dataFile.c_str(), &before), 0);

  CWordDB wordDb;
  ASSERT_EQ(wordDb.Open(kWordDbName, kIndexOpenReadWrite), 0);
  ASSERT_EQ(MergeRunZeroIntoWordDB(m_State, wordDb, kWordDbName, nullptr, {}), MERGE_DONE);
  // An update that read nothing leaves the database as it was, not a copy.
  struct stat after {};
  ASSERT_EQ(stat(dataFile.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(wordDb.GetCount(), 2);
  wordDb.Close();
  EXPECT_EQ(ReadAll(kWordDbName), (std::vector<CStoredRecord>{{u"ALPHA", {1, 1}}, {u"CHARLIE", {2, 5}}}));
  EXPECT_FALSE(Exists("_lv_index/m_WordDB00000000.tmp_Word"));
  EXPECT_FALSE(Exists("_lv_index/m_WordDB00000000.tmp_FileNumber"));
}

// A record of the database that cannot be read fails the merge, which
// keeps the database as it was: taken as the end of the database, or read
// as the record before it, it would lose words or give them other files.
TEST_F(WordRunsTest, MergeIntoExistingWordDb_UnreadableRecord_FailsAndKeepsTheDatabase) {
  CSlotTree existing;
  existing.Add(u"ALPHA", 1);
  existing.Add(u"BRAVO", 2);
  existing.Add(u"CHARLIE", 3);
  MakeWordDb(existing, m_State);
  // BRAVO's postings would end before they start.
  const std::string offsets = m_Folder / "_lv_index/m_WordDB_FileNumber/CBaseDB1.cdb";
  std::string bytes = lv::test::ReadFile(offsets);
  ASSERT_EQ(bytes.size(), 24u);
  std::fill(bytes.begin() + 16, bytes.end(), '\0');
  lv::test::WriteFile(offsets, bytes);
  std::map<std::string, std::string> before;
  for (const char* file : {"m_WordDB_Word/CBaseDB1.cdb", "m_WordDB_Word/CBaseDB2.cdb",
                           "m_WordDB_FileNumber/CBaseDB1.cdb", "m_WordDB_FileNumber/CBaseDB2.cdb"}) {
    before[file] = lv::test::ReadFile(m_Folder / ("_lv_index/" + std::string(file)));
  }
  CSlotTree fresh;
  fresh.Add(u"DELTA", 4);
  WriteRun(fresh, 0);

  {
    CWordDB wordDb;
    ASSERT_EQ(wordDb.Open(kWordDbName, kIndexOpenReadWrite), 0);
    EXPECT_EQ(MergeRunZeroIntoWordDB(m_State, wordDb, kWordDbName, nullptr, {}), MERGE_FAILED);
  }
  for (const auto& [file, content] : before) {
    EXPECT_EQ(lv::test::ReadFile(m_Folder / ("_lv_index/" + file)), content) << file;
  }
  EXPECT_FALSE(m_State.GetMergeError().empty());
  EXPECT_EQ(m_Boxes.Shown().size(), 1u);
}

TEST_F(WordRunsTest, MergeIntoExistingWordDb_Stopped_LeavesDatabaseUnchanged) {
  CSlotTree existing;
  existing.Add(u"ALPHA", 1);
  MakeWordDb(existing, m_State);
  CSlotTree fresh;
  fresh.Add(u"BRAVO", 3);
  WriteRun(fresh, 0);
  {
    CWordDB wordDb;
    ASSERT_EQ(wordDb.Open(kWordDbName, kIndexOpenReadWrite), 0);
    std::atomic<int32_t> stop{1};
    EXPECT_EQ(MergeRunZeroIntoWordDB(m_State, wordDb, kWordDbName, &stop, {}), MERGE_STOPPED);
  }
  EXPECT_EQ(ReadAll(kWordDbName), (std::vector<CStoredRecord>{{u"ALPHA", {1, 1}}}));
  EXPECT_EQ(ReadAll(RunName(kWordDbName, 0)), (std::vector<CStoredRecord>{{u"BRAVO", {3, 1}}}));
}

// Runs of an interrupted build must not mix into the next build's merges.
TEST_F(WordRunsTest, ClearWordRuns_RemovesRunsOfEveryLevelAndTheTarget) {
  CSlotTree word;
  word.Add(u"KEEP", 1);
  MakeWordDb(word, m_State);
  for (uint64_t run : {MakeRunNumber(kSlotRunLevel, 3), MakeRunNumber(15, 0), MakeRunNumber(1, 1), uint64_t{0}}) {
    CSlotTree stale;
    stale.Add(u"STALE", 9);
    WriteRun(stale, run);
  }
  CSlotTree target;
  target.Add(u"STALE", 9);
  WriteRun(target, 0, u"_lv_index/m_WordDB.tm");  // a name that is no run: stays
  CWordDB staleTarget;
  ASSERT_EQ(staleTarget.Open(MergeTargetName(kWordDbName), kIndexOpenReadWrite), 0);
  staleTarget.Close();

  ClearWordRuns(kWordDbName);
  for (int32_t level : {kSlotRunLevel, 15, 1, 0}) EXPECT_TRUE(ListRuns(kWordDbName, level).empty()) << level;
  EXPECT_FALSE(Exists("_lv_index/m_WordDB.tmp_Word"));
  EXPECT_FALSE(Exists("_lv_index/m_WordDB.tmp_FileNumber"));
  EXPECT_FALSE(Exists("_lv_index/m_WordDB1000000003.tmp_FileNumber"));
  EXPECT_EQ(ReadAll(kWordDbName), (std::vector<CStoredRecord>{{u"KEEP", {1, 1}}}));
  EXPECT_TRUE(Exists("_lv_index/m_WordDB.tm00000000.tmp_Word"));
}

// A merge output that a former build left behind is recreated, not appended
// to. (No merge worker runs here: the driver takes the pairs itself.)
TEST_F(WordRunsTest, PairRound_StaleOutputRun_IsRecreated) {
  CSlotTree stale;
  stale.Add(u"STALE", 9);
  WriteRun(stale, MakeRunNumber(kSlotRunLevel - 1, 0));
  for (uint32_t index : {10u, 20u}) {
    CSlotTree tree;
    tree.Add(u"WORD", static_cast<int32_t>(index));
    WriteRun(tree, MakeRunNumber(kSlotRunLevel, index));
  }
  CFoundationState workers;
  m_State.m_MaxFanIn = 1;
  ASSERT_EQ(MergeRunsParallel(m_State, workers, kWordDbName, nullptr), MERGE_DONE);
  EXPECT_EQ(m_State.m_MergeLevel, kSlotRunLevel - 1);
  EXPECT_EQ(ReadAll(RunName(kWordDbName, MakeRunNumber(kSlotRunLevel - 1, 0))),
            (std::vector<CStoredRecord>{{u"WORD", {10, 1, 20, 1}}}));
}

// A run that is present but cannot be opened is an error that fails the
// merge with a message, never a missing run whose words are silently lost.
TEST_F(WordRunsTest, DamagedRun_FailsPairRoundAndKWayMergeWithMessage) {
  for (uint32_t index : {1u, 2u, 3u}) {
    CSlotTree tree;
    tree.Add(u"WORD", static_cast<int32_t>(index));
    WriteRun(tree, MakeRunNumber(kSlotRunLevel, index));
  }
  std::filesystem::remove_all(m_Folder / "_lv_index/m_WordDB1000000002.tmp_FileNumber");
  ASSERT_EQ(ListRuns(kWordDbName, kSlotRunLevel).size(), 3u);

  m_State.m_MergeLevel = kSlotRunLevel;
  EXPECT_EQ(MergeRunsToRunZero(m_State, kWordDbName, nullptr), MERGE_FAILED);
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_NE(m_Boxes.Shown()[0].m_Text.find(u"m_WordDB1000000002.tmp"), std::u16string::npos);

  m_State.ResetProgress();
  CFoundationState workers;
  StartMergeWorkers(m_State, workers);
  m_State.m_MaxFanIn = 1;
  EXPECT_EQ(MergeRunsParallel(m_State, workers, kWordDbName, nullptr), MERGE_FAILED);
  EXPECT_FALSE(m_State.GetMergeError().empty());
  EXPECT_EQ(m_Boxes.Shown().size(), 2u);
}

// More runs than the k-way merge can hold open fail the build instead of
// leaving the rest unmerged.
TEST_F(WordRunsTest, KWayMerge_MoreRunsThanFanIn_FailsWithMessageAndKeepsRuns) {
  for (uint32_t index = 0; index < 5; ++index) {
    CSlotTree tree;
    tree.Add(u"WORD", static_cast<int32_t>(index));
    WriteRun(tree, MakeRunNumber(kSlotRunLevel, index));
  }
  m_State.m_MaxFanIn = 4;
  m_State.m_MergeLevel = kSlotRunLevel;
  EXPECT_EQ(MergeRunsToRunZero(m_State, kWordDbName, nullptr), MERGE_FAILED);
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kMergeFanInMessage);
  EXPECT_EQ(ListRuns(kWordDbName, kSlotRunLevel).size(), 5u);
}

TEST(WordRunsFanIn, FanInForDescriptors_SizedToFreeDescriptors) {
  struct CCase {
    int64_t m_Soft;
    int64_t m_Open;
    int32_t m_Expected;
  };
  const CCase cases[] = {
      {1024, 10, (1024 - 10 - kReservedDescriptors - kRunDescriptors) / kRunDescriptors},
      {20000, 10, kMaxMergeFanIn},
      {100, 20, 1},
      {80, 10, 0},
      {65536, 60000, (65536 - 60000 - kReservedDescriptors - kRunDescriptors) / kRunDescriptors},
  };
  for (const CCase& c : cases) EXPECT_EQ(FanInForDescriptors(c.m_Soft, c.m_Open), c.m_Expected) << c.m_Soft;
}

TEST(WordRunsFanIn, RaiseOpenFileLimit_RaisesSoftLimitWithinHardLimit) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = std::min<rlim_t>(256, before.rlim_max);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  RaiseOpenFileLimit();
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_max, before.rlim_max);
  EXPECT_EQ(after.rlim_cur, std::min<rlim_t>(65536, before.rlim_max));
  setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
