// The index build over fixture folders made at test time: the stores it
// writes, updates after changes, stops in every phase followed by an update,
// one slot worker against many, the refusal of read-only stores, a commit
// that cannot write the stores, buffers that cannot grow, and a file that
// grows while it is read.
#include "indexer/index_build.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/md5.h"
#include "foundation/settings.h"
#include "foundation/status_texts.h"
#include "indexer/date_tokens.h"
#include "indexer/doc_text_observer.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/allocator.h"
#include "platform/message_box.h"
#include "platform/utf16.h"
#include "storage/key_bit_db.h"
#include "storage/word_db.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;
using lv::test::CTempProgramFolder;

constexpr auto kTestSlotPoll = std::chrono::milliseconds(10);
// The time of the fixture files (seconds since 1970).
constexpr int64_t kCorpusTime = 1700000000;

std::u16string U16(const std::string& text) { return lv::Utf8ToUtf16(text); }

// The word unique to fixture file i; the tokenizer keeps it as one word and
// the index stores it upper-cased.
std::string UniqueWord(int i) { return "uq" + std::to_string(i) + "x"; }

// A program state with running slot and merge workers (or none) over the
// current program folder, with the index open read-write.
class CBuildHarness {
 public:
  explicit CBuildHarness(bool startWorkers = true) {
    m_State = std::make_unique<CIndexerState>();
    m_Workers = std::make_unique<CFoundationState>();
    if (startWorkers) StartIndexWorkers(*m_Workers, *m_State, kTestSlotPoll);
    EXPECT_EQ(OpenIndex(*m_Workers, *m_State, kIndexOpenReadWrite), INDEX_OPEN_OK);
  }
  ~CBuildHarness() {
    // Workers borrow the state: they end first.
    m_Workers.reset();
    m_State.reset();
  }

  int32_t Build(const std::string& folder, IIndexBuildObserver* observer = nullptr) {
    m_Workers->m_BuildCtl.m_Stop = 0;
    m_State->m_IndexFolder = U16(folder);
    return RunIndexBuild(*m_Workers, *m_State, m_Settings, observer);
  }

  // Many runs and merge levels from a few files: a run after every file,
  // and pair rounds while more than four runs remain.
  void UseTinyThresholds() {
    m_State->m_SlotFlushBytes = 1;
    m_State->m_MaxFanIn = 4;
  }

  CIndexerState& State() { return *m_State; }
  CFoundationState& Workers() { return *m_Workers; }
  CSettings m_Settings;

 private:
  std::unique_ptr<CIndexerState> m_State;
  std::unique_ptr<CFoundationState> m_Workers;
};

// A file of the file list as the build leaves it.
struct CFileRow {
  std::u16string m_Path;
  int32_t m_Status = 0;
  bool operator==(const CFileRow&) const = default;
};

std::vector<CFileRow> FileRows(CIndexerState& state) {
  std::vector<CFileRow> rows;
  for (int32_t n = 0; n < state.m_fileNameDB.GetFileCount(); ++n) {
    CFileRow row;
    state.m_fileNameDB.GetName(n, row.m_Path);
    row.m_Status = state.m_fileNameDB.GetStatus(n);
    rows.push_back(row);
  }
  return rows;
}

int32_t FileNumberOf(CIndexerState& state, const std::string& path, int32_t result = FSTAT_INDEXED) {
  const std::vector<CFileRow> rows = FileRows(state);
  for (size_t n = rows.size(); n-- > 0;) {
    if (rows[n].m_Path == U16(path) && (rows[n].m_Status & kStatusResultMask) == result) {
      return static_cast<int32_t>(n);
    }
  }
  return -1;
}

// The int32 postings of a word of the open word database; empty when absent.
std::vector<int32_t> Postings(CIndexerState& state, std::u16string_view word) {
  std::vector<int32_t> values;
  const int32_t record = state.m_WordDB.Find(word.data(), static_cast<int32_t>(word.size()));
  if (record < 0) return values;
  CGrowBuffer key;
  CGrowBuffer postings;
  state.m_WordDB.GetRecord(record, key, postings);
  for (int32_t i = 0; i < postings.GetIntCount(); ++i) values.push_back(postings.GetInt(i));
  return values;
}

// The file numbers whose postings hold the word (ordinary words: pairs).
std::vector<int32_t> FilesOf(CIndexerState& state, const std::string& word) {
  std::u16string upper = U16(word);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char16_t unit) { return unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit; });
  const std::vector<int32_t> postings = Postings(state, upper);
  std::vector<int32_t> files;
  for (size_t i = 0; i + 1 < postings.size(); i += 2) files.push_back(postings[i]);
  return files;
}

