#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/foundation_state.h"
#include "indexer/index_open.h"
#include "mainwindow/model/column_view.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/mainwindow/model/model_test_support.h"
#include "tests/support/fault_file_system.h"

namespace {

using lv::test::CFakeList;
using lv::test::CFixtureFile;
using lv::test::CIndexFixture;
using lv::test::SortedRows;

constexpr int32_t kBuildTime = 1700000000;
constexpr int32_t kRebuildTime = 1700000600;
constexpr int64_t kHour = 3600;
constexpr int32_t kNameColumn = 12;
constexpr int32_t kExtensionColumn = 13;
constexpr int32_t kCurrentTimeColumn = 17;
constexpr char16_t kNameOrderStore[] = u"_lv_index/m_fileNameDB_FName/CVList12";
constexpr char16_t kExtensionOrderStore[] = u"_lv_index/m_fileNameDB_FName/CVList13";
constexpr char16_t kCurrentTimeOrderStore[] = u"_lv_index/m_fileNameDB_FName/CVList17";

std::string StorePath(std::u16string_view store, const char16_t* file = nullptr) {
  std::u16string path = lv::ProgramPath(store);
  if (file) {
    path += u'/';
    path += file;
  }
  return lv::Utf16ToUtf8(path);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The order stamp in the header of an order store as it is on disk.
int32_t StampOnDisk(std::u16string_view store) {
  const std::string header = lv::test::ReadFile(StorePath(store, CBaseDB::kHeaderFileName));
  if (header.size() < CBaseDBHeader::kSize) return 0;
  return lv::GetInt32LE(reinterpret_cast<const uint8_t*>(header.data()) + CBaseDBHeader::kOrderStampOffset);
}

CFixtureFile SizedFile(int32_t size) {
  CFixtureFile file;
  file.m_Size = size;
  file.m_Date = kBuildTime;
  return file;
}

// Five files whose names, sizes and changes on disk sort differently.
class ColumnOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    const struct {
      const char16_t* m_Tail;
      int32_t m_Size;
      int64_t m_ChangedBy;  // seconds after registration; 0: not on disk
    } files[] = {
        {u"/o/abc", 10, 2 * kHour}, {u"/o/B", 9, -24 * kHour}, {u"/o/ab", 100, -kHour},
        {u"/o/a1", 9, 0},           {u"/p/B", 10, 3 * kHour},
    };
    for (const auto& file : files) {
      m_Index.AddFileAt(file.m_Tail, SizedFile(file.m_Size));
      if (file.m_ChangedBy == 0) continue;
      const std::u16string tail(file.m_Tail);
      lv::test::WriteFileAt(m_Index.m_Folder / lv::Utf16ToUtf8(tail.substr(1)), "x", kBuildTime + file.m_ChangedBy);
    }
    StampSources(kBuildTime);
    m_Index.InitViews();
  }

  void StampSources(int32_t time) {
    for (CBaseDB* store : {&m_Index.m_Files.m_FName, &m_Index.m_Files.m_FSize, &m_Index.m_Files.m_FDate}) {
      CIndexFixture::SetStoreTime(*store, time);
    }
  }

  CVList& Column(int32_t column) { return m_Index.Columns()[column]; }
  bool Sort(int32_t column) { return Column(column).SortRows(Column(column).GetSourceTime()); }

  CIndexFixture m_Index;
};

struct COrderCase {
  int32_t m_Column;
  const char* m_What;
  std::vector<int32_t> m_Order;
};

TEST_F(ColumnOrder, RowsSortByTheirCellTexts) {
  const COrderCase cases[] = {
      {kNameColumn, "a1 before B, ab before abc, equal names by row", {3, 2, 0, 1, 4}},
      {15, "sizes by value: 9 before 10, equal sizes by row", {1, 3, 0, 4, 2}},
      {18, "differences by magnitude, a missing file last", {2, 0, 4, 1, 3}},
      {kExtensionColumn, "empty extensions all equal: row order", {0, 1, 2, 3, 4}},
  };
  for (const COrderCase& order : cases) {
    ASSERT_TRUE(Sort(order.m_Column)) << order.m_What;
    EXPECT_EQ(SortedRows(Column(order.m_Column), 5), order.m_Order) << order.m_What;
  }
}

