// decode_bench: how fast the document reader turns raw bytes of the common
// Japanese code pages into UTF-16, on one core.
//
// BM_ConvertCodePage/CP converts 8 MiB of Japanese text (kanji, kana,
// half-width katakana, ASCII words and digits, CR LF line ends) in code page
// CP with lv::ConvertCodePage, the call behind every decode of a file or a
// part of one (the build's slots, the hit-line listing, the preview).
// BM_IcuConverter/CP converts the same bytes through the detector's ICU
// converter, the general path, for comparison. BM_DecodeText/CP is a whole
// decode: detection, the choice of the code page, the conversion and the
// check of the text. bytes_per_second is the throughput of raw bytes.
//
// BM_DetectFile/CP is the detection alone over a whole file of 20,000
// characters of that text in code page CP, as most plain files are: the
// test for UTF-16 without a byte-order mark and ICU's statistics.
// BM_Detect/HEAD is the detection alone over the 3 MiB a decode gives it:
// English lines, HEAD KiB of them, before the Japanese text in UTF-8; a head
// of 3 MiB or more leaves ASCII alone, which the detection scans whole.
// BM_DetectSparse is the same over 3 MiB of English lines with an accented
// Latin-1 line on every hundredth: the detection looks through all of them.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "indexer/code_page.h"
#include "platform/code_page_detector.h"

namespace {

constexpr size_t kTextBytes = 8 * 1024 * 1024;

const char* CharsetOf(int32_t codePage) {
  switch (codePage) {
    case lv::kCodePageShiftJis:
      return "windows-31j";
    case lv::kCodePageEucJp:
      return "EUC-JP";
    case lv::kCodePageUtf16Le:
      return "UTF-16LE";
    case lv::kCodePageUtf16Be:
      return "UTF-16BE";
    default:
      return "UTF-8";
  }
}

// A paragraph of a typical Japanese document, repeated with a line number so
// that no two lines are alike.
std::u16string MakeText(size_t units) {
  const std::u16string paragraph =
      u"本日の会議では、来年度の予算計画と新しい検索システムの導入について話し合いました。"
      u"ｻｰﾊﾞｰの設定ファイル(config.ini)を確認し、インデックスの再構築は午後3時から行います。"
      u"東京と大阪の営業所から報告があり、顧客データの移行は10月までに完了する予定です。";
  std::u16string text;
  text.reserve(units + paragraph.size() + 16);
  for (int line = 0; text.size() < units; ++line) {
    for (const char c : std::to_string(line)) text += char16_t(c);
    text += u' ';
    text += paragraph;
    text += u"\r\n";
  }
  return text;
}

std::vector<uint8_t> Encode(int32_t codePage, const std::u16string& text) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(CharsetOf(codePage), &error);
  std::vector<uint8_t> bytes(text.size() * 4);
  const int32_t length = ucnv_fromUChars(converter, reinterpret_cast<char*>(bytes.data()), int32_t(bytes.size()),
                                         text.data(), int32_t(text.size()), &error);
  ucnv_close(converter);
  bytes.resize(U_SUCCESS(error) ? size_t(length) : 0);
  return bytes;
}

// About kTextBytes of the text in the code page.
const std::vector<uint8_t>& Sample(int32_t codePage) {
  static std::vector<std::pair<int32_t, std::vector<uint8_t>>> samples;
  for (const auto& [page, bytes] : samples) {
    if (page == codePage) return bytes;
  }
  const std::u16string probe = MakeText(64 * 1024);
  const double bytesPerUnit = double(Encode(codePage, probe).size()) / double(probe.size());
  samples.emplace_back(codePage, Encode(codePage, MakeText(size_t(double(kTextBytes) / bytesPerUnit))));
  return samples.back().second;
}

void BM_ConvertCodePage(benchmark::State& state) {
  const int32_t codePage = int32_t(state.range(0));
  const std::vector<uint8_t>& bytes = Sample(codePage);
  lv::CCodePageDetector detector;
  lv::CDecodeContext context;
  context.m_pDetector = &detector;
  std::u16string text;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lv::ConvertCodePage(context, bytes, text, uint32_t(codePage)));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_IcuConverter(benchmark::State& state) {
  const int32_t codePage = int32_t(state.range(0));
  const std::vector<uint8_t>& bytes = Sample(codePage);
  lv::CCodePageDetector detector;
  std::u16string text;
  for (auto _ : state) {
    text.clear();
    benchmark::DoNotOptimize(detector.AppendUtf16(codePage, bytes, text));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_DecodeText(benchmark::State& state) {
  const int32_t codePage = int32_t(state.range(0));
  const std::vector<uint8_t>& bytes = Sample(codePage);
  lv::CCodePageDetector detector;
  lv::CDecodeContext context;
  context.m_pDetector = &detector;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lv::DecodeText(context, bytes, 0).m_TextCodePage);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_DetectFile(benchmark::State& state) {
  const int32_t codePage = int32_t(state.range(0));
  const std::vector<uint8_t> bytes = Encode(codePage, MakeText(20000));
  lv::CCodePageDetector detector;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector.Detect(bytes, lv::ETextWindow::WholeText).m_First);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Detect(benchmark::State& state) {
  const size_t headBytes = size_t(state.range(0)) * 1024;
  const std::string line = "This part of the file is written in English and holds no Japanese at all.\n";
  std::vector<uint8_t> bytes;
  while (bytes.size() < headBytes) bytes.insert(bytes.end(), line.begin(), line.end());
  const std::vector<uint8_t>& body = Sample(lv::kCodePageUtf8);
  bytes.insert(bytes.end(), body.begin(), body.end());
  bytes.resize(lv::kDetectionBytes);
  lv::CCodePageDetector detector;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector.Detect(bytes, lv::ETextWindow::LeadingWindow).m_First);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_DetectSparse(benchmark::State& state) {
  const std::string line = "This part of the file is written in English and holds no Japanese at all.\n";
  const std::string accented = "Le caf\xE9 est tr\xE8s bon \xE0 Paris.\n";
  std::vector<uint8_t> bytes;
  for (int i = 0; bytes.size() < lv::kDetectionBytes; ++i) {
    const std::string& next = i % 100 == 99 ? accented : line;
    bytes.insert(bytes.end(), next.begin(), next.end());
  }
  bytes.resize(lv::kDetectionBytes);
  lv::CCodePageDetector detector;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detector.Detect(bytes, lv::ETextWindow::LeadingWindow).m_First);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void CodePages(benchmark::internal::Benchmark* benchmark) {
  for (const int32_t codePage :
       {lv::kCodePageShiftJis, lv::kCodePageEucJp, lv::kCodePageUtf8, lv::kCodePageUtf16Le, lv::kCodePageUtf16Be}) {
    benchmark->Arg(codePage);
  }
  benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ConvertCodePage)->Apply(CodePages);
BENCHMARK(BM_IcuConverter)->Apply(CodePages);
BENCHMARK(BM_DecodeText)->Apply(CodePages);
BENCHMARK(BM_DetectFile)->Apply(CodePages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Detect)->Arg(0)->Arg(64)->Arg(1024)->Arg(3072)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectSparse)->Unit(benchmark::kMicrosecond);

}  // namespace