// Every record of the word database on disk. The finer date groups (those
// of context words other than "@◉@") follow run order, so they are sorted.
using CWordDump = std::vector<std::pair<std::u16string, std::vector<int32_t>>>;

bool IsFinerDateContextWord(const std::u16string& key) {
  return key.size() >= 3 && key.front() == u'@' && key.back() == u'@' && key != kDateContextWord;
}

CWordDump DumpWordDB() {
  CWordDB db;
  CWordDump dump;
  if (db.Open(kWordDbName, kIndexOpenReadOnly) != 0) return dump;
  CGrowBuffer key;
  CGrowBuffer postings;
  for (int32_t i = 0; i < db.GetCount(); ++i) {
    db.GetRecord(i, key, postings);
    std::u16string word(key.GetCharPtr(0), static_cast<size_t>(key.GetLength()));
    std::vector<int32_t> values;
    for (int32_t j = 0; j < postings.GetIntCount(); ++j) values.push_back(postings.GetInt(j));
    if (IsFinerDateContextWord(word)) {
      std::vector<std::array<int32_t, kDateGroupInts>> groups(values.size() / kDateGroupInts);
      for (size_t g = 0; g < groups.size(); ++g) {
        std::copy_n(values.begin() + static_cast<ptrdiff_t>(g * kDateGroupInts), kDateGroupInts, groups[g].begin());
      }
      std::sort(groups.begin(), groups.end());
      values.clear();
      for (const auto& group : groups) values.insert(values.end(), group.begin(), group.end());
    }
    dump.emplace_back(std::move(word), std::move(values));
  }
  return dump;
}

bool AnyRunLeft(const CTempProgramFolder& folder) {
  for (const auto& entry : fs::directory_iterator(folder / "_lv_index")) {
    if (entry.path().filename().string().find(".tmp") != std::string::npos) return true;
  }
  return false;
}

// Records the phases and the end, and raises the stop flag when `stopPhase`
// begins; in the slot phase only once some files are read.
class CPhaseObserver : public IIndexBuildObserver {
 public:
  CPhaseObserver(CBuildHarness& harness, int32_t stopPhase) : m_Harness(harness), m_StopPhase(stopPhase) {}
  ~CPhaseObserver() override {
    if (m_Stopper.joinable()) m_Stopper.join();
  }

  void OnBuildActivity(int32_t activity) override {
    EXPECT_EQ(m_Harness.Workers().m_Activity, activity);
    m_Phases.push_back(activity);
    if (activity != m_StopPhase) return;
    if (activity != ACT_BUILD_WORDS) {
      m_Harness.Workers().m_BuildCtl.m_Stop = 1;
      return;
    }
    m_Stopper = std::thread([this] {
      while (m_Harness.State().m_BuildCount < 8 && m_Harness.Workers().m_Activity == ACT_BUILD_WORDS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      m_Harness.Workers().m_BuildCtl.m_Stop = 1;
    });
  }
  void OnBuildEnded(int32_t result) override { m_Ended.push_back(result); }

  std::vector<int32_t> m_Phases;
  std::vector<int32_t> m_Ended;

 private:
  CBuildHarness& m_Harness;
  int32_t m_StopPhase;
  std::thread m_Stopper;
};

class IndexBuildConcurrent : public ::testing::Test {
 protected:
  // Fixture file i of the corpus: a unique word, shared words and a date.
  // Its time lies well before the build, as a user's files do: a file read
  // within the second of its time is read again by every update.
  void WriteCorpusFile(int i, const std::string& extra = "") {
    lv::test::WriteFileAt(m_Corpus / FileName(i),
                          "common words " + UniqueWord(i) + " tail" + extra + "\n" + "meeting 2020/1/" +
                              std::to_string(i % 28 + 1) + " here\n" + (i % 3 == 0 ? "shared" : "other") + " line\n",
                          kCorpusTime);
  }
  static std::string FileName(int i) { return "d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt"; }
  std::string PathOf(int i) const { return m_Corpus / FileName(i); }

  // Every listed file is found by its unique word, at its indexed record.
  void ExpectEachFileFoundByItsWord(CIndexerState& state, const std::vector<int>& files) {
    for (int i : files) {
      const int32_t record = FileNumberOf(state, PathOf(i));
      ASSERT_GE(record, 0) << PathOf(i);
      const std::vector<int32_t> found = FilesOf(state, UniqueWord(i));
      EXPECT_NE(std::find(found.begin(), found.end(), record), found.end()) << PathOf(i);
    }
  }

