/*
 * Checks MD5Name, which gives the digest of a byte range as 32 upper-case hex units, against known
 * digests. It also checks the incremental CMD5 and the digest of a formatted text with a number.
 */
#include "foundation/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace lv {
namespace {

TEST(MD5Name, MatchesTheDigestsOfRfc1321) {
  const struct {
    std::string text;
    std::u16string name;
  } cases[] = {
      {"", u"D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", u"900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", u"F96B697D7CB7938D525A2F31AAF161D0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       u"57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  // The empty string is hashed with size 0, without the null terminator that data() points to.
  for (const auto& c : cases) EXPECT_EQ(MD5Name(c.text.data(), c.text.size()), c.name) << c.text;
}

TEST(MD5Name, IncrementalDigestEqualsTheWholeAndStartsOverAfterFinish) {
  const std::string text = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  CMD5 md5;
  // Chunks of 7 over 80 bytes end mid-block and pass the 64-byte block boundary: eleven full
  // chunks and a last one of 3.
  for (size_t i = 0; i < text.size(); i += 7) md5.Update(text.data() + i, std::min<size_t>(7, text.size() - i));
  EXPECT_EQ(MD5DigestToName(md5.Finish()), u"57EDF4A22BE3C955AC49DA2E2107B67A");
  // This "abc" digest is the one expected on its own, so Finish leaves no state from the 80 bytes
  // before.
  md5.Update("abc", 3);
  EXPECT_EQ(MD5DigestToName(md5.Finish()), u"900150983CD24FB0D6963F7D28E17F72");
}

TEST(MD5Name, OfTextAndNumberDigestsTheUtf16LeBytesOfTheFormattedText) {
  // Digests of the UTF-16LE bytes of "abc_0000000000000000" and so on.
  EXPECT_EQ(MD5NameOfText(u"abc", 0), u"6A9E65A0C6C567EFF4FB06048EC3D027");
  EXPECT_EQ(MD5NameOfText(u"key", 322), u"E7BC8F38C685A276B74D1014D9BA2BE0");
  EXPECT_EQ(MD5NameOfText(u"x", -1), u"AA6CF11BDE67626FF8B4C2746431FAA0");
  // Non-ASCII text is hashed as its UTF-16LE units, not as another encoding.
  EXPECT_EQ(MD5NameOfText(u"日本", 5), u"CA084C84BE07D94267B54BFC564E8005");
}

}  // namespace
}  // namespace lv
