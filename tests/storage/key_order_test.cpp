/*
 * Tests CKeyComparer, which orders raw key bytes by mode and sets m_MatchLevel, and the CBaseDB
 * key order built on it. Sort fills a map from sorted position to record number, which
 * SortedToRecord, Find, FindExact and FindLast search. Most store tests run on both a
 * memory-attached store and one kept in the files of folder k, which must give the same order.
 * Keys are built as bytes: UTF-16LE text, optionally with an 8-byte tail, or a little-endian
 * int32.
 */
#include "storage/key_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "platform/utf16.h"
#include "storage/little_endian.h"
#include "storage/record_store.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

constexpr uint32_t kBuildFlags =
    CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeReadWrite | CFile64::shareDenyNone;

// The bytes of a key: UTF-16LE text, optionally followed by an 8-byte tail
// whose first int32 is `tail`.
std::string Text(std::u16string_view text) {
  // Each UTF-16 unit takes two bytes, low byte first, so u"ab" becomes 61 00 62 00.
  std::string bytes(2 * text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) lv::PutUInt16LE(reinterpret_cast<uint8_t*>(bytes.data()) + 2 * i, text[i]);
  return bytes;
}

std::string TextWithTail(std::u16string_view text, int32_t tail) {
  // The first int32 of the tail holds tail and its last four bytes stay zero. TextWithTail(u"ab",
  // 7) is 12 bytes.
  std::string bytes = Text(text) + std::string(8, '\0');
  lv::PutInt32LE(reinterpret_cast<uint8_t*>(bytes.data()) + bytes.size() - 8, tail);
  return bytes;
}

std::string Int(int32_t value) {
  std::string bytes(4, '\0');
  lv::PutInt32LE(reinterpret_cast<uint8_t*>(bytes.data()), value);
  return bytes;
}

int Sign(int32_t value) { return (value > 0) - (value < 0); }

struct CCompareCase {
  const char* m_Name;
  int32_t m_Mode;
  std::string m_A;
  std::string m_B;
  int32_t m_Result;  // exact value, or only its sign when m_SignOnly
  bool m_SignOnly;
  int32_t m_MatchLevel;  // -1: unchanged
};