TEST_F(ColumnOrder, RowNumberColumnsAreNeverSorted) {
  EXPECT_EQ(Column(8).GetSortNeed(), CVList::SORT_NOTHING) << "file numbers have no source";
  EXPECT_FALSE(Sort(8));
  EXPECT_EQ(Column(8).GetSortedRow(0), -1);
  // Keys are stored in key order: sorting only records that it is current.
  m_Index.AddKey(u"A", {0, 1});
  m_Index.AddKey(u"b", {0, 1});
  EXPECT_TRUE(Sort(3));
  EXPECT_EQ(Column(3).GetSortedRow(0), -1);
  EXPECT_EQ(Column(3).GetSortNeed(), CVList::SORT_KEEP);
}

TEST_F(ColumnOrder, StoredOrderIsKeptAcrossARestart) {
  ASSERT_TRUE(Sort(kNameColumn));
  const std::vector<int32_t> sorted = SortedRows(Column(kNameColumn), 5);
  // A new run: the file list and the views are opened again.
  m_Index.RestartViews();
  m_Index.m_Files.Open(kFileNameDbName, kIndexOpenReadWrite);
  m_Index.InitViews();
  CVList& restarted = Column(kNameColumn);

  EXPECT_EQ(StampOnDisk(kNameOrderStore), kBuildTime);
  EXPECT_EQ(restarted.GetSortNeed(), CVList::SORT_KEEP);
  EXPECT_EQ(SortedRows(restarted, 5), sorted);
}

TEST_F(ColumnOrder, StoredOrderIsRebuiltAfterTheIndexIsRebuilt) {
  ASSERT_TRUE(Sort(kNameColumn));
  m_Index.AddFileAt(u"/o/a0", SizedFile(1));
  StampSources(kRebuildTime);

  ASSERT_EQ(Column(kNameColumn).GetSortNeed(), CVList::SORT_REBUILD);
  ASSERT_TRUE(Sort(kNameColumn));
  EXPECT_EQ(SortedRows(Column(kNameColumn), 6), (std::vector<int32_t>{5, 3, 2, 0, 1, 4}));
  EXPECT_EQ(StampOnDisk(kNameOrderStore), kRebuildTime);
}

TEST_F(ColumnOrder, AbortedSortLeavesTheOrderAndItsStampUnchanged) {
  ASSERT_TRUE(Sort(kNameColumn));
  m_Index.AddFileAt(u"/o/a0", SizedFile(1));
  StampSources(kRebuildTime);
  std::atomic<int32_t> abort{1};
  Column(kNameColumn).m_pAbort = &abort;

  EXPECT_FALSE(Sort(kNameColumn));
  EXPECT_EQ(SortedRows(Column(kNameColumn), 5), (std::vector<int32_t>{3, 2, 0, 1, 4}));
  EXPECT_EQ(StampOnDisk(kNameOrderStore), kBuildTime);
  EXPECT_EQ(Column(kNameColumn).GetSortNeed(), CVList::SORT_REBUILD);
}

// The next run opens an order whose header counts the rows of an index
// that has since been rebuilt: descending, the list shows the natural order
// until the column is sorted again, not a reversal of rows it has no order
// for.
TEST_F(ColumnOrder, StaleStoredCountIsNotFollowedDescending) {
  ASSERT_TRUE(Sort(kNameColumn));
  m_Index.AddFileAt(u"/o/a0", SizedFile(1));
  StampSources(kRebuildTime);
  m_Index.RestartViews();
  m_Index.InitViews();
  CFakeList list;
  CVListModel model(&list);
  model.AdoptColumn(&Column(kNameColumn));
  model.SetRowCount(6);
  model.SetDescending(1);
  model.Requery();

  std::vector<int32_t> rows;
  for (int32_t row = 0; row < 6; ++row) rows.push_back(model.MapRow(row));
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Column(kNameColumn).GetSortedCount(), 0);
}

TEST_F(ColumnOrder, SortWhileAnotherColumnSortsDoesNothing) {
  ASSERT_TRUE(Sort(15));
  {
    const CColumnSortGuard otherSort;
    ASSERT_TRUE(otherSort.IsHeld());
    EXPECT_FALSE(Sort(kNameColumn));
    EXPECT_EQ(SortedRows(Column(kNameColumn), 5), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Column(kNameColumn).GetSortNeed(), CVList::SORT_REBUILD);
  }
  EXPECT_TRUE(Sort(kNameColumn));
}

