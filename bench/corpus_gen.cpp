// corpus_gen: writes a deterministic corpus for the benchmarks.
//
//   corpus_gen --out DIR [--mirror DIR] [--size MB] [--seed N] [--documents] [--dictionaries N]
//
// The corpus is Japanese-like text (kanji, hiragana, katakana also in
// half-width form, ASCII words, numbers, dates in Western and era forms, body
// measurements) spread over nested folders in files of varied size and in
// varied encodings: UTF-8, CP932, EUC-JP, UTF-16LE with and without a
// byte-order mark, and UTF-16BE with one. Corpora of 100 MB and more also get
// large files above the part threshold, and every corpus a few binary files.
// The mirror holds every text file again in UTF-8 under the same relative
// path, as the ground truth for recall.
//
// With --documents, half of the bytes are small documents with the same kind
// of text inside: web pages in UTF-8 and Shift_JIS, docx, xlsx, pptx, odt,
// PDF, mail and zip archives, with their titles and authors where the format
// has them. Every document of a kind holds that kind's key (kDocumentKinds),
// so that a search tells which kinds a tool read. Their mirror is the text
// a converter should give (for a zip archive, its member names: what an
// archive listing shows).
//
// With --dictionaries N, the corpus begins with N dictionary-like files of 2
// to 10 MB, in EUC-JP and Shift_JIS by turns: one short entry a line
// (headword, reading, part of speech, a definition in the same text), whose
// labels (kDictionaryLabels, one of them rare) occur in no other file. Without the option the
// corpus is byte for byte what it was before the option existed.
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/doc_writer/doc_writer.h"

