// Files whose words the converters once lost: RAR archives (which Debian's
// 7zz cannot open), LZH and CAB archives whose member names in code page 932
// hold the trail byte 0x5C, office parts in UTF-16 without a byte-order mark
// or with a Ctrl-Z after them, and workbooks with threaded comments, whose
// legacy copies carry Excel's notice. Built into the index through the real
// converters of the program folder and searched with the keyword search,
// each is found by its words and by no word it does not hold; a damaged
// archive is recorded as a failed read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converters/converter_fixtures.h"
#include "tests/search/converter_search_test.h"
#include "tests/support/doc_writer/archive_writer.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/text_encoding.h"

namespace lv::test {
namespace {

std::string Sjis(std::u16string_view name) { return EncodeText("windows-31j", name); }

// The main part of a Word document of one paragraph `text`, declared and
// written in UTF-16 (big-endian, no byte-order mark: the part starts 00 3C).
std::string Utf16BigEndianWordPart(const std::string& text) {
  std::string part = WordDocumentPart(text);
  part.replace(part.find("UTF-8"), 5, "UTF-16");
  return Encoded("UTF-16BE", part);
}

// The same in little-endian order behind its byte-order mark, followed by
// the one Ctrl-Z byte that some writers end a file with.
std::string Utf16WordPartWithCtrlZ(const std::string& text) {
  std::string part = WordDocumentPart(text);
  part.replace(part.find("UTF-8"), 5, "UTF-16");
  return "\xFF\xFE" + Encoded("UTF-16LE", part) + "\x1A";
}

struct CConvertedCase {
  std::string m_Name;
  std::string m_Bytes;
  std::vector<std::u16string> m_Words = {};   // each found in this file alone
  std::vector<std::u16string> m_Absent = {};  // found in no file
  int32_t m_Result = FSTAT_INDEXED;
};

std::vector<CConvertedCase> ConvertedCases() {
  const CCommentThread thread = {"A1", {"品川の確認", "五反田で了解"}};
  std::string crcBroken = Rar4Archive({{Sjis(u"御徒町_日報.txt"), "x"}});
  crcBroken[crcBroken.find(Sjis(u"御徒町"))] ^= 1;
  const std::string cut = Rar5Archive({{"秋葉原_会議録.txt", "x"}});
  return {
      {"rar4.rar",
       Rar4Archive({{Sjis(u"総務\\申請書_錦糸町.txt"), "x"},
                    {Sjis(u"名簿_") + "?.txt", "y", false, u"名簿_한.txt"},
                    {"minutes.txt", "z"}}),
       {u"錦糸町", u"申請書", u"名簿", u"minutes"}},
      {"rar5.rar",
       Rar5Archive({{"資料/表参道_見積.txt", "x"}, {"資料", "", true}, {"quarterly report.txt", "y"}}),
       {u"表参道", u"見積", u"quarterly"}},
      {"crc.rar", crcBroken, {}, {u"日報"}, FSTAT_READ_ERROR},
      {"cut.rar", cut.substr(0, cut.size() - 12), {}, {u"秋葉原"}, FSTAT_READ_ERROR},
      {"names.lzh",
       LzhArchive({{Sjis(u"ソフト管理\\申込書_神保町.txt"), "x"}, {Sjis(u"予算表_能見台.txt"), "y"}}),
       {u"ソフト管理", u"申込書", u"神保町", u"予算表", u"能見台"}},
      {"names.cab",
       CabArchive({{Sjis(u"十条\\申告_表町.txt"), "x"}, {Sjis(u"ソース一覧表.txt"), "y"}}),
       {u"十条", u"申告", u"表町", u"ソース一覧表"}},
      {"utf16be.docx", StoredZip({{"word/document.xml", Utf16BigEndianWordPart("大井町の議事録")}}), {u"大井町"}},
      {"ctrl-z.docx", StoredZip({{"word/document.xml", Utf16WordPartWithCtrlZ("蒲田の報告書")}}), {u"蒲田"}},
      {"threaded.xlsx",
       XlsxWithComments("品川の表", LegacyCommentsPart({thread}, {{"B2", "大崎のメモ"}}),
                        ThreadedCommentsPart({thread})),
       {u"品川", u"五反田", u"大崎"},
       {u"version", u"Excel", u"fwlink", u"edits"}},
      {"legacy.xlsx",
       XlsxWithComments("目黒の表", LegacyCommentsPart({}, {{"A1", "恵比寿のメモ"}})),
       {u"目黒", u"恵比寿"}},
  };
}

using ConvertedWordsTest = CConverterSearchTest;

TEST_F(ConvertedWordsTest, ArchivesAndOfficeFilesThatLostWords_AreFoundByTheirWordsAlone) {
  const std::vector<CConvertedCase> cases = ConvertedCases();
  for (const CConvertedCase& item : cases) WriteFile(m_Corpus / item.m_Name, item.m_Bytes);
  ASSERT_EQ(Build(), BUILD_DONE);
  for (const CConvertedCase& item : cases) {
    SCOPED_TRACE(item.m_Name);
    EXPECT_EQ(ResultOf(item.m_Name), item.m_Result);
    for (const std::u16string& word : item.m_Words) {
      EXPECT_EQ(HitNames(word), std::vector<std::string>{item.m_Name}) << Utf16ToUtf8(word);
    }
    for (const std::u16string& word : item.m_Absent) {
      EXPECT_EQ(HitNames(word), std::vector<std::string>{}) << Utf16ToUtf8(word);
    }
  }
}

}  // namespace
}  // namespace lv::test