TEST_F(ColumnOrder, CurrentOrderOfFileTimesAsksBeforeItIsRebuilt) {
  EXPECT_EQ(Column(kCurrentTimeColumn).GetSortNeed(), CVList::SORT_REBUILD);
  ASSERT_TRUE(Sort(kCurrentTimeColumn));
  EXPECT_EQ(Column(kCurrentTimeColumn).GetSortNeed(), CVList::SORT_ASK);
  EXPECT_EQ(Column(kNameColumn).GetSortNeed(), CVList::SORT_REBUILD);
  ASSERT_TRUE(Sort(kNameColumn));
  EXPECT_EQ(Column(kNameColumn).GetSortNeed(), CVList::SORT_KEEP);
  const std::u16string question = Column(kCurrentTimeColumn).MakeRegenerateQuestion();
  EXPECT_EQ(question.rfind(u"インデックスの再生成を行いますか？（生成時刻：", 0), 0u) << lv::Utf16ToUtf8(question);
}

// A regeneration cut short by the end of the process must not leave its
// half-rewritten records under a stamp that calls them current.
TEST_F(ColumnOrder, OrderWhoseRewriteWasKilledMidwayIsSortedAgain) {
  // Enough rows that their order does not fit below the file size limit.
  constexpr int32_t kRows = 4000;
  constexpr rlim_t kFileSizeLimit = 8192;
  for (int32_t i = 5; i < kRows; ++i) m_Index.AddFileAt(u"/gone/" + lv::Utf8ToUtf16(std::to_string(i)), SizedFile(1));
  StampSources(kBuildTime);
  ASSERT_TRUE(Sort(kCurrentTimeColumn));
  // The first run ends normally, its header saved.
  m_Index.RestartViews();
  ASSERT_EQ(StampOnDisk(kCurrentTimeOrderStore), kBuildTime);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The next run regenerates the order (the user said yes) and is killed
    // when its writes reach the size limit.
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    m_Index.InitViews();
    Column(kCurrentTimeColumn).SortRows(kBuildTime);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the rewrite was not cut short";

  m_Index.InitViews();
  EXPECT_EQ(Column(kCurrentTimeColumn).GetSortNeed(), CVList::SORT_REBUILD);
  ASSERT_TRUE(Sort(kCurrentTimeColumn));
  EXPECT_EQ(StampOnDisk(kCurrentTimeOrderStore), kBuildTime);
}

// The owner stops a rebuild of the current file times (the browser closes,
// the index is opened again, the program ends) while the sort stats the
// files or while it rewrites the stored order: the sort ends before its next
// row, and the stored order is left stale, never half rewritten under a
// stamp that calls it current.
class ColumnOrderConcurrent : public ColumnOrder {
 protected:
  static constexpr int32_t kRows = 40;

  void SetUp() override {
    ColumnOrder::SetUp();
    for (int32_t i = 5; i < kRows; ++i) m_Index.AddFileAt(u"/gone/" + lv::Utf8ToUtf16(std::to_string(i)));
    StampSources(kBuildTime);
    ASSERT_TRUE(Sort(kCurrentTimeColumn));
    // The index was built again since.
    StampSources(kRebuildTime);
    ASSERT_EQ(Column(kCurrentTimeColumn).GetSortNeed(), CVList::SORT_REBUILD);
  }
};

