#include "mainwindow/listing_display.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "mainwindow/model/list_model.h"
#include "mainwindow/model/text_limit.h"
#include "platform/ui/wx_text.h"
#include "search/hit_listing.h"

namespace {

constexpr std::u16string_view kPathLineEnd = u"\r\n";

int32_t CountPathLines(std::u16string_view text) {
  int32_t lines = 0;
  for (size_t at = text.find(kPathLineEnd); at != std::u16string_view::npos; at = text.find(kPathLineEnd, at + 2))
    ++lines;
  return lines;
}

}  // namespace

CListingDisplay::CListingDisplay(const CListingResults& results, CVListModel& lineModel, wxWindow& lineList,
                                 wxTextCtrl& fileList, wxStaticText& fileCount, wxStaticText& lineCount)
    : m_Results(results),
      m_LineModel(lineModel),
      m_LineList(lineList),
      m_FileList(fileList),
      m_FileCount(fileCount),
      m_LineCount(lineCount),
      m_Generation(results.m_Generation.load()),
      m_RowsGeneration(results.m_RowsGeneration.load()) {}

void CListingDisplay::Update() {
  const CListingResults::CSnapshot snapshot = m_Results.Snapshot(m_Generation, m_FileListLength);
  if (snapshot.m_NewGeneration) {
    m_Generation = snapshot.m_Generation;
    m_HidingCurrentListing = false;
    m_FileList.Clear();
    m_FileListUnits = 0;
    m_ShownFiles = 0;
    m_FileCountText.clear();
  }
  m_FileListLength = snapshot.m_FileListLength;
  if (m_OwnLineCount && snapshot.m_RowsGeneration != m_OwnLineCountRows) m_OwnLineCount = false;
  if (snapshot.m_RowsGeneration != m_RowsGeneration) {
    m_RowsGeneration = snapshot.m_RowsGeneration;
    // The new rows' count text is shown even when it equals the old one:
    // the window may have written its own text in between.
    m_LineCountText.clear();
    ResetLineList();
  }
  if (!m_HidingCurrentListing) {
    ShowFileList(snapshot.m_FileListTail);
    // A caption the listing has not written yet keeps what the window wrote.
    if (!snapshot.m_FileCountText.empty() && snapshot.m_FileCountText != m_FileCountText) {
      m_FileCountText = snapshot.m_FileCountText;
      m_FileCount.SetLabel(lv::ToWx(m_FileCountText));
    }
    if (!m_OwnLineCount && !snapshot.m_LineCountText.empty() && snapshot.m_LineCountText != m_LineCountText) {
      m_LineCountText = snapshot.m_LineCountText;
      m_LineCount.SetLabel(lv::ToWx(m_LineCountText));
    }
  }
  ShowRows(snapshot.m_ListedLines);
  m_LargestLineNo = snapshot.m_LargestLineNo;
}

void CListingDisplay::ShowFileList(const std::u16string& tail) {
  const std::u16string_view shown = TextWithinLimit(tail, m_FileListUnits);
  if (shown.empty()) return;
  m_FileList.AppendText(lv::ToWx(shown));
  m_FileListUnits += shown.size();
  m_ShownFiles += CountPathLines(shown);
}

void CListingDisplay::ShowRows(int32_t listedLines) {
  const int32_t rows = std::max(listedLines, 0);
  if (rows <= m_Rows) return;
  // Each row joins the model's columns in its natural place; an order the
  // user sorted keeps its rows where they are.
  for (int32_t n = m_Rows; n < rows; ++n) {
    m_LineModel.SetRowCount(n + 1);
    m_LineModel.AddRow(n);
  }
  m_Rows = rows;
  m_LineModel.SetItemCount(m_LineModel.GetRowCount());
  m_LineList.Refresh();
}

void CListingDisplay::ResetLineList() {
  m_Rows = 0;
  m_LineModel.SetRowCount(0);
  m_LineModel.Requery();
  m_LineModel.ClearRows();
  m_LineModel.SetSortColumn(0);
  m_LineModel.SetDescending(0);
  m_LineList.Refresh();
}

void CListingDisplay::ShowOwnLineCount(std::u16string_view text) {
  m_LineCount.SetLabel(lv::ToWx(text));
  // Read under the listing's lock, after the stop flag was raised: a
  // drill-down that the click stopped either began its rows before this read
  // (their generation is the one held) or sees the stop and begins none. So
  // newer rows are those of a job begun after the click.
  m_OwnLineCountRows = m_Results.CurrentRowsGeneration();
  m_OwnLineCount = true;
}

int32_t CListingDisplay::ShownFileCount() const {
  // Until Update shows a listing begun meanwhile, the path lines stand for
  // files that listing no longer lists.
  return m_Results.m_Generation.load() == m_Generation ? m_ShownFiles : 0;
}

bool CListingDisplay::ShowsCurrentListing() const {
  return m_Results.m_Generation.load() == m_Generation && m_Results.m_RowsGeneration.load() == m_RowsGeneration;
}

void CListingDisplay::EmptyFileList() {
  m_FileList.Clear();
  m_FileListUnits = 0;
  m_ShownFiles = 0;
  // A listing stopped before this call may have begun a generation the
  // refresh has not seen yet; it must not count as the next listing, or its
  // captions would stand for the search that follows.
  m_Generation = m_Results.m_Generation.load();
  ++m_FileListsEmptied;
  m_HidingCurrentListing = true;
}

void CListingDisplay::ReloadFileList() {
  m_FileListLength = 0;
  if (!m_HidingCurrentListing) {
    m_FileList.Clear();
    m_FileListUnits = 0;
    m_ShownFiles = 0;
  }
  Update();
}

uint64_t CListingDisplay::FileListToken() const {
  return uint64_t{m_FileListsEmptied} << 32 | m_Results.m_Generation.load();
}
