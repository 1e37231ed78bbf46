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
constexpr int32_t kMostThreads = 4;

}  // namespace

CHitReadAhead::CHitReadAhead(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                             const CHitLineQuery& query, std::vector<bool> selectedCells, int32_t threads)
    : m_Workers(workers), m_Index(index), m_Search(search), m_Query(query), m_SelectedCells(std::move(selectedCells)) {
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
  m_Stop.store(1);
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Changed.notify_all();
  }
  for (std::thread& thread : m_Threads) thread.join();
}

int32_t CHitReadAhead::ThreadsToStart() {
  const auto processors = static_cast<int32_t>(std::thread::hardware_concurrency());
  return std::clamp(processors - 1, 1, kMostThreads);
}

bool CHitReadAhead::Stopped() const { return m_Stop.load() != 0 || m_Workers.m_DisplayCtl.m_Stop.load() != 0; }

bool CHitReadAhead::WaitForHit(int32_t position) {
  while (!Stopped() && m_Search.m_SearchDone.load() == 0 && m_Search.m_HitFiles.GetIntCount() <= position) {
    std::this_thread::sleep_for(kPoll);
  }
  return !Stopped() && m_Search.m_HitFiles.GetIntCount() > position;
}

bool CHitReadAhead::HitToScan(int32_t position, int32_t fileNumber, std::u16string& mappedPath) {
  std::u16string path;
  m_Index.m_fileNameDB.GetName(fileNumber, path);
  if (path.empty()) return false;
  const int32_t cell = ClassifyHitFilesThrough(m_Search, m_Index.m_fileNameDB, position, fileNumber);
  if (cell <= 0 || static_cast<size_t>(cell) >= m_SelectedCells.size() || !m_SelectedCells[cell]) return false;
  mappedPath = m_Index.m_ListDoc.MapPath(path);
  return true;
}

void CHitReadAhead::ThreadMain() {
  CDocText reader;
  reader.SetCharTables(&m_Index.m_WildMatcher);
  reader.m_pFileTypes = &m_Index.m_FileTypes;
  reader.m_pCancel = &m_Stop;
  CKeyFinder finder(m_Query.m_SearchText, m_Query.m_WordMode);
  for (;;) {
    int32_t position = 0;
    {
      std::unique_lock<std::mutex> lock(m_Lock);
      while (!Stopped() && (m_Scans.size() >= kMaxFilesAhead || m_UnitsAhead >= kMaxUnitsAhead)) {
        m_Changed.wait_for(lock, kPoll);
      }
      if (Stopped()) break;
      position = m_NextPosition++;
      m_Scans[position];
    }
    std::u16string mapped;
    const bool more = WaitForHit(position);
    const int32_t fileNumber = more ? m_Search.m_HitFiles.GetInt(position) : 0;
    if (!more || !HitToScan(position, fileNumber, mapped)) {
      {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Scans.erase(position);
        m_Changed.notify_all();
      }
      if (more) continue;
      break;
    }
    CHitFileLines lines = ScanHitFile(reader, m_Index, m_Query, finder, fileNumber, mapped, m_Stop);
    if (reader.m_Raw.GetByteSize() + reader.m_Text.GetByteSize() > kKeptReaderBytes) reader.FreeText();
    Publish(position, std::move(lines));
  }
  // Whatever stopped this thread stops the others' loads too.
  if (m_Workers.m_DisplayCtl.m_Stop.load() != 0) m_Stop.store(1);
}

void CHitReadAhead::Publish(int32_t position, CHitFileLines lines) {
  std::lock_guard<std::mutex> lock(m_Lock);
  const auto scan = m_Scans.find(position);
  if (scan != m_Scans.end()) {
    if (position < m_ListedPosition) {
      m_Scans.erase(scan);
    } else {
      m_UnitsAhead += lines.Units();
      scan->second.m_Lines = std::move(lines);
      scan->second.m_Ready = true;
    }
  }
  m_Changed.notify_all();
}

void CHitReadAhead::DropBefore(int32_t position) {
  for (auto scan = m_Scans.begin(); scan != m_Scans.end() && scan->first < position;) {
    if (!scan->second.m_Ready) {
      ++scan;
      continue;
    }
    m_UnitsAhead -= scan->second.m_Lines.Units();
    scan = m_Scans.erase(scan);
  }
}

CHitFileLines CHitReadAhead::Take(int32_t position, int32_t fileNumber, const std::u16string& mappedPath,
                                  CDocText& reader, CKeyFinder& finder) {
  std::unique_lock<std::mutex> lock(m_Lock);
  m_ListedPosition = position;
  DropBefore(position);
  for (;;) {
    const auto scan = m_Scans.find(position);
    if (scan == m_Scans.end()) break;
    if (scan->second.m_Ready) {
      CHitFileLines lines = std::move(scan->second.m_Lines);
      m_UnitsAhead -= lines.Units();
      m_Scans.erase(scan);
      m_ListedPosition = position + 1;
      m_Changed.notify_all();
      return lines;
    }
    if (Stopped()) {
      m_Stop.store(1);
      CHitFileLines cancelled;
      cancelled.m_Verdict = LOADRESULT_NONE;
      cancelled.m_Cancelled = true;
      return cancelled;
    }
    m_Changed.wait_for(lock, kPoll);
  }
  // No thread took the file (none runs, or none will reach it soon): the
  // worker scans it, and the threads go on after it.
  m_NextPosition = std::max(m_NextPosition, position + 1);
  m_ListedPosition = position + 1;
  m_Changed.notify_all();
  lock.unlock();
  return ScanHitFile(reader, m_Index, m_Query, finder, fileNumber, mappedPath, m_Workers.m_DisplayCtl.m_Stop);
}
