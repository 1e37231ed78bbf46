// corpus_gen: writes a deterministic corpus for the benchmarks.
//
//   corpus_gen --out DIR [--mirror DIR] [--size MB] [--seed N]
//
// The corpus is Japanese-like text (kanji, hiragana, katakana also in
// half-width form, ASCII words, numbers, dates in Western and era forms, body
// measurements) spread over nested folders in files of varied size and in
// varied encodings: UTF-8, CP932, EUC-JP, UTF-16LE with and without a
// byte-order mark, and UTF-16BE with one. Corpora of 100 MB and more also get
// large files above the part threshold, and every corpus a few binary files.
// The mirror holds every text file again in UTF-8 under the same relative
// path, as the ground truth for recall.
#include <unicode/ucnv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A small, fully specified generator, so corpora are the same everywhere.
class CSplitMix {
 public:
  explicit CSplitMix(uint64_t seed) : m_State(seed) {}
  uint64_t Next() {
    uint64_t z = (m_State += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }

 private:
  uint64_t m_State;
};

const std::vector<std::u16string> kKanjiWords = {
    u"検索", u"東京", u"会議", u"資料", u"報告", u"予算", u"計画", u"開発", u"技術", u"情報", u"管理", u"営業",
    u"経理", u"契約", u"顧客", u"製品", u"品質", u"試験", u"設計", u"運用", u"保守", u"障害", u"対応", u"確認",
    u"承認", u"申請", u"議事録", u"仕様書", u"見積", u"請求", u"納品", u"在庫", u"物流", u"人事", u"採用", u"研修",
    u"京都", u"大阪", u"名古屋", u"札幌", u"福岡", u"横浜", u"東京都庁", u"国会", u"政府", u"法律", u"条例", u"天気",
    u"電車", u"新幹線", u"空港", u"病院", u"学校", u"図書館", u"研究所", u"大学", u"文書", u"全文", u"索引", u"辞書"};
const std::vector<std::u16string> kHiragana = {u"の", u"は", u"が", u"を", u"に", u"で", u"と", u"から", u"まで",
                                               u"です", u"ます", u"した", u"について", u"による", u"として", u"ような"};
const std::vector<std::u16string> kKatakanaWords = {u"データ", u"システム", u"ファイル", u"サーバー", u"インデックス",
                                                    u"ネットワーク", u"プログラム", u"メール", u"プロジェクト", u"レポート",
                                                    u"テスト", u"ユーザー", u"パスワード", u"バックアップ", u"クラウド"};
const std::vector<std::u16string> kHalfWidthWords = {u"ﾃﾞｰﾀ", u"ｼｽﾃﾑ", u"ﾌｧｲﾙ", u"ｻｰﾊﾞｰ", u"ﾃｽﾄ", u"ﾒｰﾙ", u"ﾚﾎﾟｰﾄ"};
const std::vector<std::u16string> kAsciiWords = {u"alpha", u"search", u"index", u"lumen", u"report", u"server",
                                                 u"error", u"warning", u"config", u"update", u"backup", u"query",
                                                 u"Tokyo", u"Osaka", u"meeting", u"budget", u"release", u"version"};
const std::vector<std::u16string> kEras = {u"明治", u"大正", u"昭和", u"平成", u"令和"};

std::u16string Number(CSplitMix& random, uint64_t bound) {
  const std::string digits = std::to_string(random.Below(bound));
  return std::u16string(digits.begin(), digits.end());
}

std::u16string Padded(uint64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return std::u16string(digits.begin(), digits.end());
}

std::u16string DatePhrase(CSplitMix& random) {
  const uint64_t month = 1 + random.Below(12);
  const uint64_t day = 1 + random.Below(28);
  switch (random.Below(4)) {
    case 0:
      return Padded(1950 + random.Below(76), 4) + u"/" + Padded(month, 2) + u"/" + Padded(day, 2);
    case 1:
      return Padded(1950 + random.Below(76), 4) + u"年" + Padded(month, 1) + u"月" + Padded(day, 1) + u"日";
    case 2: {
      const std::u16string year = random.Below(10) == 0 ? u"元" : Padded(1 + random.Below(30), 1);
      return random.Pick(kEras) + year + u"年" + Padded(month, 1) + u"月" + Padded(day, 1) + u"日";
    }
    default:
      return Padded(month, 1) + u"月" + Padded(day, 1) + u"日";
  }
}

std::u16string MeasurementPhrase(CSplitMix& random) {
  const std::u16string bust = Padded(75 + random.Below(25), 2);
  const std::u16string waist = Padded(55 + random.Below(15), 2);
  const std::u16string hip = Padded(80 + random.Below(20), 2);
  if (random.Below(2) == 0) return u"B" + bust + u" W" + waist + u" H" + hip;
  return u"スリーサイズ" + bust + u"-" + waist + u"-" + hip;
}

std::u16string Line(CSplitMix& random) {
  std::u16string line;
  const uint64_t pieces = 3 + random.Below(14);
  for (uint64_t i = 0; i < pieces; ++i) {
    switch (random.Below(20)) {
      case 0: case 1: case 2: case 3: case 4: case 5: line += random.Pick(kKanjiWords); break;
      case 6: case 7: case 8: case 9: line += random.Pick(kHiragana); break;
      case 10: case 11: line += random.Pick(kKatakanaWords); break;
      case 12: line += random.Pick(kHalfWidthWords); break;
      case 13: case 14: line += u" " + random.Pick(kAsciiWords) + u" "; break;
      case 15: line += Number(random, 100000); break;
      case 16: line += DatePhrase(random); break;
      case 17: if (random.Below(8) == 0) line += MeasurementPhrase(random); break;
      default: line += u"、"; break;
    }
  }
  line += u"。";
  return line;
}

enum class EEncoding { Utf8, Cp932, EucJp, Utf16LeBom, Utf16LeNoBom, Utf16BeBom };

std::string Encode(const std::u16string& text, EEncoding encoding) {
  const char* name = "UTF-8";
  std::string prefix;
  switch (encoding) {
    case EEncoding::Utf8: name = "UTF-8"; break;
    case EEncoding::Cp932: name = "windows-31j"; break;
    case EEncoding::EucJp: name = "EUC-JP"; break;
    case EEncoding::Utf16LeBom: name = "UTF-16LE"; prefix = "\xFF\xFE"; break;
    case EEncoding::Utf16LeNoBom: name = "UTF-16LE"; break;
    case EEncoding::Utf16BeBom: name = "UTF-16BE"; prefix = "\xFE\xFF"; break;
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &status);
  std::string out(text.size() * 4 + 16, '\0');
  const int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                         reinterpret_cast<const UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "corpus_gen: encoding failed: %s\n", u_errorName(status));
    std::exit(1);
  }
  out.resize(length);
  return prefix + out;
}

