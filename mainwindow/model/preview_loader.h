// The preview's loader: a thread of its own that loads the file of a clicked
// hit into the preview reader (a converter may take up to 180 s), builds its
// view text and hands it back as the text the pane, the selection and the
// hit marking share. The window asks and shows; it never waits. A newer load
// cancels the one running and replaces the one waiting, and the text of a
// search tab's pane is moved between the preview reader and the tab's own
// reader in the order the tabs were switched, behind the load that runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/md5.h"
#include "indexer/hit_marking.h"

class CDocText;
class CFileTypeTable;

// What to load: the file's display path and how, for the pane of search tab
// m_Tab.
struct CPreviewLoadRequest {
  int32_t m_Tab = 0;
  std::u16string m_Path;
  lv::CMD5Digest m_Digest{};  // the file's stored digest (the cache name)
  int m_CacheMode = 0;        // CACHE_BY_KNOWN_DIGEST or CACHE_NONE
};

// How the preview loads a file: through the converted-text cache by its
// stored digest when the cache setting (m_cacheflg) or the cache flag of the
// file's type is on, else directly.
CPreviewLoadRequest MakePreviewLoadRequest(int32_t tab, std::u16string_view path, const lv::CMD5Digest& digest,
                                           bool cacheSetting, const CFileTypeTable& fileTypes);

// What came of one load. Every load gets exactly one.
struct CPreviewLoadResult {
  uint64_t m_Ticket = 0;
  int32_t m_Tab = 0;
  std::u16string m_Path;
  // Replaced or cut short by a newer load, or by the end of the loader.
  bool m_Cancelled = false;
  // The file could not be opened or converted.
  bool m_Failed = false;
  // The view text (every line ended by CR LF) and its line index; null when
  // cancelled or failed.
  std::shared_ptr<const CMarkText> m_pText;
};

class CPreviewLoader {
 public:
  // Called on the loader's thread, once per load, holding no lock.
  using CDoneHandler = std::function<void(CPreviewLoadResult)>;

  // Loads into `preview`, whose cancel flag becomes the loader's own; both
  // must outlive the loader.
  CPreviewLoader(CDocText& preview, CDoneHandler onDone);
  // Ends the thread (cancelling what runs) and joins it.
  ~CPreviewLoader();
  CPreviewLoader(const CPreviewLoader&) = delete;
  CPreviewLoader& operator=(const CPreviewLoader&) = delete;

  // Asks for a load; the ticket its result carries.
  uint64_t Load(CPreviewLoadRequest request);
  // The preview reader's text goes into `leaving` and that of `entering`
  // into the preview reader, after the jobs asked for before. Both must
  // outlive the loader.
  void SwitchTexts(CDocText& leaving, CDocText& entering);
  // Cancels what runs and ends the thread without waiting for it.
  void Stop();
  bool HasEnded() const { return m_Ended.load(std::memory_order_acquire); }
  // True while a job runs or waits.
  bool IsBusy() const;

 private:
  struct CJob {
    uint64_t m_Ticket = 0;  // 0: a text switch
    bool m_Cancelled = false;
    CPreviewLoadRequest m_Request;
    CDocText* m_pLeaving = nullptr;
    CDocText* m_pEntering = nullptr;
  };
  void Run();
  CPreviewLoadResult RunLoad(const CJob& job);

  CDocText& m_Preview;
  CDoneHandler m_OnDone;
  mutable std::mutex m_Lock;
  std::condition_variable m_Wake;
  std::deque<CJob> m_Jobs;
  uint64_t m_LastTicket = 0;
  uint64_t m_RunningTicket = 0;  // the load that runs; 0 none
  bool m_Running = false;
  bool m_Stopping = false;
  // The preview reader's cancel flag: raised for the load that runs.
  std::atomic<int32_t> m_Cancel{0};
  std::atomic<bool> m_Ended{false};
  std::thread m_Thread;
};
