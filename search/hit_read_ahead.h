// The read-ahead of the hit-line listing: a few threads take the next hits
// in turn, read each one's path, sort it into its grid cell and, when the
// listing lists that cell, load, decode and scan the file (ScanHitFile),
// while the listing worker lists the hits before them; the worker takes
// each hit in the order of the hit list, so its rows are those it would
// have found itself, in the same order, and it reads no hit's record again.
// Memory is bounded: at most kMaxFilesAhead taken hits, holding at most
// kMaxUnitsAhead units of lines, wait for the worker. The listing's stop
// flag ends the threads' loads and scans at once, and the destructor stops
// and joins every thread.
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

#include "search/hit_file_records.h"
#include "search/hit_line_scan.h"

struct CFoundationState;
struct CIndexerState;
struct CSearchState;

// One hit as the listing takes it.
struct CTakenHit {
  // False when the file list holds no path for the file.
  bool m_HasPath = false;
  // Its extension-grid cell; 0 when it has none (no path, or a stop).
  int32_t m_Cell = 0;
  std::u16string m_MappedPath;
  // The scan of the file; made only for a hit with a path whose cell the
  // listing lists (m_Scanned).
  bool m_Scanned = false;
  CHitFileLines m_Lines;
};

class CHitReadAhead {
 public:
  // Hits taken by the threads that may wait for the listing worker: enough
  // that the others go on while one thread reads a large file for tens of
  // milliseconds (most hits hold a few lines; kMaxUnitsAhead bounds them).
  static constexpr size_t kMaxFilesAhead = 512;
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

  // Hit `position` (file `fileNumber`), which the listing worker lists now:
  // as a thread took it, waited for while the thread works, or, when no
  // thread took it, taken here with the worker's own `reader` and `finder`.
  // The hits before it are let go. A stop of the listing while waiting
  // gives a hit without a cell whose scan is cancelled.
  CTakenHit Take(int32_t position, int32_t fileNumber, CDocText& reader, CKeyFinder& finder);

  // The number of threads a listing starts on this machine: a few, leaving
  // a processor to the rest of the program.
  static int32_t ThreadsToStart();

 private:
  struct CTaking {
    bool m_Ready = false;
    CTakenHit m_Hit;
  };

  void ThreadMain();
  bool Stopped() const;
  // Waits while hit `position` is not in the hit list and the search goes
  // on; false when it never will be (or on stop).
  bool WaitForHit(int32_t position);
  // Reads the path of hit `position`, its cell and, when the cell is
  // listed, its lines.
  CTakenHit TakeHit(int32_t position, int32_t fileNumber, CDocText& reader, CHitFileRecords& records,
                    CKeyFinder& finder, const std::atomic<int32_t>& cancel);
  void Publish(int32_t position, CTakenHit hit);
  // Whether another hit may be taken ahead; under m_Lock.
  bool HasRoom() const;
  // Lets go of the hits before `position`; under m_Lock.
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
  // The hit the worker waits for is ready (or will never be taken).
  std::condition_variable m_Ready;
  // A thread that waits for room may take another hit.
  std::condition_variable m_Room;
  // The next hit position a thread takes, and the one the worker lists.
  int32_t m_NextPosition = 0;
  int32_t m_ListedPosition = 0;
  // Positions taken by a thread, done or being worked on.
  std::map<int32_t, CTaking> m_Taken;
  size_t m_UnitsAhead = 0;
  // The records of the hits that the worker takes itself.
  CHitFileRecords m_WorkerRecords;
  std::vector<std::thread> m_Threads;
};
