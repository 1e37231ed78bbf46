// The nesting scan against gumbo over many more random pages than the test
// runs: for each seed a tag soup (of --pieces, repeated --repeat times) goes
// through the scan, gumbo parses what the scan hands on, and the tree gumbo
// builds must be no deeper than the scan counted (nor than the cap). Prints
// the seeds that break either, how often gumbo failed one of its own
// assertions, and the time the scan and gumbo took.
//
// With --whole-path the soups go through the reader's own parse instead
// (the scan, gumbo, and the passes under a lower cap that a tree deeper than
// the cap calls for): its tree must never be deeper than the cap allows.
// Prints the seeds that break it, how often and how many times a page was
// parsed again, and the time the whole path took.
//
//   html_nesting_bench [--seeds N] [--first SEED] [--pieces N] [--repeat N] [--end-tags PERCENT] [--whole-path]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "converters/readers/html_nesting.h"
#include "converters/readers/html_text.h"
#include "tests/converters/tag_soup.h"

namespace {

// Gumbo's tree holds <html> and <body> below what the scan counts, and may
// end in an element that holds none.
constexpr size_t kBelowAndAbove = 3;

struct COptions {
  uint32_t m_First = 1;
  uint32_t m_Seeds = 2000;
  size_t m_Pieces = 30000;
  size_t m_Repeat = 1;
  size_t m_EndTagPercent = 20;
  bool m_WholePath = false;
};

bool ReadOptions(int argc, char** argv, COptions* options) {
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], "--whole-path") == 0) {
      options->m_WholePath = true;
      continue;
    }
    if (++index == argc) return false;
    const unsigned long value = std::strtoul(argv[index], nullptr, 10);
    const char* name = argv[index - 1];
    if (std::strcmp(name, "--seeds") == 0) {
      options->m_Seeds = static_cast<uint32_t>(value);
    } else if (std::strcmp(name, "--first") == 0) {
      options->m_First = static_cast<uint32_t>(value);
    } else if (std::strcmp(name, "--pieces") == 0) {
      options->m_Pieces = value;
    } else if (std::strcmp(name, "--repeat") == 0) {
      options->m_Repeat = value;
    } else if (std::strcmp(name, "--end-tags") == 0) {
      options->m_EndTagPercent = value;
    } else {
      return false;
    }
  }
  return true;
}

std::string Page(const COptions& options, uint32_t seed) {
  const std::string piece = lv::test::TagSoup(seed, options.m_Pieces, options.m_EndTagPercent);
  std::string page;
  for (size_t copy = 0; copy < options.m_Repeat; ++copy) page += piece;
  return page;
}

int CheckWholePath(const COptions& options) {
  size_t beyondCap = 0, gumboFailed = 0, deepest = 0, parsedAgain = 0, mostParses = 0;
  std::chrono::duration<double> time{0};
  for (uint32_t seed = options.m_First; seed < options.m_First + options.m_Seeds; ++seed) {
    const std::string page = Page(options, seed);
    const auto start = std::chrono::steady_clock::now();
    const auto parsed = lv::test::RunApart([&page] { return lv::convert::ParsedDepth(page); });
    time += std::chrono::steady_clock::now() - start;
    if (!parsed) {
      ++gumboFailed;
      continue;
    }
    deepest = std::max(deepest, parsed->m_Depth);
    mostParses = std::max(mostParses, parsed->m_Parses);
    if (parsed->m_Parses > 1) {
      ++parsedAgain;
      std::printf("seed %u: parsed %zu times, %zu deep\n", seed, parsed->m_Parses, parsed->m_Depth);
    }
    if (parsed->m_Depth > lv::convert::kMaxTreeDepth) {
      ++beyondCap;
      std::printf("seed %u: the reader's tree nests %zu deep, beyond the cap\n", seed, parsed->m_Depth);
    }
  }
  std::printf(
      "%u pages of %zu pieces %zu times (%zu%% end tags) through the reader: %zu beyond the cap, deepest %zu, %zu "
      "parsed again (at most %zu times in all), gumbo's own assertion failed on %zu; %.2f s (in a child each)\n",
      options.m_Seeds, options.m_Pieces, options.m_Repeat, options.m_EndTagPercent, beyondCap, deepest, parsedAgain,
      mostParses, gumboFailed, time.count());
  return beyondCap == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  COptions options;
  if (!ReadOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s [--seeds N] [--first SEED] [--pieces N] [--repeat N] [--end-tags PERCENT] "
                 "[--whole-path]\n",
                 argv[0]);
    return 2;
  }
  if (options.m_WholePath) return CheckWholePath(options);
  size_t beyondCount = 0, beyondCap = 0, gumboFailed = 0, deepest = 0, cappedPages = 0;
  std::chrono::duration<double> scanTime{0}, gumboTime{0};
  for (uint32_t seed = options.m_First; seed < options.m_First + options.m_Seeds; ++seed) {
    const std::string page = Page(options, seed);
    const auto scanStart = std::chrono::steady_clock::now();
    const lv::convert::CCappedMarkup capped = lv::convert::CapNesting(page);
    const auto gumboStart = std::chrono::steady_clock::now();
    const std::optional<size_t> depth = lv::test::GumboTreeDepthApart(capped.m_Markup);
    gumboTime += std::chrono::steady_clock::now() - gumboStart;
    scanTime += gumboStart - scanStart;
    if (capped.m_TooDeepTags > 0) ++cappedPages;
    if (!depth) {
      ++gumboFailed;
      continue;
    }
    deepest = std::max(deepest, *depth);
    if (*depth > capped.m_DeepestNesting + kBelowAndAbove) {
      ++beyondCount;
      std::printf("seed %u: gumbo nests %zu deep, the scan counted %zu\n", seed, *depth, capped.m_DeepestNesting);
    }
    if (*depth > lv::convert::kMaxElementDepth + kBelowAndAbove) {
      ++beyondCap;
      std::printf("seed %u: gumbo nests %zu deep, beyond the cap\n", seed, *depth);
    }
  }
  std::printf(
      "%u pages of %zu pieces %zu times (%zu%% end tags): %zu deeper than counted, %zu beyond the cap, %zu cut at "
      "the cap, deepest %zu, gumbo's own assertion failed on %zu; scan %.2f s, gumbo (in a child each) %.2f s\n",
      options.m_Seeds, options.m_Pieces, options.m_Repeat, options.m_EndTagPercent, beyondCount, beyondCap, cappedPages,
      deepest, gumboFailed, scanTime.count(), gumboTime.count());
  return beyondCount + beyondCap == 0 ? 0 : 1;
}
