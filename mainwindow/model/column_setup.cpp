/*
 * Configures the window's column views from one table, kViewSpecs. Each row gives a view slot, its
 * cell kind, caption, alignment, width and where its order is kept, plus tags for the store it
 * reads and the store that supplies its second value. InitColumnViews walks the table in order and
 * resolves each tag, through SourceStore, to a member store of the file-name or word database, or
 * to the listed rows. AdoptLineListColumns then hands the line-list slots to the model in
 * kLineListColumns order. DeleteColumnOrders reaches every slot, configured or not.
 */
#include "mainwindow/model/column_setup.h"

#include <iterator>
#include <string_view>

#include "indexer/file_name_db.h"
#include "mainwindow/model/column_view.h"
#include "mainwindow/model/line_rows.h"
#include "mainwindow/model/list_model.h"
#include "storage/word_db.h"

namespace {

// Where a view reads its data.
enum EViewSource : int32_t {
  // SourceStore gives null for this tag, so the view reads no store (the number columns) or has no
  // second store.
  SOURCE_NONE,
  SOURCE_FNAME,
  SOURCE_FDATE,
  SOURCE_FSIZE,
  SOURCE_FSTATUS,
  SOURCE_MKDATE,
  SOURCE_ACODE,
  SOURCE_BCODE,
  SOURCE_MD5NUMBER,
  SOURCE_WORD,
  SOURCE_POSTINGS,
  // These two tags name no store: InitColumnViews opens them with OpenLineSource on the listed
  // rows instead of using SourceStore.
  SOURCE_LINE_NUMBER,
  SOURCE_LINE_TEXT,
};

// One table row. m_Column is the slot in the views array and m_Kind the cell kind; they differ
// only for slots 28 and 29, which reuse kinds 22 and 10 in the line list.
struct CViewSpec {
  int32_t m_Column;
  int32_t m_Kind;
  std::u16string_view m_Caption;
  int32_t m_Alignment;
  int32_t m_Width;
  int32_t m_Storage;
  EViewSource m_Source;
  EViewSource m_Second;
  bool m_ThroughLineRows;  // list row n shows the file of listed row n
};

constexpr int32_t kLeft = CVList::ALIGN_LEFT;
constexpr int32_t kRight = CVList::ALIGN_RIGHT;
constexpr int32_t kDisk = CVList::ORDER_ON_DISK;
constexpr int32_t kMemory = CVList::ORDER_IN_MEMORY;

// An on-disk order store is named after its source store and its kind. Slots 28 and 29 share a
// source and a kind with slots 22 and 10, but they keep their orders in memory, so they open no
// store that could clash.
constexpr CViewSpec kViewSpecs[] = {
    {1, 1, u"番号", kRight, 45, kDisk, SOURCE_NONE, SOURCE_NONE, false},
    {3, 3, u"キー名称", kLeft, 140, kDisk, SOURCE_WORD, SOURCE_NONE, false},
    {4, 4, u"キーの長さ", kLeft, 90, kDisk, SOURCE_WORD, SOURCE_NONE, false},
    {5, 5, u"DBのサイズ", kRight, 90, kDisk, SOURCE_POSTINGS, SOURCE_NONE, false},
    {6, 6, u"該当ファイル数", kRight, 90, kDisk, SOURCE_POSTINGS, SOURCE_FSTATUS, false},
    {7, 7, u"キーの登場回数", kRight, 90, kDisk, SOURCE_POSTINGS, SOURCE_FSTATUS, false},
    {8, 8, u"番号", kRight, 45, kDisk, SOURCE_NONE, SOURCE_NONE, false},
    {9, 9, u"状態", kLeft, 100, kDisk, SOURCE_FSTATUS, SOURCE_NONE, false},
    {10, 10, u"ファイルパス", kLeft, 160, kDisk, SOURCE_FNAME, SOURCE_NONE, false},
    {11, 11, u"ファイルパス", kLeft, 160, kDisk, SOURCE_FNAME, SOURCE_NONE, false},
    {12, 12, u"ファイル名", kLeft, 160, kDisk, SOURCE_FNAME, SOURCE_NONE, false},
    {13, 13, u"種類", kLeft, 45, kDisk, SOURCE_FNAME, SOURCE_NONE, false},
    {14, 14, u"ファイル日付(登録時)", kRight, 130, kDisk, SOURCE_FDATE, SOURCE_NONE, false},
    {15, 15, u"サイズ（登録時）", kRight, 60, kDisk, SOURCE_FSIZE, SOURCE_NONE, false},
    {16, 16, u"徹夜度", kRight, 60, kDisk, SOURCE_FDATE, SOURCE_NONE, false},
    {17, 17, u"ファイル日付(実際)", kRight, 130, kDisk, SOURCE_FNAME, SOURCE_NONE, false},
    {18, 18, u"ファイル日付(差)", kRight, 100, kDisk, SOURCE_FNAME, SOURCE_FDATE, false},
    {19, 19, u"受付日付", kRight, 130, kDisk, SOURCE_MKDATE, SOURCE_NONE, false},
    {20, 20, u"CodePage1", kRight, 60, kDisk, SOURCE_ACODE, SOURCE_NONE, false},
    {21, 21, u"CodePage2", kRight, 60, kDisk, SOURCE_BCODE, SOURCE_NONE, false},
    {22, 22, u"MD5(登録時)", kRight, 60, kDisk, SOURCE_MD5NUMBER, SOURCE_FSTATUS, false},
    {23, 23, u"No", kRight, 0, kMemory, SOURCE_NONE, SOURCE_NONE, true},
    {24, 24, u"ファイル名", kLeft, 100, kMemory, SOURCE_FNAME, SOURCE_NONE, true},
    {25, 25, u"行数", kRight, 40, kMemory, SOURCE_LINE_NUMBER, SOURCE_NONE, false},
    {26, 26, u"日付(登録時)", kRight, 5, kMemory, SOURCE_FDATE, SOURCE_NONE, true},
    {27, 27, u"サイズ（登録時）", kRight, 5, kMemory, SOURCE_FSIZE, SOURCE_NONE, true},
    {28, 22, u"MD5(登録時)", kRight, 90, kMemory, SOURCE_MD5NUMBER, SOURCE_FSTATUS, true},
    {29, 10, u"フルパス", kLeft, 0, kMemory, SOURCE_FNAME, SOURCE_NONE, true},
    {30, 30, u"内容", kLeft, 290, kMemory, SOURCE_LINE_TEXT, SOURCE_NONE, false},
};
// A row added or dropped from the table fails the build here, keeping it at the 29 views the
// header counts.
static_assert(std::size(kViewSpecs) == 29);

// NONE and the two line tags fall to the default and give null; OpenSource then opens no order
// store and ReadSecondInt reads 0.
CBaseDB* SourceStore(EViewSource source, CFileNameDB& files, CWordDB& words) {
  switch (source) {
    case SOURCE_FNAME:
      return &files.m_FName;
    case SOURCE_FDATE:
      return &files.m_FDate;
    case SOURCE_FSIZE:
      return &files.m_FSize;
    case SOURCE_FSTATUS:
      return &files.m_FStatus;
    case SOURCE_MKDATE:
      return &files.m_MKDate;
    case SOURCE_ACODE:
      return &files.m_ACode;
    case SOURCE_BCODE:
      return &files.m_BCode;
    case SOURCE_MD5NUMBER:
      return &files.m_MD5NUMBER;
    case SOURCE_WORD:
      return &words.m_WordStore;
    case SOURCE_POSTINGS:
      return &words.m_PostingStore;
    default:
      return nullptr;
  }
}

}  // namespace

