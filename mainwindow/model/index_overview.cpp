/*
 * Reads the open index's keys for the overview, caches one row's key for the key list's cells, and
 * builds the resources text of the last build. CIndexOverviewKeys takes the word database's shared
 * lock for each count and each record, and reads the file list for the status of every file.
 * COverviewKeyCells reaches the keys only through IOverviewKeys. It reads a key once, at the row's
 * first key column, keeps it for the rest of that row, and drops it when column 0 of any row is
 * asked for. MakeOverviewResourcesText formats the step times from the settings' start times, then
 * the memory, CPU, disk and I/O figures.
 */
#include "mainwindow/model/index_overview.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "foundation/grow_buffer.h"
#include "foundation/priority_lock.h"
#include "foundation/settings.h"
#include "foundation/status_texts.h"
#include "indexer/date_tokens.h"
#include "indexer/file_name_db.h"
#include "platform/format.h"
#include "storage/word_db.h"

int64_t CIndexOverviewKeys::GetKeyCount() {
  // Taken under the same lock that ReadKey holds while it reads a record.
  CPriorityLock lock(m_Words.m_pSharedLock);
  return m_Words.GetCount();
}

bool CIndexOverviewKeys::ReadKey(int64_t number, COverviewKey& key) {
  // GetRecord takes an int32_t, so a number outside that range gives false rather than being
  // narrowed.
  if (number < 0 || number > INT32_MAX) return false;
  CPriorityLock lock(m_Words.m_pSharedLock);
  CGrowBuffer word;
  CGrowBuffer postings;
  word.DeleteLock();
  postings.DeleteLock();
  if (!m_Words.GetRecord(static_cast<int32_t>(number), word, postings)) return false;
  key.m_Word.assign(word.GetCharPtr(0), static_cast<size_t>(word.GetLength()));
  // Ordinary keys hold pairs {file, count}, one per file; date keys hold
  // groups of five ints, one per date, with the file second.
  const int32_t ints = postings.GetIntCount();
  // The first int decides the layout: a value at or above kDateGroupBase marks date groups. Empty
  // postings count as pairs and give no files.
  const bool dateGroups = ints > 0 && postings.GetInt(0) >= CWordDB::kDateGroupBase;
  const int32_t stride = dateGroups ? kDateGroupInts : CWordDB::kPairInts;
  const int32_t fileField = dateGroups ? DATEGROUP_FILE : 0;
  std::vector<int32_t> files;
  // A partial group at the end is not read. For example, 11 ints in groups of five give two files,
  // and the last int is ignored.
  for (int32_t i = 0; i + stride <= ints; i += stride) files.push_back(postings.GetInt(i + fileField));
  // Taken before duplicates are removed, so a date key counts one posting per date: a file with
  // three dates gives 3 postings and, after the unique pass, one file.
  key.m_PostingCount = static_cast<int64_t>(files.size());
  if (dateGroups) {
    // A file with several dates counts once.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
  }
  key.m_IndexedFiles = std::count_if(files.begin(), files.end(), [&](int32_t file) {
    // Only the result bits of the status are compared, and only FSTAT_INDEXED counts.
    return (m_Files.GetStatus(file) & kStatusResultMask) == FSTAT_INDEXED;
  });
  return true;
}

std::u16string COverviewKeyCells::CellText(int64_t number, int32_t column) {
  const int64_t count = m_Keys.GetKeyCount();
  // Read for every cell, so a key past an index that shrank is shown as queued and never read.
  if (column == 0) {
    // A row is being drawn anew: its key is read again.
    m_RowNumber = -1;
    // With 100 keys, row 99 shows "100" and row 102 shows "3（処理待ち）".
    return number < count ? lv::FormatText(u"%I64d", number + 1)
                          : lv::FormatText(u"%I64d（処理待ち）", number - count + 1);
  }
  if (number >= count) return u"";
  const COverviewKey* key = RowKey(number);
  // A failed read leaves the cells empty. RowKey remembers the failure, so the row's other columns
  // do not read again.
  if (key == nullptr) return u"";
  switch (column) {
    case 1:
      return key->m_Word;
    case 2:
      // The length counts UTF-16 units, not characters.
      return lv::FormatText(u"%d", key->m_Word.size());
    case 3:
      return lv::FormatText(u"%I64d", key->m_PostingCount);
    case 4:
      return lv::FormatText(u"%I64d", key->m_IndexedFiles);
    default:
      return u"";
  }
}

const COverviewKey* COverviewKeyCells::RowKey(int64_t number) {
  // A read happens only for a new number, or after column 0 reset m_RowNumber, so columns 1 to 4
  // of one row share a single read.
  if (number != m_RowNumber) {
    // Cleared so that every read starts from zero counts and an empty word.
    m_Row = COverviewKey();
    m_RowFound = m_Keys.ReadKey(number, m_Row);
    m_RowNumber = number;
  }
  return m_RowFound ? &m_Row : nullptr;
}

std::u16string MakeOverviewResourcesText(const CSettings& settings, int64_t now) {
  const auto step = [&](int32_t end, int32_t start) {
    // `now` is passed for the end time, and FormatElapsedLeader uses it for a step that has no
    // end.
    return FormatElapsedLeader(settings.m_StartTime[end], settings.m_StartTime[start], now);
  };
  // Each step runs from its own start time to the start time of the step after it.
  std::u16string text = lv::FormatText(
      u"■時間\nファイル一覧作成.............%s\n単語の抽出...................%s\n新規単語の並列マージソート...%s\n"
      u"新規単語のヒープソート.......%s\n既存DBへ反映.................%s\n単語拡張DB...................%s",
      step(ACT_BUILD_WORDS, ACT_BUILD_LIST_FILES), step(ACT_BUILD_MERGE1, ACT_BUILD_WORDS),
      step(ACT_BUILD_MERGE1_END, ACT_BUILD_MERGE1), step(ACT_BUILD_OPEN_NEW, ACT_BUILD_MERGE1_END),
      step(ACT_BUILD_STATS, ACT_BUILD_OPEN_NEW), step(ACT_BUILD_DONE, ACT_BUILD_STATS));
  // The total runs from the start of the file listing to the end of the build.
  text += lv::FormatText(
      u"\n合計.........................%s\n\n■メモリ\nピーク ワーキング セット.......% 8dMB\n\n■CPU\n"
      u"単語を分解する際に使用したスレッド数...%02d\n\n■ディスク\nDBサイズ.......................% 8dMB\n"
      u"DB内のファイル数...............  % 8d",
      step(ACT_BUILD_DONE, ACT_BUILD_LIST_FILES), settings.m_PeakWorkingSetSize.Load(), settings.m_WordMakeTHREADMAX,
      settings.m_LVTotalDirSize.Load(), settings.m_LVTotalFileCount.Load());
  text += lv::FormatText(u"\n\n■I/O\nI/O 読み取りバイト数...........% 8dMB\nI/O 書き込みバイト数...........% 8dMB",
                         settings.m_LVReadTransferCount.Load(), settings.m_LVWriteTransferCount.Load());
  return text;
}
