// Updates through the real build and keyword search, as `lvbench build
// --update` and `lvbench search` run them: a file that could not be read, or
// was gone when its slot read it, is found by the next update once it is
// back with its date and size; a file whose date is not before its read is
// read again, so that a rewrite with the same size and date is found; and
// after files are replaced and deleted, the update's word database holds
// what a fresh build of the folder holds, the postings of the replaced and
// deleted files left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/grow_buffer.h"
#include "indexer/date_tokens.h"
#include "indexer/file_name_db.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/file_system.h"
#include "platform/utf16.h"
#include "search/keyword_search.h"
#include "storage/word_db.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// The time of the corpus files: well before any build, as a user's files.
constexpr int64_t kCorpusTime = 1700000000;
constexpr auto kSlotPoll = std::chrono::milliseconds(10);

// The words of an index with their postings, file numbers given as paths,
// so that two indexes of one folder compare whatever numbers their files
// got: word -> sorted postings "path|ints...". A date token names its file
// in the word itself, which becomes the path too.
using CWordsByPath = std::map<std::u16string, std::vector<std::string>>;

CWordsByPath WordsByPath(CIndexerState& state) {
  auto pathOf = [&](int32_t file) {
    std::u16string path;
    state.m_fileNameDB.GetName(file, path);
    return lv::Utf16ToUtf8(path);
  };
  CWordsByPath words;
  CGrowBuffer key;
  CGrowBuffer postings;
  for (int32_t i = 0; i < state.m_WordDB.GetCount(); ++i) {
    EXPECT_TRUE(state.m_WordDB.GetRecord(i, key, postings));
    std::u16string word(key.GetCharPtr(0), static_cast<size_t>(key.GetLength()));
    if (word.size() == static_cast<size_t>(kDateTokenLength) && word.starts_with(kDateTokenPrefix)) {
      const int32_t file = std::stoi(lv::Utf16ToUtf8(word.substr(kTokenFilePos, 8)));
      word.replace(kTokenFilePos, 8, lv::Utf8ToUtf16(pathOf(file)));
    }
    const int32_t ints = postings.GetIntCount();
    const bool dateGroups = ints > 0 && static_cast<uint32_t>(postings.GetInt(0)) >= CWordDB::kDateGroupBase;
    const int32_t stride = dateGroups ? kDateGroupInts : CWordDB::kPairInts;
    const int32_t fileField = dateGroups ? DATEGROUP_FILE : 0;
    std::vector<std::string>& entries = words[word];
    for (int32_t at = 0; at + stride <= ints; at += stride) {
      std::string entry = pathOf(postings.GetInt(at + fileField));
      for (int32_t field = 0; field < stride; ++field) {
        if (field != fileField) entry += "|" + std::to_string(postings.GetInt(at + field));
      }
      entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end());
  }
  return words;
}

// Builds in the program folder given, with its own state and workers, as a
// user who deleted the index would.
CWordsByPath FreshBuildWords(const std::string& corpus, const CSettings& settings) {
  lv::test::CTempProgramFolder program;
  auto state = std::make_unique<CIndexerState>();
  auto workers = std::make_unique<CFoundationState>();
  StartIndexWorkers(*workers, *state, kSlotPoll);
  EXPECT_EQ(OpenIndex(*workers, *state, kIndexOpenReadWrite), INDEX_OPEN_OK);
  state->m_IndexFolder = lv::Utf8ToUtf16(corpus);
  EXPECT_EQ(RunIndexBuild(*workers, *state, settings), BUILD_DONE);
  CWordsByPath words = WordsByPath(*state);
  workers.reset();
  return words;
}

// Moves a file out of the folder once the scan has listed it, before any
// slot reads it.
class CMoveAwayWhenReadingStarts : public IIndexBuildObserver {
 public:
  CMoveAwayWhenReadingStarts(std::string from, std::string to) : m_From(std::move(from)), m_To(std::move(to)) {}
  void OnBuildActivity(int32_t activity) override {
    if (activity == ACT_BUILD_WORDS) fs::rename(m_From, m_To);
  }

 private:
  std::string m_From;
  std::string m_To;
};

class UpdateSearchConcurrent : public lv::test::CSearchEngineTest {
 protected:
  void SetUp() override {
    CSearchEngineTest::SetUp();
    StartIndexWorkers(*m_Workers, *m_Index, kSlotPoll);
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
    m_Root = fs::canonical(m_Corpus.Path()).string() + "/";
  }

  void Write(const std::string& name, const std::string& text, int64_t time = kCorpusTime) {
    lv::test::WriteFileAt(m_Corpus / name, text, time);
  }

  // The files the keyword search finds for `key`, below the corpus folder.
  std::vector<std::string> Found(const std::u16string& key) {
    CSearchRequest request;
    request.m_SearchText = key;
    PrepareSearchRequest(*m_Search, request);
    RequestSearch(*m_Workers, *m_Search);
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search, nullptr);
    m_Workers->m_SearchCtl.m_Request = 0;
    std::vector<std::string> paths;
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      std::u16string path;
      m_Index->m_fileNameDB.GetName(m_Search->m_HitFiles.GetInt(i), path);
      paths.push_back(lv::Utf16ToUtf8(path).substr(m_Root.size()));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  using CPaths = std::vector<std::string>;

