// The converted-text cache on a disk that fails: every call of writing a
// cache file failed in turn, and a crash at each of its sync points. The
// load still gives the decoded text; the cache folder never holds a file cut
// short under a cache name (a cache file is trusted as it stands); and the
// next load converts again where no whole cache file was left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/md5.h"
#include "indexer/doc_text.h"
#include "indexer/file_types.h"
#include "platform/file_system.h"
#include "platform/utf16.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace {

using lv::test::CFaultFileSystem;
using lv::test::CFileFault;
using lv::test::CTempProgramFolder;

constexpr uint32_t kShareDenyNone = 0x40;

// A text that must be decoded: Shift_JIS on disk.
const std::u16string kText = u"吾輩は猫である。名前はまだ無い。\r\n";

struct CLoaded {
  int m_Result = LOAD_FAILED;
  std::u16string m_Text;
  bool m_Converted = false;  // decoded from the file, not read from the cache
};

class DocTextCacheFaults : public ::testing::Test {
 protected:
  // Writes the file to read, and an empty cache folder, into `folder`.
  std::u16string WriteSource(const CTempProgramFolder& folder) {
    lv::test::WriteFile(folder / "novel.txt", m_Bytes);
    lv::RealFileSystem().MakeFolder(lv::Utf8ToUtf16(folder / "_lv_cache"));
    return lv::Utf8ToUtf16(folder / "novel.txt");
  }

  static CLoaded Load(const std::u16string& path) {
    CFileTypeTable types;
    // Plain text only: the converters have tests of their own.
    for (int32_t& flag : types.m_UseFlag) flag = 0;
    CDocText reader;
    reader.m_pFileTypes = &types;
    CLoaded loaded;
    loaded.m_Result = reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT);
    loaded.m_Text.assign(reader.m_Text.GetCharPtr(0), static_cast<size_t>(reader.m_Text.GetLength()));
    // A text read from the cache has no code pages.
    loaded.m_Converted = reader.m_CodePage1 != 0;
    return loaded;
  }

  // Every name in the cache folder with its bytes.
  static std::vector<std::pair<std::string, std::string>> CacheFolder(const CTempProgramFolder& folder) {
    std::vector<lv::CFolderEntry> entries;
    lv::RealFileSystem().ListFolderAt(lv::Utf8ToUtf16(folder / "_lv_cache"), &entries);
    std::vector<std::pair<std::string, std::string>> files;
    for (const lv::CFolderEntry& entry : entries) {
      const std::string name = lv::Utf16ToUtf8(entry.m_Name);
      files.emplace_back(name, lv::test::ReadFile(folder / ("_lv_cache/" + name)));
    }
    return files;
  }

  // Nothing, or the whole cache file under its name.
  void ExpectNothingOrTheWholeCacheFile(const CTempProgramFolder& folder) {
    const auto files = CacheFolder(folder);
    if (files.empty()) return;
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, m_CacheName);
    EXPECT_EQ(files[0].second, lv::test::EncodeText("UTF-16LE", kText));
  }

  // The load after the faulted one, without faults: the text, converted
  // again unless a whole cache file was left, which it then reads.
  void ExpectTheNextLoadGivesTheText(const CTempProgramFolder& folder, const std::u16string& path) {
    const bool cached = !CacheFolder(folder).empty();
    const CLoaded next = Load(path);
    EXPECT_EQ(next.m_Result, LOAD_DONE);
    EXPECT_EQ(next.m_Text, kText);
    EXPECT_EQ(next.m_Converted, !cached);
    ExpectNothingOrTheWholeCacheFile(folder);
    EXPECT_FALSE(CacheFolder(folder).empty());
  }

  // The calls of a first load on the cache folder, and its sync points.
  std::vector<CFaultFileSystem::CCall> CallsOfAFirstLoad(int64_t* syncPoints) {
    CTempProgramFolder folder;
    const std::u16string path = WriteSource(folder);
    CFaultFileSystem fs;
    fs.RecordCalls();
    {
      lv::CScopedFileSystem scope(fs);
      EXPECT_EQ(Load(path).m_Result, LOAD_DONE);
    }
    *syncPoints = fs.GetSyncCount();
    std::vector<CFaultFileSystem::CCall> calls;
    const std::u16string cacheFolder = lv::Utf8ToUtf16(folder / "_lv_cache");
    for (const CFaultFileSystem::CCall& call : fs.GetCalls()) {
      if (call.m_Path == cacheFolder || call.m_Path.rfind(cacheFolder + u"/", 0) == 0) calls.push_back(call);
    }
    return calls;
  }

  const std::string m_Bytes = lv::test::EncodeText("windows-31j", kText);
  const std::string m_CacheName =
      lv::Utf16ToUtf8(lv::MD5NameOfText(lv::MD5DigestToName(lv::MD5Digest(m_Bytes.data(), m_Bytes.size())), TYPE_TEXT));
};

TEST_F(DocTextCacheFaults, CacheWriteWithAnyCallFailed_LoadsTheTextAndLeavesNoFileCutShort) {
  int64_t syncPoints = 0;
  const std::vector<CFileFault> faults = lv::test::FaultsForEachCall(CallsOfAFirstLoad(&syncPoints));
  // Creating, writing, syncing, closing and renaming the file, and syncing
  // the folder.
  ASSERT_GE(faults.size(), 7u);
  for (const CFileFault& fault : faults) {
    SCOPED_TRACE(lv::test::DescribeFault(fault));
    CTempProgramFolder folder;
    const std::u16string path = WriteSource(folder);
    CFaultFileSystem fs;
    fs.AddFault(fault);
    CLoaded loaded;
    {
      lv::CScopedFileSystem scope(fs);
      loaded = Load(path);
    }
    ASSERT_EQ(fs.GetFailedCallCount(), 1);
    // The text is decoded: a cache file that cannot be written only costs
    // a conversion next time.
    EXPECT_EQ(loaded.m_Result, LOAD_DONE);
    EXPECT_EQ(loaded.m_Text, kText);
    ExpectNothingOrTheWholeCacheFile(folder);
    ExpectTheNextLoadGivesTheText(folder, path);
  }
}

TEST_F(DocTextCacheFaults, CrashAtEachSyncPointOfACacheWrite_LeavesNothingOrTheWholeFile) {
  int64_t syncPoints = 0;
  CallsOfAFirstLoad(&syncPoints);
  ASSERT_EQ(syncPoints, 2);  // the file, then the folder
  for (int64_t crashPoint = 0; crashPoint <= syncPoints; ++crashPoint) {
    SCOPED_TRACE(crashPoint);
    CTempProgramFolder folder;
    const std::u16string path = WriteSource(folder);
    CFaultFileSystem fs;
    fs.TrackDurability();
    fs.CrashAfterSync(crashPoint);
    {
      lv::CScopedFileSystem scope(fs);
      EXPECT_EQ(Load(path).m_Result, LOAD_DONE);
    }
    fs.SimulateCrash();
    ExpectNothingOrTheWholeCacheFile(folder);
    if (crashPoint == syncPoints) {
      EXPECT_FALSE(CacheFolder(folder).empty());
    }
    ExpectTheNextLoadGivesTheText(folder, path);
  }
}

}  // namespace