void InitColumnViews(CVList (&columns)[kColumnViewCount], CFileNameDB& files, CWordDB& words, ILineRows& lineRows,
                     bool writable) {
  for (const CViewSpec& spec : kViewSpecs) {
    CVList& view = columns[spec.m_Column];
    view.Init(spec.m_Kind, spec.m_Caption, spec.m_Alignment, spec.m_Width, spec.m_Storage);
    // OpenLineSource clears the view's store source, and OpenSource clears its line source, so
    // each view ends up with exactly one of the two.
    if (spec.m_Source == SOURCE_LINE_NUMBER || spec.m_Source == SOURCE_LINE_TEXT) {
      view.OpenLineSource(&lineRows,
                          spec.m_Source == SOURCE_LINE_NUMBER ? CVList::LINE_FIELD_NUMBER : CVList::LINE_FIELD_TEXT);
    } else {
      // OpenSource drops any earlier order. For kDisk rows it opens the order store beside the
      // source, read-write only when `writable`.
      view.OpenSource(SourceStore(spec.m_Source, files, words), writable);
    }
    // When m_Second is SOURCE_NONE this is null, and ReadSecondInt then gives 0.
    view.SetStateDB(SourceStore(spec.m_Second, files, words));
    // Rows marked m_ThroughLineRows show, in list row n, the file-store record of listed row n's
    // file number; the others read list row n directly.
    view.SetRowMap(spec.m_ThroughLineRows ? &lineRows : nullptr);
  }
}

// Runs after InitColumnViews on each open; the adoption order sets the line list's display order.
void AdoptLineListColumns(CVListModel& model, CVList (&columns)[kColumnViewCount]) {
  model.ResetColumns();
  for (const int32_t column : kLineListColumns) model.AdoptColumn(&columns[column]);
}

void DeleteColumnOrders(CVList (&columns)[kColumnViewCount]) {
  // Walks all 32 slots, the three that the table leaves unconfigured included.
  for (CVList& column : columns) column.DeleteOrder();
}