  CTempProgramFolder m_Corpus;  // made first: the program folder below is the current one
  CTempProgramFolder m_Program;
  lv::test::CRecordingMessageBox m_Boxes;
};

// Whether the key-bit file holds the key (filed in its character codes).
bool KeyBitsHold(const std::u16string& key) {
  CKeyBitDB codes;
  std::string filed;
  for (char16_t unit : key) filed += static_cast<char>(codes.m_CharCode[unit]);
  return lv::test::ReadFile(lv::Utf16ToUtf8(CKeyBitDB::BinaryDBPath())).find(filed + '\xFF') != std::string::npos;
}

timespec ModificationTime(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

TEST_F(IndexBuildConcurrent, FixtureTree_FileListWordsDatesAndKeyBits) {
  lv::test::WriteFile(m_Corpus / "a.txt", "apple banana\n2020/1/2 meeting\n");
  lv::test::WriteFile(m_Corpus / "sub/b.txt", "banana cherry\n");
  lv::test::WriteFile(m_Corpus / "bin.dat", std::string("ab\0\0\0cd", 7));
  lv::test::WriteFile(m_Corpus / ".svn/skipped.txt", "excludedfolderword\n");
  lv::test::WriteFile(m_Corpus / "y.obj", "excludedfileword\n");
  CBuildHarness harness;
  harness.m_Settings.m_TimeIndexFLG = 1;
  CPhaseObserver observer(harness, -1);
  ASSERT_EQ(harness.Build(m_Corpus.Path(), &observer), BUILD_DONE);
  CIndexerState& state = harness.State();

  const std::vector<int32_t> expectedPhases = {20, 21, 31, 22, 23, 24, 25, 27, 28, 29, 30, 19};
  EXPECT_EQ(observer.m_Phases, expectedPhases);
  EXPECT_EQ(observer.m_Ended, std::vector<int32_t>{BUILD_DONE});
  EXPECT_EQ(harness.Workers().m_Activity, ACT_BUILD_DONE);
  for (int32_t phase : expectedPhases) EXPECT_GT(state.m_StartTime[phase], 0) << phase;
  EXPECT_FALSE(HasBuildMark());
  EXPECT_FALSE(AnyRunLeft(m_Program));

  // The file list: the three files that are not excluded, results committed.
  ASSERT_EQ(state.m_fileNameDB.GetFileCount(), 3);
  const int32_t a = FileNumberOf(state, m_Corpus / "a.txt");
  const int32_t b = FileNumberOf(state, m_Corpus / "sub/b.txt");
  const int32_t bin = FileNumberOf(state, m_Corpus / "bin.dat", FSTAT_BINARY);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(bin, 0);
  EXPECT_EQ(state.m_fileNameDB.GetStatus(a), FSTAT_NEW | FSTAT_INDEXED);
  EXPECT_EQ(state.m_fileNameDB.GetStatus(bin), FSTAT_NEW | FSTAT_BINARY);
  uint8_t digest[16];
  state.m_fileNameDB.GetMD5(a, digest);
  const std::string content = lv::test::ReadFile(m_Corpus / "a.txt");
  const lv::CMD5Digest expected = lv::MD5Digest(content.data(), content.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), digest));
  EXPECT_EQ(state.m_fileNameDB.m_StatusCount.GetInt(FSTAT_NEW | FSTAT_INDEXED), 2);
  EXPECT_EQ(state.m_fileNameDB.m_StatusCount.GetInt(FSTAT_NEW | FSTAT_BINARY), 1);

  // Words with their postings in file order.
  EXPECT_EQ(FilesOf(state, "apple"), std::vector<int32_t>{a});
  std::vector<int32_t> banana = {a, b};
  std::sort(banana.begin(), banana.end());
  EXPECT_EQ(FilesOf(state, "banana"), banana);
  EXPECT_TRUE(FilesOf(state, "excludedfolderword").empty());
  EXPECT_TRUE(FilesOf(state, "excludedfileword").empty());

