// The read-ahead of the hit-line listing: a few threads load, decode and
// scan the next hit files (ScanHitFile) while the listing worker lists the
// files before them; the worker takes each file's lines in the order of the
// hit list, so its rows are those it would have found itself, in the same
// order. Memory is bounded: at most kMaxFilesAhead scanned files, holding at
// most kMaxUnitsAhead units of lines, wait for the worker. The listing's
// stop flag ends the threads' loads and scans at once, and the destructor
// stops and joins every thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/hit_line_scan.h"

struct CFoundationState;
struct CIndexerState;
struct CSearchState;

class CHitReadAhead {
 public:
  // Scanned files that may wait for the listing worker.
  static constexpr size_t kMaxFilesAhead = 64;
  // Units of lines that they may hold together; a file that the worker waits
  // for is scanned whatever they hold.
  static constexpr size_t kMaxUnitsAhead = 16 << 20;

  // Starts `threads` threads on the hits of `search` from position 0 on.
  // `selectedCells` tells, per extension-grid cell, whether the listing
  // lists its files; files of other cells are not read. Every part must
  // outlive the object.
  CHitReadAhead(CFoundationState& workers, CIndexerState& index, CSearchState& search, const CHitLineQuery& query,
                std::vector<bool> selectedCells, int32_t threads);
  // Stops the threads and joins them.
  ~CHitReadAhead();
  CHitReadAhead(const CHitReadAhead&) = delete;
  CHitReadAhead& operator=(const CHitReadAhead&) = delete;

  // The lines of hit `position` (file `fileNumber` at `mappedPath`), which
  // the listing worker lists now: the scan a thread made, waited for while
  // it runs, or, when no thread took the file, the scan made here with the
  // worker's own `reader` and `finder`. The scans of earlier positions are
  // let go. A stop of the listing while waiting gives a cancelled scan.
  CHitFileLines Take(int32_t position, int32_t fileNumber, const std::u16string& mappedPath, CDocText& reader,
                     CKeyFinder& finder);

  // The number of threads a listing starts on this machine: a few, leaving
  // a processor to the rest of the program.
  static int32_t ThreadsToStart();

 private:
  struct CScan {
    bool m_Ready = false;
    CHitFileLines m_Lines;
  };

  void ThreadMain();
  bool Stopped() const;
  // Waits while hit `position` is not in the hit list and the search goes
  // on; false when it never will be (or on stop).
  bool WaitForHit(int32_t position);
  // The mapped path of hit `position` when a thread should scan it: it has
  // a path and its cell is listed.
  bool HitToScan(int32_t position, int32_t fileNumber, std::u16string& mappedPath);
  void Publish(int32_t position, CHitFileLines lines);
  // Lets go of the scans before `position`; under m_Lock.
  void DropBefore(int32_t position);

  CFoundationState& m_Workers;
  CIndexerState& m_Index;
  CSearchState& m_Search;
  const CHitLineQuery m_Query;
  const std::vector<bool> m_SelectedCells;

  // Raised by the destructor or by the listing's stop; the threads' readers
  // and scans are cancelled by it.
  std::atomic<int32_t> m_Stop{0};
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  // The next hit position a thread takes, and the one the worker lists.
  int32_t m_NextPosition = 0;
  int32_t m_ListedPosition = 0;
  // Positions taken by a thread, scanned or being scanned.
  std::map<int32_t, CScan> m_Scans;
  size_t m_UnitsAhead = 0;
  std::vector<std::thread> m_Threads;
};
