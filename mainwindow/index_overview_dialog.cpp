/*
 * Builds the modal index overview dialog: a column of read-only settings and build resources
 * beside two virtual report lists, one of the indexed files and one of the search keys. Every
 * value outside the lists is read once, in ShowValues, right after CreateControls has made the
 * controls. The lists then pull each visible cell through FileCellText or KeyCellText. Key cells
 * pass through a slow-cell throttle, and a one-shot timer redraws the key list once the throttle's
 * pause is over. ShowIndexOverview refuses while a build job runs, and otherwise keeps an index
 * operation hold for the whole modal run.
 */
#include "mainwindow/index_overview_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>
#include <functional>
#include <span>
#include <utility>

#include "foundation/priority_lock.h"
#include "foundation/settings.h"
#include "indexer/file_name_db.h"
#include "indexer/key_bit_job.h"
#include "mainwindow/index_operations.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/cell_text.h"
#include "mainwindow/model/column_view.h"
#include "mainwindow/model/index_browser.h"
#include "mainwindow/model/index_overview.h"
#include "mainwindow/page_scroll_bar.h"
#include "mainwindow/program_state.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/ui/wx_text.h"

using lv::ToWx;

namespace {

// Pixel sizes for the layout; kBorder is the sizer border used around nearly every control.
constexpr int kBorder = 4;
constexpr int kLeftWidth = 330;
constexpr int kListWidth = 620;
constexpr int kListHeight = 230;
constexpr int kResourcesHeight = 330;
// The page bar: 13 dialog units wide.
constexpr int kPageBarWidth = 20;

// A virtual report list whose cells come from its owner.
class COverviewList : public wxListCtrl {
 public:
  using CCellText = std::function<std::u16string(long item, long column)>;

  // The list starts in report, virtual mode, so it stores no rows; the owner sets only an item
  // count, and wx asks OnGetItemText for each cell it draws.
  COverviewList(wxWindow* parent, wxWindowID id, CCellText cellText)
      : wxListCtrl(parent, id, wxDefaultPosition, wxSize(kListWidth, kListHeight),
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES),
        m_CellText(std::move(cellText)) {}

  // Called by wx for each visible cell of the virtual list; the text is whatever the owner's
  // callback returns for that row and column.
  wxString OnGetItemText(long item, long column) const override { return ToWx(m_CellText(item, column)); }

 private:
  // A callback into the dialog that owns this list; it captures that dialog's this pointer.
  CCellText m_CellText;
};

// Inserts list column i from the view columns[shown[i]], copying its caption, right or left
// alignment, and width as fitted to the list. For example, shown = {3, 7} makes list column 0 from
// view 3 and list column 1 from view 7. Every value in shown must index into columns; nothing here
// checks that.
void AddColumns(wxListCtrl* list, CVList (&columns)[kColumnViewCount], std::span<const int32_t> shown) {
  for (size_t i = 0; i < shown.size(); ++i) {
    const CVList& view = columns[shown[i]];
    const int format = view.m_Format == CVList::ALIGN_RIGHT ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT;
    list->InsertColumn(static_cast<long>(i), ToWx(view.m_Caption), format,
                       FittedColumnWidth(*list, view, view.m_Width));
  }
}

// "登録時刻：%s" of a stored time; empty without an index.
std::u16string RegistrationTimeText(int32_t storedTime) {
  // A stored time of zero gives an empty time string, so the label keeps its caption with nothing
  // after it. Other values are converted to seconds and then formatted as local time.
  const std::u16string time = storedTime == 0 ? std::u16string() : FormatLocalTime(StoredTimeSeconds(storedTime));
  return lv::FormatText(u"登録時刻：%s", time);
}

// Wraps one read-only edit in its own captioned static box, with the box as the edit's parent,
// adds it to page, and returns the edit so the caller can fill it later.
wxTextCtrl* AddReadOnlyEdit(wxWindow* parent, wxSizer* page, int id, const char16_t* caption) {
  auto* group = new wxStaticBoxSizer(wxVERTICAL, parent, ToWx(caption));
  auto* edit = new wxTextCtrl(group->GetStaticBox(), id, wxEmptyString, wxDefaultPosition, wxSize(kLeftWidth, -1),
                              wxTE_READONLY);
  group->Add(edit, 0, wxALL | wxEXPAND, kBorder);
  page->Add(group, 0, wxALL | wxEXPAND, kBorder);
  return edit;
}

}  // namespace

