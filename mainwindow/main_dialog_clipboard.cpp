// Results leaving the main window: Ctrl+C copies the line list's selected
// rows as text (the columns the copy-column chooser leaves flagged, ','
// between them and '/' between a folder and the file name after it) or the
// file list's selection, never touches the clipboard when nothing is
// selected and tells the user when the clipboard refuses the copy; dragging
// rows of the line list drags their hit files, each once, copy only, parts
// of large files left out.
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <vector>

#include "mainwindow/clipboard_text.h"
#include "mainwindow/copy_item_dialog.h"
#include "mainwindow/file_drag.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/drop_files.h"
#include "platform/ui/wx_text.h"

namespace {

// The selected items of `list`, in list order.
std::vector<long> SelectedItems(const wxListCtrl& list) {
  std::vector<long> items;
  for (long item = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
       item = list.GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    items.push_back(item);
  return items;
}

}  // namespace

void CLumenvale_searchDlg::CopyLineListSelection() { ChooseAndCopyRows(this, m_LineListModel, *m_LineList); }

void CLumenvale_searchDlg::CopyFileListSelection() {
  const std::u16string selected = lv::FromWx(m_FileList->GetStringSelection());
  if (!selected.empty()) CopyTextToClipboard(selected);
}

void CLumenvale_searchDlg::OnLvnBegindragLineList(wxListEvent&) {
  CProgramState& state = m_State;
  std::vector<int32_t> fileNumbers;
  for (const long item : SelectedItems(*m_LineList)) {
    CListingRow row;
    if (state.m_ListingResults.RowAt(LineListItemToRow(item), row)) fileNumbers.push_back(row.m_FileNo);
  }
  DragFiles(m_LineList, MakeDropFiles(fileNumbers, [&state](int32_t file) {
              std::u16string path;
              state.m_fileNameDB.GetName(file, path);
              return path.empty() ? path : state.m_ListDoc.MapPath(path);
            }));
}
