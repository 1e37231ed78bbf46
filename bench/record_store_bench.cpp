// record_store_bench: sorting and looking up a million records of a record
// store, as the file list's name column does once per index update and every
// search does per key.
//
// BM_SortFileStore/N sorts a store of N path-like UTF-16 records (compare
// mode 1) kept in its four files; BM_SortMemoryStore/N the same records in
// memory. Both load every key once and sort in memory; items_per_second is
// records sorted per second.
//
// BM_FindInFileStore/N looks up keys (present and absent, in random order) in
// the sorted store of N records: each lookup reads about log2(N) records.
// items_per_second is lookups per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "storage/record_store.h"

namespace {

constexpr uint32_t kBuildFlags =
    CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeReadWrite | CFile64::shareDenyNone;

// A path-like key: folders and names that share long prefixes, as in a file
// list, in a deterministic random order.
std::u16string PathKey(uint32_t number) {
  std::mt19937 random(number);
  std::string path = "/home/user/documents/project" + std::to_string(random() % 64) + "/folder" +
                     std::to_string(random() % 512) + "/File_" + std::to_string(random() % 1000000) + ".txt";
  return lv::Utf8ToUtf16(path);
}

// A program folder of its own, removed at exit.
class CBenchFolder {
 public:
  CBenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lvbench_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_Path = pattern;
    lv::OverrideProgramFolderForTest(lv::Utf8ToUtf16(m_Path));
  }
  ~CBenchFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_Path, error);
  }

 private:
  std::string m_Path;
};

CBenchFolder& BenchFolder() {
  static CBenchFolder folder;
  return folder;
}

// A store "s<N>" of N path keys, in files or in memory, built once per size.
CBaseDB& StoreOf(int count, bool inFiles) {
  static std::map<std::pair<int, bool>, std::unique_ptr<CBaseDB>> stores;
  std::unique_ptr<CBaseDB>& store = stores[{count, inFiles}];
  if (store) return *store;
  BenchFolder();
  store = std::make_unique<CBaseDB>();
  if (inFiles) {
    store->Open(lv::Utf8ToUtf16("s" + std::to_string(count)), kBuildFlags, CBaseDB::STORAGE_FILES);
    store->SetKeyOrder(CBaseDB::SORT_BY_INDEX, COMPARE_TEXT_NOCASE, 0);
    store->GetOffsetFile().EnableWriteBuffer(0x400000);
    store->GetDataFile().EnableWriteBuffer(0x800000);
  } else {
    store->SetKeyOrder(CBaseDB::SORT_BY_INDEX, COMPARE_TEXT_NOCASE, 0);
    store->AttachMemory(nullptr, nullptr);
  }
  for (int i = 0; i < count; ++i) {
    const std::u16string key = PathKey(i);
    store->AddRecord(key.data(), static_cast<int32_t>(2 * key.size()));
  }
  if (inFiles) store->Flush();
  return *store;
}

void BM_SortFileStore(benchmark::State& state) {
  CBaseDB& store = StoreOf(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    if (store.Sort() != 0) state.SkipWithError("sort failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortFileStore)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_SortMemoryStore(benchmark::State& state) {
  CBaseDB& store = StoreOf(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    if (store.Sort() != 0) state.SkipWithError("sort failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortMemoryStore)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FindInFileStore(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  CBaseDB& store = StoreOf(count, true);
  if (store.m_Header.m_SortedCount != count) store.Sort();
  std::vector<std::u16string> keys;
  std::mt19937 random(1);
  for (int i = 0; i < 4096; ++i) {
    // Every other key is a stored one; the rest fall between stored keys.
    std::u16string key = PathKey(random() % count);
    if (i % 2) key += u"~";
    keys.push_back(std::move(key));
  }
  size_t next = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const std::u16string& key = keys[next++ % keys.size()];
    int32_t record;
    int32_t position;
    found += store.Find(key.data(), static_cast<int32_t>(2 * key.size()), &record, &position);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found_share"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindInFileStore)->Arg(1 << 20);

}  // namespace