  // The date: a token word and one group under the date-context word.
  const std::vector<int32_t> groups = Postings(state, kDateContextWord);
  ASSERT_EQ(groups.size(), static_cast<size_t>(kDateGroupInts));
  EXPECT_EQ(groups[DATEGROUP_KIND_VALUE], 1020200102);
  EXPECT_EQ(groups[DATEGROUP_FILE], a);
  EXPECT_EQ(groups[DATEGROUP_LINE], 1);
  const int32_t record[kDateRecordInts] = {DATEKIND_DATE, 20200102, 1, groups[DATEGROUP_START],
                                           groups[DATEGROUP_LENGTH]};
  EXPECT_EQ(Postings(state, FormatDateToken(record, a)), (std::vector<int32_t>{a, 1}));

  // The key-bit index holds the ASCII words.
  EXPECT_TRUE(KeyBitsHold(u"APPLE"));

  // Statistics reach the settings only through the owner's copy.
  EXPECT_GT(state.m_LVTotalFileCount, 0);
  CSettings saved;
  CopyBuildStatistics(state, saved);
  EXPECT_EQ(saved.m_StartTime[ACT_BUILD_LIST_FILES], state.m_StartTime[ACT_BUILD_LIST_FILES].load());
  EXPECT_EQ(saved.m_LVTotalFileCount, state.m_LVTotalFileCount.load());
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(IndexBuildConcurrent, UpdateAfterAddChangeDelete_EveryCurrentFileFoundAndOldRecordsMarked) {
  for (int i = 0; i < 6; ++i) WriteCorpusFile(i);
  CBuildHarness harness;
  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  CIndexerState& state = harness.State();
  const int32_t oldRecordOf1 = FileNumberOf(state, PathOf(1));

  WriteCorpusFile(1, " changedword");
  fs::remove(PathOf(2));
  WriteCorpusFile(6);
  // The window's way: options stored by the requester, then the request.
  state.m_BuildOptions = CIndexBuildOptions::FromSettings(harness.m_Settings);
  harness.Workers().m_BuildCtl.m_Stop = 0;
  ASSERT_EQ(RunIndexBuild(harness.Workers(), state), BUILD_DONE);

  ExpectEachFileFoundByItsWord(state, {0, 1, 3, 4, 5, 6});
  const int32_t newRecordOf1 = FileNumberOf(state, PathOf(1));
  EXPECT_NE(newRecordOf1, oldRecordOf1);
  EXPECT_EQ(state.m_fileNameDB.GetStatus(newRecordOf1), FSTAT_UPDATED | FSTAT_INDEXED);
  EXPECT_EQ(state.m_fileNameDB.GetStatus(oldRecordOf1), FSTAT_DEAD | FSTAT_RETIRED);
  EXPECT_EQ(FilesOf(state, "changedword"), std::vector<int32_t>{newRecordOf1});
  EXPECT_EQ(state.m_fileNameDB.GetStatus(FileNumberOf(state, PathOf(2), FSTAT_DELETED)), FSTAT_MISSING | FSTAT_DELETED);
  EXPECT_EQ(state.m_fileNameDB.GetStatus(FileNumberOf(state, PathOf(6))), FSTAT_NEW | FSTAT_INDEXED);
  EXPECT_EQ(state.m_fileNameDB.GetStatus(FileNumberOf(state, PathOf(0))), FSTAT_UNCHANGED | FSTAT_INDEXED);

  // Nothing changed: the changed file is known by its newest record, not
  // by its retired one, and stays as it is.
  const int32_t records = state.m_fileNameDB.GetFileCount();
  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  EXPECT_EQ(state.m_fileNameDB.GetFileCount(), records);
  EXPECT_EQ(state.m_fileNameDB.GetStatus(newRecordOf1), FSTAT_UNCHANGED | FSTAT_INDEXED);
  EXPECT_EQ(FilesOf(state, "changedword"), std::vector<int32_t>{newRecordOf1});

  // An empty folder: every file missing, the words stay as they were.
  const CWordDump before = DumpWordDB();
  for (int i : {0, 1, 3, 4, 5, 6}) fs::remove(PathOf(i));
  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  EXPECT_EQ(DumpWordDB(), before);
  for (const CFileRow& row : FileRows(state)) EXPECT_NE(row.m_Status & (FSTAT_MISSING | FSTAT_DEAD), 0);
}

// An update that reads no file leaves the key-bit index it would make again
// as it is; one whose words changed, or one whose key-bit file is older than
// the words (a build ended before it wrote the index), makes it again.
TEST_F(IndexBuildConcurrent, KeyBitIndexOfAnUpdate_MadeAgainOnlyWhenTheWordsAreNewerThanIt) {
  for (int i = 0; i < 6; ++i) WriteCorpusFile(i);
  CBuildHarness harness;
  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  const std::string keyBits = lv::Utf16ToUtf8(CKeyBitDB::BinaryDBPath());
  const timespec built = ModificationTime(keyBits);

  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  EXPECT_TRUE(SameTime(ModificationTime(keyBits), built));

  WriteCorpusFile(2, " keybitnewword");
  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  EXPECT_FALSE(SameTime(ModificationTime(keyBits), built));
  EXPECT_TRUE(KeyBitsHold(u"KEYBITNEWWORD"));

  // The words as a build leaves them when it ends before the key-bit step.
  const timespec past[2] = {{1, 0}, {1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, keyBits.c_str(), past, 0), 0);
  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  EXPECT_NE(ModificationTime(keyBits).tv_sec, 1);
  EXPECT_TRUE(KeyBitsHold(u"KEYBITNEWWORD"));
}

// A build stopped in each phase leaves the index as it was, with no runs
// and no mark, reports that it stopped, and the next build completes the
// index without losing a file.
class IndexBuildStopConcurrent : public IndexBuildConcurrent, public ::testing::WithParamInterface<int32_t> {};

TEST_P(IndexBuildStopConcurrent, StoppedBuild_KeepsTheIndexAndTheNextBuildFindsEveryFile) {
  const int32_t stopPhase = GetParam();
  for (int i = 0; i < 20; ++i) WriteCorpusFile(i);
  CBuildHarness harness;
  harness.UseTinyThresholds();
  harness.m_Settings.m_TimeIndexFLG = 1;
  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  CIndexerState& state = harness.State();
  const CWordDump indexBefore = DumpWordDB();

  for (int i = 20; i < 44; ++i) WriteCorpusFile(i);
  WriteCorpusFile(3, " changedagain");
  fs::remove(PathOf(5));
  CPhaseObserver observer(harness, stopPhase);
  ASSERT_EQ(harness.Build(m_Corpus.Path(), &observer), BUILD_STOPPED);
  EXPECT_EQ(observer.m_Ended, std::vector<int32_t>{BUILD_STOPPED});
  EXPECT_EQ(harness.Workers().m_Activity, ACT_CANCELLED);
  EXPECT_EQ(state.GetBuildText(), kBuildStoppedText);
  EXPECT_EQ(DumpWordDB(), indexBefore);
  EXPECT_FALSE(AnyRunLeft(m_Program));
  EXPECT_FALSE(HasBuildMark());
  // Every slot worker is idle again before the build returns.
  for (const auto& slot : harness.Workers().m_pSlotThread) EXPECT_EQ(slot->m_Request, 0);
  for (const auto& merge : harness.Workers().m_MergeCtl) EXPECT_EQ(merge.m_Request, 0);
  // Nothing read by the stopped build counts as indexed.
  for (int i = 20; i < 44; ++i) EXPECT_EQ(FileNumberOf(state, PathOf(i)), -1) << i;

  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  std::vector<int> present;
  for (int i = 0; i < 44; ++i) {
    if (i != 5) present.push_back(i);
  }
  ExpectEachFileFoundByItsWord(state, present);
  EXPECT_EQ(FilesOf(state, "changedagain"), std::vector<int32_t>{FileNumberOf(state, PathOf(3))});
  EXPECT_FALSE(AnyRunLeft(m_Program));
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Phases, IndexBuildStopConcurrent,
                         ::testing::Values(ACT_BUILD_WORDS, ACT_BUILD_MERGE1, ACT_BUILD_MERGE2, ACT_BUILD_MERGE_OLD),
                         [](const auto& info) {
                           switch (info.param) {
                             case ACT_BUILD_WORDS:
                               return std::string("SlotPhase");
                             case ACT_BUILD_MERGE1:
                               return std::string("PairMerges");
                             case ACT_BUILD_MERGE2:
                               return std::string("KWayMerge");
                             default:
                               return std::string("FinalMerge");
                           }
                         });

// The stores a build of the same folder leaves, whatever the threads.
struct CStoreDump {
  CWordDump m_Words;
  std::vector<CFileRow> m_Files;
  std::string m_KeyBits;
  bool operator==(const CStoreDump&) const = default;
};

TEST_F(IndexBuildConcurrent, OneSlotAgainstThirtyTwoAndNoWorkers_GiveIdenticalStores) {
  for (int i = 0; i < 120; ++i) WriteCorpusFile(i, i % 5 == 0 ? "\n2019年3月4日 2021/12/31 shared date" : "");
  auto buildWith = [&](bool startWorkers, int32_t slots, int32_t* pSlotsThatWrote) {
    CTempProgramFolder program;
    CBuildHarness harness(startWorkers);
    // A run after every file, and pair rounds over them.
    harness.State().m_SlotFlushBytes = 1;
    harness.State().m_MaxFanIn = 8;
    // Ranges split before slot 0 has read much.
    harness.State().m_BalancePeriod = std::chrono::milliseconds(1);
    harness.m_Settings.m_TimeIndexFLG = 1;
    harness.m_Settings.m_TimeIndexFLG2 = 1;
    harness.m_Settings.m_WordMakeTHREADMAX = slots;
    CPhaseObserver observer(harness, -1);
    EXPECT_EQ(harness.Build(m_Corpus.Path(), &observer), BUILD_DONE);
    *pSlotsThatWrote = 0;
    for (const auto& runs : harness.State().m_RunCount) *pSlotsThatWrote += runs > 0 ? 1 : 0;
    CStoreDump dump;
    dump.m_Words = DumpWordDB();
    dump.m_Files = FileRows(harness.State());
    dump.m_KeyBits = lv::test::ReadFile(lv::Utf16ToUtf8(CKeyBitDB::BinaryDBPath()));
    return dump;
  };
  int32_t slotsThatWrote = 0;
  const CStoreDump one = buildWith(true, 1, &slotsThatWrote);
  EXPECT_EQ(slotsThatWrote, 1);
  const CStoreDump many = buildWith(true, 32, &slotsThatWrote);
  EXPECT_GE(slotsThatWrote, 2);
  const CStoreDump inline_ = buildWith(false, 32, &slotsThatWrote);
  ASSERT_GT(one.m_Words.size(), 120u);
  ASSERT_EQ(one.m_Files.size(), 120u);
  EXPECT_FALSE(one.m_KeyBits.empty());
  EXPECT_TRUE(one == many);
  EXPECT_TRUE(one == inline_);
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(IndexBuildConcurrent, ReadOnlyStores_BuildIsRefusedWithTheMessage) {
  WriteCorpusFile(0);
  {
    CBuildHarness writer;
    ASSERT_EQ(writer.Build(m_Corpus.Path()), BUILD_DONE);
  }
  WriteCorpusFile(1);
  CIndexerState state;
  CFoundationState workers;
  ASSERT_EQ(OpenIndex(workers, state, kIndexOpenReadOnly), INDEX_OPEN_OK);
  state.m_IndexFolder = U16(m_Corpus.Path());
  EXPECT_EQ(RunIndexBuild(workers, state, CSettings()), BUILD_REFUSED);
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kBuildLockedMessage);
  EXPECT_EQ(state.m_fileNameDB.GetFileCount(), 1);
  EXPECT_FALSE(HasBuildMark());
}

// Calls `act` on the build thread when phase `phase` begins.
class CPhaseAction : public IIndexBuildObserver {
 public:
  CPhaseAction(int32_t phase, std::function<void()> act) : m_Phase(phase), m_Act(std::move(act)) {}
  void OnBuildActivity(int32_t activity) override {
    if (activity == m_Phase) m_Act();
  }

