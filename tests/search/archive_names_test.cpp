// Archives made on Japanese Windows store member names in code page 932
// without a mark of their charset. Built into the index through the real
// archive lister of the program folder and searched with the keyword
// search, each such name is found by a word of it, beside names in UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/search/converter_search_test.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/text_encoding.h"

namespace lv::test {
namespace {

std::string Sjis(std::u16string_view name) { return EncodeText("windows-31j", name); }

CZipMember UnflaggedMember(std::u16string_view name) { return {Sjis(name), "x", EZipMethod::Stored, false}; }

CZipMember Utf8Member(std::u16string_view name) { return {Utf16ToUtf8(std::u16string(name)), "x"}; }

// A field of the ustar header: its offset and its width in bytes.
struct CTarField {
  size_t m_At;
  size_t m_Width;
};
constexpr size_t kTarBlock = 512;
constexpr CTarField kTarMode{100, 8}, kTarOwner{108, 8}, kTarGroup{116, 8}, kTarSize{124, 12}, kTarTime{136, 12};
// The checksum's six digits and NUL, before the space that ends the field.
constexpr CTarField kTarChecksum{148, 7};
constexpr size_t kTarTypeAt = 156, kTarMagicAt = 257, kTarVersionAt = 263;

// `value` into `field` in octal, ended by a NUL.
void PutOctal(std::string* header, CTarField field, uint32_t value) {
  for (size_t at = field.m_Width - 1; at-- > 0; value >>= 3) {
    (*header)[field.m_At + at] = static_cast<char>('0' + (value & 7));
  }
  (*header)[field.m_At + field.m_Width - 1] = '\0';
}

// A ustar archive of one-byte members named `names` (raw bytes, at most 100).
std::string TarArchive(const std::vector<std::string>& names) {
  std::string archive;
  for (const std::string& name : names) {
    std::string header(kTarBlock, '\0');
    header.replace(0, name.size(), name);
    PutOctal(&header, kTarMode, 0644);
    PutOctal(&header, kTarOwner, 0);
    PutOctal(&header, kTarGroup, 0);
    PutOctal(&header, kTarSize, 1);
    PutOctal(&header, kTarTime, 0);
    header[kTarTypeAt] = '0';  // a regular file
    header.replace(kTarMagicAt, 6, std::string("ustar", 6));
    header.replace(kTarVersionAt, 2, "00");
    // The checksum is the sum of the header's bytes with its own field blank.
    header.replace(kTarChecksum.m_At, 8, std::string(8, ' '));
    uint32_t sum = 0;
    for (char c : header) sum += static_cast<uint8_t>(c);
    PutOctal(&header, kTarChecksum, sum);
    archive += header + "x" + std::string(kTarBlock - 1, '\0');
  }
  return archive + std::string(2 * kTarBlock, '\0');
}

using CArchiveCase = CWordsCase;

std::vector<CArchiveCase> ArchiveCases() {
  return {
      {"shift_jis.zip",
       ZipArchive({UnflaggedMember(u"議事録_浅草橋.txt"), UnflaggedMember(u"資料/見積書_浅草橋.xlsx")}),
       {u"浅草橋", u"見積書", u"議事録"}},
      {"mixed.zip",
       ZipArchive({UnflaggedMember(u"請求書_神保町.txt"), Utf8Member(u"納品書_御茶ノ水.txt")}),
       {u"神保町", u"御茶ノ水", u"納品書"}},
      // 表 and ソ end in the byte of '\', which a reader of paths might cut at.
      {"shift_jis.tar", TarArchive({Sjis(u"報告_表参道/ソフト一覧.txt")}), {u"表参道", u"ソフト一覧"}},
      // 0xFF is in neither code page: that name stays as it was listed, with
      // replacement characters where its bytes do not decode.
      {"broken_name.zip",
       ZipArchive({UnflaggedMember(u"目録_日本橋.txt"),
                   {Sjis(u"壊れた") + "\xFF orphan.txt", "x", EZipMethod::Stored, false},
                   Utf8Member(u"索引_秋葉原.txt")}),
       {u"日本橋", u"秋葉原", u"orphan"}},
  };
}

using ArchiveNamesTest = CConverterSearchTest;

TEST_F(ArchiveNamesTest, MemberNamesInCodePage932WithoutAMark_AreFoundByTheirWords) {
  ExpectEachWordFindsItsFileAlone(ArchiveCases());
}

}  // namespace
}  // namespace lv::test
