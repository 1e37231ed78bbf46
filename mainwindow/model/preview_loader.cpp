/*
 * A single worker thread runs a queue of jobs guarded by m_Lock. Load appends load jobs with
 * rising tickets, and SwitchTexts appends text switches, which have ticket 0. Run takes the jobs
 * in order, copies texts for switches, and calls RunLoad for loads before reporting each through
 * m_OnDone. m_Cancel is the preview reader's cancel flag: Load and Stop raise it, and Run lowers
 * it before a job that is not cancelled. Once Stop sets m_Stopping, the queue drains with every
 * job cancelled, and the thread ends.
 */
#include "mainwindow/model/preview_loader.h"

#include <utility>

#include "foundation/file64.h"
#include "indexer/doc_text.h"
#include "indexer/file_types.h"

namespace {

constexpr uint32_t kPreviewOpenFlags = CFile64::shareDenyNone;

}  // namespace

CPreviewLoadRequest MakePreviewLoadRequest(int32_t tab, std::u16string_view path, const lv::CMD5Digest& digest,
                                           bool cacheSetting, const CFileTypeTable& fileTypes) {
  CPreviewLoadRequest request;
  request.m_Tab = tab;
  request.m_Path.assign(path);
  const int type = fileTypes.GetFileType(path);
  // The type's flag is read only for a type in [0, kFileTypeCount); an unknown (negative) type
  // falls back to the setting alone.
  const bool byDigest = cacheSetting || (type >= 0 && type < kFileTypeCount && fileTypes.m_CacheFlag[type] != 0);
  if (byDigest) {
    request.m_Digest = digest;
    request.m_CacheMode = CACHE_BY_KNOWN_DIGEST;
  } else {
    request.m_CacheMode = CACHE_NONE;
  }
  return request;
}

CPreviewLoader::CPreviewLoader(CDocText& preview, CDoneHandler onDone)
    : m_Preview(preview), m_OnDone(std::move(onDone)) {
  // Hooked before the thread starts, so every load the thread runs sees the loader's flag.
  m_Preview.m_pCancel = &m_Cancel;
  m_Thread = std::thread([this] { Run(); });
}

CPreviewLoader::~CPreviewLoader() {
  Stop();
  if (m_Thread.joinable()) m_Thread.join();
  // Unhooked only after the join, so the reader never points at the flag of a destroyed loader.
  m_Preview.m_pCancel = nullptr;
}

uint64_t CPreviewLoader::Load(CPreviewLoadRequest request) {
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    ticket = ++m_LastTicket;
    // Only the newest load is wanted; the others still report, as cancelled.
    for (CJob& job : m_Jobs) job.m_Cancelled = job.m_Cancelled || job.m_Ticket != 0;
    // Raised only while a load runs; Run lowers it before the next job that runs, so the new load
    // does not start cancelled.
    if (m_RunningTicket != 0) m_Cancel.store(1);
    CJob job;
    job.m_Ticket = ticket;
    job.m_Request = std::move(request);
    m_Jobs.push_back(std::move(job));
  }
  m_Wake.notify_one();
  return ticket;
}

void CPreviewLoader::SwitchTexts(CDocText& leaving, CDocText& entering) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    CJob job;
    job.m_pLeaving = &leaving;
    job.m_pEntering = &entering;
    m_Jobs.push_back(std::move(job));
  }
  m_Wake.notify_one();
}

void CPreviewLoader::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stopping = true;
    m_Cancel.store(1);
  }
  m_Wake.notify_one();
}

bool CPreviewLoader::IsBusy() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Running || !m_Jobs.empty();
}

void CPreviewLoader::Run() {
  for (;;) {
    CJob job;
    {
      std::unique_lock<std::mutex> lock(m_Lock);
      // Cleared on every pass, so IsBusy turns false only once nothing runs and the queue is
      // empty.
      m_Running = false;
      m_RunningTicket = 0;
      m_Wake.wait(lock, [this] { return m_Stopping || !m_Jobs.empty(); });
      // With jobs left after Stop, the loop goes on taking them, each cancelled, until the queue
      // is empty.
      if (m_Jobs.empty()) break;
      job = std::move(m_Jobs.front());
      m_Jobs.pop_front();
      // Whatever waits when the loader ends is cancelled, not run.
      job.m_Cancelled = job.m_Cancelled || m_Stopping;
      m_Running = true;
      if (!job.m_Cancelled) {
        m_RunningTicket = job.m_Ticket;
        // A cancelled job leaves m_RunningTicket at 0, so a Load arriving meanwhile does not raise
        // the flag for it.
        m_Cancel.store(0);
      }
    }
    if (job.m_Ticket == 0) {
      if (!job.m_Cancelled) {
        // The preview's text is saved into `leaving` before `entering` overwrites it; in the other
        // order the leaving tab's text would be lost.
        job.m_pLeaving->CopyTextFrom(m_Preview);
        m_Preview.CopyTextFrom(*job.m_pEntering);
      }
      continue;
    }
    CPreviewLoadResult result;
    if (job.m_Cancelled) {
      result.m_Ticket = job.m_Ticket;
      result.m_Tab = job.m_Request.m_Tab;
      result.m_Path = job.m_Request.m_Path;
      result.m_Cancelled = true;
    } else {
      result = RunLoad(job);
    }
    // Called outside the lock, so the handler may call Load or SwitchTexts without deadlocking.
    if (m_OnDone) m_OnDone(std::move(result));
  }
  // The release store pairs with the acquire load in HasEnded.
  m_Ended.store(true, std::memory_order_release);
}

CPreviewLoadResult CPreviewLoader::RunLoad(const CJob& job) {
  CPreviewLoadResult result;
  result.m_Ticket = job.m_Ticket;
  result.m_Tab = job.m_Request.m_Tab;
  result.m_Path = job.m_Request.m_Path;
  const CPreviewLoadRequest& request = job.m_Request;
  const int loaded = m_Preview.LoadWithDigest(request.m_Path, request.m_Digest, kPreviewOpenFlags, request.m_CacheMode);
  // The flag is checked as well as the return code: a Load arriving just as LoadWithDigest returns
  // still makes this result stale.
  if (loaded == LOAD_CANCELLED || m_Cancel.load() != 0) {
    result.m_Cancelled = true;
    return result;
  }
  if (m_Preview.m_LoadResult.load() == LOADRESULT_FAILED) {
    result.m_Failed = true;
    return result;
  }
  // The pane shows the view text, so that the pane, the selection and the
  // hit marking count the same offsets.
  m_Preview.BuildViewText();
  // Checked again after the view text is built, so a load cancelled during that step reports as
  // cancelled rather than handing back a text.
  if (m_Cancel.load() != 0) {
    result.m_Cancelled = true;
    return result;
  }
  result.m_pText = MakeMarkText(m_Preview);
  return result;
}
