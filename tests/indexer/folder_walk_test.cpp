// The folder walk: a fixture tree made at test time (nested and excluded
// folders, dot files, links in a loop, a dangling link, a FIFO, names that
// are not UTF-8 or hold '<') enumerated into the expected list; link
// following, never into a pseudo file system; deep trees; the descend
// decision; the exclusion test and GetPathStat.
#include "indexer/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "indexer/file_name_db.h"
#include "indexer/file_types.h"
#include "platform/utf16.h"
#include "storage/file_part_registry.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;
using lv::test::WriteFile;

// Builds the name a part of a cut file gets: the file's name, then the part number in five digits
// inside angle brackets, so part 3 of big.log gives big.log<00003>.
std::string PartName(const std::string& fileName, int part) {
  char number[16];
  std::snprintf(number, sizeof number, "<%05d>", part);
  return fileName + number;
}

// A set drops order and duplicates, so tests that must see each path once also compare the number
// of listed files.
std::set<std::string> RegisteredPaths(CFileNameDB& list) {
  std::set<std::string> paths;
  for (const auto& file : lv::test::ListFiles(list)) paths.insert(file.m_Path);
  return paths;
}

class FolderWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Link targets come back as canonical paths.
    char* base = realpath(m_Folder.Path().c_str(), nullptr);
    ASSERT_NE(base, nullptr);
    m_Root = std::string(base) + "/tree";
    m_Outside = std::string(base) + "/outside";
    std::free(base);
    ASSERT_EQ(lv::test::OpenFileList(m_List), 0);
  }

  // The tree of the enumeration tests; returns the files a walk that follows
  // links must register.
  std::set<std::string> MakeFixtureTree() {
    WriteFile(m_Root + "/a.txt", "a");
    WriteFile(m_Root + "/.hidden.txt", "h");
    WriteFile(m_Root + "/.dotdir/b.txt", "b");
    WriteFile(m_Root + "/sub/c.txt", "c");
    WriteFile(m_Root + "/sub/deep/d.txt", "d");
    // Left out of the expected set: the default scan skips a folder of this name at the top and,
    // as with _lv_cache below, at any depth.
    WriteFile(m_Root + "/_lv_index/x.txt", "excluded folder at the top");
    WriteFile(m_Root + "/sub/_lv_cache/y.txt", "excluded folder below");
    // Skipped by name alone, so an excluded file never reaches the list.
    WriteFile(m_Root + "/skip.bin", "excluded file");
    // Angle brackets in an ordinary name must not make the walk take it for a part of a cut file.
    WriteFile(m_Root + "/a<1>.txt", "angle brackets in an ordinary name");
    WriteFile(m_Root + "/log<00001>", "looks like a part, is a file");
    // Bytes that are not UTF-8 must still be registered and give back a path that opens the file.
    WriteFile(m_Root + "/bad\xff\xfe.txt", "not UTF-8");
    // Two names that differ only in case are two files and both stay in the expected set.
    WriteFile(m_Root + "/Upper.TXT", "U");
    WriteFile(m_Root + "/upper.txt", "u");
    WriteFile(m_Outside + "/o.txt", "outside the tree");
    // Neither a regular file nor a folder: the walk must skip it.
    EXPECT_EQ(mkfifo((m_Root + "/fifo").c_str(), 0600), 0);
    // Points from sub back to the root, a loop the walk must not enter again.
    EXPECT_EQ(symlink("..", (m_Root + "/sub/loop").c_str()), 0);
    // A link whose target does not exist adds nothing and must not stop the walk.
    EXPECT_EQ(symlink("nowhere.txt", (m_Root + "/dangling").c_str()), 0);
    // A link to itself, which never resolves.
    EXPECT_EQ(symlink("self", (m_Root + "/self").c_str()), 0);
    // The target is registered under its own canonical path in m_Outside, not under the link's
    // name.
    EXPECT_EQ(symlink((m_Outside + "/o.txt").c_str(), (m_Root + "/link_to_outside").c_str()), 0);
    // a.txt is already registered by its own path, so this link must not add it a second time.
    EXPECT_EQ(symlink("a.txt", (m_Root + "/link_to_a").c_str()), 0);
    std::set<std::string> expected = {m_Root + "/a.txt",      m_Root + "/.hidden.txt",     m_Root + "/.dotdir/b.txt",
                                      m_Root + "/sub/c.txt",  m_Root + "/sub/deep/d.txt",  m_Root + "/a<1>.txt",
                                      m_Root + "/log<00001>", m_Root + "/bad\xff\xfe.txt", m_Root + "/Upper.TXT",
                                      m_Root + "/upper.txt",  m_Outside + "/o.txt"};
    // A large text file stands as a folder of ten parts.
    WriteFile(m_Root + "/sub/big.log", lv::test::MakeLines(lv::test::kTenAndAHalfMiB));
    // The parts sit one level below the file's own path, as if the file were a folder.
    for (int k = 0; k < 10; ++k) expected.insert(m_Root + "/sub/big.log/" + PartName("big.log", k));
    return expected;
  }

  // g_FilePartRegistry outlives the fixture, so it is cleared after each test and nothing one walk
  // left in it reaches the next.
  void TearDown() override { g_FilePartRegistry.Reset(); }

  CTempProgramFolder m_Folder;
  std::string m_Root;
  std::string m_Outside;
  CFileNameDB m_List;
};