// The order matters: ShowValues adds list columns and sets labels on controls that CreateControls
// has just made. m_KeyCells and m_Keys refer to the same keys object, which must outlive the
// dialog.
CLumenvaleSetting::CLumenvaleSetting(wxWindow* parent, const CSettings& settings, CFileNameDB& files,
                                     CVList (&columns)[kColumnViewCount], IOverviewKeys& keys,
                                     CSlowCellThrottle::CClock clock)
    : wxDialog(parent, IDD_INDEX_OVERVIEW, ToWx(u"インデックス概要"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_PauseTimer(this),
      m_Settings(settings),
      m_Files(files),
      m_Columns(columns),
      m_Keys(keys),
      m_KeyCells(keys),
      m_KeyThrottle(std::move(clock)) {
  // Makes the controls and lays them out.
  CreateControls();
  // Fills everything once; the dialog never reloads its values.
  ShowValues();
  // Header clicks on either list only show a message; they never sort.
  Bind(wxEVT_LIST_COL_CLICK, &CLumenvaleSetting::OnFileColumnClick, this, IDC_OVERVIEW_FILE_LIST);
  Bind(wxEVT_LIST_COL_CLICK, &CLumenvaleSetting::OnKeyColumnClick, this, IDC_OVERVIEW_KEY_LIST);
  // The pause timer is one-shot; it is started only from KeyCellText and from OnPauseEnded.
  Bind(wxEVT_TIMER, &CLumenvaleSetting::OnPauseEnded, this, m_PauseTimer.GetId());
  // Escape closes the dialog with the same id as the close button.
  SetEscapeId(wxID_OK);
  CentreOnParent();
}

// Stops a pending pause timer, so no pause event is handled while the dialog is torn down.
CLumenvaleSetting::~CLumenvaleSetting() { m_PauseTimer.Stop(); }

// Left column: three captioned read-only edits, two date check boxes, and the multi-line resources
// text. Right column: the file list, then the key list with the page bar beside it. The close
// button sits below both columns. Each control is the child of the static box that frames it.
void CLumenvaleSetting::CreateControls() {
  auto* left = new wxBoxSizer(wxVERTICAL);
  m_Folder = AddReadOnlyEdit(this, left, IDC_OVERVIEW_FOLDER, u"検索パス");
  m_ExcludedFolders = AddReadOnlyEdit(this, left, IDC_OVERVIEW_EXCLUDED_FOLDERS, u"除外ディレクトリ");
  m_ExcludedFiles = AddReadOnlyEdit(this, left, IDC_OVERVIEW_EXCLUDED_FILES, u"除外ファイル");
  auto* dates = new wxStaticBoxSizer(wxVERTICAL, this, ToWx(u"日付情報、BWH情報の扱い"));
  m_Dates = new wxCheckBox(dates->GetStaticBox(), IDC_OVERVIEW_DATES, ToWx(u"インデックスに含める"));
  m_FinerDates =
      new wxCheckBox(dates->GetStaticBox(), IDC_OVERVIEW_FINER_DATES, ToWx(u"より細かくインデックスに含める"));
  // The check boxes only show the settings; the user cannot change them here.
  m_Dates->Disable();
  m_FinerDates->Disable();
  dates->Add(m_Dates, 0, wxALL, kBorder);
  dates->Add(m_FinerDates, 0, wxALL, kBorder);
  left->Add(dates, 0, wxALL | wxEXPAND, kBorder);
  auto* resources = new wxStaticBoxSizer(wxVERTICAL, this, ToWx(u"今回DB作成に要したリソース"));
  m_Resources = new wxTextCtrl(resources->GetStaticBox(), IDC_OVERVIEW_RESOURCES, wxEmptyString, wxDefaultPosition,
                               wxSize(kLeftWidth, kResourcesHeight), wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  // A 9-point fixed-pitch font for the resources text.
  m_Resources->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
  resources->Add(m_Resources, 1, wxALL | wxEXPAND, kBorder);
  left->Add(resources, 1, wxALL | wxEXPAND, kBorder);

  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* files = new wxStaticBoxSizer(wxVERTICAL, this, ToWx(u"インデックスの状態（ファイル）"));
  wxWindow* box = files->GetStaticBox();
  m_FileTime = new wxStaticText(box, IDC_OVERVIEW_FILE_TIME, wxEmptyString);
  m_FileCount = new wxStaticText(box, IDC_OVERVIEW_FILE_COUNT, wxEmptyString);
  files->Add(m_FileTime, 0, wxLEFT | wxRIGHT, kBorder);
  files->Add(m_FileCount, 0, wxLEFT | wxRIGHT, kBorder);
  // The file list asks FileCellText for each cell it draws.
  m_FileList = new COverviewList(box, IDC_OVERVIEW_FILE_LIST,
                                 [this](long item, long column) { return FileCellText(item, column); });
  files->Add(m_FileList, 1, wxALL | wxEXPAND, kBorder);
  right->Add(files, 1, wxALL | wxEXPAND, kBorder);

  auto* keys = new wxStaticBoxSizer(wxVERTICAL, this, ToWx(u"インデックスの状態（検索キー）"));
  box = keys->GetStaticBox();
  m_KeyTime = new wxStaticText(box, IDC_OVERVIEW_KEY_TIME, wxEmptyString);
  m_KeyCount = new wxStaticText(box, IDC_OVERVIEW_KEY_COUNT, wxEmptyString);
  keys->Add(m_KeyTime, 0, wxLEFT | wxRIGHT, kBorder);
  keys->Add(m_KeyCount, 0, wxLEFT | wxRIGHT, kBorder);
  auto* keyRow = new wxBoxSizer(wxHORIZONTAL);
  m_KeyList = new COverviewList(box, IDC_OVERVIEW_KEY_LIST,
                                [this](long item, long column) { return KeyCellText(item, column); });
  // The page bar is told which list it pages. KeyCellText adds the bar's page start to each row of
  // that list.
  m_PageScrollBar = new CPageScrollBar(box, IDC_OVERVIEW_PAGE_BAR, wxDefaultPosition, wxSize(kPageBarWidth, -1));
  m_PageScrollBar->SetList(m_KeyList);
  keyRow->Add(m_KeyList, 1, wxEXPAND);
  keyRow->Add(m_PageScrollBar, 0, wxEXPAND | wxLEFT, kBorder);
  keys->Add(keyRow, 1, wxALL | wxEXPAND, kBorder);
  right->Add(keys, 1, wxALL | wxEXPAND, kBorder);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  columns->Add(left, 0, wxEXPAND);
  columns->Add(right, 1, wxEXPAND);
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(columns, 1, wxEXPAND);
  auto* close = new wxButton(this, wxID_OK, ToWx(u"閉じる"));
  page->Add(close, 0, wxALL | wxALIGN_RIGHT, kBorder * 2);
  // Sets the dialog to the minimum size of its content.
  SetSizerAndFit(page);
  // Makes Enter press the close button.
  close->SetDefault();
}

// Columns come first: the file list's item count and the key page bar are set only after the lists
// have their columns.
void CLumenvaleSetting::ShowValues() {
  AddColumns(m_KeyList, m_Columns, kOverviewKeyColumns);
  AddColumns(m_FileList, m_Columns, kOverviewFileColumns);
  int64_t keyCount = 0;
  int32_t fileCount = 0;
  std::u16string registered;
  std::u16string folder;
  {
    // The four values are read together under the shared priority lock, so the counts, time and
    // folder agree. The labels are set after the lock is released.
    CPriorityLock lock(m_Files.m_pSharedLock);
    keyCount = m_Keys.GetKeyCount();
    fileCount = m_Files.GetFileCount();
    registered = RegistrationTimeText(m_Files.m_FName.GetTime());
    folder = m_Files.GetIndexFolder();
  }
  // The key count goes to the page bar rather than to the list; the bar decides how many rows the
  // key list holds.
  m_PageScrollBar->SetTotal(keyCount);
  // Both time labels show the registration time of the file name database.
  m_KeyTime->SetLabel(ToWx(registered));
  m_KeyCount->SetLabel(ToWx(lv::FormatText(u"登録数：%u", keyCount)));
  m_FileList->SetItemCount(fileCount);
  m_FileTime->SetLabel(ToWx(registered));
  m_FileCount->SetLabel(ToWx(lv::FormatText(u"登録数：%u", fileCount)));
  m_Folder->ChangeValue(ToWx(folder));
  m_ExcludedFolders->ChangeValue(ToWx(m_Settings.m_NonIndexDirStr));
  m_ExcludedFiles->ChangeValue(ToWx(m_Settings.m_NonIndexFileStr));
  m_Dates->SetValue(m_Settings.m_TimeIndexFLG != 0);
  m_FinerDates->SetValue(m_Settings.m_TimeIndexFLG2 != 0);
  // The resources text is built from the settings and the current time.
  m_Resources->ChangeValue(ToWx(MakeOverviewResourcesText(m_Settings, static_cast<int64_t>(time(nullptr)))));
}

// A column outside the file column set gives an empty cell. Otherwise the lock is taken for this
// one cell, and the column view formats row item into text.
std::u16string CLumenvaleSetting::FileCellText(long item, long column) {
  if (column < 0 || static_cast<size_t>(column) >= kOverviewFileColumns.size()) return {};
  std::u16string text;
  CPriorityLock lock(m_Files.m_pSharedLock);
  m_Columns[kOverviewFileColumns[static_cast<size_t>(column)]].FormatCell(text, static_cast<int32_t>(item));
  return text;
}

// The row number is counted from the page start: page start 10,000,000 with list row 5 reads key
// 10,000,005. The throttle runs the read, and while it is paused it gives its own text instead.
std::u16string CLumenvaleSetting::KeyCellText(long item, long column) {
  const int64_t number = m_PageScrollBar->GetPageStart() + item;
  std::u16string text =
      m_KeyThrottle.FetchCell([&] { return m_KeyCells.CellText(number, static_cast<int32_t>(column)); });
  // The timer is started only when it is not already running, so the many cell calls made during
  // one pause set a single timer for the time the pause has left.
  if (m_KeyThrottle.IsPaused() && !m_PauseTimer.IsRunning()) {
    m_PauseTimer.StartOnce(static_cast<int>(m_KeyThrottle.PauseLeft().count()));
  }
  return text;
}

// Shows a warning message in place of sorting the file list.
void CLumenvaleSetting::OnFileColumnClick(wxListEvent&) {
  lv::ShowMessageBox(kOverviewFileSortMessage, lv::MB_OK | lv::MB_ICONWARNING);
}

// Shows a warning message in place of sorting the key list.
void CLumenvaleSetting::OnKeyColumnClick(wxListEvent&) {
  lv::ShowMessageBox(kOverviewKeySortMessage, lv::MB_OK | lv::MB_ICONWARNING);
}

void CLumenvaleSetting::OnPauseEnded(wxTimerEvent&) {
  // A timer that fired a little early starts again for the rest.
  if (m_KeyThrottle.IsPaused()) {
    m_PauseTimer.StartOnce(static_cast<int>(m_KeyThrottle.PauseLeft().count()));
    return;
  }
  // Once the pause is over, redrawing makes the list fetch its cells again through KeyCellText.
  m_KeyList->Refresh();
}

// Opens the overview only when no build job is running; otherwise it shows the browser's building
// message and returns.
void ShowIndexOverview(wxWindow* parent, CProgramState& state, CVList (&columns)[kColumnViewCount]) {
  // The build deletes and reopens the word database and rewrites the file
  // list under the lists' reads.
  if (IsBuildJobRunning(state)) {
    lv::ShowMessageBox(kIndexBrowserBuildingMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
    return;
  }
  // The hold lasts until this function returns, which covers the whole modal run.
  const CIndexOperationHold hold;
  // Declared before the dialog so that it is destroyed after it; the dialog keeps a reference to
  // it.
  CIndexOverviewKeys keys(state.m_WordDB, state.m_fileNameDB);
  CLumenvaleSetting dialog(parent, state, state.m_fileNameDB, columns, keys);
  RunModalDialog(dialog);
}
