// The index overview "インデックス概要" (CLumenvaleSetting), shown modally by
// 表示 → インデックスの概要: the folder the index covers, the exclusion and
// date settings, the resources of the last build, and two read-only virtual
// lists, the files and the keys of the index. The key list shows one page of
// at most 10,000,000 keys at a time and is scrolled over all of them by the
// page scroll bar beside it. The lists cannot be sorted here: a click on a
// column header says where sorting is possible. A key cell that took more
// than 3 seconds to read makes the key list show "-" for 30 seconds, after
// which the list is drawn again.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>

#include "mainwindow/model/column_setup.h"
#include "mainwindow/model/index_overview.h"
#include "mainwindow/model/slow_cell_throttle.h"

class CFileNameDB;
class CPageScrollBar;
class CVList;
class wxCheckBox;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;
struct CProgramState;
struct CSettings;

inline constexpr int IDD_INDEX_OVERVIEW = 134;

enum : int {
  IDC_OVERVIEW_FILE_LIST = 1033,
  IDC_OVERVIEW_KEY_LIST = 1034,
  IDC_OVERVIEW_FOLDER = 1037,
  IDC_OVERVIEW_EXCLUDED_FOLDERS = 1038,
  IDC_OVERVIEW_RESOURCES = 1039,
  IDC_OVERVIEW_EXCLUDED_FILES = 1040,
  IDC_OVERVIEW_FILE_TIME = 1059,
  IDC_OVERVIEW_FILE_COUNT = 1060,
  IDC_OVERVIEW_KEY_TIME = 1061,
  IDC_OVERVIEW_KEY_COUNT = 1062,
  IDC_OVERVIEW_DATES = 1244,
  IDC_OVERVIEW_FINER_DATES = 1246,
  IDC_OVERVIEW_PAGE_BAR = 1250,
};

class CLumenvaleSetting : public wxDialog {
 public:
  // Shows the index whose file list is `files` through the window's column
  // views, with the keys read from `keys`; `clock` times the key cells.
  CLumenvaleSetting(wxWindow* parent, const CSettings& settings, CFileNameDB& files,
                    CVList (&columns)[kColumnViewCount], IOverviewKeys& keys,
                    CSlowCellThrottle::CClock clock = &std::chrono::steady_clock::now);
  ~CLumenvaleSetting() override;

  wxListCtrl* m_FileList = nullptr;
  wxListCtrl* m_KeyList = nullptr;
  CPageScrollBar* m_PageScrollBar = nullptr;
  wxTextCtrl* m_Folder = nullptr;
  wxTextCtrl* m_ExcludedFolders = nullptr;
  wxTextCtrl* m_ExcludedFiles = nullptr;
  wxTextCtrl* m_Resources = nullptr;
  wxCheckBox* m_Dates = nullptr;
  wxCheckBox* m_FinerDates = nullptr;
  wxStaticText* m_FileTime = nullptr;
  wxStaticText* m_FileCount = nullptr;
  wxStaticText* m_KeyTime = nullptr;
  wxStaticText* m_KeyCount = nullptr;
  // Redraws the key list when its pause after a slow cell has ended.
  wxTimer m_PauseTimer;

 private:
  void CreateControls();
  void ShowValues();
  // Cell texts of the two lists.
  std::u16string FileCellText(long item, long column);
  std::u16string KeyCellText(long item, long column);
  void OnFileColumnClick(wxListEvent& event);
  void OnKeyColumnClick(wxListEvent& event);
  void OnPauseEnded(wxTimerEvent& event);

  const CSettings& m_Settings;
  CFileNameDB& m_Files;
  CVList (&m_Columns)[kColumnViewCount];
  IOverviewKeys& m_Keys;
  COverviewKeyCells m_KeyCells;
  CSlowCellThrottle m_KeyThrottle;
};

// 表示 → インデックスの概要: the overview of the open index, modal; refused with
// the index state browser's message while an index build is requested.
void ShowIndexOverview(wxWindow* parent, CProgramState& state, CVList (&columns)[kColumnViewCount]);
