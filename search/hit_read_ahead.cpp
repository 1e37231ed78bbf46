/*
 * Runs a few read-ahead threads that claim hit positions in order, find each hit's path and grid
 * cell, scan the file when its cell is selected, and park the result in m_Taken for the listing
 * worker. Take hands the worker each position in order: a parked result, a wait for a thread still
 * on it, or a scan of its own when no thread claimed it. m_NextPosition, m_ListedPosition, m_Taken
 * and m_UnitsAhead are shared under m_Lock. HasRoom bounds how far the threads run ahead, and
 * Publish throws away results the worker has already passed.
 */
#include "search/hit_read_ahead.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "foundation/foundation_state.h"
#include "indexer/doc_text.h"
#include "indexer/indexer_state.h"
#include "search/grid_classification.h"
#include "search/search_state.h"

namespace {

// How often a waiting thread looks at the listing's stop flag and at the
// growing hit list.
constexpr std::chrono::milliseconds kPoll{2};
// A thread's reader lets its buffers go after a file whose raw bytes and
// text held more than this, so that idle readers hold little.
constexpr int64_t kKeptReaderBytes = 16 << 20;
// Upper bound for ThreadsToStart.
constexpr int32_t kMostThreads = 4;

}  // namespace

CHitReadAhead::CHitReadAhead(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                             const CHitLineQuery& query, std::vector<bool> selectedCells, int32_t threads)
    : m_Workers(workers),
      m_Index(index),
      m_Search(search),
      m_Query(query),
      m_SelectedCells(std::move(selectedCells)),
      m_WorkerRecords(index.m_fileNameDB) {
  // The threads start in the body, so every member that ThreadMain reads is already constructed.
  // When a thread cannot be made, fewer threads run.
  for (int32_t i = 0; i < threads; ++i) {
    try {
      m_Threads.emplace_back([this] { ThreadMain(); });
    } catch (const std::system_error&) {
      // The listing worker scans what no thread takes.
      break;
    }
  }
}

CHitReadAhead::~CHitReadAhead() {
  // The notifies are made under m_Lock so that waiting threads and a waiting Take see the raised
  // flag. Without them they would still wake within kPoll.
  m_Stop.store(1);
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Room.notify_all();
    m_Ready.notify_all();
  }
  // Joining relies on each thread seeing Stopped(), and on its reader being cancelled through
  // m_Stop mid-load.
  for (std::thread& thread : m_Threads) thread.join();
}

int32_t CHitReadAhead::ThreadsToStart() {
  const auto processors = static_cast<int32_t>(std::thread::hardware_concurrency());
  // With 8 processors, 8-1=7 is clamped to 4. With 1 processor, or 0 when the count is unknown,
  // the result is raised to 1.
  return std::clamp(processors - 1, 1, kMostThreads);
}

bool CHitReadAhead::Stopped() const { return m_Stop.load() != 0 || m_Workers.m_DisplayCtl.m_Stop.load() != 0; }

bool CHitReadAhead::WaitForHit(int32_t position) {
  // Polls because the search worker appends hits without signalling. The loop also ends once the
  // search is done.
  while (!Stopped() && m_Search.m_SearchDone.load() == 0 && m_Search.m_HitFiles.GetIntCount() <= position) {
    std::this_thread::sleep_for(kPoll);
  }
  // With the search done and the count still at or below `position`, no such hit will come, so the
  // result is false.
  return !Stopped() && m_Search.m_HitFiles.GetIntCount() > position;
}

CTakenHit CHitReadAhead::TakeHit(int32_t position, int32_t fileNumber, CDocText& reader, CHitFileRecords& records,
                                 CKeyFinder& finder, const std::atomic<int32_t>& cancel) {
  CTakenHit hit;
  std::u16string path;
  records.Path(fileNumber, path);
  // Without a path the hit keeps cell 0 and is not scanned.
  if (path.empty()) return hit;
  hit.m_HasPath = true;
  hit.m_Cell = ClassifyHitFilesThrough(m_Search, m_Index.m_fileNameDB, position, fileNumber, path);
  // Cell 0, a cell past the selection table and an unselected cell all return the path and cell
  // without a scan.
  if (hit.m_Cell <= 0 || static_cast<size_t>(hit.m_Cell) >= m_SelectedCells.size() || !m_SelectedCells[hit.m_Cell]) {
    return hit;
  }
  hit.m_MappedPath = m_Index.m_ListDoc.MapPath(path);
  hit.m_Lines = ScanHitFile(reader, m_Index, records, m_Query, finder, fileNumber, hit.m_MappedPath, cancel);
  hit.m_Scanned = true;
  return hit;
}

