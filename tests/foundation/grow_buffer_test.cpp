/*
 * Tests CGrowBuffer, one growable block read and written as UTF-16 text, raw bytes, 32- and 64-bit
 * integers, pointers and owned lists. The tests cover how capacity grows, what a failed growth
 * returns and shows, and that growth zero-fills new bytes. They also cover out-of-range reads,
 * text editing, how removed elements are released, and concurrent use through the buffer's lock.
 * Failures are forced with lv::FailNextAllocationsForTest, and any message box is captured by a
 * CRecordingMessageBox alive at that moment. TextOf, IntsOf and CFailingAllocation are the shared
 * helpers that turn buffer state into values the assertions can compare.
 */
#include "foundation/grow_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/object.h"
#include "platform/allocator.h"
#include "platform/format.h"
#include "platform/ui_thread.h"
#include "tests/support/recording_message_box.h"

namespace {

// The length passed is GetLength, so the terminator is left out; GetLength counts UTF-16 units.
std::u16string TextOf(CGrowBuffer& buffer) { return std::u16string(buffer.GetString(), buffer.GetLength()); }

// Reads the buffer through GetInt up to GetIntCount, so a 20-byte buffer gives five ints.
std::vector<int32_t> IntsOf(const CGrowBuffer& buffer) {
  std::vector<int32_t> ints;
  for (int32_t i = 0; i < buffer.GetIntCount(); ++i) ints.push_back(buffer.GetInt(i));
  return ints;
}

// Makes the next allocation fail while the object lives, and records boxes.
class CFailingAllocation {
 public:
  // Arms exactly one failing allocation; the destructor disarms it even when the guarded call
  // never allocated.
  CFailingAllocation() { lv::FailNextAllocationsForTest(1); }
  ~CFailingAllocation() { lv::FailNextAllocationsForTest(0); }
  // Constructed before the constructor body runs, so boxes shown by the failing call are recorded.
  lv::test::CRecordingMessageBox m_Boxes;
};

// ---------------------------------------------------------------- growth

TEST(GrowBufferReserve, CapacityGrowsByThirtyPercentFromTheCurrentCapacity) {
  CGrowBuffer buffer;
  struct CStep {
    int32_t m_Request;
    int32_t m_Capacity;
  };
  // Read the rows as need = request + 4, and the capacity must end strictly above need. For
  // Reserve(30), need 34 is not below 33, so 33 * 1.3 = 42.9 truncates to 42.
  const CStep steps[] = {
      {0, 16},                                   // an empty buffer gets 16
      {11, 16},                                  // need 15 is below 16: unchanged
      {12, 20},                                  // need 16 is not below 16
      {16, 26}, {25, 33}, {30, 42}, {100, 118},  // 42 -> 54 -> 70 -> 91 -> 118: each step from the current capacity
  };
  for (const CStep& step : steps) {
    ASSERT_EQ(buffer.Reserve(step.m_Request), 0);
    EXPECT_EQ(buffer.GetCapacity(), step.m_Capacity) << "after Reserve(" << step.m_Request << ")";
  }
}

// The index build counts the growth failures of its own threads: a failure
// on another thread, or after the watch ended, is not the build's.
TEST(GrowBufferReserve, GrowthFailureWatch_CountsFailuresOfItsThreadOnly) {
  // Traced: the failures at 72 and 77 count for outer. The one at 75 counts only for the innermost
  // watch. The worker thread's failure and the one after the block count for neither, giving 2 and
  // 1.
  lv::test::CRecordingMessageBox boxes;
  std::atomic<int32_t> outer{0};
  std::atomic<int32_t> inner{0};
  auto failOneGrowth = [] {
    CGrowBuffer buffer;
    lv::FailNextAllocationsForTest(1);
    EXPECT_EQ(buffer.Reserve(100), -1);
    lv::FailNextAllocationsForTest(0);
  };
  {
    CGrowthFailureWatch watch(&outer);
    failOneGrowth();
    {
      CGrowthFailureWatch nested(&inner);
      failOneGrowth();
    }
    failOneGrowth();
    std::thread other(failOneGrowth);
    other.join();
  }
  failOneGrowth();
  EXPECT_EQ(outer.load(), 2);
  EXPECT_EQ(inner.load(), 1);
}

TEST(GrowBufferReserve, NegativeNeed_ShowsMinusOneMessageAndLeavesTheBlock) {
  lv::test::CRecordingMessageBox boxes;
  CGrowBuffer buffer;
  buffer.SetString(u"keep");
  void* block = buffer.GetData();
  // INT32_MAX - 3 and INT32_MAX overflow once the extra need is added, and -5 and INT32_MIN are
  // negative already. All four fail before any allocation, so each shows one box and the block
  // pointer stays unchanged.
  for (int32_t request : {INT32_MAX - 3, INT32_MAX, -5, INT32_MIN}) {
    EXPECT_EQ(buffer.Reserve(request), -1) << request;
  }
  ASSERT_EQ(boxes.Shown().size(), 4u);
  // Only the first box's text is checked; the count check above covers the other three.
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"メモリの確保に失敗しました(-1)");
  EXPECT_EQ(buffer.GetData(), block);
  EXPECT_EQ(TextOf(buffer), u"keep");
}