TEST_F(FolderWalkTest, Scan_FixtureTree_RegistersEveryRegularFileOnce) {
  const std::set<std::string> expected = MakeFixtureTree();
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  const auto files = lv::test::ListFiles(m_List);
  EXPECT_EQ(RegisteredPaths(m_List), expected);
  // The loop, the link to a.txt and the FIFO add nothing: each path once.
  EXPECT_EQ(files.size(), expected.size());
  // A first scan of an empty list marks every registered path new.
  for (const auto& file : files) EXPECT_EQ(file.m_Status, FSTAT_NEW) << file.m_Path;
}

TEST_F(FolderWalkTest, Scan_LargeTextFile_RegisteredAsItsPartsWithTheirLengths) {
  const std::string text = lv::test::MakeLines(lv::test::kTenAndAHalfMiB);
  lv::test::WriteFileAt(m_Root + "/big.log", text, 1700000000);
  // One byte over 10 MiB, yet registered whole because it is an archive.
  WriteFile(m_Root + "/big.zip", std::string(0xA00001, 'z'));  // archives are never cut
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  const auto files = lv::test::ListFiles(m_List);
  // Ten parts of big.log plus the archive; the parts come first because big.log sorts before
  // big.zip.
  ASSERT_EQ(files.size(), 11u);
  int64_t total = 0;
  for (int k = 0; k < 10; ++k) {
    const std::string path = m_Root + "/big.log/" + PartName("big.log", k);
    EXPECT_EQ(files[k].m_Path, path);
    CPathStat info;
    // GetPathStat accepts a part path and gives the part's own size with the whole file's date.
    ASSERT_TRUE(GetPathStat(lv::Utf8ToUtf16(path), &info)) << path;
    EXPECT_EQ(info.m_ModificationTime, 1700000000);
    // Each part after the first starts with the line end that closes the
    // previous part's last line, just past its whole MiB.
    if (k > 0) {
      EXPECT_GE(info.m_Size, k < 9 ? 0xFFFF0 : 0x7FFF0) << k;
    }
    uint8_t stored[4];
    ASSERT_EQ(m_List.m_FSize.ReadRecord(stored, k, 4), 4);
    // The size column holds each part's own length, stored low byte first.
    EXPECT_EQ(stored[0] | stored[1] << 8 | stored[2] << 16 | stored[3] << 24, info.m_Size);
    total += info.m_Size;
  }
  // The parts add up to the file's whole length, so they cover it with no gap and no overlap.
  EXPECT_EQ(total, static_cast<int64_t>(text.size()));
  EXPECT_EQ(files[10].m_Path, m_Root + "/big.zip");

  // Met again unchanged, the parts keep their numbers.
  lv::test::CommitAll(m_List);
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  for (const auto& file : lv::test::ListFiles(m_List)) {
    EXPECT_EQ(file.m_Status, FSTAT_UNCHANGED | FSTAT_INDEXED) << file.m_Path;
  }
}