 private:
  int32_t m_Phase;
  std::function<void()> m_Act;
};

// Stands in for the window as the owner of slot reader 0 (the reader of a
// build without slot workers) and calls `act` once, when the reader first
// reaches state `code`.
class CReaderStateAction : public IDocTextOwner {
 public:
  CReaderStateAction(CDocText& reader, int32_t code, std::function<void()> act)
      : m_Reader(reader), m_Code(code), m_Act(std::move(act)) {
    m_Reader.m_pOwner = this;
  }
  ~CReaderStateAction() override { m_Reader.m_pOwner = nullptr; }
  void OnReaderRefresh() override {
    if (m_Done || m_Reader.m_StateCode != m_Code) return;
    m_Done = true;
    m_Act();
  }

 private:
  CDocText& m_Reader;
  int32_t m_Code;
  std::function<void()> m_Act;
  bool m_Done = false;
};

// A process file-size limit below a header's size, as a full disk would
// fail the header writes; SIGXFSZ is ignored so that the writes fail with
// EFBIG instead of ending the process.
class CFileSizeLimit {
 public:
  void Arm() {
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &m_Previous), 0);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &m_PreviousAction), 0);
    struct rlimit small = m_Previous;
    small.rlim_cur = 4000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    m_Armed = true;
  }
  ~CFileSizeLimit() {
    if (!m_Armed) return;
    setrlimit(RLIMIT_FSIZE, &m_Previous);
    sigaction(SIGXFSZ, &m_PreviousAction, nullptr);
  }

 private:
  bool m_Armed = false;
  struct rlimit m_Previous = {};
  struct sigaction m_PreviousAction = {};
};

