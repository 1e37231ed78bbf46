// The key-bit job of the build worker: who may ask for it, what it builds
// and what it leaves alone, how it is told from a build, and that a key-bit
// index cut short by the terminate flag is never written.
#include "indexer/key_bit_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "foundation/worker_control.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/utf16.h"
#include "storage/key_bit_db.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

TEST(KeyBitJobRequest, OnlyTheLockHolderWithAnIdleWorkerGetsTheJob) {
  CTempProgramFolder program;
  const struct {
    const char* m_Name;
    bool m_HoldsLockFile;
    uint32_t m_OpenMode;
    int32_t m_PendingRequest;
    int32_t m_Expected;
  } cases[] = {
      {"lock file held by another instance", false, kIndexOpenReadWrite, 0, KEYBIT_JOB_NOT_LOCK_HOLDER},
      {"index open read-only", true, kIndexOpenReadOnly, 0, KEYBIT_JOB_NOT_LOCK_HOLDER},
      {"a build pending or running", true, kIndexOpenReadWrite, 1, KEYBIT_JOB_WORKER_BUSY},
      {"lock holder, worker idle", true, kIndexOpenReadWrite, 0, KEYBIT_JOB_REQUESTED},
  };
  for (const auto& c : cases) {
    CFoundationState workers;
    CIndexerState state;
    state.m_IndexOpenMode = static_cast<int32_t>(c.m_OpenMode);
    workers.m_BuildCtl.m_Request = c.m_PendingRequest;
    workers.m_BuildCtl.m_Stop = 1;
    EXPECT_EQ(RequestKeyBitJob(workers, state, c.m_HoldsLockFile), c.m_Expected) << c.m_Name;
    const bool requested = c.m_Expected == KEYBIT_JOB_REQUESTED;
    EXPECT_EQ(workers.m_BuildCtl.m_JobKind.load(), requested ? BUILD_JOB_KEY_BIT : BUILD_JOB_INDEX) << c.m_Name;
    EXPECT_EQ(workers.m_BuildCtl.m_Stop.load(), requested ? 0 : 1) << c.m_Name;
  }
}

TEST(KeyBitJobRequest, BuildJobIsToldFromTheKeyBitJob) {
  const struct {
    int32_t m_Request;
    int32_t m_Kind;
    bool m_Build;
    bool m_KeyBit;
  } cases[] = {
      {0, BUILD_JOB_INDEX, false, false},
      {1, BUILD_JOB_INDEX, true, false},
      {1, BUILD_JOB_KEY_BIT, false, true},
      {0, BUILD_JOB_KEY_BIT, false, false},
      // The worker has taken the request and runs the job.
      {kRequestTaken, BUILD_JOB_INDEX, true, false},
      {kRequestTaken, BUILD_JOB_KEY_BIT, false, true},
  };
  for (const auto& c : cases) {
    CFoundationState workers;
    workers.m_BuildCtl.m_JobKind = c.m_Kind;
    workers.m_BuildCtl.m_Request = c.m_Request;
    EXPECT_EQ(IsBuildJobRunning(workers), c.m_Build) << c.m_Request << " " << c.m_Kind;
    EXPECT_EQ(IsKeyBitJobRunning(workers), c.m_KeyBit) << c.m_Request << " " << c.m_Kind;
  }
}

// An index built with the key-bit step skipped, as the wizard's "一部のDB作成を
// スキップする" leaves it: the variant search finds its key-bit index empty.
class KeyBitJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lv::test::WriteFile(m_Corpus / "words.txt", "color colour calor\n");
    m_State = std::make_unique<CIndexerState>();
    m_Workers = std::make_unique<CFoundationState>();
    ASSERT_EQ(OpenIndex(*m_Workers, *m_State, kIndexOpenReadWrite), INDEX_OPEN_OK);
    CSettings settings;
    settings.m_KeyBITDB_SKIP = 1;
    m_State->m_IndexFolder = lv::Utf8ToUtf16(m_Corpus.Path());
    ASSERT_EQ(RunIndexBuild(*m_Workers, *m_State, settings), BUILD_DONE);
    ASSERT_TRUE(m_State->m_KeyBitDB.IsEmpty());
  }
  void TearDown() override {
    // Workers borrow the state: they end first.
    m_Workers.reset();
    m_State.reset();
  }

  bool FileExists() const { return std::filesystem::exists(m_Program / "_lv_index/BinaryDB_00000.cdb"); }
  std::string FileBytes() const { return lv::test::ReadFile(m_Program / "_lv_index/BinaryDB_00000.cdb"); }

  CTempProgramFolder m_Corpus;
  CTempProgramFolder m_Program;
  lv::test::CRecordingMessageBox m_Boxes;
  std::unique_ptr<CIndexerState> m_State;
  std::unique_ptr<CFoundationState> m_Workers;
};

