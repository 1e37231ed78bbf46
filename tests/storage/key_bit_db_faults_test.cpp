// The key-bit index through a crash at each sync point of a rewrite: the
// index then read holds the old keys or the new ones, or is seen as stale
// (its table does not describe its file) and asks for a build; it never
// serves keys of neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/utf16.h"
#include "storage/key_bit_db.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CFaultFileSystem;
using lv::test::CTempProgramFolder;

const std::set<std::u16string> kOldKeys = {u"OLDKEY"};
const std::set<std::u16string> kNewKeys = {u"NEWKEY2", u"SECOND_9"};

void WriteIndex(const std::set<std::u16string>& keys) {
  CKeyBitDB db;
  for (const std::u16string& key : keys) db.AddWord(key.data(), static_cast<int32_t>(key.size()));
  EXPECT_EQ(db.WriteBinaryDB(), 0);
}

// Every key a reader of a fresh index finds.
std::set<std::u16string> ReadIndex() {
  CKeyBitDB db;
  const std::shared_ptr<const CKeyBitReader> reader = db.OpenReader();
  std::set<std::u16string> keys;
  for (int32_t k = 0; k < reader->GetBucketCount(); ++k) {
    int64_t start = 0;
    int64_t end = 0;
    if (!reader->GetBucket(k, start, end)) continue;
    std::string bytes(static_cast<size_t>(end - start), '\0');
    if (reader->ReadAt(reinterpret_cast<uint8_t*>(bytes.data()), end - start, start) != end - start) continue;
    std::u16string key;
    for (char byte : bytes) {
      const uint8_t code = static_cast<uint8_t>(byte);
      if (code == CKeyBitDB::kKeyEnd) {
        keys.insert(key);
        key.clear();
      } else {
        key.push_back(static_cast<char16_t>(db.m_CodeChar[code]));
      }
    }
  }
  return keys;
}

// The rewrite, then a sync of both folders as the next build's mark and
// commit make: a file renamed into place unsynced was left empty under its
// name by them, with its table, and the index was lost.
TEST(KeyBitDBFaults, CrashAtEachSyncPointOfARewrite_ReadsTheOldOrTheNewKeysOrAsksForABuild) {
  const auto rewriteThenSyncFolders = [](const CTempProgramFolder& folder) {
    WriteIndex(kNewKeys);
    lv::FileSystem().SyncFolder(lv::Utf8ToUtf16(folder / "_lv_index"));
    lv::FileSystem().SyncFolder(lv::Utf8ToUtf16(folder / "_lv_cache"));
  };
  int64_t syncPoints = 0;
  {
    CTempProgramFolder folder;
    std::filesystem::create_directory(folder / "_lv_index");
    WriteIndex(kOldKeys);
    CFaultFileSystem fs;
    lv::CScopedFileSystem scope(fs);
    rewriteThenSyncFolders(folder);
    syncPoints = fs.GetSyncCount();
  }
  for (int64_t crashPoint = 0; crashPoint <= syncPoints; ++crashPoint) {
    SCOPED_TRACE(crashPoint);
    CTempProgramFolder folder;
    std::filesystem::create_directory(folder / "_lv_index");
    WriteIndex(kOldKeys);
    ASSERT_EQ(ReadIndex(), kOldKeys);
    CFaultFileSystem fs;
    fs.TrackDurability();
    fs.CrashAfterSync(crashPoint);
    {
      lv::CScopedFileSystem scope(fs);
      rewriteThenSyncFolders(folder);
    }
    fs.SimulateCrash();
    const std::set<std::u16string> keys = ReadIndex();
    EXPECT_TRUE(keys == kOldKeys || keys == kNewKeys || (keys.empty() && CKeyBitDB().IsEmpty()));
    if (crashPoint == 0) {
      EXPECT_EQ(keys, kOldKeys);
    }
    if (crashPoint == syncPoints) {
      EXPECT_EQ(keys, kNewKeys);
    }
  }
}

}  // namespace
