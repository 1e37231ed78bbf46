// What the preview reader (m_PreviewDoc) tells the main window, on the
// thread that loads into it: its state changed (the window refreshes), or a
// load begins (the current pane's marks are void). Both only queue work for
// the UI thread, so the loader never waits for the window. The window sets
// the link once, before the loader starts, and removes it after the loader
// has ended.
#pragma once

#include <functional>

#include "indexer/doc_text_observer.h"

class CPreviewReaderLink : public IDocTextOwner, public IDocTextHighlight {
 public:
  // Each callback is called on the loading thread and must only queue.
  CPreviewReaderLink(std::function<void()> onRefresh, std::function<void()> onClearColors)
      : m_OnRefresh(std::move(onRefresh)), m_OnClearColors(std::move(onClearColors)) {}

  void OnReaderRefresh() override { m_OnRefresh(); }
  void ClearAllColors() override { m_OnClearColors(); }

 private:
  std::function<void()> m_OnRefresh;
  std::function<void()> m_OnClearColors;
};