std::string Utf8(const std::u16string& text) { return Encode(text, EEncoding::Utf8); }

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::u16string Text(CSplitMix& random, uint64_t units) {
  std::u16string text;
  while (text.size() < units) text += Line(random) + (random.Below(3) == 0 ? u"\r\n" : u"\n");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out;
  std::filesystem::path mirror;
  uint64_t megabytes = 10;
  uint64_t seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--out") out = argv[i + 1];
    else if (option == "--mirror") mirror = argv[i + 1];
    else if (option == "--size") megabytes = std::stoull(argv[i + 1]);
    else if (option == "--seed") seed = std::stoull(argv[i + 1]);
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: corpus_gen --out DIR [--mirror DIR] [--size MB] [--seed N]\n");
    return 2;
  }
  if (mirror.empty()) mirror = out.string() + ".mirror";
  CSplitMix random(seed);
  const uint64_t budget = megabytes * 1000 * 1000;
  uint64_t written = 0;
  uint64_t files = 0;
  const char* extensions[] = {".txt", ".log", ".csv", ".md"};

  // Large files first, so they fit the budget: about 12.5 MB each, above the
  // 10 MiB part threshold of plain text (CP932 takes about 1.5 bytes a unit
  // of this text, UTF-16 two), at least one 8-bit and one UTF-16 file.
  const uint64_t largeCount = megabytes >= 100 ? 2 + megabytes / 250 : 0;
  for (uint64_t i = 0; i < largeCount; ++i) {
    const EEncoding encoding = i % 2 == 0 ? EEncoding::Cp932 : EEncoding::Utf16LeBom;
    const std::u16string text = Text(random, encoding == EEncoding::Cp932 ? 8'300'000 : 6'200'000);
    const std::string relative = "large/big" + std::to_string(i) + ".log";
    const std::string bytes = Encode(text, encoding);
    Write(out / relative, bytes);
    Write(mirror / relative, Utf8(text));
    written += bytes.size();
    ++files;
  }
  for (uint64_t i = 0; i < 3; ++i) {
    std::string bytes(4096 + random.Below(60000), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random.Below(256));
    Write(out / ("bin/blob" + std::to_string(i) + ".dat"), bytes);
    written += bytes.size();
  }
  while (written < budget) {
    // Sizes spread from a few hundred bytes to a few hundred kilobytes.
    const uint64_t scale = random.Below(100);
    const uint64_t units = scale < 60 ? 100 + random.Below(3000) : scale < 95 ? 3000 + random.Below(30000)
                                                                              : 30000 + random.Below(150000);
    const EEncoding encoding = static_cast<EEncoding>(random.Below(6));
    const std::u16string text = Text(random, units);
    const std::string relative = "d" + std::to_string(files % 37) + "/s" + std::to_string((files / 37) % 11) + "/f" +
                                 std::to_string(files) + extensions[random.Below(4)];
    const std::string bytes = Encode(text, encoding);
    Write(out / relative, bytes);
    Write(mirror / relative, Utf8(text));
    written += bytes.size();
    ++files;
  }
  std::printf("%llu text files, %llu bytes in %s; mirror in %s\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(written), out.c_str(), mirror.c_str());
  return 0;
}