TEST_F(FolderWalkTest, Scan_ExcludedLargeFile_ExcludesItsParts) {
  WriteFile(m_Root + "/big.log", lv::test::MakeLines(lv::test::kTenAndAHalfMiB));
  WriteFile(m_Root + "/small.txt", "s");
  // A pattern for the name and one for the part names are both given; with them neither big.log
  // nor any of its parts is registered.
  ASSERT_EQ(lv::test::Scan(m_List, m_Root, 1, u"", u"*.log;*.log<*;"), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(RegisteredPaths(m_List), std::set<std::string>{m_Root + "/small.txt"});
}

TEST_F(FolderWalkTest, Scan_EmptyFileCalledLikeAnArchiveList_YieldsNoParts) {
  // A file with this extension is walked as a list, and an empty one yields no entries.
  WriteFile(m_Root + "/empty.lumenvale_search_archive", "");
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(m_List.GetFileCount(), 0);
}

TEST_F(FolderWalkTest, Scan_LinksNotFollowed_RegistersNoLinkTarget) {
  std::set<std::string> expected = MakeFixtureTree();
  // With links not followed the only file reached through a link drops out, while the loop and the
  // link to a.txt added nothing anyway.
  expected.erase(m_Outside + "/o.txt");
  ASSERT_EQ(lv::test::Scan(m_List, m_Root, 0), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(RegisteredPaths(m_List), expected);
}

// Links on by default must never lead the walk into /proc, /sys or /dev:
// their files are endless, change while read, or reach into the machine.
TEST_F(FolderWalkTest, Scan_LinksIntoPseudoFileSystems_RegisterNothingFromThem) {
  WriteFile(m_Root + "/a.txt", "a");
  const char* targets[] = {"/proc/sys/kernel", "/proc/self/status", "/sys/kernel/mm", "/dev/pts", "/dev"};
  int links = 0;
  for (const char* target : targets) {
    // Targets missing on this machine are passed over; at least one must exist, or the test would
    // prove nothing.
    if (access(target, F_OK) != 0) continue;
    ASSERT_EQ(symlink(target, (m_Root + "/link" + std::to_string(links++)).c_str()), 0) << target;
  }
  ASSERT_GT(links, 0);
  // Links are followed here, so only the pseudo file system check keeps the walk out of these
  // targets.
  ASSERT_EQ(lv::test::Scan(m_List, m_Root, 1), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(RegisteredPaths(m_List), std::set<std::string>{m_Root + "/a.txt"});
}

TEST(FolderWalk, IsPseudoFileSystem_ToldByTheFileSystemType) {
  CTempProgramFolder folder;
  WriteFile(folder / "a.txt", "a");
  struct CCase {
    std::string m_Path;
    bool m_Pseudo;
  };
  const CCase cases[] = {
      {"/proc", true},        {"/proc/self/status", true}, {"/sys", true},      {"/dev/pts", true},
      {folder.Path(), false}, {folder / "a.txt", false},   {"/dev/shm", false},
  };
  for (const CCase& item : cases) {
    if (access(item.m_Path.c_str(), F_OK) != 0) continue;
    EXPECT_EQ(IsPseudoFileSystem(lv::Utf8ToUtf16(item.m_Path)), item.m_Pseudo) << item.m_Path;
  }
  // A path that cannot be looked at counts as not pseudo.
  EXPECT_FALSE(IsPseudoFileSystem(lv::Utf8ToUtf16(folder / "missing")));
}

TEST_F(FolderWalkTest, Scan_FilesOfAFolder_NumberedInNameOrderDepthFirst) {
  WriteFile(m_Root + "/b.txt", "");
  WriteFile(m_Root + "/a/z.txt", "");
  WriteFile(m_Root + "/c.txt", "");
  WriteFile(m_Root + "/a/y/x.txt", "");
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  std::vector<std::string> order;
  for (const auto& file : lv::test::ListFiles(m_List)) order.push_back(file.m_Path);
  // Depth first in name order: all of folder a, with its subfolder y before z.txt, comes before
  // b.txt and c.txt.
  EXPECT_EQ(order, (std::vector<std::string>{m_Root + "/a/y/x.txt", m_Root + "/a/z.txt", m_Root + "/b.txt",
                                             m_Root + "/c.txt"}));
}

TEST_F(FolderWalkTest, Scan_NameNotUtf8_PathOpensTheSameFile) {
  const std::string name = m_Root + "/caf\xe9-\x80.txt";
  WriteFile(name, "latin-1 name");
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  std::u16string path;
  ASSERT_GT(m_List.GetName(0, path), 0);
  // The stored UTF-16 path turns back into the very bytes of the name.
  EXPECT_EQ(lv::Utf16ToUtf8(path), name);
  CPathStat info;
  EXPECT_TRUE(GetPathStat(path, &info));
  // 12 is the length of the text written, so GetPathStat reached the real file through that path.
  EXPECT_EQ(info.m_Size, 12);
}

TEST_F(FolderWalkTest, Scan_TwoLinksToOneFolder_WalkTheFolderOnce) {
  WriteFile(m_Outside + "/shared/s.txt", "s");
  WriteFile(m_Root + "/plain.txt", "p");
  ASSERT_EQ(symlink((m_Outside + "/shared").c_str(), (m_Root + "/first").c_str()), 0);
  ASSERT_EQ(symlink((m_Outside + "/shared").c_str(), (m_Root + "/second").c_str()), 0);
  // A link back to the walked folder, met inside the linked folder.
  ASSERT_EQ(symlink(m_Root.c_str(), (m_Outside + "/shared/back").c_str()), 0);
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  const auto files = lv::test::ListFiles(m_List);
  // The shared folder is walked once, and the link back to the root inside it adds nothing.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(RegisteredPaths(m_List), (std::set<std::string>{m_Root + "/plain.txt", m_Outside + "/shared/s.txt"}));
}

// Name order puts a_link before b, and the walk must not treat b as done once it has followed the
// link into it.
TEST_F(FolderWalkTest, Scan_LinkToFolderBeforeItsItems_KeepsTheOtherItemsOfTheFolder) {
  // The link is met first (name order); the folder's own later items must
  // still be walked.
  WriteFile(m_Root + "/b/inner.txt", "i");
  WriteFile(m_Root + "/c.txt", "c");
  ASSERT_EQ(symlink("b", (m_Root + "/a_link").c_str()), 0);
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(RegisteredPaths(m_List), (std::set<std::string>{m_Root + "/b/inner.txt", m_Root + "/c.txt"}));
}

TEST_F(FolderWalkTest, Scan_DeepTree_RegistersTheDeepestFile) {
  std::string folder = m_Root;
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // 1200 nested one-letter folders put the leaf more than 2400 characters below the root.
  for (int level = 0; level < 1200; ++level) {
    folder += "/d";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << level;
  }
  WriteFile(folder + "/leaf.txt", "deep");
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(RegisteredPaths(m_List), std::set<std::string>{folder + "/leaf.txt"});
}

TEST_F(FolderWalkTest, Scan_ExcludedTopFolderItself_RegistersNothing) {
  WriteFile(m_Folder / "data/_lv_index/z.txt", "z");
  // The exclusion applies to the folder the scan starts from, not only to folders met below it.
  ASSERT_EQ(lv::test::Scan(m_List, m_Folder / "data/_lv_index"), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(m_List.GetFileCount(), 0);
}

TEST_F(FolderWalkTest, Scan_CancelFlagSet_RegistersNothing) {
  MakeFixtureTree();
  // The flag is set before the scan starts: the scan still returns SCAN_DONE but registers
  // nothing.
  std::atomic<int32_t> stop{1};
  m_List.m_pCancel = &stop;
  ASSERT_EQ(lv::test::Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(m_List.GetFileCount(), 0);
}

TEST(FolderWalk, IsExcluded_NameAndFolderParts) {
  struct CCase {
    const char16_t* m_Text;
    const char16_t* m_Patterns;
    int32_t m_PartKind;
    bool m_Excluded;
  };
  const CCase cases[] = {
      {u"/d/_lv_index/*", u"*/_lv_index/*;", 2, true},
      {u"/d/data/_LV_INDEX/*", u"*/_lv_index/*;", 2, true},  // letters without case
      {u"/d/my_lv_index/*", u"*/_lv_index/*;", 2, false},
      {u"/d/_lv_index/x/*", u"*/_lv_index/*;", 2, true},
      {u"/d/x.BIN", u"*.bin;*.bin<*;", 0, true},
      {u"big.bin<00003>", u"*.bin;*.bin<*;", 0, true},
      {u"/d/x.bin.txt", u"*.bin;*.bin<*;", 0, false},
      {u"/d/x.obj", u"*.bin;*.obj", 0, true},  // a last pattern without ';'
      {u"/d/x.obj", u"", 0, false},
      {u"/d/folder.bin/a.txt", u"*.bin;", 0, false},  // only the name is tested
  };
  // IsExcluded is called on a list that was never opened.
  CFileNameDB list;
  for (const CCase& c : cases) {
    CExclusionPatterns patterns(c.m_Patterns);
    EXPECT_EQ(list.IsExcluded(c.m_Text, patterns, c.m_PartKind), c.m_Excluded)
        << lv::Utf16ToUtf8(c.m_Text) << " / " << lv::Utf16ToUtf8(c.m_Patterns);
  }
}

TEST(FolderWalk, MarkFolderVisited_SameFolderByTwoPaths_SecondIsVisited) {
  CTempProgramFolder folder;
  WriteFile(folder / "real/x.txt", "");
  ASSERT_EQ(symlink((folder / "real").c_str(), (folder / "alias").c_str()), 0);
  CFileNameDB list;
  // The first call marks the real folder and reports it as not yet visited.
  EXPECT_FALSE(list.MarkFolderVisited(lv::Utf8ToUtf16(folder / "real")));
  // The link resolves to the same folder, so it reports that folder as visited.
  EXPECT_TRUE(list.MarkFolderVisited(lv::Utf8ToUtf16(folder / "alias")));
  // An empty path and a missing folder resolve to nothing and are never reported as visited.
  EXPECT_FALSE(list.MarkFolderVisited(u""));
  EXPECT_FALSE(list.MarkFolderVisited(lv::Utf8ToUtf16(folder / "alias")));
  EXPECT_FALSE(list.MarkFolderVisited(lv::Utf8ToUtf16(folder / "missing")));
}

TEST(FolderWalk, FindFile_Folder_ListsEntriesByNameWithTheirKinds) {
  CTempProgramFolder folder;
  WriteFile(folder / "f/b.txt", "bb");
  WriteFile(folder / "f/a/inner.txt", "");
  ASSERT_EQ(mkfifo((folder / "f/c.pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("b.txt", (folder / "f/d.link").c_str()), 0);
  CFileFindLV find;
  ASSERT_TRUE(find.FindFile(lv::Utf8ToUtf16(folder / "f/*")));
  std::vector<std::pair<std::string, CFileFindLV::EItemKind>> items;
  while (find.FindNextFile()) items.emplace_back(lv::Utf16ToUtf8(find.GetItemName()), find.GetItemKind());
  // Entries come sorted by name with their kinds; a link is reported as a link and not followed,
  // and no entries for the folder itself or its parent appear.
  EXPECT_EQ(items, (std::vector<std::pair<std::string, CFileFindLV::EItemKind>>{{"a", CFileFindLV::ITEM_FOLDER},
                                                                                {"b.txt", CFileFindLV::ITEM_FILE},
                                                                                {"c.pipe", CFileFindLV::ITEM_OTHER},
                                                                                {"d.link", CFileFindLV::ITEM_LINK}}));
  EXPECT_EQ(lv::Utf16ToUtf8(find.GetItemRoot()), folder / "f");
}

TEST(FolderWalk, FindFile_MissingFolder_ReportsTheError) {
  CTempProgramFolder folder;
  CFileFindLV find;
  EXPECT_FALSE(find.FindFile(lv::Utf8ToUtf16(folder / "missing/*")));
  // A failed search leaves a nonzero error for the caller.
  EXPECT_NE(find.GetFindError(), 0);
  WriteFile(folder / "empty/.keep", "");
  ASSERT_EQ(unlink((folder / "empty/.keep").c_str()), 0);
  // An empty folder opens, but it yields no item.
  EXPECT_TRUE(find.FindFile(lv::Utf8ToUtf16(folder / "empty/*")));
  EXPECT_FALSE(find.FindNextFile());
}

TEST(FolderWalk, IsFolderItem_DescendDecisionBySizeTypeAndConverter) {
  CTempProgramFolder folder;
  struct CCase {
    const char* m_Name;
    int64_t m_Size;  // -1: a folder
    int32_t m_DocConverterInUse;
    bool m_Descend;
  };
  const CCase cases[] = {
      {"folder", -1, 0, true},
      {"folder.zip", -1, 0, true},  // an archive-named folder is still a folder
      {"small.log", 1000, 0, false},
      {"ten.log", CFileFindLV::kPartUnconvertedSize + 1, 0, true},
      {"ten.pdf", CFileFindLV::kPartUnconvertedSize + 1, 1, false},  // its converter reads it whole
      {"ten_unused.pdf", CFileFindLV::kPartUnconvertedSize + 1, 0, true},
      {"huge.pdf", CFileFindLV::kPartAlwaysSize + 1, 1, true},
      {"huge.zip", CFileFindLV::kPartAlwaysSize + 1, 0, false},  // archives are never cut
      {"edge.log", CFileFindLV::kPartUnconvertedSize, 0, false},
      {"x.lumenvale_search_archive", 10, 0, true},
  };
  for (const CCase& c : cases) {
    const std::string path = folder / (std::string("d/") + c.m_Name);
    if (c.m_Size < 0) {
      WriteFile(path + "/.keep", "");
    } else {
      lv::test::MakeSparseFile(path, c.m_Size);
    }
    // A fresh table per case, so the converter flag set here is the only difference from the
    // defaults.
    CFileTypeTable types;
    types.m_UseFlag[TYPE_XDOC2TXT] = c.m_DocConverterInUse;
    CFileFindLV find(&types);
    // A path without a wildcard finds just that one item, which FindNextFile then gives.
    ASSERT_TRUE(find.FindFile(lv::Utf8ToUtf16(path))) << c.m_Name;
    ASSERT_TRUE(find.FindNextFile());
    EXPECT_EQ(find.IsFolderItem(), c.m_Descend) << c.m_Name;
  }
}

TEST(FolderWalk, GetPathStat_FileFolderFifoAndMissing) {
  CTempProgramFolder folder;
  lv::test::WriteFileAt(folder / "f.txt", "12345", 2200000000);
  ASSERT_EQ(mkfifo((folder / "p").c_str(), 0600), 0);
  CPathStat info;
  ASSERT_TRUE(GetPathStat(lv::Utf8ToUtf16(folder / "f.txt"), &info));
  EXPECT_EQ(info.m_Size, 5);
  // A date past 2^31 seconds comes back whole.
  EXPECT_EQ(info.m_ModificationTime, 2200000000);
  EXPECT_TRUE(GetPathStat(lv::Utf8ToUtf16(folder.Path()), &info));
  // A FIFO is neither file nor folder, so it gives no information.
  EXPECT_FALSE(GetPathStat(lv::Utf8ToUtf16(folder / "p"), &info));
  EXPECT_FALSE(GetPathStat(lv::Utf8ToUtf16(folder / "missing"), &info));
  // After a failure the size is -1 and the time 0.
  EXPECT_EQ(info.m_Size, -1);
  EXPECT_EQ(info.m_ModificationTime, 0);
}

}  // namespace
