// Date tokens and date-context keys: the token format and the split of a key
// into its word and date group, which must accept the full form only.
#include "indexer/date_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "platform/utf16.h"

namespace {

constexpr char16_t kDateToken[] = u"LVTIME_1020200503_00000007_00000012_00100005";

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
  groups.AddInt(99);
  EXPECT_EQ(SplitDateContextKey(key, &groups), 4);
  EXPECT_EQ(std::u16string(key.GetString()), u"@東京@");
  EXPECT_EQ(Ints(groups), (std::vector<int32_t>{99, 1020200503, 7, 12, 5, 10}));
}

TEST(DateTokens, SplitDateContextKey_BigMeasurement_SaturatesFirstValue) {
  CGrowBuffer key;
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

}  // namespace
