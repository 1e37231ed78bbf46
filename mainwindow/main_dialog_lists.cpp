// The window's side of the result lists: how the line list's items map to
// the rows the listing published.
#include "mainwindow/hit_line_list.h"
#include "mainwindow/main_dialog.h"

int32_t CLumenvale_searchDlg::LineListItemToRow(long item) const {
  if (item < 0 || !m_LineList || item >= m_LineList->GetItemCount()) return -1;
  return static_cast<int32_t>(item);
}
