/*
 * Implements CListingLineRows over the rows the listing publishes. Each accessor holds the
 * results' mutex for the whole read and copies one field out, so no returned value refers into
 * m_Rows after the lock is released.
 */
#include "mainwindow/model/line_rows.h"

#include <mutex>

#include "search/hit_listing.h"

namespace {

const CListingRow* RowAt(const CListingResults& results, int32_t row) {
  // Negative or past-end rows give null, and the callers then return false.
  if (row < 0 || static_cast<size_t>(row) >= results.m_Rows.size()) return nullptr;
  return &results.m_Rows[static_cast<size_t>(row)];
}

}  // namespace

int32_t CListingLineRows::GetRowCount() {
  std::lock_guard lock(m_Results.m_Lock);
  // The count can change once the lock is released, so a later read of a field can still fail.
  return static_cast<int32_t>(m_Results.m_Rows.size());
}

bool CListingLineRows::GetFileNo(int32_t row, int32_t& fileNo) {
  std::lock_guard lock(m_Results.m_Lock);
  const CListingRow* listed = RowAt(m_Results, row);
  if (!listed) return false;
  fileNo = listed->m_FileNo;
  return true;
}

bool CListingLineRows::GetLineNo(int32_t row, int32_t& lineNo) {
  std::lock_guard lock(m_Results.m_Lock);
  const CListingRow* listed = RowAt(m_Results, row);
  if (!listed) return false;
  lineNo = listed->m_LineNo;
  return true;
}

bool CListingLineRows::GetLineText(int32_t row, std::u16string& text) {
  std::lock_guard lock(m_Results.m_Lock);
  const CListingRow* listed = RowAt(m_Results, row);
  if (!listed) return false;
  text = listed->m_Text;
  return true;
}
