// tokenizer_bench: how fast one indexing slot cuts Japanese text into words
// and collects them, on one core, and how that grows with the amount of text.
//
// BM_TokenizeAndInsert/MB runs the indexer's path for every file of a
// generated Japanese text of MB megabytes (UTF-16): each line through the
// tokenizer into the file's word tree (normalised and reversed keys), the
// file's words into the slot tree, and the slot tree read group by group (as
// the run writer does) whenever it grows past the build's flush limit and at
// the end. bytes_per_second is the throughput (of UTF-16 text, per second of
// the thread's processor time, so that other load on the machine counts
// little); ns_per_unit should stay about the same from 10 MB to 100 MB
// (near-linear growth).
//
// BM_FrequentWordAcrossFiles/F inserts the words of F files in ascending file
// order, with a few words in every file, and reads them out: the insert
// order under which an ordered tree grows long chains. ns_per_file should
// not grow with F.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "foundation/wild_matcher.h"
#include "storage/word_tree.h"

namespace {

constexpr int32_t kUnitsPerFile = 32 * 1024;
// The build's flush limits of a slot tree.
constexpr int64_t kFlushBytes = 0xF000000;
constexpr int32_t kFlushNodes = 50000000;

class CRandom {
 public:
  explicit CRandom(uint64_t seed) : m_State(seed) {}
  uint64_t Next() {
    uint64_t z = (m_State += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t bound) { return Next() % bound; }

 private:
  uint64_t m_State;
};

// Japanese-like text: common words, particles, katakana loan words, a few
// ASCII words and numbers, and kanji drawn from a few thousand, so that the
// n-grams are as varied as in real documents. Lines end with CR LF.
std::u16string MakeJapaneseText(size_t units, uint64_t seed) {
  static const std::vector<std::u16string> kWords = {
      u"検索",     u"東京",         u"会議", u"資料", u"報告", u"予算", u"計画",   u"開発",     u"技術",
      u"情報",     u"管理",         u"営業", u"契約", u"顧客", u"製品", u"品質",   u"試験",     u"設計",
      u"運用",     u"障害",         u"対応", u"確認", u"の",   u"は",   u"が",     u"を",       u"に",
      u"で",       u"と",           u"から", u"です", u"ます", u"した", u"データ", u"システム", u"ファイル",
      u"サーバー", u"インデックス", u"ﾃﾞｰﾀ", u"ｼｽﾃﾑ", u"、",   u"。"};
  static const std::vector<std::u16string> kAscii = {u"index", u"Tokyo", u"server", u"error", u"v2", u"2024"};
  CRandom random(seed);
  std::u16string text;
  text.reserve(units + 64);
  size_t lineStart = 0;
  while (text.size() < units) {
    const uint64_t pick = random.Below(100);
    if (pick < 45) {
      text += kWords[random.Below(kWords.size())];
    } else if (pick < 50) {
      text += u' ';
      text += kAscii[random.Below(kAscii.size())];
      text += u' ';
    } else {
      text += char16_t(0x4E00 + random.Below(3000));
    }
    if (text.size() - lineStart > 40 + random.Below(80)) {
      text += u"\r\n";
      lineStart = text.size();
    }
  }
  text.resize(units);
  return text;
}

// Reads the slot tree the way the run writer does, then empties it.
int64_t FlushSlotTree(CTree& slot, CGrowBuffer& key, CGrowBuffer& pairs) {
  int64_t groups = 0;
  for (int32_t position = 0;;) {
    pairs.Clear();
    const int32_t n = slot.GetGroup(position, &key, &pairs);
    if (n == 0) break;
    position += n;
    ++groups;
  }
  slot.Clear();
  slot.ResetState();
  slot.SetCompareMode(COMPARE_TEXT_TAIL);
  return groups;
}

void IndexFile(CTree& slot, CWildMatcher& tables, const char16_t* text, int32_t length, int32_t fileNumber) {
  CTree words;
  words.SetCharTables(&tables);
  words.SetCompareMode(COMPARE_TEXT_TAIL);
  words.m_FileNo = fileNumber;
  for (int32_t start = 0; start < length;) {
    int32_t end = start;
    while (end < length && text[end] != u'\r' && text[end] != u'\n') ++end;
    words.AddText(fileNumber, text + start, end - start, KEYTYPE_NORMALISED_REVERSED);
    start = end;
    while (start < length && (text[start] == u'\r' || text[start] == u'\n')) ++start;
  }
  slot.AddReversedFrom(words);
}

void BM_TokenizeAndInsert(benchmark::State& state) {
  const size_t units = size_t(state.range(0)) * 1024 * 1024 / 2;
  const std::u16string text = MakeJapaneseText(units, 1);
  CWildMatcher tables;
  CGrowBuffer key, pairs;
  int64_t groups = 0;
  for (auto _ : state) {
    CTree slot;
    slot.SetCompareMode(COMPARE_TEXT_TAIL);
    int32_t fileNumber = 0;
    for (size_t start = 0; start < text.size(); start += kUnitsPerFile) {
      const int32_t length = int32_t(std::min<size_t>(kUnitsPerFile, text.size() - start));
      IndexFile(slot, tables, text.data() + start, length, fileNumber++);
      if (slot.m_NodeBytes > kFlushBytes || slot.m_NodeCount > kFlushNodes) groups += FlushSlotTree(slot, key, pairs);
    }
    groups += FlushSlotTree(slot, key, pairs);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
  state.counters["ns_per_unit"] = benchmark::Counter(double(state.iterations()) * double(text.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["groups"] = double(groups) / double(state.iterations());
}
BENCHMARK(BM_TokenizeAndInsert)->Arg(10)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FrequentWordAcrossFiles(benchmark::State& state) {
  const int32_t files = int32_t(state.range(0));
  static const std::u16string kFrequent[] = {u"の", u"は", u"です", u"THE", u"。"};
  for (auto _ : state) {
    CTree slot;
    slot.SetCompareMode(COMPARE_TEXT_TAIL);
    for (int32_t file = 0; file < files; ++file) {
      CTree words;
      words.SetCompareMode(COMPARE_TEXT_TAIL);
      for (const auto& word : kFrequent) words.AddWord(word.data(), int32_t(word.size()), file, 1, KEYTYPE_UNCHANGED);
      std::u16string own = u"F";
      own += char16_t(0x4E00 + file % 20000);
      words.AddWord(own.data(), int32_t(own.size()), file, 1, KEYTYPE_UNCHANGED);
      slot.AddReversedFrom(words);
    }
    CGrowBuffer key, pairs;
    benchmark::DoNotOptimize(FlushSlotTree(slot, key, pairs));
  }
  state.counters["ns_per_file"] =
      benchmark::Counter(double(state.iterations()) * files, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrequentWordAcrossFiles)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
