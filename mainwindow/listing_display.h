// Shows what the listing worker publishes in the window: the item count of
// the line list, the path lines of the file list 1005 (appended at its end
// as the listing appends them) and the two count captions 1011 and 1012.
// The refresh calls Update once per tick; the run-search command and the
// grid clicks empty the file list for the listing they start.
#pragma once

#include <cstdint>
#include <string>

class CHitLineList;
class wxStaticText;
class wxTextCtrl;
struct CListingResults;

class CListingDisplay {
 public:
  CListingDisplay(const CListingResults& results, CHitLineList& lineList, wxTextCtrl& fileList, wxStaticText& fileCount,
                  wxStaticText& lineCount);

  // Catches up with the listing.
  void Update();
  // False once a new listing has begun that Update has not shown yet.
  bool ShowsCurrentListing() const;
  // Empties the file list; what the current listing still appends is not
  // shown, only what the next listing lists.
  void EmptyFileList();

 private:
  const CListingResults& m_Results;
  CHitLineList& m_LineList;
  wxTextCtrl& m_FileList;
  wxStaticText& m_FileCount;
  wxStaticText& m_LineCount;
  uint32_t m_Generation;
  size_t m_FileListLength = 0;
  bool m_HidingCurrentListing = false;
  int32_t m_Rows = 0;
  std::u16string m_FileCountText;
  std::u16string m_LineCountText;
};
