/*
 * Runs the index state browser, a reusable modal dialog that lists either the indexed files or the
 * search keys in a model-backed virtual list. Up to three filter rows each pick a column and a
 * pattern. A filter change requeries the model, and further filter work then runs in steps, each
 * queued as an IDC_INDEXLIST_CONTINUE menu event, which is also the model's notify command for
 * sorting. A one-second timer writes the sort and filter progress and the selection count.
 * Controls are placed by id from measured sizes rather than by sizers, and on a small screen they
 * move into a scrolling body. ShowMode resets the browser for each showing, and EndBrowser stops
 * its timers and work.
 */
#include "mainwindow/index_state_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "indexer/doc_text.h"
#include "indexer/file_name_db.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/copy_item_dialog.h"
#include "mainwindow/dialog_fit.h"
#include "mainwindow/file_drag.h"
#include "mainwindow/index_operations.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/cache_clear.h"
#include "mainwindow/model/column_choice.h"
#include "mainwindow/model/column_view.h"
#include "mainwindow/model/drop_files.h"
#include "mainwindow/model/index_browser.h"
#include "mainwindow/model/open_hit.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/ui/screen_area.h"
#include "platform/ui/wx_text.h"
#include "platform/ui_thread.h"
#include "storage/word_db.h"

using lv::FromWx;
using lv::ToWx;

namespace {

// Period of the status and count refresh.
constexpr int kStatusPeriodMilliseconds = 1000;
// Rows scrolled down when the list cannot take every row.
constexpr int kTooManyScroll = 300;
// Size of the dialog before its first layout.
constexpr int kInitialWidth = 760;
constexpr int kInitialHeight = 620;

// One combo and one edit id per filter row, indexed by row.
constexpr std::array<int, kIndexBrowserFilterRows> kFilterComboIds = {
    IDC_INDEXLIST_FILTER_COMBO1, IDC_INDEXLIST_FILTER_COMBO2, IDC_INDEXLIST_FILTER_COMBO3};
constexpr std::array<int, kIndexBrowserFilterRows> kFilterEditIds = {
    IDC_INDEXLIST_FILTER_EDIT1, IDC_INDEXLIST_FILTER_EDIT2, IDC_INDEXLIST_FILTER_EDIT3};

// Help text shown under the filter rows.
constexpr char16_t kFilterHelp[] =
    u"例：a*　aで始まる　*a　aで終わる\n"
    u"　　*a*　aを含む　???　3文字\n"
    u"英字の大文字と小文字は区別しません。";

// The browser's list: the line list's control, each cell fetched through
// the browser's slow-cell pause.
class CIndexStateList : public CLineListCtrl {
 public:
  using CCellText = std::function<std::u16string(long item, long column)>;

  // Creates the list with the browser's list id, which the constructor's event bindings and the
  // layout refer to.
  CIndexStateList(wxWindow* parent, CCellText cellText)
      : CLineListCtrl(parent, IDC_INDEXLIST_LIST), m_CellText(std::move(cellText)) {}

  // The cell as the line list's control shows it.
  std::u16string ModelCellText(long item, long column) const {
    // Calls the base class explicitly, so this gives the line list's own model-backed text and
    // does not loop back through the override below.
    return FromWx(CLineListCtrl::OnGetItemText(item, column));
  }

 protected:
  // Every cell the list draws goes through the owner's callback, and CellText routes that callback
  // back into ModelCellText.
  wxString OnGetItemText(long item, long column) const override { return ToWx(m_CellText(item, column)); }

 private:
  // A callback into the browser that owns this list.
  CCellText m_CellText;
};

// The icon of the parent's top-level window. With no parent, or a parent whose top-level window is
// not a wxTopLevelWindow, it returns an invalid icon, and the caller checks IsOk before using it.
wxIcon IconOf(wxWindow* parent) {
  auto* window = parent ? wxDynamicCast(wxGetTopLevelParent(parent), wxTopLevelWindow) : nullptr;
  return window ? window->GetIcon() : wxIcon();
}

}  // namespace

