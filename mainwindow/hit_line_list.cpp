/*
 * A virtual report list. wxWidgets calls OnGetItemText for each visible cell, and the method reads
 * the row from the published listing and the path from the file list. No rows are stored in the
 * control itself.
 */
#include "mainwindow/hit_line_list.h"

#include <string>

#include "indexer/doc_text.h"
#include "indexer/file_name_db.h"
#include "platform/format.h"
#include "platform/ui/wx_text.h"
#include "search/hit_listing.h"

CHitLineList::CHitLineList(wxWindow* parent, int id, const CListingResults& results, CFileNameDB& fileList)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES),
      m_Results(results),
      m_FileList(fileList) {
  // Widths are in pixels; the number and line-number columns are right-aligned.
  InsertColumn(COLUMN_NUMBER, lv::ToWx(u"No"), wxLIST_FORMAT_RIGHT, 45);
  InsertColumn(COLUMN_FILE_NAME, lv::ToWx(u"ファイル名"), wxLIST_FORMAT_LEFT, 100);
  InsertColumn(COLUMN_LINE, lv::ToWx(u"行数"), wxLIST_FORMAT_RIGHT, 40);
  InsertColumn(COLUMN_TEXT, lv::ToWx(u"内容"), wxLIST_FORMAT_LEFT, 290);
}

wxString CHitLineList::OnGetItemText(long item, long column) const {
  CListingRow row;
  // When the listing has no row at this index, every cell of the item stays empty.
  if (!m_Results.RowAt(static_cast<int32_t>(item), row)) return wxEmptyString;
  switch (column) {
    case COLUMN_NUMBER:
      // Numbers are shown starting at 1, so item 0 appears as "1".
      return lv::ToWx(lv::FormatText(u"%d", item + 1));
    case COLUMN_FILE_NAME: {
      std::u16string path;
      // The row stores a file number. The file list turns it into a full path, and only the file
      // name part is shown.
      m_FileList.GetName(row.m_FileNo, path);
      return lv::ToWx(CDocText::ExtractFileName(path));
    }
    case COLUMN_LINE:
      return lv::ToWx(lv::FormatText(u"%d", row.m_LineNo));
    case COLUMN_TEXT:
      return lv::ToWx(row.m_Text);
    default:
      return wxEmptyString;
  }
}
