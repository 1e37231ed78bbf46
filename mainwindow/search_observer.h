// The main window's side of the search and listing workers: what they ask
// of the window and tell it, on their own threads. Nothing here touches a
// widget: answers come from the program state, and news is kept until the
// refresh takes it on the UI thread (TakeNews), so that a listing that adds
// thousands of rows costs the window one update per refresh tick.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "search/heatmap_search.h"
#include "search/hit_listing.h"
#include "search/keyword_search.h"

class CLumenvale_searchDlg;
struct CProgramState;

class CWindowSearchObserver : public ISearchObserver, public IHeatMapObserver, public IListingObserver {
 public:
  CWindowSearchObserver(CProgramState& state, CLumenvale_searchDlg& window);

  // --- The search worker ---
  // Steps through the index's keys as often as the run-search command said
  // (history steps never reach the worker: the window takes them at once).
  void StepSearchKey(int32_t keyStepRequest, std::u16string& searchText) override;
  // The number of key steps the next search job takes; UI thread, while
  // the search worker is idle.
  void SetKeyStepCount(int32_t count) { m_KeyStepCount.store(count); }
  void ShowSearchStrings(const std::u16string& searchCaption, const std::u16string& andCaption) override;
  void OnFileNameSearch() override;
  void OnHitListStarted() override;
  // The heat-map search cannot serve the search string: the box is emptied.
  void ClearSearchBox() override;
  // The index holds no dates: the window closes the map and searches again.
  void OnHeatMapRefused() override;

  // --- The listing worker ---
  bool IsGridCellSelected(int32_t cell) override;
  void AddGridHit(int32_t cell) override;
  void OnListingReset() override;
  void OnListingChanged() override;
  void PostBatchNext() override;

  // What arrived since the last call; UI thread.
  struct CNews {
    bool m_CaptionsChanged = false;
    std::u16string m_SearchCaption;  // empty: leave the caption as it is
    std::u16string m_AndCaption;
    bool m_FileNameSearch = false;  // the path above the preview is to be emptied
    bool m_ListingChanged = false;
    bool m_ClearSearchBox = false;
    bool m_HeatMapRefused = false;
  };
  CNews TakeNews();

 private:
  CProgramState& m_State;
  CLumenvale_searchDlg& m_Window;
  std::mutex m_Lock;
  CNews m_News;
  std::atomic<bool> m_ListingChanged{false};
  std::atomic<int32_t> m_KeyStepCount{0};
};