// The commit step: when a store of the index cannot be written out with its
// header, the build fails and the being-built mark stays, so that the next
// open offers the rebuild instead of using stores that may not describe
// their files.
TEST_F(IndexBuildConcurrent, CommitThatCannotWriteTheStores_FailsAndKeepsTheMark) {
  struct CCase {
    const char* m_Name;
    std::function<void(CFileSizeLimit&)> m_Fail;
  };
  const std::string statusHeader = m_Program / "_lv_index/m_fileNameDB_FStatus/CBaseDB0.cdb";
  const CCase cases[] = {
      {"header writes fail", [](CFileSizeLimit& limit) { limit.Arm(); }},
      {"file-list header write-protected", [&](CFileSizeLimit&) { ASSERT_EQ(chmod(statusHeader.c_str(), 0444), 0); }},
  };
  WriteCorpusFile(0);
  for (const CCase& item : cases) {
    SCOPED_TRACE(item.m_Name);
    lv::test::CRecordingMessageBox boxes;
    {
      CBuildHarness harness(false);
      CFileSizeLimit limit;
      CPhaseAction failing(ACT_BUILD_SORT_DATES, [&] { item.m_Fail(limit); });
      EXPECT_EQ(harness.Build(m_Corpus.Path(), &failing), BUILD_FAILED);
      EXPECT_EQ(harness.State().GetBuildText(), kBuildFailedText);
      EXPECT_EQ(harness.Workers().m_Activity, ACT_CANCELLED);
    }
    chmod(statusHeader.c_str(), 0644);
    EXPECT_TRUE(HasBuildMark());
    const auto shown = boxes.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].m_Text, kBuildCommitFailedMessage);

    CIndexerState reopened;
    CFoundationState workers;
    EXPECT_EQ(OpenIndex(workers, reopened, kIndexOpenReadWrite), INDEX_OPEN_DAMAGED);
    ASSERT_EQ(boxes.Shown().size(), shown.size() + 1);
    EXPECT_EQ(boxes.Shown().back().m_Text, kIndexDamagedMessage);
    ASSERT_EQ(DeleteIndex(reopened, true), 0);
  }
}

