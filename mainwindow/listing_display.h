// Shows what the listing worker publishes in the window: the rows of the line
// list (fed into its list model one by one, as they arrive), the path lines
// of the file list 1005 (appended at its end as the listing appends them) and
// the two count captions 1011 and 1012. The refresh calls Update once per
// tick; the run-search command and the grid clicks empty the file list for
// the listing they start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CVListModel;
class wxStaticText;
class wxTextCtrl;
class wxWindow;
struct CListingResults;

class CListingDisplay {
 public:
  CListingDisplay(const CListingResults& results, CVListModel& lineModel, wxWindow& lineList, wxTextCtrl& fileList,
                  wxStaticText& fileCount, wxStaticText& lineCount);

  // Catches up with the listing.
  void Update();
  // False once the listing has begun new rows or a new file list that Update
  // has not shown yet.
  bool ShowsCurrentListing() const;
  // Empties the file list; what the current listing still appends is not
  // shown, only what the next listing lists.
  void EmptyFileList();
  // Shows the file list's text again from its start, after it was
  // rewritten for a new view offset.
  void ReloadFileList();
  // The line list starts over: no rows, the natural order ascending.
  void ResetLineList();
  // Shows the window's own text in the line-count caption (what a click on
  // the file list writes). The caption stays the window's until rows begin
  // again, so that neither the counts the stopped listing wrote before the
  // click nor the final count it writes at its end paint over it. Called
  // after the listing's stop flag was raised.
  void ShowOwnLineCount(std::u16string_view text);
  // Files whose path lines the file list shows.
  int32_t ShownFileCount() const;
  // The largest line number of the rows the line list shows.
  int32_t LargestLineNo() const { return m_LargestLineNo; }
  // Changes whenever the file list is emptied or a new listing begins, so
  // that a request made for one of its lines can tell that it is gone.
  uint64_t FileListToken() const;

 private:
  void ShowFileList(const std::u16string& tail);
  void ShowRows(int32_t listedLines);

  const CListingResults& m_Results;
  CVListModel& m_LineModel;
  wxWindow& m_LineList;
  wxTextCtrl& m_FileList;
  wxStaticText& m_FileCount;
  wxStaticText& m_LineCount;
  uint32_t m_Generation;
  uint32_t m_RowsGeneration;
  uint32_t m_FileListsEmptied = 0;
  size_t m_FileListLength = 0;
  // Units of text the file list holds (at most kTextControlLimit).
  size_t m_FileListUnits = 0;
  bool m_HidingCurrentListing = false;
  // The line-count caption is the window's (ShowOwnLineCount) while the
  // listing's rows are of generation m_OwnLineCountRows.
  bool m_OwnLineCount = false;
  uint32_t m_OwnLineCountRows = 0;
  int32_t m_ShownFiles = 0;
  // Rows handed to the model.
  int32_t m_Rows = 0;
  int32_t m_LargestLineNo = 0;
  std::u16string m_FileCountText;
  std::u16string m_LineCountText;
};
