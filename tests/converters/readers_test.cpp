// The pieces of the converters that decide what a document's bytes mean:
// the charset of a web page or mail part, PDF dates, the members of a
// damaged container and the bounds of what a container unpacks.
#include <gtest/gtest.h>

#include "converters/readers/html_text.h"
#include "converters/readers/pdf_document.h"
#include "converters/readers/text_encoding.h"
#include "converters/readers/zip_container.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

// An empty declared charset makes CharsetToUtf8 find the charset from the bytes alone. The same
// text is given in UTF-8, in CP932 and in EUC-JP.
TEST(CharsetOfText, BytesWithoutADeclaredCharset_AreReadInTheJapaneseCharsetTheyHold) {
  // Hiragana, kanji and half-width katakana: EUC-JP of these also reads as
  // code page 932 with half-width katakana.
  const std::string text = "検索のテストです。ﾃﾞｰﾀ";
  for (const char* charset : {"UTF-8", "CP932", "EUC-JP"}) {
    EXPECT_EQ(convert::CharsetToUtf8(Encoded(charset, text), ""), text) << charset;
  }
  // Seven bits, so valid UTF-8 as well; no half-width katakana.
  EXPECT_EQ(convert::CharsetToUtf8(Encoded("ISO-2022-JP", "検索のテストです。"), ""), "検索のテストです。");
}

TEST(CharsetOfText, DeclaredCharsetOfAPage_ComesFromItsMarkOrDeclaration) {
  const struct {
    std::string m_Bytes;
    std::string m_Charset;
  } cases[] = {
      {"<meta charset=\"Shift_JIS\">", "shift_jis"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\">", "euc-jp"},
      {"<?xml version=\"1.0\" encoding='EUC-JP'?><html>", "euc-jp"},
      {"\xEF\xBB\xBF<html><meta charset=\"Shift_JIS\">", "utf-8"},
      {"\xFF\xFE<\0h\0", "utf-16le"},
      {"<html><body>charset</body></html>", ""},
  };
  // The charset comes back in lower case. A byte order mark decides over any meta tag, as the
  // UTF-8 case with its Shift_JIS meta shows. The word "charset" in body text declares nothing and
  // gives "".
  for (const auto& item : cases) EXPECT_EQ(convert::DeclaredHtmlCharset(item.m_Bytes), item.m_Charset) << item.m_Bytes;
}

TEST(CharsetOfText, PageInUtf16WithByteOrderMark_ReadsAsUtf16) {
  const std::string page = "\xFF\xFE" + Encoded("UTF-16LE", "<html><body><p>ユニコードの頁</p></body></html>");
  // HtmlBytesToUtf8 reads the bytes after the FF FE mark as UTF-16LE. HtmlToText then ends the
  // paragraph with a newline.
  EXPECT_EQ(convert::HtmlToText(convert::HtmlBytesToUtf8(page)), "ユニコードの頁\n");
}

TEST(PageText, BlocksBreaksCellsAndPreformattedText_KeepTheirLayout) {
  const std::string text = convert::HtmlToText(
      "<p>一行目<br>二行目</p><table><tr><td>甲</td><td>乙</td></tr></table><pre>  字下げ\n  そのまま</pre>"
      "<p>A &amp; B&nbsp;C</p><!-- 注釈 --><style>p{}</style>");
  // Paragraphs and <br> end lines, and table cells are joined by a tab. <pre> keeps its spaces and
  // newlines. &amp; becomes '&' and &nbsp; becomes U+00A0. Comments and <style> give no text.
  EXPECT_EQ(text, "一行目\n二行目\n甲\t乙\n  字下げ\n  そのまま\nA & B\u00A0C\n");
}

