/*
 * Runs a scanner's jobs on a fixed pool of threads. Every start or stop first joins the previous
 * job's threads under m_ThreadsLock. Each thread clears its own running slot when its procedure
 * returns, which lets IsFinished and WaitForVerdict see that a job has ended without blocking. In
 * the name-filter job, each thread publishes a verdict byte with a release store, and the waiting
 * consumer reads it with an acquire load. The abort flag and the outside cancel flag are checked
 * between items, so a stop takes effect at the next item.
 */
#include "search/parallel_scanner.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "foundation/priority_lock.h"
#include "foundation/wild_matcher.h"
#include "storage/key_bit_db.h"

namespace {

// A waiting consumer first yields this many times before it sleeps 1 ms
// between looks, since the threads usually run just ahead of it.
constexpr int kYieldsBeforeSleeping = 64;

// The first 64 calls only yield; every later call sleeps 1 ms. `polls` belongs to the caller, so
// each new wait starts with cheap yields again.
void PauseWhileWaiting(int& polls) {
  if (polls++ < kYieldsBeforeSleeping)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The verdict bytes are written by one thread and read by the consumer
// while the job runs.
uint8_t LoadVerdict(uint8_t& byte) { return std::atomic_ref<uint8_t>(byte).load(std::memory_order_acquire); }
void StoreVerdict(uint8_t& byte, uint8_t verdict) {
  std::atomic_ref<uint8_t>(byte).store(verdict, std::memory_order_release);
}

// The filter's text and compiled expression; the expression's compiled form
// is shared between the copies and only read.
void CopyFilter(CFilterPattern& target, const CFilterPattern& source) {
  // The source's lock is taken through a const_cast so that its text, expression and flags are
  // copied as one. The copy's runaway flag starts at 0, so only an expression that runs away
  // during this job ends it.
  CPriorityLock lock(const_cast<CPriorityCriticalSection*>(&source.m_Lock));
  target.m_Pattern = source.m_Pattern;
  target.m_Regex = source.m_Regex ? std::make_unique<boost::u32regex>(*source.m_Regex) : nullptr;
  target.m_Changed.store(source.m_Changed.load());
  target.m_RegexInvalid.store(source.m_RegexInvalid.load());
  target.m_RegexRunaway.store(0);
}

}  // namespace

// The millisecond count is cut to 32 bits and so wraps. The unsigned subtraction in StampEndTime
// still gives the right span across a single wrap.
uint32_t CParallelScanner::TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

CParallelScanner::CParallelScanner() = default;

// The abort flag is raised before the join, so the threads quit at their next item instead of
// running to the end of the job.
CParallelScanner::~CParallelScanner() {
  m_Abort.store(1);
  std::lock_guard<std::mutex> lock(m_ThreadsLock);
  JoinThreads();
}

int32_t CParallelScanner::StartThreads(int32_t mode) {
  WaitThreads(m_JobMode.load());
  std::lock_guard<std::mutex> lock(m_ThreadsLock);
  JoinThreads();
  m_JobMode.store(mode);
  m_StartTick.store(TickCount());
  m_EndTick.store(0);
  m_Seconds.store(0);
  int32_t started = 0;
  for (int32_t t = 0; t < kThreadCount; ++t) {
    // The slot is marked running before its thread exists. A thread that ends at once therefore
    // cannot have its 0 overwritten afterwards, and a refused thread's slot is put back to 0 so
    // that HaveAllThreadsEnded does not wait on it.
    m_ThreadRunning[t].store(1, std::memory_order_release);
    try {
      m_Threads[t] = std::thread(&CParallelScanner::ParallelScannerThreadProc, this, t, mode);
      ++started;
    } catch (const std::system_error&) {
      m_ThreadRunning[t].store(0, std::memory_order_release);
    }
  }
  return started;
}

void CParallelScanner::WaitThreads(int32_t mode) {
  if (mode != SCANNER_NAME_FILTER && mode != SCANNER_VARIANT_SCAN) return;
  std::lock_guard<std::mutex> lock(m_ThreadsLock);
  // Variant-scan threads are told to stop, and the flag is cleared after the join so the next job
  // does not start aborted. Name-filter threads run to the end of their items.
  if (mode == SCANNER_VARIANT_SCAN) m_Abort.store(1);
  JoinThreads();
  if (mode == SCANNER_VARIANT_SCAN) m_Abort.store(0);
}

void CParallelScanner::StopThreads() {
  WaitThreads(m_JobMode.load());
  std::lock_guard<std::mutex> lock(m_ThreadsLock);
  JoinThreads();
  m_Abort.store(0);
  m_KeyBitReader.reset();
}

// The key-bit reader is let go only after every thread that could read it has been joined.
void CParallelScanner::Abort() {
  std::lock_guard<std::mutex> lock(m_ThreadsLock);
  m_Abort.store(1);
  JoinThreads();
  m_Abort.store(0);
  m_KeyBitReader.reset();
}

// Each call that finds all threads ended stamps the current time again, so m_Seconds keeps growing
// across later calls.
bool CParallelScanner::IsFinished() {
  if (!HaveAllThreadsEnded()) return false;
  StampEndTime();
  return true;
}

void CParallelScanner::SetCancelFlag(const std::atomic<int32_t>* pCancelFlag) { m_CancelFlag.store(pCancelFlag); }

int32_t CParallelScanner::StartNameFilter(const std::vector<std::u16string>& names, std::vector<uint8_t>& verdicts,
                                          const CFilterPattern& filter, int32_t mode) {
  // The previous job's threads may still read the filter and write into
  // their verdict buffer: they end before anything is replaced.
  WaitThreads(m_JobMode.load());
  {
    std::lock_guard<std::mutex> lock(m_ThreadsLock);
    JoinThreads();
  }
  // The flag is cleared only after the old threads are joined, so a stop raised for the old job,
  // for example by a cancelled wait, does not stop the new one.
  m_Abort.store(0);
  CopyFilter(m_NameFilter, filter);
  m_NameFilterMode = mode;
  // The buffer only grows, and verdicts already in it are kept and skipped by the threads. For
  // example, 100 names and an empty buffer give 100 bytes of VERDICT_UNKNOWN.
  if (verdicts.size() < names.size()) verdicts.resize(names.size(), VERDICT_UNKNOWN);
  m_Names = &names;
  m_Results = verdicts.data();
  m_ResultCount = static_cast<int32_t>(std::min<size_t>(verdicts.size(), INT32_MAX));
  return StartThreads(SCANNER_NAME_FILTER);
}

uint8_t CParallelScanner::WaitForVerdict(int32_t fileNumber) {
  if (m_JobMode.load() != SCANNER_NAME_FILTER || m_Names == nullptr) return VERDICT_UNKNOWN;
  if (fileNumber < 0 || fileNumber >= m_ResultCount) return VERDICT_UNKNOWN;
  uint8_t& byte = m_Results[fileNumber];
  // A file number that lies within the buffer but past the names belongs to no thread, so its byte
  // is returned as it stands.
  if (static_cast<size_t>(fileNumber) >= m_Names->size()) return LoadVerdict(byte);
  int polls = 0;
  for (;;) {
    const uint8_t verdict = LoadVerdict(byte);
    if (verdict != VERDICT_UNKNOWN) return verdict;
    if (m_Abort.load() != 0) return VERDICT_UNKNOWN;
    if (IsCancelled()) {
      // Raising abort here also makes the threads stop at their next item.
      m_Abort.store(1);
      return VERDICT_UNKNOWN;
    }
    // A thread may write the verdict and end between the two looks.
    if (HaveAllThreadsEnded()) return LoadVerdict(byte);
    PauseWhileWaiting(polls);
  }
}

void CParallelScanner::ParallelScannerThreadProc(CParallelScanner* scanner, int32_t thread, int32_t mode) {
  if (mode == SCANNER_NAME_FILTER) scanner->FilterNamesThread(thread);
  if (mode == SCANNER_VARIANT_SCAN) scanner->DictionaryThread(thread);
  // This release store comes after the thread's last verdict store, so a consumer that reads 0
  // with acquire also sees every verdict the thread wrote.
  scanner->m_ThreadRunning[thread].store(0, std::memory_order_release);
}

void CParallelScanner::FilterNamesThread(int32_t thread) {
  CWildMatcher matcher;
  matcher.m_pLock.reset();
  const std::vector<std::u16string>& names = *m_Names;
  const int32_t count = static_cast<int32_t>(std::min<size_t>(names.size(), static_cast<size_t>(m_ResultCount)));
  // Items are striped over the threads. With 100 names, thread 3 tests items 3, 35, 67 and 99.
  for (int32_t i = thread; i < count; i += kThreadCount) {
    if (m_Abort.load() != 0) break;
    if (IsCancelled()) {
      m_Abort.store(1);
      break;
    }
    uint8_t& byte = m_Results[i];
    if (LoadVerdict(byte) != VERDICT_UNKNOWN) continue;
    const bool passes = PassesPathFilter(names[i], m_NameFilter, FILTER_PART_NAME, m_NameFilterMode, matcher);
    // A verdict of an expression that ran away is no verdict: it is left
    // untested and the job ends.
    if (m_NameFilter.m_RegexRunaway.load() != 0) {
      m_Abort.store(1);
      break;
    }
    // This release store pairs with the acquire load in WaitForVerdict.
    StoreVerdict(byte, passes ? VERDICT_PASSES : VERDICT_FAILS);
  }
}

bool CParallelScanner::IsCancelled() const {
  const std::atomic<int32_t>* flag = m_CancelFlag.load();
  return flag != nullptr && flag->load() != 0;
}

bool CParallelScanner::HaveAllThreadsEnded() const {
  return std::all_of(m_ThreadRunning.begin(), m_ThreadRunning.end(),
                     [](const std::atomic<int32_t>& running) { return running.load(std::memory_order_acquire) == 0; });
}

void CParallelScanner::JoinThreads() {
  for (std::thread& thread : m_Threads)
    if (thread.joinable()) thread.join();
  StampEndTime();
}

// The span is whole seconds, so a start at 1,000 ms and an end at 3,500 ms give 2.
void CParallelScanner::StampEndTime() {
  const uint32_t end = TickCount();
  m_EndTick.store(end);
  m_Seconds.store(static_cast<int32_t>((end - m_StartTick.load()) / 1000));
}
