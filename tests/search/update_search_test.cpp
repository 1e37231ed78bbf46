// Updates through the real build and keyword search, as `lvbench build
// --update` and `lvbench search` run them: a file that could not be read, or
// was gone when its slot read it, is found by the next update once it is
// back with its date and size; and a file whose date is not before its read
// is read again, so that a rewrite with the same size and date is found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/foundation_state.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/file_system.h"
#include "platform/utf16.h"
#include "search/keyword_search.h"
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

}  // namespace
