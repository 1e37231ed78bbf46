// The one state object of the program: the settings and the parts that each
// engine layer owns (foundation/foundation_state.h explains the pattern),
// plus the members the main window keeps for itself. The application creates
// it before the window and destroys it after every worker has been joined;
// workers borrow it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "indexer/doc_text.h"
#include "indexer/indexer_state.h"
#include "mainwindow/model/column_setup.h"
#include "mainwindow/model/column_view.h"
#include "mainwindow/model/hit_strip_model.h"
#include "mainwindow/model/line_rows.h"
#include "mainwindow/model/main_layout.h"
#include "search/hit_listing.h"
#include "search/search_state.h"

// Members of the window's own part of the state.
struct CWindowState {
  // Pending index operation (IDXOP_*, mainwindow/index_operations.h).
  std::atomic<int32_t> m_IndexOperation{0};
  std::atomic<int32_t> m_ExitAfterBuild{0};
  int32_t m_CurSearchTab = 0;
  int32_t m_UseMoreMemoryFLG = 1;
  int32_t m_CurViewID = 1158;
  int32_t m_DistributionVisible = 0;
  int32_t m_SidePanelMode = SIDE_PANEL_CLOSED;  // an ESidePanelMode
  int32_t m_BatchRunning = 0;
  int32_t m_HeatCellCol = 0;
  int32_t m_HeatCellRow = 0;
  int32_t m_VariantState = 0;
  // The inputs of the next search as the input handlers leave them (search
  // and AND strings, AND scope, kind, key step, trigger code); the
  // run-search command copies them into the request, with the filter boxes
  // and modes, once both search workers are idle. UI thread only.
  CSearchRequest m_SearchInputs;
  // Position of Shift+↑/↓ in the search history; -1 = not stepping.
  int32_t m_HistoryPos = -1;
  // What the listing worker publishes for the file list and the line list.
  CListingResults m_ListingResults;

  // --- Column views (mainwindow/main_dialog_lists.cpp) ---
  // The views of the file list, the key list and the line list, by column
  // number; set up after every open of the index. The index dialogs show
  // their file and key views; the line list's views read the listed rows
  // through m_LineRows.
  CVList m_Column[kColumnViewCount];
  CListingLineRows m_LineRows{m_ListingResults};

  // --- The preview ---
  // The preview reader's hit-position strip, filled by the hit-marking
  // worker (m_PreviewDoc.m_pHitGrid).
  CHitStripModel m_HitStripModel;
  // Per search tab, the reader that keeps the text of its pane while
  // another pane is current (the preview's loader moves texts through it).
  std::array<std::unique_ptr<CDocText>, kSearchTabCount> m_pViewDoc;
  // The selection of the shown hit in the current pane.
  int32_t m_PreviewSelStart = 0;
  int32_t m_PreviewSelEnd = 0;
};

// The index's m_IndexOpenMode (-1 when the open failed or was refused: the
// settings are then not saved at exit) and m_DeleteIndexOnExit serve the
// window too. The build keeps its own statistics and phase start times
// beside the settings of the same names; CopyBuildStatistics hands them over.
struct CProgramState : CSettings, CFoundationState, CIndexerState, CSearchState, CWindowState {
  CProgramState() = default;
  // Every worker ends before any part is destroyed.
  ~CProgramState() { JoinAllWorkers(); }
};