// A buffer that cannot grow while a file is read drops what it was to hold:
// the build says it failed instead of reporting success, and the index stays
// as it was.
TEST_F(IndexBuildConcurrent, BufferThatCannotGrowDuringTheBuild_FailsTheBuild) {
  WriteCorpusFile(0);
  CBuildHarness harness(false);
  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  const CWordDump before = DumpWordDB();
  WriteCorpusFile(1);
  {
    // The next allocation is the one for the file's bytes.
    CReaderStateAction failing(harness.State().m_Doc[0], DOCSTATE_READING, [] { lv::FailNextAllocationsForTest(1); });
    EXPECT_EQ(harness.Build(m_Corpus.Path()), BUILD_FAILED);
  }
  EXPECT_EQ(harness.State().GetBuildText(), kBuildFailedText);
  EXPECT_EQ(DumpWordDB(), before);
  EXPECT_FALSE(HasBuildMark());
  const auto shown = m_Boxes.Shown();
  EXPECT_TRUE(
      std::any_of(shown.begin(), shown.end(), [](const auto& box) { return box.m_Text == kBuildMemoryFailedMessage; }));

  WriteCorpusFile(2);
  EXPECT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  ExpectEachFileFoundByItsWord(harness.State(), {0, 2});
}

// A file that grows while it is read keeps the date and size taken before
// the read, so the next update sees the change and indexes the tail.
TEST_F(IndexBuildConcurrent, FileAppendedWhileRead_TailIsIndexedByTheNextUpdate) {
  lv::test::WriteFile(m_Corpus / "log.txt", "first line\n");
  CBuildHarness harness(false);
  {
    CReaderStateAction appending(harness.State().m_Doc[0], DOCSTATE_READ_DONE,
                                 [&] { std::ofstream(m_Corpus / "log.txt", std::ios::app) << "appendedtail line\n"; });
    ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  }
  CIndexerState& state = harness.State();
  ASSERT_TRUE(FilesOf(state, "appendedtail").empty());
  ASSERT_EQ(harness.Build(m_Corpus.Path()), BUILD_DONE);
  const int32_t record = FileNumberOf(state, m_Corpus / "log.txt");
  EXPECT_EQ(state.m_fileNameDB.GetStatus(record), FSTAT_UPDATED | FSTAT_INDEXED);
  EXPECT_EQ(FilesOf(state, "appendedtail"), std::vector<int32_t>{record});
}

