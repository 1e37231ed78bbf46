// What the index overview (インデックス概要, CLumenvaleSetting) shows, without
// widgets: the key list's cells, read from the word database and the file
// list of the open index (or from a stand-in in tests), and the text of the
// resources the last build used. The key list pages over every key
// (mainwindow/model/page_scroll.h); its cells read the index as it is when
// they are drawn, so a key beyond the current key count (the index changed
// while the dialog is open) only shows its place in the queue.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CFileNameDB;
class CWordDB;
struct CSettings;

// The column views the two lists show (mainwindow/model/column_setup.h).
inline constexpr std::array<int32_t, 5> kOverviewKeyColumns = {1, 3, 4, 5, 6};
inline constexpr std::array<int32_t, 8> kOverviewFileColumns = {8, 9, 10, 14, 15, 19, 20, 21};

// The answers to a click on a column header (exclamation icon).
inline constexpr std::u16string_view kOverviewFileSortMessage =
    u"この画面ではソートできません。\r\nソートを行う場合は、インデックス（ファイル）状態にて行ってください。";
inline constexpr std::u16string_view kOverviewKeySortMessage =
    u"この画面ではソートできません。\r\nソートを行う場合は、インデックス（検索キー）状態にて行ってください。";

// One key as its row shows it.
struct COverviewKey {
  std::u16string m_Word;
  int64_t m_PostingCount = 0;  // its postings: one per file, for a date key one per date
  int64_t m_IndexedFiles = 0;  // files of its postings whose result is "indexed"
};

// Where the key list reads its keys.
class IOverviewKeys {
 public:
  virtual ~IOverviewKeys() = default;
  // The number of keys now.
  virtual int64_t GetKeyCount() = 0;
  // Key `number`; false when the index does not hold it.
  virtual bool ReadKey(int64_t number, COverviewKey& key) = 0;
};

// The keys of the open index, read on the UI thread under the application
// lock, as the window's other lists read the index. Nothing else keeps a key
// and its postings together: the overview is not shown while a build, which
// replaces the word database, runs (ShowIndexOverview).
class CIndexOverviewKeys : public IOverviewKeys {
 public:
  CIndexOverviewKeys(CWordDB& words, CFileNameDB& files) : m_Words(words), m_Files(files) {}
  int64_t GetKeyCount() override;
  bool ReadKey(int64_t number, COverviewKey& key) override;

 private:
  CWordDB& m_Words;
  CFileNameDB& m_Files;
};

// The cells of the key list: key `number` in column `column` (0 to 4) shows
// its number, the key, its length in UTF-16 units, its postings and its
// indexed files. A key beyond the current count shows "n（処理待ち）" (n
// counted from 1 past the count) and empty cells. Reading a key means
// reading all its postings and a status per file, so one reading serves the
// four key columns of a row: the list asks for a row's cells one column at a
// time from column 0 on, and column 0, which needs no reading, lets the row
// drawn before go, so that every drawing of a row reads the index as it then
// is. UI thread only.
class COverviewKeyCells {
 public:
  explicit COverviewKeyCells(IOverviewKeys& keys) : m_Keys(keys) {}
  std::u16string CellText(int64_t number, int32_t column);

 private:
  // Reads key `number` unless it is the row's key already read.
  const COverviewKey* RowKey(int64_t number);

  IOverviewKeys& m_Keys;
  // The key read for the row being drawn; m_RowNumber -1 when none is.
  int64_t m_RowNumber = -1;
  bool m_RowFound = false;
  COverviewKey m_Row;
};

// The resources text of the last build: the time of each step and the
// total, the peak working set, the worker count, the index's size and file
// count, and the bytes read and written. `now` stands for a step that has no
// end.
std::u16string MakeOverviewResourcesText(const CSettings& settings, int64_t now);
