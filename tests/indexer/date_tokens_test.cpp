// Date tokens and date-context keys: the token format and the split of a key
// into its word and date group, which must accept the full form only.
#include "indexer/date_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "foundation/wild_matcher.h"
#include "platform/utf16.h"
#include "storage/key_order.h"
#include "storage/word_tree.h"

namespace {

// Token of the date record {1, 20200503, 12, 5, 10} in file 7, used as the valid tail that the
// split tests take apart or spoil.
constexpr char16_t kDateToken[] = u"LVTIME_1020200503_00000007_00000012_00100005";

// After LVTIME_ come the first field's digit and the second field in nine digits, the file in
// eight, the third field in eight, then the fifth and fourth fields in four each. So 10 and 5 give
// 00100005, and the token is 44 units long.
TEST(DateTokens, FormatDateToken_RecordsOfBothKinds_GiveFixedWidthFields) {
  const int32_t date[5] = {1, 20200503, 12, 5, 10};
  EXPECT_EQ(FormatDateToken(date, 7), kDateToken);
  EXPECT_EQ(FormatDateToken(date, 7).size(), 44u);
  const int32_t body[5] = {2, 85060088, 3, 0, 11};
  EXPECT_EQ(FormatDateToken(body, 1), u"LVTIME_2085060088_00000001_00000003_00110000");
  const int32_t early[5] = {1, 6450101, 0, 1151, 9};
  EXPECT_EQ(FormatDateToken(early, 12345678), u"LVTIME_1006450101_12345678_00000000_00091151");
}

std::vector<int32_t> Ints(const CGrowBuffer& buffer) {
  std::vector<int32_t> result;
  for (int32_t i = 0; i < buffer.GetIntCount(); ++i) result.push_back(buffer.GetInt(i));
  return result;
}

TEST(DateTokens, SplitDateContextKey_DateKey_CutsAfterSecondAtSignAndAppendsGroup) {
  CGrowBuffer key;
  key.SetString((std::u16string(u"@東京@") + kDateToken).c_str());
  CGrowBuffer groups;
  // The 99 already in the buffer shows that the split appends its group instead of replacing what
  // is there.
  groups.AddInt(99);
  // The result is the length of the word part kept, both at signs included: @東京@ is four units.
  EXPECT_EQ(SplitDateContextKey(key, &groups), 4);
  EXPECT_EQ(std::u16string(key.GetString()), u"@東京@");
  // The first ten digits come back as one number, then the file, the third field, and the two
  // halves of the last block in reverse order.
  EXPECT_EQ(Ints(groups), (std::vector<int32_t>{99, 1020200503, 7, 12, 5, 10}));
}

TEST(DateTokens, SplitDateContextKey_BigMeasurement_SaturatesFirstValue) {
  CGrowBuffer key;
  // Its first ten digits, 2148060088, exceed INT32_MAX, so the first value is clamped to it.
  key.SetString(u"@\u25C9@LVTIME_2148060088_00000001_00000003_00110000");
  CGrowBuffer groups;
  EXPECT_EQ(SplitDateContextKey(key, &groups), 3);
  EXPECT_EQ(Ints(groups), (std::vector<int32_t>{INT32_MAX, 1, 3, 0, 11}));
}

// Keys that begin with an at sign and hold a second one, but are no date
// keys, must stay whole: taking them apart read past their end and lost
// their postings.
TEST(DateTokens, SplitDateContextKey_KeysNotOfTheFullForm_AreLeftAlone) {
  const std::u16string token(kDateToken);
  // Each key breaks one part of the full form: a bare token, a missing at sign, a token one unit
  // short or long, a third at sign, lower case, a letter among the digits, a hyphen, or an
  // underscore inside a digit run.
  const std::u16string keys[] = {
      u"@a@b",
      u"@@",
      u"@",
      u"",
      u"@mail@example",
      token,
      u"東京@" + token,
      u"@東京" + token,
      u"@東京@" + token.substr(0, 43),
      u"@東京@" + token + u"0",
      u"@a@b@" + token,
      u"@東京@lvtime_1020200503_00000007_00000012_00100005",
      u"@東京@LVTIME_1020200503_0000000A_00000012_00100005",
      u"@東京@LVTIME_1020200503-00000007_00000012_00100005",
      u"@東京@LVTIME_102020050__00000007_00000012_00100005",
  };
  for (const std::u16string& text : keys) {
    CGrowBuffer key;
    key.SetString(text.c_str());
    CGrowBuffer groups;
    EXPECT_EQ(SplitDateContextKey(key, &groups), 0) << lv::Utf16ToUtf8(text);
    EXPECT_EQ(std::u16string(key.GetString()), text) << lv::Utf16ToUtf8(text);
    EXPECT_EQ(groups.GetIntCount(), 0) << lv::Utf16ToUtf8(text);
  }
}

// Registration: the words a file's tree receives for its date records,
// read back in natural order as a slot tree holds them.
class DateRegistrationTest : public ::testing::Test {
 protected:
  // Only the file tree receives words, so only it gets the character tables; both trees compare in
  // COMPARE_TEXT_TAIL mode.
  DateRegistrationTest() {
    m_FileTree.SetCharTables(&m_Tables);
    m_FileTree.SetCompareMode(COMPARE_TEXT_TAIL);
    m_SlotTree.SetCompareMode(COMPARE_TEXT_TAIL);
    const int32_t records[2][5] = {{1, 20200503, 1, 0, 8}, {2, 85060088, 1, 9, 11}};
    for (const auto& record : records) {
      for (int32_t field : record) m_Records.AddInt(field);
    }
  }