TEST_F(ColumnOrderConcurrent, StopEndsTheSortWithinARowInEveryPhase_TheStoredOrderStaysStale) {
  struct CCase {
    const char* m_Phase;
    lv::EFileCall m_Call;  // the call during which the owner stops the sort
    int64_t m_Ordinal;     // counted from the start of the sort
    int32_t m_StampLeft;   // on disk
  };
  const CCase cases[] = {
      // Every row stats its file.
      {"stat pass", lv::EFileCall::Stat, 3, kBuildTime},
      // The first write clears the stamp before the records are rewritten.
      {"write phase", lv::EFileCall::Write, 1, 0},
  };
  lv::test::CFaultFileSystem files;
  const lv::CScopedFileSystem scoped(files);
  // The order stores are opened again through the stand-in, so that their
  // writes pass it too.
  m_Index.RestartViews();
  m_Index.InitViews();
  CFakeList list;
  CVListModel model(&list);
  model.AdoptColumn(&Column(kCurrentTimeColumn));
  model.SetRowCount(kRows);
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_Phase);
    model.Requery();
    const int64_t callsBefore = files.GetCallCount(c.m_Call);
    std::atomic<bool> reached{false};
    files.SetCallHook([&](lv::EFileCall kind, int64_t ordinal) {
      if (kind != c.m_Call || ordinal != callsBefore + c.m_Ordinal) return;
      reached = true;
      // The sort goes on once the owner has raised the stop.
      while (model.m_Abort.load() == 0) std::this_thread::yield();
    });
    model.StartSort(0);
    while (!reached) std::this_thread::yield();
    model.StopSort();
    files.SetCallHook({});

    EXPECT_FALSE(model.IsSortRunning());
    EXPECT_EQ(files.GetCallCount(c.m_Call) - callsBefore, c.m_Ordinal) << "the sort went on after the stop";
    EXPECT_EQ(StampOnDisk(kCurrentTimeOrderStore), c.m_StampLeft);
    EXPECT_EQ(Column(kCurrentTimeColumn).GetSortNeed(), CVList::SORT_REBUILD);
    list.RunQueuedCalls();
    EXPECT_TRUE(list.m_Commands.empty());
  }
  // The next request sorts every row again.
  model.Requery();
  model.StartSort(0);
  EXPECT_TRUE(list.RunUntil([&] { return !model.IsSortRunning(); }));
  EXPECT_EQ(list.m_Commands.size(), 1u);
  EXPECT_EQ(StampOnDisk(kCurrentTimeOrderStore), kRebuildTime);
  EXPECT_EQ(Column(kCurrentTimeColumn).GetSortedCount(), kRows);
  // Their files close before the stand-in goes.
  m_Index.RestartViews();
}

// A full disk fails the rewrite of a stored order: the list keeps its sort
// column. While the records are written and after they failed, the column
// counts the order its rows follow (the new one, in memory), so that a
// descending list shows that order reversed.
class ColumnOrderRewriteConcurrent : public ColumnOrder {};

TEST_F(ColumnOrderRewriteConcurrent, FailedRewrite_LeavesTheSortColumn_TheCountFollowsTheOrderShown) {
  lv::test::CFaultFileSystem files;
  const lv::CScopedFileSystem scoped(files);
  m_Index.RestartViews();
  m_Index.InitViews();
  CVList& names = Column(kNameColumn);
  CFakeList list;
  CVListModel model(&list);
  model.AdoptColumn(&Column(8));
  model.AdoptColumn(&names);
  model.SetRowCount(5);
  model.Requery();
  // The first write clears the stamp; the write of the records fails.
  const int64_t recordsWrite = files.GetCallCount(lv::EFileCall::Write) + 2;
  files.AddFault({lv::EFileCall::Write, recordsWrite, lv::test::kEveryLaterCall, ENOSPC});
  // The sort waits in that write while the UI thread looks at the column.
  std::atomic<bool> writing{false};
  std::atomic<bool> looked{false};
  files.SetCallHook([&](lv::EFileCall kind, int64_t ordinal) {
    if (kind != lv::EFileCall::Write || ordinal != recordsWrite) return;
    writing = true;
    while (!looked) std::this_thread::yield();
  });
  model.ClickColumn(1);
  while (!writing) std::this_thread::yield();
  const int32_t countWhileWriting = names.GetSortedCount();
  looked = true;
  ASSERT_TRUE(list.RunUntil([&] { return !model.IsSortRunning(); }));
  files.SetCallHook({});
  files.ClearFaults();

  EXPECT_EQ(model.GetSortColumn(), 0);
  EXPECT_EQ(names.GetSortNeed(), CVList::SORT_REBUILD);
  EXPECT_EQ(StampOnDisk(kNameOrderStore), 0);
  EXPECT_EQ(countWhileWriting, 5);
  EXPECT_EQ(names.GetSortedCount(), 5);
  model.SetSortColumn(1);
  model.SetDescending(1);
  model.Requery();
  std::vector<int32_t> rows;
  for (int32_t row = 0; row < 5; ++row) rows.push_back(model.MapRow(row));
  EXPECT_EQ(rows, (std::vector<int32_t>{4, 1, 0, 2, 3}));
  // Their files close before the stand-in goes.
  m_Index.RestartViews();
}