// The model is attached only after CreateControls has made the list.
CLumenvaleIndex1::CLumenvaleIndex1(wxWindow* parent, CFileNameDB& files, CWordDB& words, CWildMatcher& matcher,
                                   CDocText& listDoc, CVList (&columns)[kColumnViewCount])
    : wxDialog(parent, IDD_INDEX_STATE, wxEmptyString, wxDefaultPosition, wxSize(kInitialWidth, kInitialHeight),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_StatusTimer(this),
      m_PauseTimer(this),
      m_Files(files),
      m_Words(words),
      m_Matcher(matcher),
      m_ListDoc(listDoc),
      m_Columns(columns) {
  CreateControls();
  m_List->SetModel(&m_Model);
  Bind(wxEVT_LIST_COL_CLICK, &CLumenvaleIndex1::OnColumnClick, this, IDC_INDEXLIST_LIST);
  Bind(wxEVT_LIST_ITEM_ACTIVATED, &CLumenvaleIndex1::OnOpenFile, this, IDC_INDEXLIST_LIST);
  Bind(wxEVT_LIST_BEGIN_DRAG, &CLumenvaleIndex1::OnBeginDrag, this, IDC_INDEXLIST_LIST);
  Bind(wxEVT_BUTTON, &CLumenvaleIndex1::OnClearFilters, this, IDC_INDEXLIST_CLEAR_FILTER);
  // Filter steps and sort notifications arrive as this menu command.
  Bind(wxEVT_MENU, &CLumenvaleIndex1::OnFilterStep, this, WxCommandId(IDC_INDEXLIST_CONTINUE));
  Bind(wxEVT_BUTTON, &CLumenvaleIndex1::OnCloseButton, this, wxID_OK);
  Bind(wxEVT_TIMER, &CLumenvaleIndex1::OnTimerStatus, this, m_StatusTimer.GetId());
  Bind(wxEVT_TIMER, &CLumenvaleIndex1::OnPauseEnded, this, m_PauseTimer.GetId());
  // The char hook handles Escape, Ctrl+A and Ctrl+C before the focused control sees them.
  Bind(wxEVT_CHAR_HOOK, &CLumenvaleIndex1::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &CLumenvaleIndex1::OnCloseWindow, this);
  Bind(wxEVT_SIZE, &CLumenvaleIndex1::OnSize, this);
  // Each filter row's handlers capture their row index by value.
  for (size_t row = 0; row < kIndexBrowserFilterRows; ++row) {
    Bind(
        wxEVT_CHOICE, [this, row](wxCommandEvent&) { OnFilterColumnChanged(row); }, kFilterComboIds[row]);
    Bind(
        wxEVT_TEXT, [this, row](wxCommandEvent&) { OnFilterTextChanged(row); }, kFilterEditIds[row]);
  }
  // Escape gets no default dialog handling; OnCharHook turns it into EndBrowser.
  SetEscapeId(wxID_NONE);
}

// Resetting m_Alive first makes any RefreshList callback that runs later fail to lock its weak
// pointer and return. The timers and the sort are then stopped.
CLumenvaleIndex1::~CLumenvaleIndex1() {
  m_Alive.reset();
  m_StatusTimer.Stop();
  m_PauseTimer.Stop();
  m_Model.StopSort();
}

// No sizer is used: LayoutControls later places every control by its id. The labels, the filter
// group box, the help text and the buttons are not kept in members; FindWindow finds them again by
// id.
void CLumenvaleIndex1::CreateControls() {
  m_InfoGroup = new wxStaticBox(this, IDC_INDEXLIST_INFO_GROUP, ToWx(kIndexBrowserInfoCaption));
  m_Info = new wxStaticText(this, IDC_INDEXLIST_INFO, wxEmptyString);
  m_List = new CIndexStateList(this, [this](long item, long column) { return CellText(item, column); });
  m_Count = new wxStaticText(this, IDC_INDEXLIST_COUNT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  new wxStaticBox(this, IDC_INDEXLIST_FILTER_GROUP, ToWx(u"フィルタの設定"));
  for (size_t row = 0; row < kIndexBrowserFilterRows; ++row) {
    m_pFilterCombo[row] = new wxChoice(this, kFilterComboIds[row]);
    // The "に" labels take ids LABEL1 + row, and the trailing labels take LABEL1 + 3 + row.
    // MeasureControls measures them by exactly these ids.
    new wxStaticText(this, IDC_INDEXLIST_FILTER_LABEL1 + static_cast<int>(row), ToWx(u"に"));
    m_FilterEdit[row] = new wxTextCtrl(this, kFilterEditIds[row]);
    new wxStaticText(this, IDC_INDEXLIST_FILTER_LABEL1 + 3 + static_cast<int>(row), ToWx(u"が含まれる。"));
  }
  new wxButton(this, IDC_INDEXLIST_CLEAR_FILTER, ToWx(u"フィルタのクリア"));
  new wxStaticText(this, IDC_INDEXLIST_HELP, ToWx(kFilterHelp));
  m_Status = new wxStaticText(this, IDC_INDEXLIST_STATUS_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE);
  new wxButton(this, wxID_OK, ToWx(u"閉じる"));
}

// Each metric starts at its default in CIndexBrowserMetrics and is only raised to the measured
// best size, so the defaults act as minimums. The combo height is the exception, since it is
// assigned outright.
CIndexBrowserMetrics CLumenvaleIndex1::MeasureControls() const {
  CIndexBrowserMetrics m;
  const auto best = [this](int id) {
    // The close button was created with wxID_OK, so its layout id is mapped to that.
    const wxWindow* control = FindWindow(id == IDC_INDEXLIST_CLOSE ? wxID_OK : id);
    return control ? control->GetBestSize() : wxSize();
  };
  const auto widest = [&best](std::initializer_list<int> ids) {
    wxSize size;
    for (const int id : ids) size.IncTo(best(id));
    return size;
  };
  m.m_CaptionHeight = std::max(m.m_CaptionHeight, FindWindow(IDC_INDEXLIST_FILTER_GROUP)->GetCharHeight());
  m.m_InfoHeight = std::max(m.m_InfoHeight, best(IDC_INDEXLIST_INFO).GetHeight());
  // The count label's width is measured for the text with the row count in both places.
  const wxSize count =
      m_Count->GetTextExtent(ToWx(IndexBrowserCountText(m_Model.GetRowCount(), m_Model.GetRowCount())));
  m.m_CountWidth = std::max(m.m_CountWidth, count.GetWidth());
  m.m_CountHeight = std::max(m.m_CountHeight, count.GetHeight());
  // A combo's own height; the layout's was that of its drop-down list.
  const wxSize combo = widest({IDC_INDEXLIST_FILTER_COMBO1, IDC_INDEXLIST_FILTER_COMBO2, IDC_INDEXLIST_FILTER_COMBO3});
  m.m_ComboWidth = std::max(m.m_ComboWidth, combo.GetWidth());
  m.m_ComboHeight = combo.GetHeight();
  const wxSize on =
      widest({IDC_INDEXLIST_FILTER_LABEL1, IDC_INDEXLIST_FILTER_LABEL1 + 1, IDC_INDEXLIST_FILTER_LABEL1 + 2});
  const wxSize contains =
      widest({IDC_INDEXLIST_FILTER_LABEL1 + 3, IDC_INDEXLIST_FILTER_LABEL1 + 4, IDC_INDEXLIST_FILTER_LABEL1 + 5});
  m.m_OnWidth = std::max(m.m_OnWidth, on.GetWidth());
  m.m_ContainsWidth = std::max(m.m_ContainsWidth, contains.GetWidth());
  m.m_LabelHeight = std::max({m.m_LabelHeight, on.GetHeight(), contains.GetHeight()});
  m.m_EditHeight = std::max(m.m_EditHeight, best(IDC_INDEXLIST_FILTER_EDIT1).GetHeight());
  const wxSize help = best(IDC_INDEXLIST_HELP);
  m.m_HelpWidth = std::max(m.m_HelpWidth, help.GetWidth());
  m.m_HelpHeight = std::max(m.m_HelpHeight, help.GetHeight());
  const wxSize clear = best(IDC_INDEXLIST_CLEAR_FILTER);
  m.m_ClearWidth = std::max(m.m_ClearWidth, clear.GetWidth());
  m.m_ClearHeight = std::max(m.m_ClearHeight, clear.GetHeight());
  // The status says two lines.
  m.m_StatusHeight = std::max(m.m_StatusHeight, 2 * m_Status->GetCharHeight());
  const wxSize close = best(IDC_INDEXLIST_CLOSE);
  m.m_CloseWidth = std::max(m.m_CloseWidth, close.GetWidth());
  m.m_CloseHeight = std::max(m.m_CloseHeight, close.GetHeight());
  return m;
}

// The minimum client size comes from the metrics and is then clipped to the screen's work area
// less the window frame. For example, a minimum of 700x600 on a work area whose client room is
// 1280x500 gives 700x500.
void CLumenvaleIndex1::LayoutControls() {
  const CIndexBrowserMetrics metrics = MeasureControls();
  wxSize least;
  IndexBrowserMinimumSize(metrics, least.x, least.y);
  // On a screen smaller than that, the controls keep their sizes in a body
  // that scrolls.
  wxSize leastOnScreen = lv::ScreenWorkArea(this).GetSize() - (GetSize() - GetClientSize());
  leastOnScreen.DecTo(least);
  // Set only when it changes, because this runs on every size event.
  if (leastOnScreen != GetMinClientSize()) SetMinClientSize(leastOnScreen);
  wxSize client = GetClientSize();
  // Grows the window when it is smaller than the clipped minimum.
  if (client.GetWidth() < leastOnScreen.GetWidth() || client.GetHeight() < leastOnScreen.GetHeight()) {
    client.IncTo(leastOnScreen);
    SetClientSize(client);
  }
  wxScrolledWindow* body = nullptr;
  // A clipped minimum, or a body made on an earlier layout, means the controls go in a scrolling
  // body. That body fills the client area, and its virtual size is at least the full minimum, so
  // in the example it scrolls over 600 pixels of height in 500.
  if (leastOnScreen != least || HasScrollingBody(*this)) {
    body = ScrollingBodyOf(*this);
    body->SetSize(client);
    client.IncTo(least);
    body->SetVirtualSize(client);
  }
  for (const CControlPlace& place : IndexBrowserLayout(client.GetWidth(), client.GetHeight(), metrics)) {
    wxWindow* control = FindWindow(place.m_Id == IDC_INDEXLIST_CLOSE ? wxID_OK : place.m_Id);
    // With a body, the layout's positions are shifted by the body's current scroll offset.
    const wxPoint at = body ? body->CalcScrolledPosition(wxPoint(place.m_X, place.m_Y)) : wxPoint(place.m_X, place.m_Y);
    if (control) control->SetSize(at.x, at.y, place.m_Width, place.m_Height);
  }
  // Redraws the whole dialog after the moves.
  Refresh();
}

// Stores the mode, rebuilds the browser for it, and runs it modally. The index operation hold
// lasts until the modal run returns, and the modal result is returned.
int CLumenvaleIndex1::ShowMode(int32_t mode) {
  const CIndexOperationHold hold;
  m_Mode = mode;
  StartOver();
  return RunModalDialog(*this);
}

// A running sort is stopped before the columns it works on are replaced.
void CLumenvaleIndex1::StartOver() {
  m_Model.StopSort();
  m_Model.ResetColumns();
  m_Model.SetDescending(0);
  m_Model.m_pFilterMatcher = &m_Matcher;
  const bool files = m_Mode == INDEX_BROWSER_FILES;
  const std::span<const int32_t> shown =
      files ? std::span<const int32_t>(kIndexBrowserFileColumns) : std::span<const int32_t>(kIndexBrowserKeyColumns);
  // Adopts the file columns or the key columns, as the mode chooses.
  for (const int32_t column : shown) m_Model.AdoptColumn(&m_Columns[column]);
  m_Model.ClearFilters();
  // The row count comes from the file name database in file mode and from the word database
  // otherwise.
  m_Model.SetRowCount(files ? m_Files.GetFileCount() : m_Words.GetCount());
  SetTitle(ToWx(files ? kIndexBrowserFileCaption : kIndexBrowserKeyCaption));
  m_List->ShowModelColumns();
  // 番号 shows the row numbers up to the row count.
  m_List->FitNumberColumns([this](int32_t) -> int64_t { return m_Model.GetRowCount(); });
  // Set before the first requery, since the filter, sort and status handlers return early while it
  // is false.
  m_Open = true;
  // A requery result of zero switches the info caption to the too-many text and scrolls the list.
  ShowTooManyItems(m_Model.Requery() == 0);

  wxArrayString captions;
  for (int32_t i = 0; i < m_Model.GetColumnCount(); ++i) captions.Add(ToWx(m_Model.GetColumn(i)->m_Caption));
  // Picks a starting column for each filter row; a row's selection is set only when there are
  // captions to choose from.
  const std::vector<int32_t> rows = InitialRowColumns(1, kIndexBrowserFilterRows, m_Model.GetColumnCount());
  for (size_t row = 0; row < kIndexBrowserFilterRows; ++row) {
    m_pFilterCombo[row]->Set(captions);
    if (!captions.empty()) m_pFilterCombo[row]->SetSelection(rows[row]);
  }
  // Copies the columns' filter texts into the edits. ChangeValue sends no text event, so this does
  // not requery.
  SyncFilterTexts(0);

  int32_t time = 0;
  // The info time is taken from the first shown column whose source gives a nonzero time. If none
  // does, it stays zero.
  for (int32_t i = 0; i < m_Model.GetColumnCount() && time == 0; ++i) {
    if (CBaseDB* source = m_Model.GetColumn(i)->m_pSource) time = source->GetTime();
  }
  m_Info->SetLabel(ToWx(IndexBrowserInfoText(time, m_Model.GetRowCount())));
  m_Status->SetLabel(wxEmptyString);
  // Runs after the info and status labels are set, since MeasureControls measures controls and
  // text whose size can depend on them.
  LayoutControls();
  const wxIcon icon = IconOf(GetParent());
  if (icon.IsOk()) SetIcon(icon);
  // Restarted on each showing; EndBrowser stops it.
  m_StatusTimer.Start(kStatusPeriodMilliseconds);
}

// Only the too-many case scrolls; the normal caption leaves the scroll position where it is.
void CLumenvaleIndex1::ShowTooManyItems(bool tooMany) {
  m_InfoGroup->SetLabel(ToWx(tooMany ? kIndexBrowserTooManyCaption : kIndexBrowserInfoCaption));
  if (tooMany) m_List->ScrollList(0, kTooManyScroll);
}

// m_List is the CIndexStateList made in CreateControls, which makes the cast hold. The throttle
// wraps the model read, and a pause that begins or is running arms the one-shot timer once for the
// time the pause has left.
std::u16string CLumenvaleIndex1::CellText(long item, long column) {
  auto* list = static_cast<CIndexStateList*>(m_List);
  std::u16string text = m_Throttle.FetchCell([&] { return list->ModelCellText(item, column); });
  if (m_Throttle.IsPaused() && !m_PauseTimer.IsRunning()) {
    m_PauseTimer.StartOnce(static_cast<int>(m_Throttle.PauseLeft().count()));
  }
  return text;
}

// A timer that fires while the pause still runs is started again for the rest. Otherwise the list
// is redrawn so its cells are read again.
void CLumenvaleIndex1::OnPauseEnded(wxTimerEvent&) {
  if (m_Throttle.IsPaused()) {
    m_PauseTimer.StartOnce(static_cast<int>(m_Throttle.PauseLeft().count()));
    return;
  }
  m_List->Refresh();
}

// --- Filters ---

void CLumenvaleIndex1::SyncFilterTexts(int mode) {
  // A mode of 0 copies each row's column filter text into its edit; any other mode copies the edit
  // back into the column. Rows whose combo has no selection within the column count are skipped.
  for (size_t row = 0; row < kIndexBrowserFilterRows; ++row) {
    const int selection = m_pFilterCombo[row]->GetSelection();
    if (selection < 0 || selection >= m_Model.GetColumnCount()) continue;
    CVList* column = m_Model.GetColumn(selection);
    if (mode == 0) {
      m_FilterEdit[row]->ChangeValue(ToWx(column->m_FilterText));
    } else {
      column->m_FilterText = FromWx(m_FilterEdit[row]->GetValue());
    }
  }
}

// Collects all three selections and lets MoveCollidingRows adjust them for the row that changed.
// It then writes them back and shows the filter texts of the columns now selected, without
// requerying.
void CLumenvaleIndex1::OnFilterColumnChanged(size_t row) {
  std::vector<int32_t> columns;
  for (wxChoice* combo : m_pFilterCombo) columns.push_back(combo->GetSelection());
  MoveCollidingRows(columns, row, m_Model.GetColumnCount());
  for (size_t i = 0; i < kIndexBrowserFilterRows; ++i) m_pFilterCombo[i]->SetSelection(columns[i]);
  SyncFilterTexts(0);
}

// Ignored while the browser is not open. All edits are copied into their columns before the
// requery, and only a change in the first row turns a zero result into the too-many caption. The
// remaining filter work then goes on in queued steps.
void CLumenvaleIndex1::OnFilterTextChanged(size_t row) {
  if (!m_Open) return;
  SyncFilterTexts(1);
  const int32_t result = m_Model.Requery();
  if (row == 0 && result == 0) ShowTooManyItems(true);
  PostFilterStep();
}

// Clears the model's filters, empties the edits to match, requeries, and goes on stepping as a
// text change does.
void CLumenvaleIndex1::OnClearFilters(wxCommandEvent&) {
  if (!m_Open) return;
  m_Model.ClearFilters();
  SyncFilterTexts(0);
  m_Model.Requery();
  PostFilterStep();
}

// Queued rather than called directly, so each step runs from the event loop after the current
// handler returns, and input and paint events can come between steps.
void CLumenvaleIndex1::PostFilterStep() {
  wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, WxCommandId(IDC_INDEXLIST_CONTINUE)));
}

