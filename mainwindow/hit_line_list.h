// The line list 1089 as a virtual list over the rows that the listing worker
// publishes (CListingResults): one row per hit line with its number, file
// name, line number and text. It only reads; the window sets its item count
// from the listing once per refresh tick.
#pragma once

#include <wx/listctrl.h>

struct CListingResults;
class CFileNameDB;

class CHitLineList : public wxListCtrl {
 public:
  // Columns of the list.
  enum EColumn { COLUMN_NUMBER, COLUMN_FILE_NAME, COLUMN_LINE, COLUMN_TEXT };

  CHitLineList(wxWindow* parent, int id, const CListingResults& results, CFileNameDB& fileList);

  wxString OnGetItemText(long item, long column) const override;

 private:
  const CListingResults& m_Results;
  CFileNameDB& m_FileList;
};
