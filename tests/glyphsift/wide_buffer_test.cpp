/*
 * Tests CWideBuffer, a growable byte buffer read as 16-bit units. The tests cover the capacity
 * steps of Reserve, the zero unit after the contents, bounds-checked GetAt, copying and clearing,
 * and the message box shown when a reservation fails while the old contents stay.
 */
#include "glyphsift/wide_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/allocator.h"
#include "tests/support/recording_message_box.h"

namespace {

// The first capacity is 256 even for a request of 0, and each later one is the previous one times
// 1.3, truncated: 256 → 332 → 431 → 560. A request fits only if it is at most capacity minus 3, so
// 253 stays in 256 but 254 moves to 332. A request of 500 jumps straight to 560.
TEST(WideBuffer, Reserve_GrowsBy1Point3FromTheFirstCapacity) {
  CWideBuffer buffer;
  // Capacities 256, 332, 431, 560: each must exceed the request plus 2.
  const std::vector<std::pair<int32_t, int32_t>> steps = {{0, 256},   {253, 256}, {254, 332},
                                                          {329, 332}, {330, 431}, {500, 560}};
  for (const auto& [request, capacity] : steps) {
    ASSERT_EQ(buffer.Reserve(request), 0);
    EXPECT_EQ(buffer.GetCapacity(), capacity) << request;
    buffer.SetByteSize(request);
    buffer.Terminate();  // writes two bytes behind the request: within the capacity
    EXPECT_EQ(buffer.GetByteSize(), request);
  }
  // A request below the capacity changes nothing.
  EXPECT_EQ(buffer.Reserve(10), 0);
  EXPECT_EQ(buffer.GetCapacity(), 560);
}

TEST(WideBuffer, GetData_OfAnEmptyBuffer_HoldsOneZeroUnit) {
  CWideBuffer buffer;
  ASSERT_NE(buffer.GetData(), nullptr);
  EXPECT_EQ(buffer.GetData()[0], 0);
  EXPECT_EQ(buffer.GetLength(), 0);
  EXPECT_EQ(buffer.GetEnd(), buffer.GetData());
}

TEST(WideBuffer, AppendAndGetAt_UnitsWithTerminatorAndBounds) {
  CWideBuffer buffer;
  buffer.AppendChar(u'a');
  buffer.AppendChar(u'語');
  const uint8_t odd = 0x41;
  buffer.Append(&odd, 1);
  // Two units of 2 bytes plus the lone byte make 5. GetLength counts only whole units, 5 / 2 = 2.
  EXPECT_EQ(buffer.GetByteSize(), 5);
  EXPECT_EQ(buffer.GetLength(), 2);  // the odd byte is no unit
  EXPECT_EQ(buffer.GetAt(0), u'a');
  EXPECT_EQ(buffer.GetAt(1), u'語');
  // An index past the last unit or below zero gives 0 rather than a read outside the data.
  EXPECT_EQ(buffer.GetAt(2), 0);
  EXPECT_EQ(buffer.GetAt(-1), 0);
  EXPECT_EQ(buffer.GetEnd(), buffer.GetData() + 2);

  CWideBuffer copy;
  copy.AppendChar(u'x');
  // CopyFrom replaces the earlier 'x' instead of appending, so the size is the source's 5.
  copy.CopyFrom(buffer);
  EXPECT_EQ(copy.GetByteSize(), 5);
  EXPECT_EQ(copy.GetAt(1), u'語');
  copy.Clear();
  EXPECT_EQ(copy.GetByteSize(), 0);
}

TEST(WideBuffer, Reserve_NegativeRequest_ReportsAndFails) {
  lv::test::CRecordingMessageBox boxes;
  CWideBuffer buffer;
  EXPECT_EQ(buffer.Reserve(-1), -1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"メモリの確保に失敗しました(-1)");
}

TEST(WideBuffer, Append_AllocationFails_ReportsAndKeepsTheContents) {
  lv::test::CRecordingMessageBox boxes;
  CWideBuffer buffer;
  buffer.AppendChar(u'a');
  const std::vector<char16_t> many(200, u'b');
  // Only the allocation for the 400 new bytes fails. The buffer keeps its one unit, and the box
  // carries ID=1 rather than the request size.
  lv::FailNextAllocationsForTest(1);
  buffer.Append(many.data(), static_cast<int32_t>(many.size() * 2));
  EXPECT_EQ(buffer.GetLength(), 1);
  EXPECT_EQ(buffer.GetAt(0), u'a');
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"メモリの確保に失敗しました(ID=1)");
}

TEST(WideBuffer, Reserve_LargeBlockFails_AsksForVirtualMemory) {
  lv::test::CRecordingMessageBox boxes;
  CWideBuffer buffer;
  buffer.AppendChar(u'a');
  lv::FailNextAllocationsForTest(1);
  // The failed large block gets the longer message with ID=2, the GetLastError value and the size
  // in hexadecimal. Only its start and the size marker are checked.
  EXPECT_EQ(buffer.Reserve(0x400000), -1);
  EXPECT_EQ(buffer.GetAt(0), u'a');
  ASSERT_EQ(boxes.Shown().size(), 1u);
  const std::u16string text = boxes.Shown()[0].m_Text;
  EXPECT_EQ(text.rfind(u"メモリの確保に失敗しました。仮想メモリを増やしてください。\r\n(ID=2)(GetLastError=", 0), 0u);
  EXPECT_NE(text.find(u")(size=0x00"), std::u16string::npos);
}

}  // namespace