void CHitReadAhead::ThreadMain() {
  // Each thread owns its reader, finder and records, so scans share none of them. The reader's
  // cancel is m_Stop, so a stop ends a load midway.
  CDocText reader;
  reader.SetCharTables(&m_Index.m_WildMatcher);
  reader.m_pFileTypes = &m_Index.m_FileTypes;
  reader.m_pCancel = &m_Stop;
  CKeyFinder finder(m_Query.m_SearchText, m_Query.m_WordMode);
  CHitFileRecords records(m_Index.m_fileNameDB);
  for (;;) {
    int32_t position = 0;
    {
      std::unique_lock<std::mutex> lock(m_Lock);
      while (!Stopped() && !HasRoom()) m_Room.wait_for(lock, kPoll);
      if (Stopped()) break;
      // The placeholder with m_Ready false tells Take that a thread is on this position, so Take
      // waits for it instead of scanning the file itself.
      position = m_NextPosition++;
      m_Taken[position];
    }
    // The hit never arrives when the final list is shorter than `position`, or on stop. Erasing
    // the placeholder lets Take fall through to scanning it itself.
    if (!WaitForHit(position)) {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_Taken.erase(position);
      // The worker may wait for this position: it takes it itself.
      m_Ready.notify_all();
      break;
    }
    // The scan runs outside the lock, so the other threads and the worker go on meanwhile.
    CTakenHit hit = TakeHit(position, m_Search.m_HitFiles.GetInt(position), reader, records, finder, m_Stop);
    // For example, 10 MiB of raw bytes plus 8 MiB of text is over 16 MiB, so the buffers are
    // freed.
    if (reader.m_Raw.GetByteSize() + reader.m_Text.GetByteSize() > kKeptReaderBytes) reader.FreeText();
    Publish(position, std::move(hit));
  }
  // Whatever stopped this thread stops the others' loads too.
  if (m_Workers.m_DisplayCtl.m_Stop.load() != 0) m_Stop.store(1);
}

// Fills the placeholder of `position`. There is nothing to fill when no entry holds it.
void CHitReadAhead::Publish(int32_t position, CTakenHit hit) {
  bool listedNow = false;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto taken = m_Taken.find(position);
    if (taken == m_Taken.end()) return;
    // The worker already moved past this position while the thread was scanning. DropBefore left
    // the not-ready entry for this call to remove, and removing it frees a slot for one waiting
    // thread.
    if (position < m_ListedPosition) {
      m_Taken.erase(taken);
      m_Room.notify_one();
      return;
    }
    // Units of ready results are counted so HasRoom can stop the threads at kMaxUnitsAhead.
    m_UnitsAhead += hit.m_Lines.Units();
    taken->second.m_Hit = std::move(hit);
    taken->second.m_Ready = true;
    listedNow = position == m_ListedPosition;
  }
  // Only the hit the worker waits for wakes it.
  if (listedNow) m_Ready.notify_one();
}

// The threads stop taking hits at 512 entries, ready or not, or at 16 << 20 units.
bool CHitReadAhead::HasRoom() const { return m_Taken.size() < kMaxFilesAhead && m_UnitsAhead < kMaxUnitsAhead; }

void CHitReadAhead::DropBefore(int32_t position) {
  // Ready entries are erased with their units. Not-ready entries stay so their thread's Publish
  // finds them and throws the result away.
  for (auto taken = m_Taken.begin(); taken != m_Taken.end() && taken->first < position;) {
    if (!taken->second.m_Ready) {
      ++taken;
      continue;
    }
    m_UnitsAhead -= taken->second.m_Hit.m_Lines.Units();
    taken = m_Taken.erase(taken);
  }
}

CTakenHit CHitReadAhead::Take(int32_t position, int32_t fileNumber, CDocText& reader, CKeyFinder& finder) {
  std::unique_lock<std::mutex> lock(m_Lock);
  // Setting the listed position first makes Publish discard any earlier result that is still being
  // scanned.
  m_ListedPosition = position;
  DropBefore(position);
  for (;;) {
    const auto taken = m_Taken.find(position);
    if (taken == m_Taken.end()) break;
    if (taken->second.m_Ready) {
      CTakenHit hit = std::move(taken->second.m_Hit);
      // Room is measured before the units are subtracted, so waiting threads are woken only when
      // this take frees room.
      const bool wasFull = !HasRoom();
      m_UnitsAhead -= hit.m_Lines.Units();
      m_Taken.erase(taken);
      m_ListedPosition = position + 1;
      if (wasFull) m_Room.notify_all();
      return hit;
    }
    // A stop of the listing also raises m_Stop, so the threads end. The cancelled hit has a path
    // flag but cell 0.
    if (Stopped()) {
      m_Stop.store(1);
      CTakenHit cancelled;
      cancelled.m_HasPath = true;
      cancelled.m_Lines.m_Verdict = LOADRESULT_NONE;
      cancelled.m_Lines.m_Cancelled = true;
      return cancelled;
    }
    // A timed wait, so the stop flag is seen even when no Publish notifies.
    m_Ready.wait_for(lock, kPoll);
  }
  // No thread took the hit (none runs, or none will reach it soon): the
  // worker takes it, and the threads go on after it.
  m_NextPosition = std::max(m_NextPosition, position + 1);
  m_ListedPosition = position + 1;
  m_Room.notify_all();
  lock.unlock();
  // The worker's own records are used here, and it is cancelled by the display stop flag, outside
  // the lock.
  return TakeHit(position, fileNumber, reader, m_WorkerRecords, finder, m_Workers.m_DisplayCtl.m_Stop);
}