void CLumenvaleIndex1::OnFilterStep(wxCommandEvent&) {
  // A step queued before the browser ended finds nothing to do.
  if (!m_Open) return;
  // A step result of 1 means there is more to do, so another step is queued. Any other result ends
  // the chain, and the list is redrawn with the result.
  if (m_Model.FilterStep() == 1) {
    PostFilterStep();
  } else {
    m_List->Refresh();
  }
}

// --- Sorting and status ---

void CLumenvaleIndex1::OnColumnClick(wxListEvent& event) {
  // Ignored when the browser is closed or the column is outside the model. The list is redrawn and
  // requeried, and the sort's notify command is set to the step command before the click starts
  // the sort.
  const int32_t column = event.GetColumn();
  if (!m_Open || column < 0 || column >= m_Model.GetColumnCount()) return;
  m_List->Refresh();
  m_Model.Requery();
  m_Model.SetNotifyCommand(IDC_INDEXLIST_CONTINUE);
  // The column and its direction become the list's when the sort ends well.
  m_Model.ClickColumn(column);
}

// Only a weak pointer crosses to the posted callback. If the browser has been destroyed or ended
// by then, the callback does nothing; otherwise it restarts the sort on the current sort column.
void CLumenvaleIndex1::RefreshList() {
  std::weak_ptr<CLumenvaleIndex1*> alive = m_Alive;
  lv::RunOnUiThread(
      [alive] {
        const std::shared_ptr<CLumenvaleIndex1*> browser = alive.lock();
        if (!browser || !(*browser)->m_Open) return;
        CVListModel& model = (*browser)->m_Model;
        model.SetNotifyCommand(IDC_INDEXLIST_CONTINUE);
        model.StartSort(model.GetSortColumn());
      },
      false);
}