namespace {

using lv::test::Base64;
using lv::test::Deflated;
using lv::test::Hex4;
using lv::test::PdfFile;
using lv::test::XmlEscaped;

// A small, fully specified generator, so corpora are the same everywhere.
class CSplitMix {
 public:
  // The generator's whole state is this one 64-bit word, so a given seed always replays the same
  // sequence of draws on every machine.
  explicit CSplitMix(uint64_t seed) : m_State(seed) {}
  // Each draw first advances the state by a fixed increment, then scrambles the new state with
  // xor-shifts and multiplications; the output depends only on the advanced state.
  uint64_t Next() {
    uint64_t z = (m_State += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Reduces one draw modulo the bound: a draw of 1234 with bound 100 gives 34. A bound of zero
  // returns 0 without drawing, so it leaves the sequence where it was.
  uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    // The vector must not be empty; each pick costs exactly one draw and chooses every item with
    // near-equal weight.
    return items[Below(items.size())];
  }

 private:
  uint64_t m_State;
};

// All word lists are picked by index, so reordering or extending any of them changes what every
// seed produces from that point on.
const std::vector<std::u16string> kKanjiWords = {
    u"検索", u"東京", u"会議",     u"資料",   u"報告",   u"予算", u"計画",   u"開発",   u"技術",   u"情報",
    u"管理", u"営業", u"経理",     u"契約",   u"顧客",   u"製品", u"品質",   u"試験",   u"設計",   u"運用",
    u"保守", u"障害", u"対応",     u"確認",   u"承認",   u"申請", u"議事録", u"仕様書", u"見積",   u"請求",
    u"納品", u"在庫", u"物流",     u"人事",   u"採用",   u"研修", u"京都",   u"大阪",   u"名古屋", u"札幌",
    u"福岡", u"横浜", u"東京都庁", u"国会",   u"政府",   u"法律", u"条例",   u"天気",   u"電車",   u"新幹線",
    u"空港", u"病院", u"学校",     u"図書館", u"研究所", u"大学", u"文書",   u"全文",   u"索引",   u"辞書"};
const std::vector<std::u16string> kHiragana = {u"の",       u"は",     u"が",     u"を",    u"に",   u"で",
                                               u"と",       u"から",   u"まで",   u"です",  u"ます", u"した",
                                               u"について", u"による", u"として", u"ような"};
const std::vector<std::u16string> kKatakanaWords = {
    u"データ",       u"システム", u"ファイル", u"サーバー", u"インデックス", u"ネットワーク", u"プログラム", u"メール",
    u"プロジェクト", u"レポート", u"テスト",   u"ユーザー", u"パスワード",   u"バックアップ", u"クラウド"};
const std::vector<std::u16string> kHalfWidthWords = {u"ﾃﾞｰﾀ", u"ｼｽﾃﾑ", u"ﾌｧｲﾙ", u"ｻｰﾊﾞｰ", u"ﾃｽﾄ", u"ﾒｰﾙ", u"ﾚﾎﾟｰﾄ"};
const std::vector<std::u16string> kAsciiWords = {u"alpha", u"search",  u"index",   u"lumen",  u"report",  u"server",
                                                 u"error", u"warning", u"config",  u"update", u"backup",  u"query",
                                                 u"Tokyo", u"Osaka",   u"meeting", u"budget", u"release", u"version"};
const std::vector<std::u16string> kEras = {u"明治", u"大正", u"昭和", u"平成", u"令和"};
// The part-of-speech labels of the dictionary entries, found nowhere else,
// and how many entries of a hundred take each: the last one is rare.
const std::vector<std::u16string> kDictionaryLabels = {u"名詞", u"動詞", u"形容詞", u"副詞", u"連語", u"語源"};
// The shares add up to 100, the bound DictionaryEntry draws its roll below, so every roll finds a
// label.
const std::vector<uint64_t> kDictionaryLabelShares = {40, 25, 15, 10, 9, 1};
const std::vector<std::u16string> kReadingKana = {u"か", u"き", u"く", u"け", u"こ", u"さ", u"し", u"す", u"せ",
                                                  u"そ", u"た", u"ち", u"つ", u"と", u"な", u"に", u"ほ", u"ま",
                                                  u"み", u"や", u"ゆ", u"よ", u"ら", u"り", u"う", u"ん", u"ょ"};

// Plain decimal digits without padding: a bound of 100000 gives 0 to 99999.
std::u16string Number(CSplitMix& random, uint64_t bound) {
  const std::string digits = std::to_string(random.Below(bound));
  return std::u16string(digits.begin(), digits.end());
}

// Left-pads with zeros up to the width and never truncates: Padded(7, 2) is "07", Padded(123, 2)
// stays "123", and a width of 1 never pads.
std::u16string Padded(uint64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return std::u16string(digits.begin(), digits.end());
}

// Month and day are drawn before the form is chosen, so all four forms consume those two draws.
// Days stop at 28, so every day exists in any month.
std::u16string DatePhrase(CSplitMix& random) {
  const uint64_t month = 1 + random.Below(12);
  const uint64_t day = 1 + random.Below(28);
  switch (random.Below(4)) {
    case 0:
      // Slash form with a zero-padded month and day; the year is 1950 plus a draw below 76, so it
      // always has four digits.
      return Padded(1950 + random.Below(76), 4) + u"/" + Padded(month, 2) + u"/" + Padded(day, 2);
    case 1:
      return Padded(1950 + random.Below(76), 4) + u"年" + Padded(month, 1) + u"月" + Padded(day, 1) + u"日";
    case 2: {
      // One era date in ten uses 元 as its year; the others take a year from 1 to 30, unpadded.
      const std::u16string year = random.Below(10) == 0 ? u"元" : Padded(1 + random.Below(30), 1);
      return random.Pick(kEras) + year + u"年" + Padded(month, 1) + u"月" + Padded(day, 1) + u"日";
    }
    default:
      return Padded(month, 1) + u"月" + Padded(day, 1) + u"日";
  }
}

// The three values are drawn before the form is chosen: bust 75 to 99, waist 55 to 69, hip 80 to
// 99. All have two digits, so width 2 never pads.
std::u16string MeasurementPhrase(CSplitMix& random) {
  const std::u16string bust = Padded(75 + random.Below(25), 2);
  const std::u16string waist = Padded(55 + random.Below(15), 2);
  const std::u16string hip = Padded(80 + random.Below(20), 2);
  // Half the time it uses the compact letter form, otherwise the katakana label with hyphen-joined
  // values.
  if (random.Below(2) == 0) return u"B" + bust + u" W" + waist + u" H" + hip;
  return u"スリーサイズ" + bust + u"-" + waist + u"-" + hip;
}

std::u16string Line(CSplitMix& random) {
  std::u16string line;
  // A line holds 3 to 16 pieces and always ends with 。, even when every piece added nothing.
  const uint64_t pieces = 3 + random.Below(14);
  for (uint64_t i = 0; i < pieces; ++i) {
    // A roll of 20: the share of each kind of piece in a line.
    const uint64_t roll = random.Below(20);
    // Out of 20 rolls: kanji 6, hiragana 4, katakana 2, half-width 1, ASCII 2, number 1, date 1,
    // measurement 1, comma 2.
    if (roll < 6) {
      line += random.Pick(kKanjiWords);
    } else if (roll < 10) {
      line += random.Pick(kHiragana);
    } else if (roll < 12) {
      line += random.Pick(kKatakanaWords);
    } else if (roll < 13) {
      line += random.Pick(kHalfWidthWords);
    } else if (roll < 15) {
      // The spaces keep an ASCII word from touching the piece before or after it.
      line += u" " + random.Pick(kAsciiWords) + u" ";
    } else if (roll < 16) {
      line += Number(random, 100000);
    } else if (roll < 17) {
      line += DatePhrase(random);
    } else if (roll < 18) {
      // Only one of these rolls in eight yields a measurement; the other seven add nothing, but
      // the extra draw is consumed either way.
      if (random.Below(8) == 0) line += MeasurementPhrase(random);
    } else {
      line += u"、";
    }
  }
  line += u"。";
  return line;
}

// One dictionary entry: headword, reading, label and a short definition.
std::u16string DictionaryEntry(CSplitMix& random) {
  std::u16string entry;
  // The headword is one or two kanji words, followed by a reading of 2 to 6 kana inside 【】.
  const uint64_t headwordWords = 1 + random.Below(2);
  for (uint64_t i = 0; i < headwordWords; ++i) entry += random.Pick(kKanjiWords);
  entry += u"【";
  const uint64_t reading = 2 + random.Below(5);
  for (uint64_t i = 0; i < reading; ++i) entry += random.Pick(kReadingKana);
  uint64_t roll = random.Below(100);
  size_t label = 0;
  while (roll >= kDictionaryLabelShares[label]) roll -= kDictionaryLabelShares[label++];
  entry += u"】(" + kDictionaryLabels[label] + u") ";
  // The definition has 2 to 6 pieces: kanji 5, hiragana 3, katakana 1 and ASCII 1 out of 10. None
  // of these lists holds a label.
  const uint64_t pieces = 2 + random.Below(5);
  for (uint64_t i = 0; i < pieces; ++i) {
    const uint64_t roll = random.Below(10);
    if (roll < 5) {
      entry += random.Pick(kKanjiWords);
    } else if (roll < 8) {
      entry += random.Pick(kHiragana);
    } else if (roll < 9) {
      entry += random.Pick(kKatakanaWords);
    } else {
      entry += u" " + random.Pick(kAsciiWords) + u" ";
    }
  }
  return entry + u"。";
}

// main casts a draw below 6 to this type, so the values must stay six and in this order for a seed
// to keep its corpus.
enum class EEncoding { Utf8, Cp932, EucJp, Utf16LeBom, Utf16LeNoBom, Utf16BeBom };

std::string Encode(const std::u16string& text, EEncoding encoding) {
  const char* name = "UTF-8";
  std::string prefix;
  switch (encoding) {
    case EEncoding::Utf8:
      name = "UTF-8";
      break;
    case EEncoding::Cp932:
      name = "windows-31j";
      break;
    case EEncoding::EucJp:
      name = "EUC-JP";
      break;
    case EEncoding::Utf16LeBom:
      name = "UTF-16LE";
      // ICU's fixed-endian UTF-16 converters write no byte-order mark, so the BOM is prepended by
      // hand here and for UTF-16BE.
      prefix = "\xFF\xFE";
      break;
    case EEncoding::Utf16LeNoBom:
      name = "UTF-16LE";
      break;
    case EEncoding::Utf16BeBom:
      name = "UTF-16BE";
      prefix = "\xFE\xFF";
      break;
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &status);
  // Four bytes a UTF-16 unit, plus slack, is more than any of these encodings needs. A shortfall
  // would still surface as a failure status below.
  std::string out(text.size() * 4 + 16, '\0');
  const int32_t length =
      ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                      reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
  ucnv_close(converter);
  // Any conversion error ends the program with status 1, so no file is written from a partial
  // conversion.
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "corpus_gen: encoding failed: %s\n", u_errorName(status));
    std::exit(1);
  }
  // Shrinks the buffer to the bytes ICU actually produced before the BOM is put in front.
  out.resize(length);
  return prefix + out;
}