  // Keys of the file tree after moving it into a slot tree, with their file.
  std::vector<std::u16string> SlotKeys() {
    // GetGroup returns the size of the group at a position; the walk steps by that size until it
    // returns 0 or less.
    m_SlotTree.AddReversedFrom(m_FileTree);
    std::vector<std::u16string> keys;
    CGrowBuffer key;
    CGrowBuffer pairs;
    for (int32_t position = 0;;) {
      pairs.SetByteSize(0);
      int32_t size = m_SlotTree.GetGroup(position, &key, &pairs);
      if (size <= 0) break;
      EXPECT_EQ(pairs.GetInt(0), 7);
      keys.emplace_back(key.GetCharPtr(0), key.GetLength());
      position += size;
    }
    return keys;
  }

  CWildMatcher m_Tables;
  CTree m_FileTree;
  CTree m_SlotTree;
  CGrowBuffer m_Records;
};

constexpr char16_t kDateOf7[] = u"LVTIME_1020200503_00000007_00000001_00080000";
constexpr char16_t kBodyOf7[] = u"LVTIME_2085060088_00000007_00000001_00110009";

TEST_F(DateRegistrationTest, TokensAndFixedContext_OneWordAndOneContextKeyPerRecord) {
  std::vector<std::pair<int32_t, int32_t>> progress;
  CDateRegistrationHooks hooks;
  hooks.m_Progress = [&](int32_t index, int32_t count) { progress.emplace_back(index, count); };
  // Each call reports every record as (index, count), so the two calls give {0,2},{1,2} twice.
  RegisterDateTokens(&m_FileTree, m_Records, 7, hooks);
  RegisterDateContext(nullptr, kDateContextMark, &m_FileTree, m_Records, 7, hooks);
  const std::u16string date(kDateOf7);
  const std::u16string body(kBodyOf7);
  EXPECT_EQ(SlotKeys(), (std::vector<std::u16string>{u"@\u25C9@" + date, u"@\u25C9@" + body, date, body}));
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 2}, {0, 2}, {1, 2}}));
}

TEST_F(DateRegistrationTest, LineContext_EveryWordOfTheRecordLineGetsAKey) {
  const std::u16string text = u"first line\n東京 ab";
  CLineSource lines = [&](int32_t n) { return n == 0 ? text.c_str() : text.c_str() + 11; };
  RegisterDateContext(&lines, {}, &m_FileTree, m_Records, 7, {});
  std::vector<std::u16string> keys = SlotKeys();
  const std::u16string date(kDateOf7);
  for (const char16_t* word : {u"東", u"京", u"東京", u"AB", u" "}) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), u"@" + std::u16string(word) + u"@" + date), keys.end())
        << lv::Utf16ToUtf8(word);
  }
  for (const std::u16string& key : keys) {
    int32_t group[kDateGroupInts];
    // The pointer form of the split fills a fixed array of kDateGroupInts ints.
    EXPECT_GT(SplitDateContextKey(key.c_str(), static_cast<int32_t>(key.size()), group), 0) << lv::Utf16ToUtf8(key);
    EXPECT_EQ(group[DATEGROUP_FILE], 7);
    EXPECT_EQ(group[DATEGROUP_LINE], 1);
  }
}

TEST_F(DateRegistrationTest, CancelFlag_EndsBetweenRecords) {
  // The flag is set before either call, so not even the first record is registered.
  std::atomic<int32_t> cancel{1};
  CDateRegistrationHooks hooks;
  hooks.m_pCancel = &cancel;
  RegisterDateTokens(&m_FileTree, m_Records, 7, hooks);
  RegisterDateContext(nullptr, kDateContextMark, &m_FileTree, m_Records, 7, hooks);
  EXPECT_EQ(m_FileTree.m_NodeCount, 0);
}

}  // namespace