  // Every call the index makes goes through this stand-in, which fails
  // nothing unless a test asks it to. Declared after the base's state, it
  // outlives it: the state closes its files in TearDown.
  lv::test::CFaultFileSystem m_Disk;
  lv::CScopedFileSystem m_DiskScope{m_Disk};
  lv::test::CRecordingMessageBox m_Boxes;
  std::string m_Root;
};

TEST_F(UpdateSearchConcurrent, FileUnreadableAtAnUpdate_IsFoundByTheNextUpdateOnceReadable) {
  Write("a.txt", "alphaword here\n");
  ASSERT_EQ(Build(), BUILD_DONE);
  Write("b.txt", "bravoword there\n");
  m_Disk.FailCallsOn(lv::EFileCall::Open, lv::Utf8ToUtf16(m_Root + "b.txt"), EACCES);
  ASSERT_EQ(Build(), BUILD_DONE);
  EXPECT_EQ(Found(u"bravoword"), CPaths{});

  // Readable again, as after a chmod: its date and size are as they were.
  m_Disk.ClearFaults();
  ASSERT_EQ(Build(), BUILD_DONE);
  EXPECT_EQ(Found(u"bravoword"), CPaths{"b.txt"});
  EXPECT_EQ(Found(u"alphaword"), CPaths{"a.txt"});
}

TEST_F(UpdateSearchConcurrent, FileGoneWhenItsSlotReadsIt_IsFoundByTheNextUpdateOnceBack) {
  Write("a.txt", "alphaword here\n");
  ASSERT_EQ(Build(), BUILD_DONE);
  Write("b.txt", "bravoword there\n");
  const std::string away = m_Program / "b.txt";
  CMoveAwayWhenReadingStarts moving(m_Corpus / "b.txt", away);
  ASSERT_EQ(Build(&moving), BUILD_DONE);
  EXPECT_EQ(Found(u"bravoword"), CPaths{});

  // Back with its date and size, as a file moved out and back while an
  // update ran.
  fs::rename(away, m_Corpus / "b.txt");
  ASSERT_EQ(Build(), BUILD_DONE);
  EXPECT_EQ(Found(u"bravoword"), CPaths{"b.txt"});
}

// A file whose date is not before the second of its read may be rewritten
// after the read with the same size and still the same date, the second
// counting whole: the next update reads it again. The date lies ahead of the
// clock here, so that the read cannot fall in a later second whatever the
// machine's load.
TEST_F(UpdateSearchConcurrent, FileDatedNotBeforeItsRead_RewriteWithSameSizeAndDateIsFoundByTheNextUpdate) {
  const int64_t ahead = static_cast<int64_t>(std::time(nullptr)) + 3600;
  Write("a.txt", "alpha wordone\n", ahead);
  Write("b.txt", "bravo steady\n");
  ASSERT_EQ(Build(), BUILD_DONE);
  EXPECT_EQ(Found(u"wordone"), CPaths{"a.txt"});

  Write("a.txt", "alpha wordtwo\n", ahead);
  ASSERT_EQ(Build(), BUILD_DONE);
  EXPECT_EQ(Found(u"wordtwo"), CPaths{"a.txt"});
  EXPECT_EQ(Found(u"wordone"), CPaths{});
  EXPECT_EQ(Found(u"alpha"), CPaths{"a.txt"});
  EXPECT_EQ(Found(u"steady"), CPaths{"b.txt"});
}

TEST_F(UpdateSearchConcurrent, ReplacedAndDeletedFiles_UpdateHoldsTheWordsOfAFreshBuild) {
  m_Settings.m_TimeIndexFLG = 1;
  auto text = [](int i, const std::string& word) {
    return "common words " + word + " tail\nmeeting 2020/1/" + std::to_string(i % 28 + 1) + " here\n" +
           (i % 3 == 0 ? "shared" : "other") + " line\n";
  };
  for (int i = 0; i < 12; ++i)
    Write("d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt", text(i, "w" + std::to_string(i)));
  Write("d0/gone.txt", text(40, "onlyingone"));
  ASSERT_EQ(Build(), BUILD_DONE);

  // Two rounds of ordinary changes, each read by an update that merges.
  Write("d1/f1.txt", text(1, "replacedonce"));
  fs::remove(m_Corpus / "d0/gone.txt");
  Write("d2/f12.txt", text(12, "w12"));
  ASSERT_EQ(Build(), BUILD_DONE);
  Write("d1/f1.txt", text(1, "replacedtwice here"));
  Write("d0/f3.txt", text(3, "w3 plus"));
  fs::remove(m_Corpus / "d1/f4.txt");
  Write("d1/f13.txt", text(13, "w13"));
  ASSERT_EQ(Build(), BUILD_DONE);

  const CWordsByPath updated = WordsByPath(*m_Index);
  EXPECT_EQ(updated, FreshBuildWords(m_Corpus.Path(), m_Settings));
  EXPECT_EQ(updated.count(u"ONLYINGONE"), 0u);
  EXPECT_EQ(updated.count(u"REPLACEDONCE"), 0u);
  EXPECT_EQ(Found(u"replacedtwice"), CPaths{"d1/f1.txt"});
  EXPECT_EQ(Found(u"w4"), CPaths{});
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

}  // namespace