// Every mirror and every document's inner text is UTF-8.
std::string Utf8(const std::u16string& text) { return Encode(text, EEncoding::Utf8); }

void Write(const std::filesystem::path& path, const std::string& bytes) {
  // Creates any missing folders; an existing file at the path is replaced, because the stream
  // truncates it.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Whole lines are appended until the size reaches the target, so the text overshoots by at most
// one line. With units 100 and lines of about 40 units, three lines give about 120. One line in
// three ends with CRLF, the rest with LF.
std::u16string Text(CSplitMix& random, uint64_t units) {
  std::u16string text;
  while (text.size() < units) text += Line(random) + (random.Below(3) == 0 ? u"\r\n" : u"\n");
  return text;
}

// --- Documents ---

enum class EDocument { WebUtf8, WebShiftJis, Docx, Xlsx, Pptx, Odt, Pdf, Mail, Zip };

struct CDocumentKind {
  EDocument m_Kind;
  const char* m_Extension;
  // The key is the text's last line, so every document of the kind contains it.
  const char16_t* m_Key;  // held by every document of the kind and by nothing else
};

// main picks a kind with a draw below the array size, nine here, so the entry order decides which
// kinds a seed yields.
const CDocumentKind kDocumentKinds[] = {
    {EDocument::WebUtf8, "html", u"紫陽花"}, {EDocument::WebShiftJis, "htm", u"向日葵"},
    {EDocument::Docx, "docx", u"金木犀"},    {EDocument::Xlsx, "xlsx", u"沈丁花"},
    {EDocument::Pptx, "pptx", u"山茶花"},    {EDocument::Odt, "odt", u"百日紅"},
    {EDocument::Pdf, "pdf", u"曼珠沙華"},    {EDocument::Mail, "eml", u"菜の花畑"},
    {EDocument::Zip, "zip", u"水仙月"},
};

// The lines of a text without their line ends.
std::vector<std::u16string> Lines16(const std::u16string& text) {
  // Splits at LF and drops a CR before it. For "a\r\nb\n" this gives {"a", "b"}: the final LF adds
  // no empty line, while an empty line between two LFs is kept. Empty text gives no lines.
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A zip archive of deflated members (the first one stored when `storeFirst`,
// as OpenDocument wants its mimetype), dated 2024-04-01 12:00.
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& members, bool storeFirst) {
  constexpr lv::test::CDosStamp kStamp = {12 << 11, (44 << 9) | (4 << 5) | 1};
  std::vector<lv::test::CZipMember> zipped;
  for (const auto& [name, data] : members) {
    // Only the very first member can be stored, because the list is empty only while the first
    // member is taken.
    const bool stored = storeFirst && zipped.empty();
    zipped.push_back({name, data, stored ? lv::test::EZipMethod::Stored : lv::test::EZipMethod::Deflated});
  }
  return lv::test::ZipArchive(zipped, kStamp);
}

const std::string kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Ids run rId1, rId2, … in list order, so a part that refers to a fixed id depends on the order of
// the entries passed in.
std::string Relationships(const std::vector<std::pair<std::string, std::string>>& typeAndTarget) {
  std::string xml =
      kXmlDeclaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t index = 0; index < typeAndTarget.size(); ++index) {
    xml += "<Relationship Id=\"rId" + std::to_string(index + 1) + "\" Type=\"" + typeAndTarget[index].first +
           "\" Target=\"" + typeAndTarget[index].second + "\"/>";
  }
  return xml + "</Relationships>";
}

const std::string kOfficeRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The parts every Office Open XML package has besides its content: content
// types, package relationships and core properties.
std::vector<std::pair<std::string, std::string>> PackageParts(const std::string& mainPart, const std::string& mainType,
                                                              const std::vector<std::string>& overrides,
                                                              const std::string& title, const std::string& author) {
  // Content types cover .rels and .xml by default, the main part by override, then the caller's
  // extra overrides, then the core properties.
  std::string types =
      kXmlDeclaration +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/" +
      mainPart + "\" ContentType=\"" + mainType + "\"/>";
  for (const std::string& part : overrides) types += part;
  types +=
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>";
  const std::string core =
      kXmlDeclaration +
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>" +
      XmlEscaped(title) + "</dc:title><dc:creator>" + XmlEscaped(author) +
      "</dc:creator><dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-04-01T09:00:00Z"
      "</dcterms:created></cp:coreProperties>";
  // Returns only these three parts; each caller appends its main part and its own other parts. The
  // package relationship names mainPart without a leading slash.
  return {{"[Content_Types].xml", types},
          {"_rels/.rels",
           Relationships({{kOfficeRelationships + "/officeDocument", mainPart},
                          {"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                           "docProps/core.xml"}})},
          {"docProps/core.xml", core}};
}

std::string Docx(const std::vector<std::string>& lines, const std::string& title, const std::string& author) {
  std::string body;
  for (const std::string& line : lines)
    body += "<w:p><w:r><w:t xml:space=\"preserve\">" + XmlEscaped(line) + "</w:t></w:r></w:p>";
  auto parts = PackageParts("word/document.xml",
                            "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml", {},
                            title, author);
  parts.emplace_back("word/document.xml",
                     kXmlDeclaration +
                         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                         "<w:body>" +
                         body + "<w:sectPr/></w:body></w:document>");
  return ZipArchive(parts, false);
}

std::string Xlsx(const std::vector<std::string>& lines, CSplitMix& random, const std::string& title,
                 const std::string& author) {
  std::string shared, rows;
  // Row n + 1 puts shared string n in column A and a random number below a million in column B.
  // The xlsx kind therefore consumes one extra draw per line, which shifts everything generated
  // after it.
  for (size_t index = 0; index < lines.size(); ++index) {
    shared += "<si><t>" + XmlEscaped(lines[index]) + "</t></si>";
    const std::string row = std::to_string(index + 1);
    rows += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" + std::to_string(index) + "</v></c><c r=\"B" +
            row + "\"><v>" + std::to_string(random.Below(1000000)) + "</v></c></row>";
  }
  const std::string count = std::to_string(lines.size());
  auto parts =
      PackageParts("xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                   {"<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
                    "<Override PartName=\"/xl/sharedStrings.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"},
                   title, author);
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  parts.emplace_back("xl/workbook.xml",
                     kXmlDeclaration + "<workbook " + ns + " xmlns:r=\"" + kOfficeRelationships +
                         "\"><sheets><sheet name=\"集計\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  parts.emplace_back("xl/_rels/workbook.xml.rels",
                     Relationships({{kOfficeRelationships + "/worksheet", "worksheets/sheet1.xml"},
                                    {kOfficeRelationships + "/sharedStrings", "sharedStrings.xml"}}));
  // Every line is its own entry, so count and uniqueCount are both the number of lines.
  parts.emplace_back("xl/sharedStrings.xml", kXmlDeclaration + "<sst " + ns + " count=\"" + count +
                                                 "\" uniqueCount=\"" + count + "\">" + shared + "</sst>");
  parts.emplace_back("xl/worksheets/sheet1.xml",
                     kXmlDeclaration + "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>");
  return ZipArchive(parts, false);
}

std::string Pptx(const std::vector<std::string>& lines, const std::string& title, const std::string& author) {
  constexpr size_t kLinesPerSlide = 8;
  // Eight lines per slide, rounded up: 17 lines make 3 slides of 8, 8 and 1. MakeDocument always
  // passes at least the key line, so there is at least one slide.
  const size_t slides = (lines.size() + kLinesPerSlide - 1) / kLinesPerSlide;
  std::vector<std::string> overrides;
  std::vector<std::pair<std::string, std::string>> slideLinks;
  std::string list;
  for (size_t slide = 0; slide < slides; ++slide) {
    const std::string number = std::to_string(slide + 1);
    overrides.push_back(
        "<Override PartName=\"/ppt/slides/slide" + number +
        ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>");
    slideLinks.emplace_back(kOfficeRelationships + "/slide", "slides/slide" + number + ".xml");
    // Each slide's rId equals its number because slideLinks is filled in the same order. Slide ids
    // start at 256 and rise by one.
    list += "<p:sldId id=\"" + std::to_string(256 + slide) + "\" r:id=\"rId" + number + "\"/>";
  }
  auto parts = PackageParts("ppt/presentation.xml",
                            "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
                            overrides, title, author);
  const std::string ns = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
                         kOfficeRelationships +
                         "\" xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
  parts.emplace_back("ppt/presentation.xml", kXmlDeclaration + "<p:presentation " + ns + "><p:sldIdLst>" + list +
                                                 "</p:sldIdLst></p:presentation>");
  parts.emplace_back("ppt/_rels/presentation.xml.rels", Relationships(slideLinks));
  for (size_t slide = 0; slide < slides; ++slide) {
    std::string paragraphs;
    // The min bound gives the last slide only the lines that remain.
    for (size_t index = slide * kLinesPerSlide; index < std::min(lines.size(), (slide + 1) * kLinesPerSlide); ++index) {
      paragraphs += "<a:p><a:r><a:t>" + XmlEscaped(lines[index]) + "</a:t></a:r></a:p>";
    }
    parts.emplace_back("ppt/slides/slide" + std::to_string(slide + 1) + ".xml",
                       kXmlDeclaration + "<p:sld " + ns + "><p:cSld><p:spTree><p:sp><p:txBody><a:bodyPr/>" +
                           paragraphs + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>");
  }
  return ZipArchive(parts, false);
}

std::string Odt(const std::vector<std::string>& lines, const std::string& title, const std::string& author) {
  const std::string office = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"";
  std::string body;
  for (const std::string& line : lines) body += "<text:p>" + XmlEscaped(line) + "</text:p>";
  // storeFirst is true, so the mimetype entry comes first and is stored rather than deflated.
  return ZipArchive(
      {{"mimetype", "application/vnd.oasis.opendocument.text"},
       {"META-INF/manifest.xml",
        kXmlDeclaration + "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                          "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" "
                          "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/><manifest:file-entry "
                          "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/><manifest:file-entry "
                          "manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>"},
       {"content.xml", kXmlDeclaration + "<office:document-content " + office +
                           " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
                           "<office:body><office:text>" +
                           body + "</office:text></office:body></office:document-content>"},
       {"meta.xml", kXmlDeclaration + "<office:document-meta " + office +
                        " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.2\"><office:meta><dc:title>" +
                        XmlEscaped(title) + "</dc:title><meta:initial-creator>" + XmlEscaped(author) +
                        "</meta:initial-creator></office:meta></office:document-meta>"}},
      true);
}

// A PDF whose pages show the lines in a CID font of the Adobe-Japan1 kind
// that is not embedded, with Identity-H codes equal to the UTF-16 units and a
// ToUnicode map that says so, its streams deflated as writers do; the title
// and author in the information dictionary.
std::string Pdf(const std::vector<std::u16string>& lines, const std::u16string& title, const std::u16string& author) {
  constexpr size_t kLinesPerPage = 50;
  std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange <0000> "
      "<FFFF> endcodespacerange\n";
  // Four blocks of 64 ranges, 256 ranges in all, each mapping one 256-code row to the same units.
  // With high 0x30 the row covers codes 0x3000 to 0x30FF. Together they cover the whole declared
  // two-byte code space, and surrogate units map one by one, so a pair of codes gives the pair
  // back.
  for (uint32_t block = 0; block < 256; block += 64) {
    toUnicode += "64 beginbfrange\n";
    for (uint32_t high = block; high < block + 64; ++high) {
      toUnicode += "<" + Hex4(high << 8) + "> <" + Hex4(high << 8 | 0xFF) + "> <" + Hex4(high << 8) + ">\n";
    }
    toUnicode += "endbfrange\n";
  }
  toUnicode += "endcmap CMapName currentdict /CMap defineresource pop end end";
  // Length is the size of the deflated bytes, which are what the stream actually holds.
  const auto stream = [](const std::string& data) {
    const std::string packed = Deflated(data, true);
    return "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed +
           "\nendstream";
  };
  // A hex text string that starts with FEFF, which PDF reads as UTF-16BE; used for the title and
  // the author.
  const auto text = [](const std::u16string& units) {
    std::string hex = "<FEFF";
    for (char16_t unit : units) hex += Hex4(unit);
    return hex + ">";
  };
  // Objects 1 catalog, 2 pages, 3 font, 4 CID font, 5 ToUnicode, 6 info,
  // then a page and its content for each page.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "",
      "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5 /Encoding /Identity-H /DescendantFonts [4 0 R] "
      "/ToUnicode 5 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /DW 1000 >>",
      stream(toUnicode),
      "<< /Title " + text(title) + " /Author " + text(author) + " /Producer (corpus_gen) >>",
  };
  // Collects one "N 0 R" reference per page for the Pages object filled in below.
  std::string kids;
  for (size_t first = 0; first < lines.size(); first += kLinesPerPage) {
    // Font F1 at 7 points with a 9-point leading, starting at 30, 570. Fifty lines drop 450 points
    // and end 120 points above the bottom of the 595-point-high page.
    std::string content = "BT /F1 7 Tf 9 TL 30 570 Td\n";
    for (size_t index = first; index < std::min(lines.size(), first + kLinesPerPage); ++index) {
      std::string hex;
      // Each UTF-16 unit becomes one two-byte code, which the ToUnicode map above turns back into
      // the same unit.
      for (char16_t unit : lines[index]) hex += Hex4(unit);
      content += "<" + hex + "> Tj T*\n";
    }
    content += "ET";
    // Object numbers are 1-based list positions: the first page becomes 7 with content 8, the
    // second page 9 and 10.
    const size_t page = objects.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 595] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(page + 1) + " 0 R >>");
    objects.push_back(stream(content));
  }
  // The Pages object is written into its reserved slot only now, when all kids are known. Count
  // repeats the page loop's rounding: 120 lines give 3 pages.
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " +
               std::to_string((lines.size() + kLinesPerPage - 1) / kLinesPerPage) + " >>";
  return PdfFile("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n", objects, 6);
}

std::string Mail(const std::string& body, const std::string& subject, const std::string& author, CSplitMix& random) {
  // The subject and the sender's name are UTF-8 encoded-words; the body is the mirror text in
  // base64.
  std::string encodedSubject = "=?UTF-8?B?" + Base64(subject) + "?=";
  // Consumes two draws, one for the sender number and one for the Message-ID, in that order.
  return "From: =?UTF-8?B?" + Base64(author) + "?= <staff" + std::to_string(random.Below(100)) +
         "@example.co.jp>\r\nTo: team@example.co.jp\r\nSubject: " + encodedSubject +
         "\r\nDate: Mon, 1 Apr 2024 09:00:00 +0900\r\nMessage-ID: <" + std::to_string(random.Next()) +
         "@example.co.jp>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64(body, true) + "\r\n";
}

std::string WebPage(const std::vector<std::string>& lines, const std::string& title, const std::string& author,
                    const std::string& charset) {
  // The title appears in both <title> and <h1>; the author appears only in the meta tag.
  std::string page = "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"" + charset + "\">\n<title>" +
                     XmlEscaped(title) + "</title>\n<meta name=\"author\" content=\"" + XmlEscaped(author) +
                     "\">\n<style>td { padding: 2px; }</style>\n</head>\n<body>\n<h1>" + XmlEscaped(title) + "</h1>\n";
  for (size_t index = 0; index < lines.size(); ++index) {
    // Every fifth line is a table row of two cells, the rest paragraphs.
    if (index % 5 == 4) {
      // The second cell holds the line's index, e.g. 4, 9, 14. That number is not in the mirror.
      page +=
          "<table><tr><td>" + XmlEscaped(lines[index]) + "</td><td>" + std::to_string(index) + "</td></tr></table>\n";
    } else {
      page += "<p>" + XmlEscaped(lines[index]) + "</p>\n";
    }
  }
  return page + "</body>\n</html>\n";
}

struct CDocument {
  std::string m_Bytes;
  std::string m_Mirror;  // UTF-8
};

const std::vector<std::u16string> kAuthors = {u"山田太郎", u"佐藤花子", u"鈴木一郎", u"高橋美咲", u"田中健"};

CDocument MakeDocument(const CDocumentKind& kind, CSplitMix& random) {
  // The body is 400 to 5399 units of text, followed by the kind's key line.
  std::u16string text = Text(random, 400 + random.Below(5000));
  text += kind.m_Key + std::u16string(u"について。\n");
  const std::u16string title16 = random.Pick(kKanjiWords) + u"の" + random.Pick(kKanjiWords) + u"資料";
  // The author is drawn here for every kind; the title is two kanji words joined by の, followed by
  // 資料.
  const std::string title = Utf8(title16), author = Utf8(random.Pick(kAuthors));
  const std::vector<std::u16string> lines16 = Lines16(text);
  std::vector<std::string> lines;
  for (const std::u16string& line : lines16) lines.push_back(Utf8(line));
  std::string mirror;
  // The mirror is the lines in UTF-8, each ended by LF, with every CR dropped.
  for (const std::string& line : lines) mirror += line + "\n";
  switch (kind.m_Kind) {
    case EDocument::WebUtf8:
      // Web pages and mail show their title as readable text, so their mirrors start with it. The
      // Office, OpenDocument and PDF kinds keep it in metadata, so their mirrors do not.
      return {WebPage(lines, title, author, "utf-8"), title + "\n" + mirror};
    case EDocument::WebShiftJis: {
      std::u16string page16;
      const std::string page = WebPage(lines, title, author, "Shift_JIS");
      UErrorCode status = U_ZERO_ERROR;
      // A UTF-16 result never has more units than its UTF-8 source has bytes, so page.size() is
      // room enough.
      page16.resize(page.size());
      int32_t length = 0;
      u_strFromUTF8(reinterpret_cast<UChar*>(page16.data()), static_cast<int32_t>(page16.size()), &length, page.data(),
                    static_cast<int32_t>(page.size()), &status);
      page16.resize(length);
      // The page is written in UTF-8 first, then converted to UTF-16 and encoded as windows-31j.
      return {Encode(page16, EEncoding::Cp932), title + "\n" + mirror};
    }
    case EDocument::Docx:
      return {Docx(lines, title, author), mirror};
    case EDocument::Xlsx:
      return {Xlsx(lines, random, title, author), mirror};
    case EDocument::Pptx:
      return {Pptx(lines, title, author), mirror};
    case EDocument::Odt:
      return {Odt(lines, title, author), mirror};
    case EDocument::Pdf:
      return {Pdf(lines16, title16, random.Pick(kAuthors)), mirror};
    case EDocument::Mail:
      return {Mail(mirror, title, author, random), title + "\n" + mirror};
    case EDocument::Zip: {
      // Members named with the kind's key: an archive listing shows names.
      std::vector<std::pair<std::string, std::string>> members;
      std::string names;
      // Two to four members. The first holds the document's own text; the others hold 200 to 2199
      // units of fresh text. The mirror is their names, one per line.
      const uint64_t count = 2 + random.Below(3);
      for (uint64_t index = 0; index < count; ++index) {
        const std::string name =
            "資料/" + Utf8(kind.m_Key) + "_" + Utf8(random.Pick(kKanjiWords)) + std::to_string(index) + ".txt";
        members.emplace_back(name, index == 0 ? mirror : Utf8(Text(random, 200 + random.Below(2000))));
        names += name + "\n";
      }
      return {ZipArchive(members, false), names};
    }
  }
  // Reached by no EDocument value listed above; it returns an empty document.
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out;
  std::filesystem::path mirror;
  uint64_t megabytes = 10;
  uint64_t seed = 1;
  bool documents = false;
  uint64_t dictionaries = 0;
  // "--documents" takes no value. Every other option takes the next argument, and an unknown
  // option is skipped by itself.
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--documents") {
      documents = true;
      continue;
    }
    // A value option given as the last argument ends the parsing and is ignored.
    if (i + 1 >= argc) break;
    if (option == "--out")
      out = argv[++i];
    else if (option == "--mirror")
      mirror = argv[++i];
    else if (option == "--size")
      megabytes = std::stoull(argv[++i]);
    else if (option == "--seed")
      seed = std::stoull(argv[++i]);
    else if (option == "--dictionaries")
      dictionaries = std::stoull(argv[++i]);
  }
  if (out.empty()) {
    std::fprintf(stderr,
                 "usage: corpus_gen --out DIR [--mirror DIR] [--size MB] [--seed N] [--documents] "
                 "[--dictionaries N]\n");
    return 2;
  }
  // Without --mirror, the mirror sits beside the output folder with ".mirror" appended to its
  // name.
  if (mirror.empty()) mirror = out.string() + ".mirror";
  CSplitMix random(seed);
  // Decimal megabytes: the default 10 gives a budget of 10,000,000 bytes.
  const uint64_t budget = megabytes * 1000 * 1000;
  uint64_t written = 0;
  uint64_t files = 0;
  const char* extensions[] = {".txt", ".log", ".csv", ".md"};

  // Dictionaries first of all: the corpus without them stays as it was.
  for (uint64_t i = 0; i < dictionaries; ++i) {
    // Even-numbered dictionaries are EUC-JP, odd ones CP932.
    const EEncoding encoding = i % 2 == 0 ? EEncoding::EucJp : EEncoding::Cp932;
    // About two bytes a unit in either encoding.
    const uint64_t units = (2'000'000 + random.Below(8'000'000)) / 2;
    std::u16string text;
    while (text.size() < units) text += DictionaryEntry(random) + u"\n";
    const std::string relative = "dict/dictionary" + std::to_string(i) + ".txt";
    const std::string bytes = Encode(text, encoding);
    Write(out / relative, bytes);
    Write(mirror / relative, Utf8(text));
    // Dictionary bytes count toward the budget, so they reduce what the later loop writes.
    written += bytes.size();
    ++files;
  }

  // Large files first, so they fit the budget: about 12.5 MB each, above the
  // 10 MiB part threshold of plain text (CP932 takes about 1.5 bytes a unit
  // of this text, UTF-16 two), at least one 8-bit and one UTF-16 file.
  const uint64_t largeCount = megabytes >= 100 ? 2 + megabytes / 250 : 0;
  for (uint64_t i = 0; i < largeCount; ++i) {
    const EEncoding encoding = i % 2 == 0 ? EEncoding::Cp932 : EEncoding::Utf16LeBom;
    // 8,300,000 units at about 1.5 bytes is roughly 12.45 MB in CP932; 6,200,000 units at 2 bytes
    // plus the BOM is about 12.4 MB in UTF-16.
    const std::u16string text = Text(random, encoding == EEncoding::Cp932 ? 8'300'000 : 6'200'000);
    const std::string relative = "large/big" + std::to_string(i) + ".log";
    const std::string bytes = Encode(text, encoding);
    Write(out / relative, bytes);
    Write(mirror / relative, Utf8(text));
    written += bytes.size();
    ++files;
  }
  // Three blobs of 4096 to 64095 random bytes. They get no mirror and do not advance the file
  // count, so they leave folder numbering unchanged.
  for (uint64_t i = 0; i < 3; ++i) {
    std::string bytes(4096 + random.Below(60000), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random.Below(256));
    Write(out / ("bin/blob" + std::to_string(i) + ".dat"), bytes);
    written += bytes.size();
  }
  uint64_t documentBytes = 0;
  uint64_t documentFiles = 0;
  while (written < budget) {
    // With documents, a document comes whenever they hold less than half of
    // the bytes written so far.
    if (documents && 2 * documentBytes < written) {
      const CDocumentKind& kind = kDocumentKinds[random.Below(std::size(kDocumentKinds))];
      const CDocument document = MakeDocument(kind, random);
      // Folders follow the file count: file 100 goes to d26/s2. The count in the name keeps every
      // path unique.
      const std::string relative = "d" + std::to_string(files % 37) + "/s" + std::to_string((files / 37) % 11) + "/g" +
                                   std::to_string(files) + "." + kind.m_Extension;
      Write(out / relative, document.m_Bytes);
      Write(mirror / relative, document.m_Mirror);
      written += document.m_Bytes.size();
      documentBytes += document.m_Bytes.size();
      ++documentFiles;
      ++files;
      continue;
    }
    // Sizes spread from a few hundred bytes to a few hundred kilobytes.
    const uint64_t scale = random.Below(100);
    // 60 in 100 files get 100 to 3099 units, 35 get 3000 to 32999, and 5 get 30000 to 179999.
    const uint64_t units = scale < 60   ? 100 + random.Below(3000)
                           : scale < 95 ? 3000 + random.Below(30000)
                                        : 30000 + random.Below(150000);
    // Uniform over all six encodings, including the three UTF-16 variants.
    const EEncoding encoding = static_cast<EEncoding>(random.Below(6));
    const std::u16string text = Text(random, units);
    const std::string relative = "d" + std::to_string(files % 37) + "/s" + std::to_string((files / 37) % 11) + "/f" +
                                 std::to_string(files) + extensions[random.Below(4)];
    const std::string bytes = Encode(text, encoding);
    Write(out / relative, bytes);
    // The mirror keeps the text's own CRLF and LF line ends.
    Write(mirror / relative, Utf8(text));
    written += bytes.size();
    ++files;
  }
  // The document count and bytes are included in the totals of files and bytes.
  std::printf("%llu files (%llu documents of %llu bytes), %llu bytes in %s; mirror in %s\n",
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(documentFiles),
              static_cast<unsigned long long>(documentBytes), static_cast<unsigned long long>(written), out.c_str(),
              mirror.c_str());
  return 0;
}