TEST(PdfDates, DatesOfTheInformationDictionary_ReadAsDateAndTime) {
  const struct {
    std::string m_Pdf;
    std::string m_Shown;
  } cases[] = {
      {"D:20240102030405+09'00'", "2024:01:02 03:04:05+09:00"},
      {"D:20240102030405Z", "2024:01:02 03:04:05Z"},
      {"D:202401", "2024:01:01 00:00:00"},
      {"20240102", "2024:01:02 00:00:00"},
      {"D:20240229235959-05'30'", "2024:02:29 23:59:59-05:30"},
      {"D:20001231", "2000:12:31 00:00:00"},
      {"yesterday", "yesterday"},
  };
  // The "D:" prefix is optional. A missing month or day reads as 01 and a missing time as
  // 00:00:00. +09'00' becomes +09:00. Text that is not a date, such as "yesterday", comes back
  // unchanged.
  for (const auto& item : cases) EXPECT_EQ(convert::PdfDate(item.m_Pdf), item.m_Shown) << item.m_Pdf;
}

TEST(PdfDates, DigitsThatNameNoMomentOfTheCalendar_AreDropped) {
  for (const char* pdf : {"D:20249901000000", "D:202400", "D:20240100", "D:20240431", "D:20230229", "D:19000229",
                          "D:20240102240000", "D:20240102236000", "D:20240102235960", "D:20240102030405+25'00'",
                          "D:20240102030405+09'60'", "D:20240102030405+0x'00'"}) {
    // Digits that name no real date give nullopt rather than the input. Examples: month 99 or 00,
    // day 00, 31 April, 29 February in 2023 or in 1900 (1900 is divisible by 100 but not by 400),
    // hour 24, minute or second 60, an offset of 25 hours or 60 minutes, and a non-digit in the
    // offset.
    EXPECT_EQ(convert::PdfDate(pdf), std::nullopt) << pdf;
  }
}

TEST(ZipContainer, MemberWhoseDataNoLongerMatchesItsChecksum_ReadsAsMissing) {
  CTempProgramFolder folder;
  std::string archive = StoredZip({{"good.xml", "<a>無傷</a>"}, {"bad.xml", "<a>壊れた</a>"}});
  // The zip is stored, so the member's bytes appear raw in the archive. Flipping one bit of them
  // leaves its checksum wrong.
  archive[archive.find("壊れた")] ^= 0x01;
  WriteFile(folder / "damaged.zip", archive);
  convert::CZipContainer container;
  ASSERT_TRUE(container.Open(folder / "damaged.zip"));
  EXPECT_EQ(container.Read("good.xml").value_or(""), "<a>無傷</a>");
  EXPECT_FALSE(container.Read("bad.xml"));
  EXPECT_FALSE(container.Read("missing.xml"));
  // A damaged or absent member reads as nullopt without failing the container, so Failure() stays
  // empty.
  EXPECT_EQ(container.Failure(), "");
}

TEST(ZipContainer, ReadsPastAnAbsoluteBound_FailTheContainerAndSayWhichBound) {
  CTempProgramFolder folder;
  const std::string part(900, 'x');
  WriteFile(folder / "parts.zip", StoredZip({{"a", part}, {"b", part}, {"c", part}, {"big", part + part}}));
  const convert::CUnpackLimits limits = {.m_MemberBytes = 1000,
                                         .m_MemberGraceBytes = 100,
                                         .m_ContainerBytes = 2500,
                                         .m_ContainerGraceBytes = 100,
                                         .m_Ratio = 100};
  const struct {
    std::vector<std::string> m_Reads;  // the last one passes a bound
    std::string m_Failure;
  } cases[] = {
      {{"big"}, "big: unpacks to more than 1000 bytes, the bound for a member of 1800 packed bytes"},
      {{"a", "b", "c"}, "the parts read unpack to more than 2500 bytes, the bound for a file of"},
      {{"a", "a", "a"}, "the parts read unpack to more than 2500 bytes, the bound for a file of"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Failure);
    convert::CZipContainer container(limits);
    ASSERT_TRUE(container.Open(folder / "parts.zip"));
    // Every read except the last must succeed and return the whole part.
    for (size_t at = 0; at + 1 < item.m_Reads.size(); ++at) EXPECT_EQ(container.Read(item.m_Reads[at]), part);
    EXPECT_FALSE(container.Read(item.m_Reads.back()));
    // Only the start of the failure is compared, because the message goes on with the file's size.
    EXPECT_TRUE(container.Failure().starts_with(item.m_Failure)) << container.Failure();
    // Once failed, the container reads nothing more.
    EXPECT_FALSE(container.Read("a"));
  }
}

}  // namespace
}  // namespace lv::test
