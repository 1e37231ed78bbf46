// CParallelScanner spreads one job over a fixed pool of 32 threads. The
// keyword search's file-name pass builds one for each pass and uses its
// file-name filter job: the threads test the cached file names against the
// file-name filter while the search waits for each verdict in turn. The
// variant-spelling search keeps one for the whole run in the search state.
//
// Every scanner owns its job: its threads are bound to the scanner and job
// mode they were started for, a scanner never runs another's job, and every
// thread is joined before a new job starts and before the scanner dies.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/filter_pattern.h"

class CKeyBitDB;
class CKeyBitReader;
class CVariantResults;
class CWildMatcher;

class CParallelScanner {
 public:
  static constexpr int32_t kThreadCount = 32;
  // Job modes.
  enum EJobMode : int32_t {
    SCANNER_NO_JOB = 0,
    SCANNER_NAME_FILTER = 1,   // test file names against the file-name filter
    SCANNER_VARIANT_SCAN = 2,  // the variant-spelling dictionary search
  };

  CParallelScanner();
  // Aborts the job and joins every thread.
  ~CParallelScanner();
  CParallelScanner(const CParallelScanner&) = delete;
  CParallelScanner& operator=(const CParallelScanner&) = delete;

  // Ends the previous job (WaitThreads with its mode), then starts the 32
  // threads of job `mode`. Returns the number of threads started: a thread
  // the system refuses leaves its slot empty, and its items untested.
  int32_t StartThreads(int32_t mode);
  // Mode 1: waits until every thread has ended. Mode 2: makes the threads
  // stop, waits, and clears the abort flag. Both join the threads and stamp
  // the end time. Any other mode returns at once.
  void WaitThreads(int32_t mode);
  // WaitThreads with the running job's mode; the abort flag ends cleared.
  // The job's view of the key-bit index is let go.
  void StopThreads();
  // Makes the threads stop at their next item, waits for them and clears the
  // abort flag. The job's view of the key-bit index is let go.
  void Abort();
  // True (and the times stamped) when no thread is still running; never
  // waits. Any thread may ask.
  bool IsFinished();
  // An outside stop flag: non-zero makes the threads stop and every wait
  // return. May be set before or while a job runs; null = none.
  void SetCancelFlag(const std::atomic<int32_t>* pCancelFlag);

  // The name-filter job. `names` holds one file name per file number, `verdicts` one
  // byte per file number (0 not yet tested, 1 fails, 2 passes). The previous
  // job ends first; then the filter is copied (its text and its compiled
  // expression) and the verdict buffer sized to cover every name, so that no
  // write of a thread ever moves it. Names and verdicts must stay in place,
  // unresized, until the job has ended; each thread writes only the verdicts
  // of its own items, and a verdict already set is not tested again.
  // Returns the number of threads started.
  int32_t StartNameFilter(const std::vector<std::u16string>& names, std::vector<uint8_t>& verdicts,
                          const CFilterPattern& filter, int32_t mode);
  // The verdict of file `fileNumber` once a thread has written it. Returns 0
  // (not tested) without waiting further when the job was aborted or
  // cancelled, when every thread has ended without testing it (a thread that
  // never started), or at once for a file number outside the names or when
  // no file-name job was started.
  uint8_t WaitForVerdict(int32_t fileNumber);

  int32_t GetJobMode() const { return m_JobMode; }

  // The variant-scan job (search/variant_search.cpp). Ends the previous job, turns
  // `keyword` into its patterns under `options`, takes a view of m_KeyBitDB
  // and starts the threads over it; `found` is emptied and receives the
  // words found. Returns the number of patterns, or -1 when there would be
  // more than 10,000 or one longer than 9,999 units (nothing is started
  // then).
  int32_t StartVariantSearch(const std::u16string& keyword, const std::u16string& options, CVariantResults* found);

  // Variant scan: the patterns the variant search scans (the listing formats the
  // first one as its line pattern).
  std::vector<std::u16string> m_Patterns;
  // Variant scan: the key-bit index read, the normalised keyword, the option boxes
  // and the found words; per thread its number of patterns and the index of
  // the pattern it scans.
  CKeyBitDB* m_KeyBitDB = nullptr;
  // The file and bucket table the threads read, taken together when the
  // job starts, so that a rewrite of the index meanwhile changes nothing
  // that the job sees.
  std::shared_ptr<const CKeyBitReader> m_KeyBitReader;
  std::u16string m_Keyword;
  std::u16string m_Options;
  CVariantResults* m_FoundWords = nullptr;
  std::array<std::atomic<int32_t>, kThreadCount> m_PatternTotal{};
  std::array<std::atomic<int32_t>, kThreadCount> m_PatternDone{};

  // Mode 1 input and output.
  const std::vector<std::u16string>* m_Names = nullptr;
  uint8_t* m_Results = nullptr;  // the verdict bytes, sized before the threads start
  int32_t m_ResultCount = 0;
  // The scanner's own copy of the file-name filter; m_RegexRunaway tells
  // that an expression ran away during the job.
  CFilterPattern m_NameFilter;
  int32_t m_NameFilterMode = FILTER_INCLUDE;

  std::atomic<const std::atomic<int32_t>*> m_CancelFlag{nullptr};
  // Milliseconds of a monotonic clock when the job started and when all its
  // threads were seen ended, and the seconds between them.
  std::atomic<uint32_t> m_StartTick{0};
  std::atomic<uint32_t> m_EndTick{0};
  std::atomic<int32_t> m_Seconds{0};
  // 1 = the threads must stop.
  std::atomic<int32_t> m_Abort{0};

  // Milliseconds of the monotonic clock (wraps like a tick count).
  static uint32_t TickCount();

 private:
  static void ParallelScannerThreadProc(CParallelScanner* scanner, int32_t thread, int32_t mode);
  void FilterNamesThread(int32_t thread);
  void DictionaryThread(int32_t thread);
  // Tests the words of index bytes [start, end) of `reader`'s file against
  // pattern `patternIndex` loaded into `matcher`.
  void ScanSegment(int32_t patternIndex, const CKeyBitReader& reader, int64_t start, int64_t end,
                   CWildMatcher& matcher);
  bool IsCancelled() const;
  bool HaveAllThreadsEnded() const;
  void JoinThreads();
  void StampEndTime();

  // Serialises the owners' calls that start or join the threads.
  std::mutex m_ThreadsLock;
  std::array<std::thread, kThreadCount> m_Threads;
  // 1 from the start of a thread until its procedure has returned.
  std::array<std::atomic<int32_t>, kThreadCount> m_ThreadRunning{};
  std::atomic<int32_t> m_JobMode{SCANNER_NO_JOB};
};