TEST(GrowBufferReserve, AllocationFailure_ShowsTheMessageWithTheNewCapacity) {
  CGrowBuffer buffer;
  buffer.SetString(u"abc");  // capacity 16
  {
    CFailingAllocation failure;
    // The size field below is 0x36 = 54, the capacity the growth loop settled on, not the 44 that
    // was needed.
    EXPECT_EQ(buffer.Reserve(40), -1);  // 16 -> 20 -> 26 -> 33 -> 42 -> 54 > 44
    ASSERT_EQ(failure.m_Boxes.Shown().size(), 1u);
    EXPECT_EQ(failure.m_Boxes.Shown()[0].m_Text,
              u"メモリの確保に失敗しました。\r\n(ID=2)(GetLastError=0)(size=0x00000036)");
  }
  // On failure the capacity is not advanced to the attempted value.
  EXPECT_EQ(buffer.GetCapacity(), 16);
  EXPECT_EQ(TextOf(buffer), u"abc");
}

TEST(GrowBufferReserve, StepBeyondTwoGibibytes_FailsWithTheVirtualMemoryMessage) {
  lv::test::CRecordingMessageBox boxes;
  CGrowBuffer buffer;
  // The capacity step from 16 passes 2^31 before reaching the need.
  EXPECT_EQ(buffer.Reserve(INT32_MAX - 100), -1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  // Only the prefix up to "(ID=2)" is pinned; rfind at position 0 tests that the text starts with
  // it.
  EXPECT_EQ(boxes.Shown()[0].m_Text.rfind(u"メモリの確保に失敗しました。仮想メモリを増やしてください。\r\n(ID=2)", 0),
            0u);
  // The buffer never had a block, so a failed first growth leaves capacity 0.
  EXPECT_EQ(buffer.GetCapacity(), 0);
}

TEST(GrowBufferReserve, FailureOnAnEmptyBuffer_KeepsTheOldBlockUsable) {
  CGrowBuffer buffer;
  buffer.SetString(u"old text");
  // Clear empties the content but keeps the block, which is why GetData is still worth comparing
  // after the failure.
  buffer.Clear();
  void* block = buffer.GetData();
  const int32_t capacity = buffer.GetCapacity();
  {
    CFailingAllocation failure;
    EXPECT_EQ(buffer.Reserve(1000), -1);
  }
  // The old block must still be ours: the buffer keeps working on it.
  EXPECT_EQ(buffer.GetData(), block);
  EXPECT_EQ(buffer.GetCapacity(), capacity);
  buffer.AppendString(u"new");
  EXPECT_EQ(TextOf(buffer), u"new");
}

// A worker that runs out of memory while holding locks must not wait for the
// user: the box is handed to the UI thread. Runs in a child process because
// it makes the test thread the UI thread for good.
TEST(GrowBufferFailureDeathTest, FailureOnAWorker_IsShownLaterOnTheUiThreadWithoutBlockingTheWorker) {
  // The threadsafe style re-runs the test binary for the child, so the block below starts in a
  // fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        lv::SetUiThread(nullptr);
        lv::test::CRecordingMessageBox boxes;
        CGrowBuffer buffer;
        int result = 0;
        std::thread worker([&] {
          // The worker takes the buffer's own lock before the failing call, so a box shown inline
          // would run while the lock is held.
          CPriorityLock lock(buffer.m_pLock);
          lv::FailNextAllocationsForTest(1);
          // SetIntCount(100) needs 400 bytes, far beyond an empty buffer, so the armed failure is
          // hit.
          result = buffer.SetIntCount(100);
        });
        worker.join();  // would never return if the worker waited for the box
        const bool shownByWorker = !boxes.Shown().empty();
        lv::DrainUiCalls();
        const bool shownOnUi = boxes.Shown().size() == 1;
        std::exit(result == -1 && !shownByWorker && shownOnUi ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every size and element setter: a failed growth keeps content and size.
TEST(GrowBufferFailure, FailedGrowthInASetter_KeepsContentAndSizeAndReturnsMinusOne) {
  struct CCase {
    const char* m_Name;
    std::function<int(CGrowBuffer&)> m_Grow;
  };
  // Every request here exceeds the 26-byte capacity: the smallest, AppendChar, adds a unit and a
  // terminator behind 20 bytes.
  const std::vector<CCase> cases = {
      {"SetByteSize", [](CGrowBuffer& b) { return b.SetByteSize(4000); }},
      {"SetByteSizeLocked", [](CGrowBuffer& b) { return b.SetByteSizeLocked(4000); }},
      {"SetByteAt", [](CGrowBuffer& b) { return b.SetByteAt(4000, 1); }},
      {"SetLength", [](CGrowBuffer& b) { return b.SetLength(2000); }},
      {"AppendChar", [](CGrowBuffer& b) { return b.AppendChar(u'x'); }},
      {"AppendBytes", [](CGrowBuffer& b) { return b.AppendBytes("0123456789", 10); }},
      {"Append", [](CGrowBuffer& b) { return b.Append(u"0123456789", 20) ? 0 : -1; }},
      {"SetIntCount", [](CGrowBuffer& b) { return b.SetIntCount(1000); }},
      {"SetInt", [](CGrowBuffer& b) { return b.SetInt(1000, 7); }},
      {"SetIntNoLock", [](CGrowBuffer& b) { return b.SetIntNoLock(1000, 7); }},
      {"SetIntZeroFill", [](CGrowBuffer& b) { return b.SetIntZeroFill(1000, 7); }},
      {"AddInt", [](CGrowBuffer& b) { return b.AddInt(7); }},
      {"SetInt64Count", [](CGrowBuffer& b) { return b.SetInt64Count(1000); }},
      {"SetInt64", [](CGrowBuffer& b) { return b.SetInt64(1000, 7); }},
      {"SetPtr", [](CGrowBuffer& b) { return b.SetPtr(1000, nullptr); }},
      {"SetPtrCount", [](CGrowBuffer& b) { return b.SetPtrCount(1000); }},
  };
  for (const CCase& c : cases) {
    CGrowBuffer buffer;
    buffer.SetIntCount(5);
    for (int32_t i = 0; i < 3; ++i) buffer.SetInt(i, 11 * (i + 1));
    // 20 bytes in 26: every case needs to grow.
    ASSERT_EQ(buffer.GetCapacity(), 26) << c.m_Name;
    CFailingAllocation failure;
    EXPECT_EQ(c.m_Grow(buffer), -1) << c.m_Name;
    EXPECT_EQ(buffer.GetByteSize(), 20) << c.m_Name;
    // The two trailing zeros come from SetIntCount(5) zero-filling; only three ints were written.
    EXPECT_EQ(IntsOf(buffer), (std::vector<int32_t>{11, 22, 33, 0, 0})) << c.m_Name;
    // One box per failed growth, whichever setter asked.
    EXPECT_EQ(failure.m_Boxes.Shown().size(), 1u) << c.m_Name;
  }
}

// Bytes that growth adds are 0, even where the block held other data.
TEST(GrowBufferGrowth, ElementsAddedByGrowth_AreZeroEvenOverOldData) {
  struct CCase {
    const char* m_Name;
    std::function<void(CGrowBuffer&)> m_Grow;
  };
  // Each case ends at 40 bytes: 20 chars times 2, 10 ints times 4, 5 int64 times 8, or index 39
  // plus one.
  const std::vector<CCase> cases = {
      {"SetByteSize", [](CGrowBuffer& b) { b.SetByteSize(40); }},
      {"SetLength", [](CGrowBuffer& b) { b.SetLength(20); }},
      {"SetIntCount", [](CGrowBuffer& b) { b.SetIntCount(10); }},
      {"SetInt", [](CGrowBuffer& b) { b.SetInt(9, 0); }},
      {"SetIntNoLock", [](CGrowBuffer& b) { b.SetIntNoLock(9, 0); }},
      {"SetInt64Count", [](CGrowBuffer& b) { b.SetInt64Count(5); }},
      {"SetInt64", [](CGrowBuffer& b) { b.SetInt64(4, 0); }},
      {"SetByteAt", [](CGrowBuffer& b) { b.SetByteAt(39, 0); }},
  };
  for (const CCase& c : cases) {
    CGrowBuffer buffer;
    buffer.SetByteSize(64);
    // Fills the whole block with 0xAB so that any byte growth fails to clear stays visible.
    std::memset(buffer.GetBytePtr(0), 0xAB, 64);
    // Shrinking to 0 keeps the dirtied block, so the next growth reuses it rather than allocating
    // fresh memory.
    buffer.SetByteSize(0);
    c.m_Grow(buffer);
    ASSERT_EQ(buffer.GetByteSize(), 40) << c.m_Name;
    for (int32_t i = 0; i < 40; ++i) ASSERT_EQ(buffer.GetByteAt(i), 0) << c.m_Name << " byte " << i;
  }
}

TEST(GrowBufferGrowth, SetIntBeyondTheEnd_GrowsTheCountToIndexPlusOne) {
  CGrowBuffer buffer;
  // Indexes 0 to 8 come from growth, so they read as 0.
  EXPECT_EQ(buffer.SetInt(9, 42), 0);
  EXPECT_EQ(IntsOf(buffer), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 42}));
}

// ---------------------------------------------------------------- views

TEST(GrowBufferInts, GettersOutOfRange_ReturnZeroWithoutGrowing) {
  CGrowBuffer buffer;
  // Three ints make 12 bytes, which is also 6 chars or one and a half int64 values.
  for (int32_t v : {1, 2, 3}) buffer.AddInt(v);
  EXPECT_EQ(buffer.GetInt(5), 0);
  EXPECT_EQ(buffer.GetInt(-1), 0);
  // Index 2 of int64 would read bytes 16 to 23, past the 12 bytes held.
  EXPECT_EQ(buffer.GetInt64(2), 0);
  EXPECT_EQ(buffer.GetPtr(2), nullptr);
  EXPECT_EQ(buffer.GetByteAt(12), 0);
  EXPECT_EQ(buffer.GetCharAt(6), 0);
  // None of the reads above changed the size.
  EXPECT_EQ(buffer.GetByteSize(), 12);
}

TEST(GrowBufferInts, SearchesAndAggregates) {
  CGrowBuffer sorted;
  for (int32_t v : {-4, 1, 3, 3, 8, 20}) sorted.AddInt(v);
  // FindSortedInt is a search that needs ascending order.
  EXPECT_EQ(sorted.FindSortedInt(8), 4);
  EXPECT_EQ(sorted.FindSortedInt(-4), 0);
  EXPECT_EQ(sorted.FindSortedInt(20), 5);
  EXPECT_EQ(sorted.FindSortedInt(5), -1);
  EXPECT_EQ(CGrowBuffer().FindSortedInt(0), -1);
  // FindInt scans from the front, so the duplicate 3 at index 3 is not reported.
  EXPECT_EQ(sorted.FindInt(3), 2);
  EXPECT_EQ(sorted.FindInt(7), -1);
  // -4 + 1 + 3 + 3 + 8 + 20 = 31.
  EXPECT_EQ(sorted.SumInts(), 31);
  EXPECT_EQ(sorted.MaxInt(), 20);

  CGrowBuffer negative;
  negative.AddInt(-5);
  negative.AddInt(-2);
  // MaxInt starts from 0, so all-negative and empty buffers both give 0 rather than the largest
  // element.
  EXPECT_EQ(negative.MaxInt(), 0);
  EXPECT_EQ(CGrowBuffer().MaxInt(), 0);

  CGrowBuffer big;
  big.AddInt(INT32_MAX);
  big.AddInt(INT32_MAX);
  // The sum is 64-bit, so 2 * INT32_MAX = 4294967294 does not wrap.
  EXPECT_EQ(big.SumInts(), int64_t{INT32_MAX} * 2);
}

TEST(GrowBufferInts, RemoveDuplicateInts_KeepsFirstOccurrencesInOrder) {
  CGrowBuffer buffer;
  for (int32_t v : {5, 3, 5, 1, 3, 3, 9, 1}) buffer.AddInt(v);
  buffer.RemoveDuplicateInts();
  // Later copies of 5, 3 and 1 go; the survivors keep their first positions' order.
  EXPECT_EQ(IntsOf(buffer), (std::vector<int32_t>{5, 3, 1, 9}));
}

TEST(GrowBufferInts, AddToInt_AddsAndGrows) {
  CGrowBuffer buffer;
  // Growing to index 2 zero-fills 0 and 1, and the addition starts from that 0.
  buffer.AddToInt(2, 5);
  buffer.AddToInt(2, -7);
  EXPECT_EQ(IntsOf(buffer), (std::vector<int32_t>{0, 0, -2}));
}

TEST(GrowBufferPointers, SortPtrs_OrdersAsUnsigned64BitValues) {
  CGrowBuffer buffer;
  // These int64 values stand in for pointer-sized entries in SortPtrs.
  for (int64_t v : {int64_t{5}, int64_t{-1}, int64_t{0}, int64_t{1} << 40}) buffer.AddInt64(v);
  buffer.SortPtrs();
  EXPECT_EQ(buffer.GetInt64(0), 0);
  EXPECT_EQ(buffer.GetInt64(1), 5);
  EXPECT_EQ(buffer.GetInt64(2), int64_t{1} << 40);
  // -1 is all bits set, the largest unsigned value, so it sorts last.
  EXPECT_EQ(buffer.GetInt64(3), -1);
  // Indexes refer to the sorted order.
  EXPECT_EQ(buffer.FindInt64(5), 1);
  EXPECT_EQ(buffer.FindInt64(6), -1);
}

TEST(GrowBufferText, AppendersAndSetters) {
  CGrowBuffer buffer;
  // A null string still appends one zero unit, so the length becomes 1.
  buffer.AppendString(nullptr);
  EXPECT_EQ(buffer.GetLength(), 1);
  EXPECT_EQ(buffer.GetCharAt(0), 0);

  buffer.SetString(u"ab");
  buffer.AppendChar(u'c');
  buffer.AppendString(u"de");
  // Append takes a byte count, so 4 bytes are the two units "fg".
  buffer.Append(u"fg", 4);
  EXPECT_EQ(TextOf(buffer), u"abcdefg");
  EXPECT_EQ(*buffer.GetEndPtr(), 0);

  // 5000 units are 10000 bytes, forcing many growth steps at once.
  const std::u16string long5000(5000, u'語');
  buffer.SetCString(long5000);
  EXPECT_EQ(TextOf(buffer), long5000);
  buffer.AppendCString(long5000);
  EXPECT_EQ(buffer.GetLength(), 10000);

  CGrowBuffer other;
  // SetBytes also takes bytes: 6 bytes are the three units of "xyz".
  other.SetBytes(u"xyz", 6);
  buffer.SetBuffer(other);
  EXPECT_EQ(TextOf(buffer), u"xyz");
  buffer.AppendBuffer(buffer);
  EXPECT_EQ(TextOf(buffer), u"xyzxyz");
  // Source and destination share one block; the reallocation during growth must not invalidate the
  // text being read.
  buffer.AppendBuffer(buffer);  // grows while reading its own block
  EXPECT_EQ(TextOf(buffer), u"xyzxyzxyzxyz");
  buffer.CopyBuffer(other);
  EXPECT_EQ(TextOf(buffer), u"xyz");

  // The source points into the buffer's own text, one unit in.
  buffer.SetString(buffer.GetCharPtr(1));
  EXPECT_EQ(TextOf(buffer), u"yz");

  buffer.Clear();
  EXPECT_EQ(buffer.GetLength(), 0);
  EXPECT_EQ(*buffer.GetString(), 0);
}

TEST(GrowBufferText, AppendBytes_WritesAtTheByteSizeWithAZeroByteBehind) {
  CGrowBuffer buffer;
  // Byte appends work on the byte size rather than on whole UTF-16 units.
  buffer.AppendBytes("abc", 3);
  buffer.AppendBytes("de", 2);
  EXPECT_EQ(buffer.GetByteSize(), 5);
  // Comparing 6 bytes includes the zero byte kept behind the 5 written ones.
  EXPECT_EQ(std::memcmp(buffer.GetBytePtr(0), "abcde", 6), 0);
}

TEST(GrowBufferText, UpdateLengthAndReverse) {
  CGrowBuffer buffer;
  buffer.SetLength(10);
  // 12 bytes copy "hello" and its terminating zero into the zero-filled 10-unit text.
  std::memcpy(buffer.GetCharPtr(0), u"hello", 12);
  // UpdateLength sets the length to the first zero unit, here 5.
  buffer.UpdateLength();
  EXPECT_EQ(TextOf(buffer), u"hello");
  buffer.Reverse();
  EXPECT_EQ(TextOf(buffer), u"olleh");
}

TEST(GrowBufferText, Mid_KeepsTheRangeAndFillsOutsidePositionsWithZero) {
  struct CCase {
    int32_t m_Index;
    int32_t m_Count;
    std::u16string m_Expected;
  };
  const CCase cases[] = {
      {1, 3, u"bcd"}, {0, 6, u"abcdef"}, {4, 4, std::u16string(u"ef\0\0", 4)}, {-2, 4, std::u16string(u"\0\0ab", 4)},
      {3, 0, u""},    {2, -1, u""},      {9, 2, std::u16string(u"\0\0", 2)},
  };
  for (const CCase& c : cases) {
    CGrowBuffer buffer;
    buffer.SetString(u"abcdef");
    // Mid returns 0 for every case, including negative and zero counts.
    EXPECT_EQ(buffer.Mid(c.m_Index, c.m_Count), 0);
    EXPECT_EQ(TextOf(buffer), c.m_Expected) << c.m_Index << "," << c.m_Count;
  }
}

TEST(GrowBufferText, Compare_OrdersByCommonBytesThenLength) {
  struct CCase {
    std::u16string m_Left;
    std::u16string m_Right;
    int m_Sign;
  };
  const CCase cases[] = {
      {u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"abd", u"abc", 1}, {u"ab", u"abc", -1},
      {u"abc", u"ab", 1},  {u"", u"", 0},        {u"b", u"abc", 1},
  };
  for (const CCase& c : cases) {
    CGrowBuffer left;
    CGrowBuffer right;
    left.SetCString(c.m_Left);
    right.SetCString(c.m_Right);
    const int result = left.Compare(right);
    // Only the sign of Compare is pinned, so any magnitude passes.
    EXPECT_EQ((result > 0) - (result < 0), c.m_Sign);
  }
}

TEST(GrowBufferText, CopyLine_TakesTheFirstLine) {
  struct CCase {
    const char16_t* m_Source;
    int32_t m_Result;
    std::u16string m_Text;
  };
  const CCase cases[] = {
      {u"abc\r\ndef", 3, u"abc"}, {u"abc", 3, u"abc"}, {u"xy\ndef", 2, u"xy"}, {u"", -1, u""},
      {nullptr, -1, u""},         {u"\r\n", 0, u""},   {u"\nabc", 0, u""},
  };
  for (const CCase& c : cases) {
    CGrowBuffer buffer;
    buffer.SetString(u"previous content");
    EXPECT_EQ(buffer.CopyLine(c.m_Source), c.m_Result);
    EXPECT_EQ(TextOf(buffer), c.m_Text);
  }
}

TEST(GrowBufferText, CopyLine_FromTheBuffersOwnText) {
  struct CCase {
    std::u16string m_Text;
    int32_t m_Start;
    int32_t m_Result;
    std::u16string m_Line;
  };
  const CCase cases[] = {
      {u"\r\nabc", 0, 0, u""},
      {u"ab\ncd", 0, 2, u"ab"},
      {u"ab\ncd\n", 3, 2, u"cd"},
      {u"ab", 2, -1, u""},
  };
  for (const CCase& c : cases) {
    CGrowBuffer buffer;
    buffer.SetCString(c.m_Text);
    // The source lives inside the destination block. Start 2 in "ab" points at the terminator, so
    // the result is -1 as for an empty source.
    EXPECT_EQ(buffer.CopyLine(buffer.GetCharPtr(c.m_Start)), c.m_Result) << c.m_Start;
    EXPECT_EQ(TextOf(buffer), c.m_Line);
  }
}

TEST(GrowBufferText, CopyLine_OutOfMemory_ReturnsMinusTwo) {
  CGrowBuffer buffer;
  CFailingAllocation failure;
  // -2 marks a failed allocation, apart from the -1 that an empty or null source gets.
  EXPECT_EQ(buffer.CopyLine(u"abc"), -2);
}

// ---------------------------------------------------------------- ownership

class CCountedObject : public CObject {
 public:
  // Records its id into the shared vector when deleted, so tests can check which objects were
  // freed and in what order.
  explicit CCountedObject(std::vector<int>& deleted, int id) : m_Deleted(deleted), m_Id(id) {}
  ~CCountedObject() override { m_Deleted.push_back(m_Id); }

 private:
  std::vector<int>& m_Deleted;
  int m_Id;
};

TEST(GrowBufferOwnership, ResizePtrs_ReleasesRemovedElementsFromTheLastDown) {
  std::vector<int> deleted;
  CGrowBuffer list;
  for (int id = 0; id < 4; ++id) list.AddPtr(static_cast<CObject*>(new CCountedObject(deleted, id)));
  // Index 4 is filled by growth; index 5 is set to null directly.
  list.SetPtr(5, nullptr);  // grows with nulls; null elements are skipped
  EXPECT_EQ(list.GetPtrCount(), 6);
  EXPECT_EQ(list.GetPtr(4), nullptr);
  // Ids 3, 2 and 1 go from the top down, and the nulls at 4 and 5 are passed over.
  EXPECT_EQ(list.SetObjectCount(1), 0);
  EXPECT_EQ(deleted, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(list.GetPtrCount(), 1);
  // The remaining object, id 0, is the fourth deletion.
  list.SetObjectCount(0);
  EXPECT_EQ(deleted.size(), 4u);
}

// Collects every pointer the persist-buffer deleter receives.
std::vector<void*> g_PersistDeleted;
void RecordPersistDeletion(void* p) { g_PersistDeleted.push_back(p); }

TEST(GrowBufferOwnership, PersistBufferMode_GoesThroughTheInstalledDeleter) {
  int a = 0;
  int b = 0;
  CGrowBuffer list;
  list.AddPtr(&a);
  list.AddPtr(&b);
  // The deleter is process-wide state on the class, so it is installed only around the one call
  // and reset to nullptr right after.
  CGrowBuffer::SetPersistBufferDeleter(&RecordPersistDeletion);
  list.SetPersistBufferCount(0);
  CGrowBuffer::SetPersistBufferDeleter(nullptr);
  // Release goes from the last element down: b, then a.
  EXPECT_EQ(g_PersistDeleted, (std::vector<void*>{&b, &a}));
}

TEST(GrowBufferOwnership, BufferAndBlockModes_FreeTheirElements) {
  // Leaks would show under the address sanitizer.
  CGrowBuffer buffers;
  buffers.AddPtr(new CGrowBuffer);
  // Filling the owned buffer gives it its own block, which SetBufferCount(0) must also release.
  static_cast<CGrowBuffer*>(buffers.GetPtr(0))->SetString(u"owned");
  buffers.SetBufferCount(0);
  CGrowBuffer blocks;
  blocks.AddPtr(lv::BlockAlloc(64));
  blocks.ResizePtrs(0, PTR_FREE_BLOCK);
  EXPECT_EQ(buffers.GetPtrCount() + blocks.GetPtrCount(), 0);
}

// ---------------------------------------------------------------- lists

TEST(GrowBufferLists, GetOrCreateList_CreatesMissingEntriesOnce) {
  CGrowBuffer list;
  // Index 2 on an empty list grows it to three entries, leaving 0 and 1 null.
  CGrowBuffer* third = list.GetOrCreateList(2);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(list.GetPtrCount(), 3);
  EXPECT_EQ(list.GetPtr(0), nullptr);
  // A second call returns the existing list instead of creating another.
  EXPECT_EQ(list.GetOrCreateList(2), third);
  EXPECT_NE(third->m_pLock, nullptr);
  CGrowBuffer* appended = list.AppendNewList();
  EXPECT_EQ(list.GetPtrCount(), 4);
  EXPECT_EQ(list.GetPtr(3), appended);
  // DestroyBufferArray frees the created lists and empties the pointer array.
  list.DestroyBufferArray();
  EXPECT_EQ(list.GetPtrCount(), 0);
}

TEST(GrowBufferLists, FindOrAddText_FindsAnEqualEntryOrAppendsACopy) {
  CGrowBuffer list;
  CGrowBuffer text;
  text.SetString(u"key 1");
  // Indexes are positions in the list; a new text is appended at the end.
  EXPECT_EQ(list.FindOrAddText(text), 0);
  text.SetString(u"key 2");
  EXPECT_EQ(list.FindOrAddText(text), 1);
  text.SetString(u"key 1");
  EXPECT_EQ(list.FindOrAddText(text), 0);
  EXPECT_EQ(list.GetPtrCount(), 2);
  // Entry 1 still reads "key 2" after text was changed, so the list holds its own copy.
  EXPECT_EQ(TextOf(*static_cast<CGrowBuffer*>(list.GetPtr(1))), u"key 2");
  // Shrinking to one entry drops the "key 2" copy.
  list.ResizeList(1);
  EXPECT_EQ(list.GetPtrCount(), 1);
  list.DestroyBufferArray();
}

TEST(GrowBufferLists, DestroyBufferTable_FreesListsOfLists) {
  CGrowBuffer table;
  for (int32_t i = 0; i < 3; ++i) {
    // Row i gets i + 1 cells, two levels of owned lists for DestroyBufferTable to free.
    CGrowBuffer* row = table.GetOrCreateList(i);
    for (int32_t j = 0; j <= i; ++j) row->GetOrCreateList(j)->SetString(u"cell");
  }
  table.DestroyBufferTable();
  EXPECT_EQ(table.GetPtrCount(), 0);
}

// ---------------------------------------------------------------- locking

TEST(GrowBufferLocking, DeleteLock_RunsUnlocked) {
  CGrowBuffer buffer;
  buffer.DeleteLock();
  // After DeleteLock the buffer's lock pointer is null, and the calls below still work on it.
  EXPECT_EQ(buffer.m_pLock, nullptr);
  buffer.AddInt(4);
  EXPECT_EQ(buffer.GetInt(0), 4);
}

TEST(GrowBufferLocking, ConcurrentAppendsAndCounters_LoseNothing) {
  CGrowBuffer list;
  CGrowBuffer counters;
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Values t * 2000 + i are distinct across threads, so any lost or doubled write shows in the
    // counts.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        list.AddInt(t * kPerThread + i);
        // Threads split by parity, four per counter, so each counter should reach 8000.
        counters.AddToInt(t % 2, 1);
        (void)list.GetIntCount();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(list.GetIntCount(), kThreads * kPerThread);
  list.RemoveDuplicateInts();
  // A count unchanged by de-duplication means no value was written twice.
  EXPECT_EQ(list.GetIntCount(), kThreads * kPerThread);
  EXPECT_EQ(counters.GetInt(0) + counters.GetInt(1), kThreads * kPerThread);
}

}  // namespace
