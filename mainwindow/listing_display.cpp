#include "mainwindow/listing_display.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "mainwindow/hit_line_list.h"
#include "platform/ui/wx_text.h"
#include "search/hit_listing.h"

CListingDisplay::CListingDisplay(const CListingResults& results, CHitLineList& lineList, wxTextCtrl& fileList,
                                 wxStaticText& fileCount, wxStaticText& lineCount)
    : m_Results(results),
      m_LineList(lineList),
      m_FileList(fileList),
      m_FileCount(fileCount),
      m_LineCount(lineCount),
      m_Generation(results.m_Generation.load()) {}

void CListingDisplay::Update() {
  const CListingResults::CSnapshot snapshot = m_Results.Snapshot(m_Generation, m_FileListLength);
  if (snapshot.m_NewGeneration) {
    m_Generation = snapshot.m_Generation;
    m_HidingCurrentListing = false;
    m_FileList.Clear();
    m_FileCountText.clear();
    m_LineCountText.clear();
  }
  m_FileListLength = snapshot.m_FileListLength;
  if (!m_HidingCurrentListing) {
    if (!snapshot.m_FileListTail.empty()) m_FileList.AppendText(lv::ToWx(snapshot.m_FileListTail));
    // A caption the listing has not written yet keeps what the window wrote.
    if (!snapshot.m_FileCountText.empty() && snapshot.m_FileCountText != m_FileCountText) {
      m_FileCountText = snapshot.m_FileCountText;
      m_FileCount.SetLabel(lv::ToWx(m_FileCountText));
    }
    if (!snapshot.m_LineCountText.empty() && snapshot.m_LineCountText != m_LineCountText) {
      m_LineCountText = snapshot.m_LineCountText;
      m_LineCount.SetLabel(lv::ToWx(m_LineCountText));
    }
  }

  const int32_t rows = std::max(snapshot.m_ListedLines, 0);
  if (rows == m_Rows && !snapshot.m_NewGeneration) return;
  const int32_t shown = snapshot.m_NewGeneration ? 0 : m_Rows;
  m_Rows = rows;
  m_LineList.SetItemCount(rows);
  if (snapshot.m_NewGeneration) {
    m_LineList.Refresh();
  } else if (rows > shown) {
    // Rows already shown keep their text; only the new ones are drawn.
    m_LineList.RefreshItems(shown, rows - 1);
  }
}

bool CListingDisplay::ShowsCurrentListing() const { return m_Results.m_Generation.load() == m_Generation; }

void CListingDisplay::EmptyFileList() {
  m_FileList.Clear();
  m_HidingCurrentListing = true;
}
