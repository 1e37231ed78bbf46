// The index state browser (CLumenvaleIndex1): the file list of the index
// with the status of every file, or its key list, row by row, through the
// window's column views and a list model of its own. A click on a column
// header sorts by it (the first sort of a column after a build writes its
// stored order on the model's sort thread); three filter rows filter by
// wildcard texts in one step of 10,000 rows per queued event, so the window
// stays live; the selection is copied as text (after the copy-column
// chooser), dragged out as files (copy only) or opened with its default
// application. The main window keeps one browser for the whole run and shows
// it modally for each menu command; whatever ends a showing raises the
// model's abort flag, stops the status timer and joins the sort thread, and
// a sort or filter step that ends after that is dropped.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "mainwindow/model/column_setup.h"
#include "mainwindow/model/index_browser.h"
#include "mainwindow/model/list_model.h"
#include "mainwindow/model/slow_cell_throttle.h"

class CDocText;
class CFileNameDB;
class CLineListCtrl;
class CWildMatcher;
class CWordDB;
class wxChoice;
class wxListEvent;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

inline constexpr int IDD_INDEX_STATE = 143;

// Internal commands of the browser.
enum : int {
  IDC_INDEXLIST_CONTINUE = 1066,  // the next filter step
};

inline constexpr size_t kIndexBrowserFilterRows = 3;

class CLumenvaleIndex1 : public wxDialog {
 public:
  // Over the index's file list and word database through the window's
  // column views; rows filter through `matcher`, and opened or dragged
  // paths are mapped as the list reader `listDoc` maps them.
  CLumenvaleIndex1(wxWindow* parent, CFileNameDB& files, CWordDB& words, CWildMatcher& matcher, CDocText& listDoc,
                   CVList (&columns)[kColumnViewCount]);
  ~CLumenvaleIndex1() override;

  // Shows the browser modally in `mode` (EIndexBrowserMode), starting over:
  // the mode's columns, all rows, no filters, no sort.
  int ShowMode(int32_t mode);

  // The job of the index-view worker (any thread): the list is sorted again
  // by its sort column on the model's sort thread, then requeried, unless
  // the browser has closed meanwhile.
  void RefreshList();

  bool IsOpen() const { return m_Open; }
  int32_t GetMode() const { return m_Mode; }
  // Moves every control to its place for the current size.
  void LayoutControls();
  // The sizes the controls need in the dialog's font.
  CIndexBrowserMetrics MeasureControls() const;

  CVListModel m_Model;
  CLineListCtrl* m_List = nullptr;
  wxStaticBox* m_InfoGroup = nullptr;
  wxStaticText* m_Info = nullptr;
  std::array<wxChoice*, kIndexBrowserFilterRows> m_pFilterCombo{};
  std::array<wxTextCtrl*, kIndexBrowserFilterRows> m_FilterEdit{};
  wxStaticText* m_Status = nullptr;
  wxStaticText* m_Count = nullptr;
  // The status lines, every second while the browser is open.
  wxTimer m_StatusTimer;
  // Redraws the list when its pause after a slow cell has ended.
  wxTimer m_PauseTimer;

 private:
  void CreateControls();
  // The mode's columns, caption, rows, filter rows and texts.
  void StartOver();
  std::u16string CellText(long item, long column);
  // 0: the edits show the filters of their rows' columns; 1: the columns
  // take the edits' texts.
  void SyncFilterTexts(int mode);
  void OnFilterColumnChanged(size_t row);
  void OnFilterTextChanged(size_t row);
  void OnClearFilters(wxCommandEvent& event);
  void OnFilterStep(wxCommandEvent& event);
  void PostFilterStep();
  void OnColumnClick(wxListEvent& event);
  void OnTimerStatus(wxTimerEvent& event);
  void OnPauseEnded(wxTimerEvent& event);
  void OnOpenFile(wxListEvent& event);
  void OnBeginDrag(wxListEvent& event);
  void OnCopyItems();
  void OnCharHook(wxKeyEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void OnCloseButton(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);
  void ShowTooManyItems(bool tooMany);
  // Ends the showing: abort flag, timers stopped, sort thread joined.
  void EndBrowser();
  // The stored path of data row `row` (a file number), as the list reader
  // maps it.
  std::u16string PathOfFile(int32_t row);

  CFileNameDB& m_Files;
  CWordDB& m_Words;
  CWildMatcher& m_Matcher;
  CDocText& m_ListDoc;
  CVList (&m_Columns)[kColumnViewCount];
  int32_t m_Mode = 0;
  bool m_Open = false;
  CSlowCellThrottle m_Throttle;
  // Lets a call queued by the index-view worker find out whether the
  // browser still exists.
  std::shared_ptr<CLumenvaleIndex1*> m_Alive = std::make_shared<CLumenvaleIndex1*>(this);
};

// 表示 → インデックス（ファイル）の状態 / （検索キー）の状態: refused with a message
// when this instance does not hold the lock file or while an index build is
// requested; otherwise the browser in `mode`, modal.
void ShowIndexState(CLumenvaleIndex1& browser, int32_t mode, bool holdsLockFile, bool buildRequested);