// While the browser is open, each tick shows the caption of the column being sorted (if a sort
// runs), whether filtering runs, the filter progress and the row count. It also shows the selected
// count against the list's item count.
void CLumenvaleIndex1::OnTimerStatus(wxTimerEvent&) {
  if (!m_Open) return;
  std::u16string sorting;
  if (m_Model.IsSortRunning()) sorting = m_Model.GetColumn(m_Model.GetSortingColumn())->m_Caption;
  const bool filtering = m_Model.GetFilterState() == CVListModel::FILTER_RUNNING;
  m_Status->SetLabel(
      ToWx(IndexBrowserStatusText(sorting, filtering, m_Model.GetFilterProgress(), m_Model.GetRowCount())));
  m_Count->SetLabel(ToWx(IndexBrowserCountText(m_List->GetSelectedItemCount(), m_List->GetItemCount())));
}

// --- Open, drag and copy ---

std::u16string CLumenvaleIndex1::PathOfFile(int32_t row) {
  // Reads the file's name by file number and maps it through the list document. An empty result
  // means there is nothing to open.
  std::u16string path;
  m_Files.GetName(row, path);
  return m_ListDoc.MapPath(path);
}

// Only in file mode. The activated list row is mapped to its data row, which is a file number,
// before its path is looked up.
void CLumenvaleIndex1::OnOpenFile(wxListEvent& event) {
  if (m_Mode != INDEX_BROWSER_FILES || event.GetIndex() < 0) return;
  const std::u16string path = PathOfFile(m_Model.MapRow(static_cast<int32_t>(event.GetIndex())));
  if (path.empty()) return;
  OpenWithAssociatedApplication(path, false, *lv::GetLauncher());
}

