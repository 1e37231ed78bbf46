// The rows of the result line list as its column views read them: the file
// number, line number and line text of each row, read where the listing
// published them, so that the views keep no second copy. The window's column
// setup hands one ILineRows to the line list's columns (as their row map and
// as the source of the line-number and line-text columns).
#pragma once

#include <cstdint>
#include <string>

struct CListingResults;

class ILineRows {
 public:
  virtual ~ILineRows() = default;
  virtual int32_t GetRowCount() = 0;
  // One field of row `row`; false (and the output untouched) beyond the rows.
  virtual bool GetFileNo(int32_t row, int32_t& fileNo) = 0;
  virtual bool GetLineNo(int32_t row, int32_t& lineNo) = 0;
  virtual bool GetLineText(int32_t row, std::u16string& text) = 0;
};

// The rows a listing publishes, read by index under the results' lock; the
// only code that knows how CListingResults keeps them.
class CListingLineRows : public ILineRows {
 public:
  explicit CListingLineRows(const CListingResults& results) : m_Results(results) {}

  int32_t GetRowCount() override;
  bool GetFileNo(int32_t row, int32_t& fileNo) override;
  bool GetLineNo(int32_t row, int32_t& lineNo) override;
  bool GetLineText(int32_t row, std::u16string& text) override;

 private:
  const CListingResults& m_Results;
};