TEST(KeyComparer, Compare_ModesGiveTheDocumentedResultsAndMatchLevels) {
  // Byte mode returns the first unsigned byte difference (0xff - 0x01 = 254), or the length
  // difference on a prefix (2 - 3 = -1). Text modes fold only ASCII letters to lower case, so '_'
  // (0x5F) sorts before 'a' (0x61) and é minus É stays 0x20. Equal tailed texts compare their tail
  // ints (7 - 9 = -2).
  const CCompareCase cases[] = {
      {"bytes differ", COMPARE_BYTES, "abd", "abc", 1, false, 0},
      {"bytes prefix", COMPARE_BYTES, "ab", "abc", -1, false, 1},
      {"bytes empty", COMPARE_BYTES, "", "abc", -3, false, 0},
      {"bytes above 0x7f", COMPARE_BYTES, "\xff", "\x01", 254, false, 0},
      {"no-case equal", COMPARE_TEXT_NOCASE, Text(u"abc"), Text(u"ABC"), 0, false, 1},
      {"no-case shorter first", COMPARE_TEXT_NOCASE, Text(u"ab"), Text(u"abc"), -2, false, 1},
      {"underscore before letters", COMPARE_TEXT_NOCASE, Text(u"_"), Text(u"A"), u'_' - u'a', false, 0},
      {"no-case past a shared prefix", COMPARE_TEXT_NOCASE, Text(u"Document_A"), Text(u"documenT_a"), 0, false, 1},
      {"no-case differs late", COMPARE_TEXT_NOCASE, Text(u"abcdefgh"), Text(u"abcdefgi"), -1, false, 0},
      {"no-case stops at a 0 unit", COMPARE_TEXT_NOCASE, Text(std::u16string(u"ab\0xyzw", 6)),
       Text(std::u16string(u"ab\0qqqq", 6)), 0, false, 1},
      {"non-ASCII by value", COMPARE_TEXT_NOCASE, Text(u"\u00e9"), Text(u"\u00c9"), 0x20, false, 0},
      {"tails compared", COMPARE_TEXT_TAIL, TextWithTail(u"ab", 7), TextWithTail(u"AB", 9), -2, false, 2},
      {"tail text differs", COMPARE_TEXT_TAIL, TextWithTail(u"ac", 7), TextWithTail(u"ab", 9), 1, false, 0},
      {"tail lengths differ", COMPARE_TEXT_TAIL, TextWithTail(u"abc", 1), TextWithTail(u"ab", 9), 2, false, 1},
      {"tails far apart", COMPARE_TEXT_TAIL, TextWithTail(u"a", INT32_MIN), TextWithTail(u"a", 1), -1, true, 2},
      {"tails far apart reversed", COMPARE_TEXT_TAIL, TextWithTail(u"a", INT32_MAX), TextWithTail(u"a", -1), 1, true,
       2},
      {"tails ignored", COMPARE_TEXT_IGNORE_TAIL, TextWithTail(u"ab", 7), TextWithTail(u"ab", 9), 0, false, 1},
      {"ints", COMPARE_INT32, Int(5), Int(3), 2, false, 0},
      {"ints far apart", COMPARE_INT32, Int(INT32_MIN), Int(1), INT32_MIN, false, 0},
      {"ints far apart reversed", COMPARE_INT32, Int(INT32_MAX), Int(-1), INT32_MAX, false, 0},
      {"ints negative", COMPARE_INT32, Int(-5), Int(3), -8, false, 0},
      {"insertion order", COMPARE_INSERTION, "b", "a", -1, false, -1},
      {"length first", COMPARE_LENGTH_THEN_TEXT, Text(u"zz"), Text(u"aaa"), -2, false, 0},
      {"length equal then text", COMPARE_LENGTH_THEN_TEXT, Text(u"Ab"), Text(u"aC"), -1, false, 1},
      {"unknown mode", 77, "a", "b", 0, false, -1},
  };
  // Length-then-text mode lets byte lengths decide first (4 - 6 = -2). Int32 mode clamps the
  // difference, so INT32_MIN minus 1 stays INT32_MIN instead of wrapping.
  for (const CCompareCase& item : cases) {
    CKeyComparer comparer;
    comparer.m_Mode = item.m_Mode;
    // Starting from 42 shows which modes leave m_MatchLevel untouched: insertion order and the
    // unknown mode 77.
    comparer.m_MatchLevel = 42;
    const int32_t result = comparer.Compare(item.m_A.data(), static_cast<int32_t>(item.m_A.size()), item.m_B.data(),
                                            static_cast<int32_t>(item.m_B.size()));
    if (item.m_SignOnly) {
      EXPECT_EQ(Sign(result), item.m_Result) << item.m_Name;
    } else {
      EXPECT_EQ(result, item.m_Result) << item.m_Name;
    }
    EXPECT_EQ(comparer.m_MatchLevel, item.m_MatchLevel == -1 ? 42 : item.m_MatchLevel) << item.m_Name;
  }
}