void CLumenvaleIndex1::OnBeginDrag(wxListEvent&) {
  if (m_Mode != INDEX_BROWSER_FILES) return;
  // In file mode a data row is a file number.
  std::vector<int32_t> fileNumbers;
  // Walks the selected rows in order, starting from -1, and collects the file number of each.
  for (long item = m_List->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
       item = m_List->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    fileNumbers.push_back(m_Model.MapRow(static_cast<int32_t>(item)));
  }
  DragFiles(m_List, MakeDropFiles(fileNumbers, [this](int32_t file) { return PathOfFile(file); }));
}

void CLumenvaleIndex1::OnCopyItems() {
  // Copies only while the browser is open; the copy reaches here through CallAfter from the char
  // hook.
  if (m_Open) ChooseAndCopyRows(this, m_Model, *m_List);
}

// --- Keys, size and the end ---

void CLumenvaleIndex1::OnCharHook(wxKeyEvent& event) {
  // Escape ends the browser. Ctrl+A and Ctrl+C act only when exactly Ctrl is held and the list has
  // the focus, so Ctrl+Shift+C falls through. All other keys are skipped on to normal handling.
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE) {
    EndBrowser();
    return;
  }
  if (event.GetModifiers() == wxMOD_CONTROL && FindFocus() == m_List) {
    if (key == 'A') {
      // Item -1 applies the selected state to every row.
      m_List->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      return;
    }
    if (key == 'C') {
      // The copy runs after the key event has finished.
      CallAfter([this] { OnCopyItems(); });
      return;
    }
  }
  event.Skip();
}