// The job runs on the build worker, never on the thread that asks for it,
// and leaves the build's numbers, the activity and the settings alone.
TEST_F(KeyBitJobTest, ConcurrentKeyBitJob_BuildWorkerBuildsTheEmptyIndexAndNothingElse) {
  std::atomic<int32_t> ranKind{-1};
  std::atomic<bool> ranOnWorker{false};
  const std::thread::id requester = std::this_thread::get_id();
  m_Workers->m_BuildCtl.Start(m_Workers->m_TerminateFLG, std::chrono::milliseconds(1), EWorkerPriority::Normal, [&] {
    ranOnWorker = std::this_thread::get_id() != requester;
    ranKind = RunBuildWorkerJob(*m_Workers, *m_State);
  });
  m_Workers->m_Activity = ACT_READY;
  m_State->m_BuildResult = BUILD_NOT_RUN;
  m_State->m_LVTotalFileCount = -7;
  ASSERT_EQ(RequestKeyBitJob(*m_Workers, *m_State, true), KEYBIT_JOB_REQUESTED);
  EXPECT_FALSE(IsBuildJobRunning(*m_Workers));
  while (m_Workers->m_BuildCtl.m_Request.load(std::memory_order_acquire) != 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  EXPECT_EQ(ranKind.load(), BUILD_JOB_KEY_BIT);
  EXPECT_TRUE(ranOnWorker.load());
  EXPECT_FALSE(m_State->m_KeyBitDB.IsEmpty());
  const std::shared_ptr<const CKeyBitReader> reader = m_State->m_KeyBitDB.OpenReader();
  const std::u16string color = u"COLOR";
  int64_t start = 0, end = 0;
  ASSERT_TRUE(reader->GetBucket(m_State->m_KeyBitDB.Signature(color.data(), 5), start, end));
  // COLOR and CALOR share their bucket: five codes and a terminator each.
  EXPECT_EQ(end - start, 12);
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_READY);
  EXPECT_EQ(m_State->m_BuildResult.load(), BUILD_NOT_RUN);
  EXPECT_EQ(m_State->m_LVTotalFileCount.load(), -7);
  EXPECT_EQ(m_State->m_KeyBitJobFailed.load(), 0);
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(KeyBitJobTest, BuildWorkerJob_RunsTheJobItsKindNames) {
  m_Workers->m_BuildCtl.m_JobKind = BUILD_JOB_INDEX;
  m_State->m_BuildResult = BUILD_NOT_RUN;
  EXPECT_EQ(RunBuildWorkerJob(*m_Workers, *m_State), BUILD_JOB_INDEX);
  EXPECT_EQ(m_State->m_BuildResult.load(), BUILD_DONE);
  // The build kept the skip of its options.
  EXPECT_TRUE(m_State->m_KeyBitDB.IsEmpty());

  m_Workers->m_BuildCtl.m_JobKind = BUILD_JOB_KEY_BIT;
  EXPECT_EQ(RunBuildWorkerJob(*m_Workers, *m_State), BUILD_JOB_KEY_BIT);
  EXPECT_FALSE(m_State->m_KeyBitDB.IsEmpty());
}

TEST_F(KeyBitJobTest, KeyBitJob_WritesNothingWithoutWriteAccessOrWhenTheIndexExists) {
  m_State->m_IndexOpenMode = static_cast<int32_t>(kIndexOpenReadOnly);
  RunKeyBitJob(*m_Workers, *m_State);
  EXPECT_TRUE(m_State->m_KeyBitDB.IsEmpty());
  EXPECT_FALSE(FileExists());

  m_State->m_IndexOpenMode = static_cast<int32_t>(kIndexOpenReadWrite);
  RunKeyBitJob(*m_Workers, *m_State);
  ASSERT_FALSE(m_State->m_KeyBitDB.IsEmpty());
  std::filesystem::remove(m_Program / "_lv_index/BinaryDB_00000.cdb");
  // A second request finds the index built and leaves it as it is.
  RunKeyBitJob(*m_Workers, *m_State);
  EXPECT_FALSE(FileExists());
}

// A key-bit index that cannot be written, or not made durable, is a failure
// that the user is told of.
TEST_F(KeyBitJobTest, KeyBitJobThatCannotWriteTheIndex_ReportsTheFailure) {
  const struct {
    lv::test::CFileFault m_Fault;
    bool m_Empty;  // whether the index stays without a table
  } cases[] = {
      {{lv::EFileCall::Write, 1, lv::test::kEveryLaterCall, ENOSPC}, true},
      {{lv::EFileCall::Rename, 1, lv::test::kEveryLaterCall, EIO}, true},
      // Last: the file is in place, so the index is no longer empty.
      {{lv::EFileCall::SyncFolder, 1, lv::test::kEveryLaterCall, EIO}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(lv::test::DescribeFault(c.m_Fault));
    lv::test::CRecordingMessageBox boxes;
    {
      lv::test::CFaultFileSystem disk;
      lv::CScopedFileSystem scoped(disk);
      disk.AddFault(c.m_Fault);
      ASSERT_EQ(RequestKeyBitJob(*m_Workers, *m_State, true), KEYBIT_JOB_REQUESTED);
      RunKeyBitJob(*m_Workers, *m_State);
      m_Workers->m_BuildCtl.m_Request = 0;
      EXPECT_GT(disk.GetFailedCallCount(), 0);
    }
    EXPECT_EQ(m_State->m_KeyBitDB.IsEmpty(), c.m_Empty);
    EXPECT_EQ(m_State->m_KeyBitJobFailed.load(), 1);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].m_Text, kKeyBitJobFailedMessage);
  }
}

// The terminate flag ends the walk of the words early: what it collected is
// not a complete index and must not replace the one written last.
TEST_F(KeyBitJobTest, KeyBitIndexCutShortByTerminate_KeepsTheIndexWrittenLast) {
  RunKeyBitJob(*m_Workers, *m_State);
  const std::string before = FileBytes();
  ASSERT_FALSE(before.empty());
  m_Workers->m_TerminateFLG = 1;
  BuildKeyBitIndex(*m_Workers, *m_State);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_FALSE(m_State->m_KeyBitDB.IsEmpty());
}

}  // namespace
