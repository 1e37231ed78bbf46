#include "mainwindow/model/index_overview.h"

#include <climits>

#include "foundation/grow_buffer.h"
#include "foundation/priority_lock.h"
#include "foundation/settings.h"
#include "foundation/status_texts.h"
#include "indexer/file_name_db.h"
#include "platform/format.h"
#include "storage/word_db.h"

int64_t CIndexOverviewKeys::GetKeyCount() {
  CPriorityLock lock(m_Words.m_pSharedLock);
  return m_Words.GetCount();
}

bool CIndexOverviewKeys::ReadKey(int64_t number, COverviewKey& key) {
  if (number < 0 || number > INT32_MAX) return false;
  CPriorityLock lock(m_Words.m_pSharedLock);
  CGrowBuffer word;
  CGrowBuffer fileNumbers;
  word.DeleteLock();
  fileNumbers.DeleteLock();
  if (!m_Words.GetFileNumbers(static_cast<int32_t>(number), word, fileNumbers)) return false;
  key.m_Word.assign(word.GetCharPtr(0), static_cast<size_t>(word.GetLength()));
  key.m_PostingCount = fileNumbers.GetIntCount();
  key.m_IndexedFiles = 0;
  for (int32_t i = 0; i < fileNumbers.GetIntCount(); ++i) {
    if ((m_Files.GetStatus(fileNumbers.GetInt(i)) & kStatusResultMask) == FSTAT_INDEXED) ++key.m_IndexedFiles;
  }
  return true;
}

std::u16string OverviewKeyCellText(IOverviewKeys& keys, int64_t number, int32_t column) {
  const int64_t count = keys.GetKeyCount();
  if (number >= count) return column == 0 ? lv::FormatText(u"%I64d（処理待ち）", number - count + 1) : u"";
  if (column == 0) return lv::FormatText(u"%I64d", number + 1);
  COverviewKey key;
  if (!keys.ReadKey(number, key)) return u"";
  switch (column) {
    case 1:
      return key.m_Word;
    case 2:
      return lv::FormatText(u"%d", key.m_Word.size());
    case 3:
      return lv::FormatText(u"%I64d", key.m_PostingCount);
    case 4:
      return lv::FormatText(u"%I64d", key.m_IndexedFiles);
    default:
      return u"";
  }
}

std::u16string MakeOverviewResourcesText(const CSettings& settings, int64_t now) {
  const auto step = [&](int32_t end, int32_t start) {
    return FormatElapsedLeader(settings.m_StartTime[end], settings.m_StartTime[start], now);
  };
  std::u16string text = lv::FormatText(
      u"■時間\nファイル一覧作成.............%s\n単語の抽出...................%s\n新規単語の並列マージソート...%s\n"
      u"新規単語のヒープソート.......%s\n既存DBへ反映.................%s\n単語拡張DB...................%s",
      step(ACT_BUILD_WORDS, ACT_BUILD_LIST_FILES), step(ACT_BUILD_MERGE1, ACT_BUILD_WORDS),
      step(ACT_BUILD_MERGE1_END, ACT_BUILD_MERGE1), step(ACT_BUILD_OPEN_NEW, ACT_BUILD_MERGE1_END),
      step(ACT_BUILD_STATS, ACT_BUILD_OPEN_NEW), step(ACT_BUILD_DONE, ACT_BUILD_STATS));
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
