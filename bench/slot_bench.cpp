// slot_bench: what one indexing slot's words cost on a real corpus, on one
// thread, apart from reading and decoding: the files of a folder (UTF-8, as
// corpus_gen's mirror writes them) are decoded first, then each goes
// through the indexer's path: every line into the file's word tree
// (normalised, reversed keys), the file's words into the slot's tree, and
// the slot's tree read group by group as the run writer reads it whenever
// it holds more than the flush size, and at the end.
//
//   slot_bench [--flush-mib N] [--repeat N] FOLDER
//
// Prints the processor seconds of the three steps (the best of --repeat
// runs), the words and pairs written, and the most memory the slot's tree
// held. --flush-mib is the size (in MiB the tree really holds) at which it
// is read out and emptied; 0 (the default) reads it once at the end.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/char_tables.h"
#include "foundation/grow_buffer.h"
#include "foundation/wild_matcher.h"
#include "platform/utf16.h"
#include "storage/word_tree.h"

namespace {

namespace fs = std::filesystem;

double ThreadSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct CFileText {
  std::u16string m_Text;
  std::vector<std::pair<int32_t, int32_t>> m_Lines;  // start, length
};

std::vector<CFileText> ReadFolder(const fs::path& folder, int64_t* pBytes) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<CFileText> files;
  for (const fs::path& path : paths) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *pBytes += static_cast<int64_t>(bytes.size());
    CFileText file;
    file.m_Text = lv::Utf8ToUtf16(bytes);
    const std::u16string& text = file.m_Text;
    for (size_t start = 0; start < text.size();) {
      size_t end = start;
      while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
      file.m_Lines.emplace_back(static_cast<int32_t>(start), static_cast<int32_t>(end - start));
      start = end;
      while (start < text.size() && (text[start] == u'\r' || text[start] == u'\n')) ++start;
    }
    files.push_back(std::move(file));
  }
  return files;
}

struct CRun {
  double m_Tokenize = 0;
  double m_IntoSlot = 0;
  double m_Flush = 0;
  int64_t m_Groups = 0;
  int64_t m_Pairs = 0;
  int64_t m_MostHeld = 0;
};

void Flush(CTree& slot, CRun* pRun) {
  const double start = ThreadSeconds();
  CGrowBuffer key, pairs;
  key.DeleteLock();
  pairs.DeleteLock();
  for (int32_t position = 0;;) {
    pairs.SetByteSize(0);
    const int32_t n = slot.GetGroup(position, &key, &pairs);
    if (n <= 0) break;
    position += n;
    pRun->m_Pairs += n;
    ++pRun->m_Groups;
  }
  slot.Clear();
  pRun->m_Flush += ThreadSeconds() - start;
}

CRun RunSlot(const std::vector<CFileText>& files, CWildMatcher& tables, int64_t flushBytes) {
  CRun run;
  CTree slot;
  slot.SetCompareMode(COMPARE_TEXT_TAIL);
  for (size_t f = 0; f < files.size(); ++f) {
    const int32_t fileNumber = static_cast<int32_t>(f);
    CTree fileTree;
    fileTree.SetCharTables(&tables);
    fileTree.SetCompareMode(COMPARE_TEXT_TAIL);
    double start = ThreadSeconds();
    for (const auto& [lineStart, length] : files[f].m_Lines) {
      fileTree.AddText(fileNumber, files[f].m_Text.data() + lineStart, length, KEYTYPE_NORMALISED_REVERSED);
    }
    const double tokenized = ThreadSeconds();
    run.m_Tokenize += tokenized - start;
    slot.AddReversedFrom(fileTree);
    fileTree.Clear();
    run.m_IntoSlot += ThreadSeconds() - tokenized;
    run.m_MostHeld = std::max(run.m_MostHeld, slot.HeldBytes());
    if (flushBytes > 0 && slot.HeldBytes() > flushBytes) Flush(slot, &run);
  }
  Flush(slot, &run);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t flushMiB = 0;
  int repeat = 1;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--flush-mib" && i + 1 < argc) {
      flushMiB = std::atoll(argv[++i]);
    } else if (argument == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      folder = argument;
    }
  }
  if (folder.empty() || !fs::is_directory(folder)) {
    std::fprintf(stderr, "usage: slot_bench [--flush-mib N] [--repeat N] FOLDER\n");
    return 2;
  }
  BuildCharTables();
  int64_t bytes = 0;
  const std::vector<CFileText> files = ReadFolder(folder, &bytes);
  CWildMatcher tables;
  CRun best;
  for (int r = 0; r < repeat; ++r) {
    const CRun run = RunSlot(files, tables, flushMiB << 20);
    if (r == 0 || run.m_Tokenize + run.m_IntoSlot + run.m_Flush < best.m_Tokenize + best.m_IntoSlot + best.m_Flush) {
      best = run;
    }
  }
  const double total = best.m_Tokenize + best.m_IntoSlot + best.m_Flush;
  std::printf("slot_bench: %zu files, %.1f MB (UTF-8), flush at %lld MiB held%s\n", files.size(),
              static_cast<double>(bytes) / 1e6, static_cast<long long>(flushMiB),
              flushMiB == 0 ? " (at the end only)" : "");
  std::printf(
      "processor seconds (best of %d): lines into file trees %.3f, file trees into the slot tree %.3f, "
      "slot tree read out %.3f, total %.3f (%.1f MB/s)\n",
      repeat, best.m_Tokenize, best.m_IntoSlot, best.m_Flush, total,
      total > 0 ? static_cast<double>(bytes) / 1e6 / total : 0.0);
  std::printf("groups written %lld, pairs %lld, most memory held by the slot tree %.1f MiB\n",
              static_cast<long long>(best.m_Groups), static_cast<long long>(best.m_Pairs),
              static_cast<double>(best.m_MostHeld) / (1024.0 * 1024.0));
  return 0;
}
