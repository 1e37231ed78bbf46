/*
 * Carries the search and listing workers' calls to the main window. Answers are read from the
 * program state, and notices are stored as flags and captions until the UI thread collects them
 * with TakeNews. Captions and one-off flags share the mutex-guarded m_News. The frequent listing
 * notices only set an atomic flag, so they never wait on the lock.
 */
#include "mainwindow/search_observer.h"

#include <algorithm>

#include "mainwindow/control_ids.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/program_state.h"
#include "search/key_step.h"

CWindowSearchObserver::CWindowSearchObserver(CProgramState& state, CLumenvale_searchDlg& window)
    : m_State(state), m_Window(window) {}

void CWindowSearchObserver::StepSearchKey(int32_t keyStepRequest, std::u16string& searchText) {
  if ((keyStepRequest & KEYSTEP_HISTORY) != 0) return;
  // Every step counts from the box's text; the position moves on.
  const std::u16string boxText = searchText;
  // exchange(0) uses up the count, so the next job starts from zero, and a job for which none was
  // set still steps once; with a count of 3 the key is stepped three times unless m_Stop turns
  // nonzero first.
  const int32_t steps = std::max(m_KeyStepCount.exchange(0), 1);
  for (int32_t step = 0; step < steps && m_State.m_SearchCtl.m_Stop.load() == 0; ++step)
    searchText = StepIndexKey(m_State, m_State, m_State, keyStepRequest, boxText);
}

void CWindowSearchObserver::ShowSearchStrings(const std::u16string& searchCaption, const std::u16string& andCaption) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_News.m_CaptionsChanged = true;
  m_News.m_SearchCaption = searchCaption;
  m_News.m_AndCaption = andCaption;
}

void CWindowSearchObserver::OnFileNameSearch() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_News.m_FileNameSearch = true;
}

void CWindowSearchObserver::OnHitListStarted() { m_Window.MarkProgressDirty(); }

void CWindowSearchObserver::ClearSearchBox() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_News.m_ClearSearchBox = true;
}

void CWindowSearchObserver::OnHeatMapRefused() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_News.m_HeatMapRefused = true;
}

bool CWindowSearchObserver::IsGridCellSelected(int32_t cell) { return m_State.m_SeparationGrid.IsSelected(cell); }

void CWindowSearchObserver::AddGridHit(int32_t cell) { m_State.m_SeparationGrid.AddHit(cell); }

// A reset and a change both only set the flag: the refresh learns that the listing changed, not
// how.
void CWindowSearchObserver::OnListingReset() { m_ListingChanged.store(true); }

void CWindowSearchObserver::OnListingChanged() { m_ListingChanged.store(true); }

// The window outlives every worker (its close joins them first), so the
// command may be queued to it from here. It carries the generation of the
// listing that ended, which the window compares with its search's.
void CWindowSearchObserver::PostBatchNext() {
  // wxQueueEvent takes ownership of the heap event and delivers it later on the UI thread.
  auto* event = new wxCommandEvent(wxEVT_MENU, WxCommandId(ID_BATCH_NEXT));
  event->SetExtraLong(static_cast<long>(m_State.m_ListingResults.m_Generation.load()));
  wxQueueEvent(&m_Window, event);
}

CWindowSearchObserver::CNews CWindowSearchObserver::TakeNews() {
  CNews news;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The reset after the move sets every flag back to false and empties the captions, whatever
    // the move left behind.
    news = std::move(m_News);
    m_News = CNews();
  }
  // This flag is read outside the lock because the listing worker sets it without taking m_Lock.
  news.m_ListingChanged = m_ListingChanged.exchange(false);
  return news;
}
