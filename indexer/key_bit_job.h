// The jobs of the index-build worker: the index build, and the key-bit job
// that builds a missing key-bit index for the variant search without a whole
// build. The window asks for the key-bit job here, runs RunBuildWorkerJob as
// the build worker's job, and tells a running build from any other job of the
// worker with IsBuildJobRunning.
#pragma once

#include <cstdint>
#include <string_view>

struct CFoundationState;
struct CIndexerState;
class IIndexBuildObserver;

// Answers of RequestKeyBitJob.
enum EKeyBitJobRequest : int32_t {
  KEYBIT_JOB_REQUESTED = 0,
  // This instance does not hold the lock file, or the index is not open for
  // writing: only the lock holder writes the index.
  KEYBIT_JOB_NOT_LOCK_HOLDER = 1,
  // The build worker has a job pending or running (a build writes the
  // key-bit index itself at its end).
  KEYBIT_JOB_WORKER_BUSY = 2,
};

// Posted by the key-bit job when the key-bit index could not be written.
inline constexpr std::u16string_view kKeyBitJobFailedMessage =
    u"表記ゆれ検索用のインデックスをディスクに書き込めなかった為、表記ゆれ検索を実行できません。\r\n"
    u"ディスクの空きと書き込み権限を確かめて下さい。";

// Asks the build worker for the key-bit job: stores its kind, clears the
// stop flag and the last job's failure and raises the request, unless one
// of the refusals applies. The
// caller has stopped every reader of the key-bit file first (the variant
// scan: search/variant_search.h RequestKeyBitIndex does both). Called on the
// thread that requests the worker's jobs (the UI thread).
int32_t RequestKeyBitJob(CFoundationState& workers, CIndexerState& state, bool holdsLockFile);

// The key-bit job: builds the key-bit index from the word database when it
// is still empty and the index is open for writing. An index that could not
// be written (or made durable) sets m_KeyBitJobFailed and posts
// kKeyBitJobFailedMessage: the scan that waits for the job must not run. It
// touches nothing else: no statistics, no settings, no activity code.
void RunKeyBitJob(CFoundationState& workers, CIndexerState& state);

// The job of the index-build worker: runs the job that m_BuildCtl's
// m_JobKind names (EBuildJobKind) and returns that kind, so that the caller
// copies the statistics and saves the settings after a build only.
int32_t RunBuildWorkerJob(CFoundationState& workers, CIndexerState& state, IIndexBuildObserver* observer = nullptr);

// True while the build worker has an index build requested or running; the
// key-bit job does not count. What the window asks before it closes, in its
// title and wherever a build would refuse or change what it does.
bool IsBuildJobRunning(const CFoundationState& workers);
// True while the key-bit job is requested or running.
bool IsKeyBitJobRunning(const CFoundationState& workers);