TEST_F(ColumnOrder, ReadOnlyInstanceKeepsItsOrdersInMemory) {
  ASSERT_TRUE(Sort(kNameColumn));
  // The writer's stored orders as they are on disk.
  const std::vector<std::string> writerFiles = {StorePath(kNameOrderStore, CBaseDB::kHeaderFileName),
                                                StorePath(kNameOrderStore, CBaseDB::kDataFileName),
                                                StorePath(kExtensionOrderStore, CBaseDB::kHeaderFileName),
                                                StorePath(kExtensionOrderStore, CBaseDB::kDataFileName)};
  std::vector<std::string> before;
  for (const std::string& file : writerFiles) before.push_back(lv::test::ReadFile(file));
  {
    // A second instance opens the same index read-only.
    CFileNameDB files;
    CWordDB words;
    ASSERT_EQ(files.Open(kFileNameDbName, kIndexOpenReadOnly), 0);
    CVList reader[kColumnViewCount];
    InitColumnViews(reader, files, words, m_Index.m_LineRows, false);

    EXPECT_EQ(reader[kNameColumn].GetSortNeed(), CVList::SORT_KEEP) << "the writer's order is current";
    EXPECT_EQ(SortedRows(reader[kNameColumn], 5), (std::vector<int32_t>{3, 2, 0, 1, 4}));
    ASSERT_TRUE(reader[kExtensionColumn].SortRows(reader[kExtensionColumn].GetSourceTime()));
    EXPECT_EQ(reader[kExtensionColumn].GetSortNeed(), CVList::SORT_KEEP);
    // Sorting the writer's column again stays in memory too.
    ASSERT_TRUE(reader[kNameColumn].SortRows(kRebuildTime));
  }
  for (size_t i = 0; i < writerFiles.size(); ++i) {
    EXPECT_EQ(lv::test::ReadFile(writerFiles[i]), before[i]) << writerFiles[i];
  }
}

TEST_F(ColumnOrder, DamagedStoredOrderIsRecreated) {
  ASSERT_TRUE(Sort(kNameColumn));
  m_Index.RestartViews();
  // The records are gone while the header still counts them.
  ASSERT_EQ(::truncate(StorePath(kNameOrderStore, CBaseDB::kDataFileName).c_str(), 0), 0);

  m_Index.InitViews();
  EXPECT_EQ(Column(kNameColumn).GetSortNeed(), CVList::SORT_REBUILD);
  ASSERT_TRUE(Sort(kNameColumn));
  EXPECT_EQ(SortedRows(Column(kNameColumn), 5), (std::vector<int32_t>{3, 2, 0, 1, 4}));
}