TEST(IndexBuildPatterns, ExclusionListsBecomeWalkPatterns) {
  struct CCase {
    int32_t m_Flag;
    std::u16string m_Folders;
    std::u16string m_Files;
    std::u16string m_FolderPatterns;
    std::u16string m_FilePatterns;
  };
  const CCase cases[] = {
      {1, u"_lv_index;.svn", u"*.bin;*.obj;", u"*/_lv_index/*;*/.svn/*;", u"*.bin;*.bin<*;*.obj;*.obj<*;"},
      {1, u"", u"", u"", u""},
      {1, u";;a;", u"x", u"*/a/*;", u"x;x<*;"},
      {0, u"_lv_index", u"*.obj", u"", u""},
  };
  for (const CCase& entry : cases) {
    CIndexBuildOptions options;
    options.m_NonIndexDirFLG = entry.m_Flag;
    options.m_NonIndexDirStr = entry.m_Folders;
    options.m_NonIndexFileStr = entry.m_Files;
    EXPECT_EQ(MakeFolderExclusionPatterns(options), entry.m_FolderPatterns);
    EXPECT_EQ(MakeFileExclusionPatterns(options), entry.m_FilePatterns);
  }
  // Lists of any length are taken whole.
  CIndexBuildOptions longList;
  for (int i = 0; i < 1000; ++i) longList.m_NonIndexDirStr += u"folder" + U16(std::to_string(i)) + u";";
  EXPECT_EQ(MakeFolderExclusionPatterns(longList).size(), longList.m_NonIndexDirStr.size() + 1000 * 4);
}

// A slot writes at most one run per file of its range: the run indexes of
// the range before must stay below the first index of the next range, also
// with many files (where 16-bit numbers gave neighbouring ranges one index).
TEST(IndexBuildSlots, FirstRunIndexOfRange_LeavesRoomForOneRunPerFile) {
  struct CCase {
    int32_t m_Files;
    int32_t m_Start;
    int32_t m_Next;
  };
  const CCase cases[] = {
      {3, 1, 2},     {200000, 3, 5}, {200000, 100000, 100001}, {0x7FFFFFFF, 1, 2}, {0x7FFFFFFF, 0x7FFFFFF0, 0x7FFFFFFE},
      {1000, 0, 999}};
  for (const CCase& entry : cases) {
    const uint64_t first = FirstRunIndexOfRange(entry.m_Start, entry.m_Files);
    const uint64_t next = FirstRunIndexOfRange(entry.m_Next, entry.m_Files);
    EXPECT_LE(first + static_cast<uint64_t>(entry.m_Next - entry.m_Start), next)
        << entry.m_Files << " " << entry.m_Start;
  }
  EXPECT_EQ(FirstRunIndexOfRange(0, 100), 0u);
}

TEST(IndexBuildSlots, SlotWorkersInUse_SettingWithinOneToThirtyTwo) {
  EXPECT_EQ(SlotWorkersInUse(1), 1);
  EXPECT_EQ(SlotWorkersInUse(32), 32);
  EXPECT_EQ(SlotWorkersInUse(33), 32);
  EXPECT_EQ(SlotWorkersInUse(-4), SlotWorkersInUse(0));
  EXPECT_GE(SlotWorkersInUse(0), 1);
  EXPECT_LE(SlotWorkersInUse(0), 32);
}

// The statistics' size of the program folder: files and links counted, a
// link never followed, folders walked but not counted.
TEST(IndexBuildStatistics, MeasureFolder_CountsFilesAndLinksAndFollowsNoLink) {
  CTempProgramFolder outside;
  lv::test::WriteFile(outside / "big", std::string(1000, 'b'));
  CTempProgramFolder folder;
  lv::test::WriteFile(folder / "a", "12345");
  lv::test::WriteFile(folder / "sub/deeper/c", "123");
  fs::create_symlink(outside.Path(), folder / "sub/link");
  int64_t bytes = 0;
  int32_t files = 0;
  MeasureFolder(folder.Path16(), &bytes, &files);
  EXPECT_EQ(bytes, 8);
  EXPECT_EQ(files, 3);
}

}  // namespace