// A store of the given records, in memory or in the files of folder "k".
class CStoreUnderTest {
 public:
  // The store files under "k" end up inside the test's CTempProgramFolder, which callers declare
  // first so that it outlives the store.
  CStoreUnderTest(bool inFiles, int32_t sortKind, int32_t mode, int32_t fixedSize) {
    if (inFiles) {
      EXPECT_EQ(m_Store.Open(u"k", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    }
    m_Store.SetKeyOrder(sortKind, mode, fixedSize);
    if (!inFiles) {
      EXPECT_EQ(m_Store.AttachMemory(nullptr, nullptr), 0);
    }
  }
  void Add(const std::vector<std::string>& records) {
    for (const std::string& record : records) m_Store.AddRecord(record.data(), static_cast<int32_t>(record.size()));
  }
  // Entry p of the result is the record number at sorted position p.
  std::vector<int32_t> SortIndex() {
    std::vector<int32_t> index;
    for (int32_t position = 0; position < m_Store.m_Header.m_SortedCount; ++position) {
      index.push_back(m_Store.SortedToRecord(position));
    }
    return index;
  }

  CBaseDB m_Store;
};

TEST(KeyOrder, Sort_EqualKeysKeepRecordOrderInFileAndMemoryMode) {
  for (bool inFiles : {false, true}) {
    CTempProgramFolder folder;
    CStoreUnderTest store(inFiles, 0, COMPARE_TEXT_NOCASE, 0);
    store.Add({Text(u"b"), Text(u"a"), Text(u"B"), Text(u"ab"), Text(u"")});
    ASSERT_EQ(store.m_Store.Sort(), 0);
    // b(0), a(1), B(2), ab(3) and the empty key (4) sort as empty, a, ab, b, B. b and B are equal
    // without case, so record 0 precedes record 2.
    EXPECT_EQ(store.SortIndex(), (std::vector<int32_t>{4, 1, 3, 0, 2})) << inFiles;
    EXPECT_EQ(store.m_Store.SortedToRecord(-1), -1);
    EXPECT_EQ(store.m_Store.SortedToRecord(5), -1);
  }
}

TEST(KeyOrder, Sort_ModeThreeKeepsTheCurrentOrder) {
  for (bool inFiles : {false, true}) {
    CTempProgramFolder folder;
    CStoreUnderTest store(inFiles, 0, COMPARE_INSERTION, 0);
    // Sort keeps the order in which the records were added, even with repeated keys.
    store.Add({"c", "a", "b", "a", "d", "0", "z", "y", "x", "w", "v", "u", "t", "s", "r", "q", "p", "o"});
    ASSERT_EQ(store.m_Store.Sort(), 0);
    std::vector<int32_t> identity(18);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(store.SortIndex(), identity) << inFiles;
  }
}

TEST(KeyOrder, Sort_FileStoreWritesTheIndexAsLittleEndianInt32) {
  CTempProgramFolder folder;
  {
    CStoreUnderTest store(true, 0, COMPARE_INT32, 4);
    // The records sort as INT32_MIN(3), -10(1), 20(2), 30(0), INT32_MAX(4). The extremes land in
    // order only because the int32 compare clamps.
    store.Add({Int(30), Int(-10), Int(20), Int(INT32_MIN), Int(INT32_MAX)});
    ASSERT_EQ(store.m_Store.Sort(), 0);
    ASSERT_EQ(store.m_Store.SaveHeader(), 0);
  }
  const std::string index = lv::test::ReadFile(folder / "k/CBaseDB3.cdb");
  // Five records give 20 bytes: the file holds only the record numbers, 4 bytes each.
  ASSERT_EQ(index.size(), 20u);
  const int32_t expected[] = {3, 1, 2, 0, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lv::GetInt32LE(reinterpret_cast<const uint8_t*>(index.data()) + 4 * i), expected[i]) << i;
  }
}

// The in-memory sort must give exactly the order of a comparison sort over
// the records with the tie-break by record number.
TEST(KeyOrder, Sort_MatchesTheComparisonSortWithRecordNumberTieBreak) {
  CTempProgramFolder folder;
  std::mt19937 random(7);
  std::vector<std::string> records;
  for (int i = 0; i < 3000; ++i) {
    std::u16string word;
    // Units come mostly from a and A, plus _, b, B, c and one non-ASCII unit, so many keys tie
    // without case and share long prefixes.
    const int length = random() % 13;
    for (int k = 0; k < length; ++k) word.push_back(u"aAaAaAbB_c\u3042"[random() % 11]);
    records.push_back(Text(word));
  }
  CStoreUnderTest store(true, 0, COMPARE_TEXT_NOCASE, 0);
  store.Add(records);
  ASSERT_EQ(store.m_Store.Sort(), 0);

  std::vector<int32_t> expected(records.size());
  std::iota(expected.begin(), expected.end(), 0);
  // A comparison sort broken by record number gives the order a stable sort would.
  CKeyComparer comparer{COMPARE_TEXT_NOCASE, 0};
  std::sort(expected.begin(), expected.end(), [&](int32_t x, int32_t y) {
    const int32_t c = comparer.Compare(records[x].data(), static_cast<int32_t>(records[x].size()), records[y].data(),
                                       static_cast<int32_t>(records[y].size()));
    return c != 0 ? c < 0 : x < y;
  });
  EXPECT_EQ(store.SortIndex(), expected);
}

struct CLookupCase {
  std::u16string m_Key;
  bool m_Found;
  int32_t m_Position;      // of Find
  int32_t m_Record;        // of Find
  int32_t m_LastPosition;  // of FindLast (-1 when absent)
  int32_t m_LastRecord;
};

// Records a, b, b, B, c, e, e (COMPARE_TEXT_NOCASE, added out of order and sorted): the
// sorted positions 0..6 hold a(3) b(0) b(4) B(6) c(2) e(1) e(5).
TEST(KeyOrder, Lookups_ExactNearestAndLast_OnSortedRecordsWithDuplicates) {
  for (bool inFiles : {false, true}) {
    CTempProgramFolder folder;
    CStoreUnderTest store(inFiles, 0, COMPARE_TEXT_NOCASE, 0);
    store.Add({Text(u"b"), Text(u"e"), Text(u"c"), Text(u"a"), Text(u"b"), Text(u"E"), Text(u"B")});
    ASSERT_EQ(store.m_Store.Sort(), 0);
    ASSERT_EQ(store.SortIndex(), (std::vector<int32_t>{3, 0, 4, 6, 2, 1, 5}));
    // On a hit, Find may land anywhere in a run of equal keys: B gives 3, the end of the b run,
    // while E gives 5, the start of its run. On a miss, Find gives a neighbouring position and its
    // record, or the count 7 and -1, while FindExact and FindLast give -1.
    const CLookupCase cases[] = {
        {u"a", true, 0, 3, 0, 3},     {u"B", true, 3, 6, 3, 6},     {u"c", true, 4, 2, 4, 2},
        {u"E", true, 5, 1, 6, 5},     {u"0", false, 0, 3, -1, -1},   // before every key
        {u"bb", false, 3, 6, -1, -1},                                // between b and c: a neighbouring position
        {u"d", false, 4, 2, -1, -1},  {u"z", false, 7, -1, -1, -1},  // after every key: the count
    };
    for (const CLookupCase& item : cases) {
      const std::string key = Text(item.m_Key);
      const int32_t length = static_cast<int32_t>(key.size());
      int32_t record = -9;
      int32_t position = -9;
      EXPECT_EQ(store.m_Store.Find(key.data(), length, &record, &position), item.m_Found)
          << lv::Utf16ToUtf8(item.m_Key);
      EXPECT_EQ(position, item.m_Position) << lv::Utf16ToUtf8(item.m_Key);
      EXPECT_EQ(record, item.m_Record) << lv::Utf16ToUtf8(item.m_Key);

      EXPECT_EQ(store.m_Store.FindExact(key.data(), length, &record, &position), item.m_Found);
      EXPECT_EQ(position, item.m_Found ? item.m_Position : -1) << lv::Utf16ToUtf8(item.m_Key);
      EXPECT_EQ(record, item.m_Found ? item.m_Record : -1) << lv::Utf16ToUtf8(item.m_Key);

      EXPECT_EQ(store.m_Store.FindLast(key.data(), length, &record, &position), item.m_Found);
      EXPECT_EQ(position, item.m_LastPosition) << lv::Utf16ToUtf8(item.m_Key);
      EXPECT_EQ(record, item.m_LastRecord) << lv::Utf16ToUtf8(item.m_Key);
    }
  }
}

TEST(KeyOrder, Find_DocumentedEdgeCases) {
  CTempProgramFolder folder;
  {
    CStoreUnderTest store(false, 0, COMPARE_TEXT_NOCASE, 0);
    store.Add({Text(u"a"), Text(u"b")});
    ASSERT_EQ(store.m_Store.Sort(), 0);
    const std::string key = Text(u"c");
    int32_t record = 0;
    int32_t position = 0;
    // Length 2 is one UTF-16 unit. Past the last key, Find gives the count 2 and record -1.
    EXPECT_FALSE(store.m_Store.Find(key.data(), 2, &record, &position));
    EXPECT_EQ(position, 2);
    EXPECT_EQ(record, -1);
  }
  {
    CStoreUnderTest store(false, 0, COMPARE_TEXT_NOCASE, 0);
    store.Add({Text(u"a"), Text(u"b"), Text(u"B"), Text(u"c")});
    ASSERT_EQ(store.m_Store.Sort(), 0);
    const std::string key = Text(u"b");
    int32_t record = 0;
    int32_t position = 0;
    // The equal run b, B ends at position 2, which holds record 2.
    EXPECT_TRUE(store.m_Store.FindLast(key.data(), 2, &record, &position));
    EXPECT_EQ(position, 2);
    EXPECT_EQ(record, 2);
  }
  {
    CStoreUnderTest empty(false, 0, COMPARE_TEXT_NOCASE, 0);
    const std::string key = Text(u"a");
    int32_t record = 0;
    int32_t position = -5;
    EXPECT_FALSE(empty.m_Store.Find(key.data(), 2, &record, &position));
    EXPECT_EQ(position, 0);
  }
}

// A store written in key order (sort kind 1) is searched by record number;
// after a reopen its sorted count is its record count.
TEST(KeyOrder, Find_StoreWrittenInKeyOrder) {
  CTempProgramFolder folder;
  const std::vector<std::u16string> words = {u"alpha", u"beta", u"delta", u"gamma", u"omega"};
  {
    CStoreUnderTest store(true, CBaseDB::SORT_STORED_IN_ORDER, COMPARE_TEXT_NOCASE, 0);
    for (const std::u16string& word : words) store.Add({Text(word)});
    // No Sort is called here: the words are added already in ascending order.
    ASSERT_EQ(store.m_Store.SaveHeader(), 0);
  }
  CBaseDB store;
  ASSERT_EQ(store.Open(u"k", CFile64::modeRead, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(CBaseDB::SORT_STORED_IN_ORDER, COMPARE_TEXT_NOCASE, 0);
  EXPECT_EQ(store.m_Header.m_SortedCount, 5);
  for (int32_t i = 0; i < 5; ++i) {
    const std::string key = Text(words[i]);
    int32_t record = -1;
    int32_t position = -1;
    EXPECT_TRUE(store.Find(key.data(), static_cast<int32_t>(key.size()), &record, &position));
    EXPECT_EQ(record, i);
    EXPECT_EQ(position, i);
  }
  const std::string after = Text(u"zeta");
  int32_t record = -1;
  int32_t position = -1;
  EXPECT_FALSE(store.Find(after.data(), static_cast<int32_t>(after.size()), &record, &position));
  // Unlike a sorted store, a miss past the end gives record 5, equal to the position, instead of
  // -1.
  EXPECT_EQ(record, 5);
  EXPECT_EQ(position, 5);
}

// Every present key is found and every absent one is not, over many sizes of
// sorted arrays with duplicates; FindLast lands on the last equal key.
TEST(KeyOrder, Lookups_FindPresentKeysAndOnlyThoseOverManyArraySizes) {
  std::mt19937 random(11);
  for (int count = 0; count < 70; ++count) {
    CStoreUnderTest store(false, 0, COMPARE_INT32, 4);
    std::vector<int32_t> values;
    // Values are even numbers 0..78 with repeats, so keys -1..81 include odd and out-of-range
    // misses. Counts 0..69 cover every small size, including the empty store.
    for (int i = 0; i < count; ++i) values.push_back(static_cast<int32_t>(random() % 40) * 2);
    for (int32_t value : values) store.Add({Int(value)});
    ASSERT_EQ(store.m_Store.Sort(), 0);
    for (int32_t key = -1; key <= 81; ++key) {
      const std::string bytes = Int(key);
      const bool present = std::find(values.begin(), values.end(), key) != values.end();
      int32_t record = -1;
      int32_t position = -1;
      ASSERT_EQ(store.m_Store.Find(bytes.data(), 4, &record, &position), present ? 1 : 0) << count << " " << key;
      if (!present) continue;
      EXPECT_EQ(values[record], key);
      ASSERT_TRUE(store.m_Store.FindLast(bytes.data(), 4, &record, &position));
      // This is the index of the last occurrence in add order. For values {4, 2, 4} and key 4, the
      // reverse find stops at index 2, rend minus that is 3, and minus 1 gives 2.
      const int32_t last = static_cast<int32_t>(values.rend() - std::find(values.rbegin(), values.rend(), key)) - 1;
      EXPECT_EQ(record, last) << count << " " << key;
    }
  }
}

}  // namespace