// The close event is not skipped, so closing ends the browser through EndBrowser alone and the
// dialog object stays for the next ShowMode.
void CLumenvaleIndex1::OnCloseWindow(wxCloseEvent&) { EndBrowser(); }

void CLumenvaleIndex1::OnCloseButton(wxCommandEvent&) { EndBrowser(); }

// The layout is skipped while the window is minimized.
void CLumenvaleIndex1::OnSize(wxSizeEvent& event) {
  if (!IsIconized()) LayoutControls();
  event.Skip();
}

// m_Open goes false first, so queued filter steps, status ticks and posted refreshes all return.
// The abort flag then lets a running sort end quickly before StopSort waits for it.
void CLumenvaleIndex1::EndBrowser() {
  m_Open = false;
  m_Model.m_Abort = 1;
  m_StatusTimer.Stop();
  m_PauseTimer.Stop();
  // The abort ends a running sort quickly; its ending is then dropped.
  m_Model.StopSort();
  // Ends the modal run when there is one; otherwise it only hides the dialog.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    Hide();
  }
}

// Refuses with a message when this instance does not hold the lock file, and then when a build has
// been requested. Only when both checks pass does it show the browser in the given mode.
void ShowIndexState(CLumenvaleIndex1& browser, int32_t mode, bool holdsLockFile, bool buildRequested) {
  if (!holdsLockFile) {
    lv::ShowMessageBox(kReadOnlyInstanceMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
    return;
  }
  if (buildRequested) {
    lv::ShowMessageBox(kIndexBrowserBuildingMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
    return;
  }
  browser.ShowMode(mode);
}