// Rebuilding a stored order that is current keeps its stamp (the user's yes
// to rebuild the files' current times, whose texts change while the index
// does not): the header that clears the stamp must be on the disk before
// any record is rewritten, or a power loss could keep new records under the
// old header, which still calls them current.
TEST(ColumnOrderDurability, RebuiltStoredOrder_TheClearedStampIsSyncedBeforeAnyRecordIsWritten) {
  // Enough rows that the records leave for the disk in several writes, the
  // first of them well before the last row is written.
  constexpr int32_t kRows = 300000;
  constexpr int32_t kFirstRows = 10;
  constexpr char16_t kOrderHeader[] = u"/CVList15/CBaseDB0.cdb";
  constexpr char16_t kOrderRecords[] = u"/CVList15/CBaseDB2.cdb";
  lv::test::CTempProgramFolder folder;
  ::mkdir(lv::Utf16ToUtf8(lv::ProgramPath(u"_lv_index")).c_str(), 0777);
  CBaseDB sizes;
  ASSERT_EQ(sizes.Open(u"_lv_index/sizes", kIndexOpenReadWrite, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  sizes.SetKeyOrder(CBaseDB::SORT_BY_INDEX, COMPARE_INT32, 4);
  sizes.GetDataFile().EnableWriteBuffer(1 << 20);
  const auto addSizes = [&](int32_t from, int32_t to) {
    for (int32_t row = from; row < to; ++row) {
      lv::test::AddInt32Record(sizes, static_cast<int32_t>(row * int64_t{7919} % kRows));
    }
    // The time of the source stays: the order built first stays current.
    CIndexFixture::SetStoreTime(sizes, kBuildTime);
    return sizes.Flush() == 0;
  };

  std::vector<lv::test::CFaultFileSystem::CCall> calls;
  lv::test::CFaultFileSystem files;
  files.SkipDiskSyncs();
  {
    const lv::CScopedFileSystem scoped(files);
    CVList column;
    column.Init(KIND_SIZE, u"サイズ（登録時）", CVList::ALIGN_RIGHT, 60, CVList::ORDER_ON_DISK);
    column.OpenSource(&sizes, true);
    ASSERT_TRUE(addSizes(0, kFirstRows));
    ASSERT_TRUE(column.SortRows(kBuildTime));
    ASSERT_TRUE(addSizes(kFirstRows, kRows));
    ASSERT_EQ(column.GetSortNeed(), CVList::SORT_KEEP);
    ASSERT_EQ(StampOnDisk(u"_lv_index/sizes/CVList15"), kBuildTime);
    files.RecordCalls();
    ASSERT_TRUE(column.SortRows(kBuildTime));
    calls = files.GetCalls();
    EXPECT_EQ(column.GetSortedCount(), kRows);
  }

  const auto isCall = [](const lv::test::CFaultFileSystem::CCall& call, lv::EFileCall kind, const char16_t* file) {
    const std::u16string_view path(call.m_Path);
    const std::u16string_view tail(file);
    return call.m_Kind == kind && path.size() >= tail.size() && path.substr(path.size() - tail.size()) == tail;
  };
  // When the first record is written, the last header written (the one that
  // clears the stamp) must have been synced.
  bool headerWritten = false;
  bool headerSynced = false;
  bool recordsWritten = false;
  for (const auto& call : calls) {
    if (isCall(call, lv::EFileCall::Write, kOrderHeader)) {
      headerWritten = true;
      headerSynced = false;
    } else if (isCall(call, lv::EFileCall::Sync, kOrderHeader) && headerWritten) {
      headerSynced = true;
    } else if (isCall(call, lv::EFileCall::Write, kOrderRecords)) {
      recordsWritten = true;
      EXPECT_TRUE(headerSynced) << "records written before the header that clears the stamp was synced";
      break;
    }
  }
  EXPECT_TRUE(recordsWritten);
  EXPECT_EQ(StampOnDisk(u"_lv_index/sizes/CVList15"), kBuildTime);
}

// The window's side of the index deletion: the stored orders go first.
class CDeletingViews : public IIndexViews {
 public:
  explicit CDeletingViews(CVList (&columns)[kColumnViewCount]) : m_Columns(columns) {}
  void ClearLineList() override {}
  void ResetFileFilters() override {}
  void InitListColumns() override {}
  void DeleteListOrders() override {
    m_IndexPresentAtDeletion = Exists(StorePath(kNameOrderStore, CBaseDB::kHeaderFileName));
    DeleteColumnOrders(m_Columns);
  }

  CVList (&m_Columns)[kColumnViewCount];
  bool m_IndexPresentAtDeletion = false;
};

TEST(ColumnOrderDeletion, IndexDeletionRemovesTheStoredOrdersAndTheViewsForgetThem) {
  lv::test::CTempProgramFolder folder;
  auto workers = std::make_unique<CFoundationState>();
  auto state = std::make_unique<CIndexerState>();
  ASSERT_EQ(OpenIndexDB(*workers, *state, kIndexOpenReadWrite), INDEX_OPEN_OK);
  CListingResults listing;
  CListingLineRows lineRows(listing);
  CVList columns[kColumnViewCount];
  for (const char16_t* path : {u"/b", u"/a"}) {
    state->m_fileNameDB.m_FName.AddRecord(path, 4);
  }
  InitColumnViews(columns, state->m_fileNameDB, state->m_WordDB, lineRows, true);
  ASSERT_TRUE(columns[kNameColumn].SortRows(columns[kNameColumn].GetSourceTime()));
  ASSERT_EQ(columns[kNameColumn].GetSortedRow(0), 1);

  CDeletingViews views(columns);
  ASSERT_EQ(DeleteIndex(*state, true, &views), 0);
  EXPECT_TRUE(views.m_IndexPresentAtDeletion) << "the orders must go before the index folder";
  EXPECT_FALSE(Exists(StorePath(kNameOrderStore)));
  EXPECT_EQ(columns[kNameColumn].GetSortedRow(0), -1);
  EXPECT_EQ(columns[kNameColumn].GetSortedCount(), 0);
}

}  // namespace
