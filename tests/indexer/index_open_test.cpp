// Index open, version check, being-built mark, character-table record,
// deletion and key-bit index.
#include "indexer/index_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/char_tables.h"
#include "foundation/foundation_state.h"
#include "foundation/grow_buffer.h"
#include "indexer/indexer_state.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "storage/key_bit_db.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// Fixture over one program folder: the tests reach the index only through the two state objects it
// holds, and Reset stands in for a restart so that a later Open reads what an earlier one left on
// disk.
class CIndexOpenTest : public ::testing::Test {
 protected:
  // Each test starts from the same fresh pair of states that Reset makes after MakeIndex.
  void SetUp() override { Reset(); }

  // A fresh program state over the same program folder (a restart).
  void Reset() {
    // The foundation state is released first, and the old indexer state is released before its
    // replacement is created, so two indexer states never exist at once.
    m_Workers.reset();
    m_State.reset();
    m_State = std::make_unique<CIndexerState>();
    m_Workers = std::make_unique<CFoundationState>();
  }

  // Every open in these tests goes through OpenIndex with the fixture's two states; the flags pick
  // read-write or read-only, and the result is one of the INDEX_OPEN_ codes compared below.
  int Open(uint32_t flags) { return OpenIndex(*m_Workers, *m_State, flags); }

  // Creates the index with the given words (in key order), each posted to
  // file 0, the one file of the list, indexed, and closes it as a finished
  // build leaves it.
  void MakeIndex(const std::vector<std::u16string>& words) {
    // Creating the index needs the read-write open; a failed open ends the helper through ASSERT,
    // so the calling test goes on without an index.
    ASSERT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_OK);
    CGrowBuffer postings;
    // Every word gets the same postings, the ints 0 and 1, naming file 0.
    postings.AddInt(0);
    postings.AddInt(1);
    for (const std::u16string& word : words) {
      // The length is in bytes, two per UTF-16 unit, so "BANANA" passes 12; a negative result
      // means the record was not added.
      ASSERT_GE(m_State->m_WordDB.AddRecord(word.data(), static_cast<int32_t>(word.size() * 2), postings), 0);
    }
    const std::u16string path = u"/data/a.txt";
    // The path is the first file-name record, so it must come back as number 0, the file the
    // postings point at.
    ASSERT_EQ(m_State->m_fileNameDB.m_FName.AddRecord(path.data(), static_cast<int32_t>(path.size() * 2)), 0);
    m_State->m_fileNameDB.SetStatus(0, FSTAT_NEW | FSTAT_INDEXED);
    ASSERT_EQ(m_State->m_fileNameDB.Commit(), 0);
    ASSERT_EQ(m_State->m_WordDB.Commit(), 0);
    // The word database is closed and the states are dropped, so the next Open sees only what the
    // commits put on disk.
    m_State->m_WordDB.Close();
    Reset();
  }

  std::string FingerprintFile() const { return m_Folder / "_lv_index/m_CharTables.md5"; }

  // Builds paths inside one store folder, e.g. StoreFile("m_WordDB_Word", "CBaseDB0.cdb") gives
  // <folder>/_lv_index/m_WordDB_Word/CBaseDB0.cdb.
  std::string StoreFile(const std::string& store, const std::string& file) const {
    return m_Folder / ("_lv_index/" + store + "/" + file);
  }

  lv::test::CTempProgramFolder m_Folder;
  lv::test::CRecordingMessageBox m_Boxes;
  std::unique_ptr<CIndexerState> m_State;
  std::unique_ptr<CFoundationState> m_Workers;
};

TEST_F(CIndexOpenTest, FirstStart_CreatesFoldersAndEmptyStoresThatPassTheVersionCheck) {
  // Both flags are set to 1 beforehand so that the zeros checked after the open prove the open
  // reset them.
  m_Workers->m_SearchCtl.m_Stop = 1;
  m_Workers->m_DisplayCtl.m_Request = 1;
  EXPECT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_OK);
  EXPECT_TRUE(fs::is_directory(m_Folder / "_lv_index"));
  EXPECT_TRUE(fs::is_directory(m_Folder / "_lv_cache"));
  EXPECT_EQ(m_State->m_WordDB.GetCount(), 0);
  EXPECT_EQ(m_State->m_fileNameDB.GetFileCount(), 0);
  EXPECT_EQ(m_State->m_NgramMax, 3);
  // The open mode records the flags of the last successful open; a failed open leaves -1.
  EXPECT_EQ(m_State->m_IndexOpenMode, static_cast<int32_t>(kIndexOpenReadWrite));
  EXPECT_EQ(m_Workers->m_SearchCtl.m_Stop, 0);
  EXPECT_EQ(m_Workers->m_DisplayCtl.m_Request, 0);
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(CIndexOpenTest, ReadOnlyOpenWithoutIndex_Fails) {
  EXPECT_EQ(Open(kIndexOpenReadOnly), INDEX_OPEN_FAILED);
  EXPECT_EQ(m_State->m_IndexOpenMode, -1);
}

TEST_F(CIndexOpenTest, ReadOnlyOpen_ReadsTheWordsOfTheWriter) {
  MakeIndex({u"APPLE", u"BANANA"});
  ASSERT_EQ(Open(kIndexOpenReadOnly), INDEX_OPEN_OK);
  EXPECT_EQ(m_State->m_WordDB.GetCount(), 2);
  // Find takes the length in UTF-16 units (6 for BANANA), not bytes, and returns the record
  // number: 1, since APPLE sorts first.
  EXPECT_EQ(m_State->m_WordDB.Find(u"BANANA", 6), 1);
  EXPECT_EQ(m_State->m_IndexUpdateRunning, 0);
}

TEST_F(CIndexOpenTest, WordStoreOfAnotherVersion_ShowsTheMessageAndIsNotUsed) {
  MakeIndex({u"APPLE"});
  {
    std::fstream header(StoreFile("m_WordDB_Word", "CBaseDB0.cdb"), std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites the first four bytes of the word store's header with the little-endian int 2, a
    // version the open must refuse.
    const char version2[4] = {2, 0, 0, 0};
    header.write(version2, 4);
  }
  EXPECT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_FAILED);
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kIndexVersionMessage);
  // The refused store is left closed, so nothing later can read it by mistake.
  EXPECT_FALSE(m_State->m_WordDB.m_WordStore.IsOpen());
  EXPECT_EQ(m_State->m_IndexOpenMode, -1);
}

// Each way a store can be damaged: the open neither crashes nor uses the
// index, and offers the rebuild to the instance that holds the lock file.
struct CDamageCase {
  const char* m_Name;
  // Breaks one part of an index that MakeIndex has already built in the given folder.
  void (*m_Damage)(const lv::test::CTempProgramFolder& folder);
};

// resize_file cuts the file to the given number of bytes, leaving only a part of a record or
// header.
void TruncateFile(const std::string& path, uintmax_t size) { fs::resize_file(path, size); }

const CDamageCase kDamageCases[] = {
    {"WordDataTruncated",
     [](const lv::test::CTempProgramFolder& folder) {
       TruncateFile(folder / "_lv_index/m_WordDB_Word/CBaseDB2.cdb", 3);
     }},
    {"PostingOffsetsTruncated",
     [](const lv::test::CTempProgramFolder& folder) {
       TruncateFile(folder / "_lv_index/m_WordDB_FileNumber/CBaseDB1.cdb", 4);
     }},
    {"FileNameHeaderTruncated",
     [](const lv::test::CTempProgramFolder& folder) {
       TruncateFile(folder / "_lv_index/m_fileNameDB_FName/CBaseDB0.cdb", 100);
     }},
    {"InterruptedBuildMark", [](const lv::test::CTempProgramFolder&) { ASSERT_TRUE(SetBuildMark()); }},
    // New, empty stores would stand in for the removed word database, and
    // the indexed files would silently find nothing.
    {"WordDatabaseMissing",
     [](const lv::test::CTempProgramFolder& folder) {
       fs::remove_all(folder / "_lv_index/m_WordDB_Word");
       fs::remove_all(folder / "_lv_index/m_WordDB_FileNumber");
     }},
};

// Derives from the fixture, so every damage case builds, damages and opens its own index.
class CDamagedIndexTest : public CIndexOpenTest, public ::testing::WithParamInterface<CDamageCase> {};

TEST_P(CDamagedIndexTest, LockHolder_IsOfferedTheRebuildAndTheStoresStayClosed) {
  MakeIndex({u"APPLE", u"BANANA", u"CHERRY"});
  GetParam().m_Damage(m_Folder);
  // Answers are taken in order: No for the first open, Yes for the second.
  m_Boxes.ScriptAnswer(lv::IDNO);
  m_Boxes.ScriptAnswer(lv::IDYES);
  // With No the open reports the damage and leaves the index unused; with Yes on the next open it
  // asks for the rebuild instead.
  EXPECT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_DAMAGED);
  EXPECT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_REBUILD);
  ASSERT_EQ(m_Boxes.Shown().size(), 2u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kIndexDamagedMessage);
  // MB_DEFBUTTON2 makes No the default answer, so a careless Enter never deletes the index.
  EXPECT_EQ(m_Boxes.Shown()[0].m_Style & (lv::MB_YESNO | lv::MB_DEFBUTTON2), lv::MB_YESNO | lv::MB_DEFBUTTON2);
  EXPECT_FALSE(m_State->m_WordDB.m_WordStore.IsOpen());
  EXPECT_FALSE(m_State->m_fileNameDB.m_FName.IsOpen());
  EXPECT_EQ(m_State->m_IndexOpenMode, -1);
}

INSTANTIATE_TEST_SUITE_P(Damage, CDamagedIndexTest, ::testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// The keys of an index are cut and normalised with the character tables of
// the ICU that made it; with other tables its words would not be found.
TEST_F(CIndexOpenTest, IndexMadeWithOtherCharacterTables_IsRefusedWithTheRebuildOffer) {
  MakeIndex({u"APPLE"});
  ASSERT_TRUE(fs::is_regular_file(FingerprintFile()));
  std::u16string other = CharTablesFingerprint();
  // Flips the first character between '0' and '1', so the stored record differs from the current
  // fingerprint whatever that character was.
  other[0] = other[0] == u'0' ? u'1' : u'0';
  // The record holds the fingerprint as raw UTF-16 bytes, two per unit, with no terminator.
  lv::test::WriteFile(FingerprintFile(), std::string(reinterpret_cast<const char*>(other.data()), 2 * other.size()));

  m_Boxes.ScriptAnswer(lv::IDNO);
  m_Boxes.ScriptAnswer(lv::IDYES);
  EXPECT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_DAMAGED);
  EXPECT_FALSE(m_State->m_WordDB.m_WordStore.IsOpen());
  EXPECT_EQ(m_State->m_IndexOpenMode, -1);
  EXPECT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_REBUILD);
  // A read-only instance is refused with its own message and gets no rebuild offer; no answer is
  // scripted for it.
  EXPECT_EQ(Open(kIndexOpenReadOnly), INDEX_OPEN_DAMAGED);
  ASSERT_EQ(m_Boxes.Shown().size(), 3u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kIndexTablesMessage);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Style & (lv::MB_YESNO | lv::MB_DEFBUTTON2), lv::MB_YESNO | lv::MB_DEFBUTTON2);
  EXPECT_EQ(m_Boxes.Shown()[2].m_Text, kIndexTablesReadOnlyMessage);

  // After the rebuild's deletion the new index records the current tables.
  ASSERT_EQ(DeleteIndex(*m_State, true), 0);
  MakeIndex({u"APPLE"});
  EXPECT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_OK);
  // Still three boxes: the rebuilt index passed the tables check without a message.
  EXPECT_EQ(m_Boxes.Shown().size(), 3u);
}

// An index made before indexes recorded their tables is taken as made with
// the current ones; the first read-write open records them.
TEST_F(CIndexOpenTest, IndexWithoutTablesRecord_OpensAndTheLockHolderRecordsTheCurrentTables) {
  MakeIndex({u"APPLE"});
  ASSERT_TRUE(fs::remove(FingerprintFile()));
  EXPECT_EQ(Open(kIndexOpenReadOnly), INDEX_OPEN_OK);
  // A read-only open never writes the record, even when it is missing.
  EXPECT_FALSE(fs::exists(FingerprintFile()));
  Reset();
  EXPECT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_OK);
  EXPECT_EQ(m_State->m_WordDB.Find(u"APPLE", 5), 0);
  const std::u16string& current = CharTablesFingerprint();
  // The read-write open wrote the current fingerprint in the same raw UTF-16 form that the tables
  // test writes by hand.
  EXPECT_EQ(lv::test::ReadFile(FingerprintFile()),
            std::string(reinterpret_cast<const char*>(current.data()), 2 * current.size()));
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(CIndexOpenTest, ReadOnlyInstanceSeeingTheMark_UsesTheSavedStoresAndShowsTheUpdate) {
  MakeIndex({u"APPLE"});
  ASSERT_TRUE(SetBuildMark());
  EXPECT_EQ(Open(kIndexOpenReadOnly), INDEX_OPEN_OK);
  // A read-only instance does not take the mark for damage; it reads the committed stores and
  // flags that an update is running.
  EXPECT_EQ(m_State->m_IndexUpdateRunning, 1);
  EXPECT_EQ(m_State->m_WordDB.Find(u"APPLE", 5), 0);
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(CIndexOpenTest, ReadOnlyInstance_DamagedStoreIsRefusedWithoutTheRebuildOffer) {
  MakeIndex({u"APPLE", u"BANANA"});
  // Two bytes left of the word data file: less than the data of any of the two words.
  TruncateFile(m_Folder / "_lv_index/m_WordDB_Word/CBaseDB2.cdb", 2);
  EXPECT_EQ(Open(kIndexOpenReadOnly), INDEX_OPEN_DAMAGED);
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kIndexDamagedReadOnlyMessage);
}

TEST_F(CIndexOpenTest, DeleteIndex_RemovesEverythingAndAFreshOpenStartsEmpty) {
  MakeIndex({u"APPLE"});
  ASSERT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_OK);
  // A leftover run folder from an interrupted build, which the deletion has to take with the rest.
  lv::test::WriteFile(m_Folder / "_lv_index/m_WordDB00000000.tmp_Word/CBaseDB0.cdb", "left by a build");
  ASSERT_TRUE(SetBuildMark());
  std::vector<std::u16string> remaining = {u"stale"};
  // The remaining list is filled with the paths that could not be deleted; its stale entry shows
  // that it is cleared first.
  EXPECT_EQ(DeleteIndex(*m_State, true, nullptr, &remaining), 0);
  EXPECT_TRUE(remaining.empty());
  EXPECT_FALSE(fs::exists(m_Folder / "_lv_index"));
  EXPECT_FALSE(HasBuildMark());
  EXPECT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_OK);
  EXPECT_EQ(m_State->m_WordDB.GetCount(), 0);
}

TEST_F(CIndexOpenTest, DeleteIndex_RemovesLinksWithoutTouchingTheirTargets) {
  lv::test::CTempProgramFolder outside;
  // Points the program folder at m_Folder, so the index created here lies under it and the symlink
  // below is made inside that index.
  lv::OverrideProgramFolderForTest(m_Folder.Path16());
  lv::test::WriteFile(outside / "precious/a.txt", "keep");
  ASSERT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_OK);
  fs::create_directory_symlink(outside / "precious", m_Folder / "_lv_index/link");
  EXPECT_EQ(DeleteIndex(*m_State, true), 0);
  // symlink_status looks at the link itself, so this also fails if a dangling link were left
  // behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(m_Folder / "_lv_index")));
  // The link was removed rather than followed: the file it pointed at keeps its content.
  EXPECT_EQ(lv::test::ReadFile(outside / "precious/a.txt"), "keep");
}

TEST_F(CIndexOpenTest, DeleteIndex_WithoutTheLockFile_DeletesNothing) {
  MakeIndex({u"APPLE"});
  ASSERT_EQ(Open(kIndexOpenReadOnly), INDEX_OPEN_OK);
  // Without the lock file the deletion returns -1 and leaves every store in place for the restart
  // below.
  EXPECT_EQ(DeleteIndex(*m_State, false), -1);
  EXPECT_TRUE(fs::exists(m_Folder / "_lv_index/m_WordDB_Word/CBaseDB2.cdb"));
  Reset();
  ASSERT_EQ(Open(kIndexOpenReadOnly), INDEX_OPEN_OK);
  EXPECT_EQ(m_State->m_WordDB.GetCount(), 1);
}

TEST(DeleteRemainingMessage, ListsEveryPathOnItsOwnLine) {
  // The message text, then each path after a CRLF, with no trailing line break.
  EXPECT_EQ(FormatDeleteRemainingMessage({u"/p/_lv_index/a", u"/p/_lv_index/b"}),
            std::u16string(kDeleteRemainingMessage) + u"\r\n/p/_lv_index/a\r\n/p/_lv_index/b");
}

// The bucket file holds each filed key as its character codes and 0xFF.
std::string ReadKeyBitFile() { return lv::test::ReadFile(lv::Utf16ToUtf8(CKeyBitDB::BinaryDBPath())); }

TEST_F(CIndexOpenTest, KeyBitIndex_TakesWordsUpToTheFirstBeyondLatin1AndSkipsDateTokens) {
  // No-case key order: ASCII, then Latin-1, then everything else.
  MakeIndex(
      {u"ABC", u"LVTIME_1020200503_00000007_00000012_00100005", u"XYZ_9", u"\u00E9T\u00E9", u"\u3042\u3044", u"ZZZ"});
  ASSERT_EQ(Open(kIndexOpenReadWrite), INDEX_OPEN_OK);
  BuildKeyBitIndex(*m_Workers, *m_State);
  const std::string file = ReadKeyBitFile();
  CKeyBitDB codes;
  auto encoded = [&](std::u16string_view key) {
    std::string bytes;
    // Each UTF-16 unit is mapped through the key-bit code table to one byte, and 0xFF ends the
    // key; "ABC" becomes 4 bytes and "XYZ_9" 6.
    for (char16_t unit : key) bytes += static_cast<char>(codes.m_CharCode[unit]);
    return bytes + '\xFF';
  };
  EXPECT_NE(file.find(encoded(u"ABC")), std::string::npos);
  EXPECT_NE(file.find(encoded(u"XYZ_9")), std::string::npos);
  // The date token, the Latin-1 word (not in the alphabet) and everything
  // after the first word beyond U+00FF stay out.
  EXPECT_EQ(file.size(), encoded(u"ABC").size() + encoded(u"XYZ_9").size());
  // All six words are counted in the total, including those left out of the file.
  EXPECT_EQ(m_State->m_BuildTotal, 6);
}

TEST_F(CIndexOpenTest, BuildMark_SetAndCleared) {
  EXPECT_FALSE(HasBuildMark());
  EXPECT_TRUE(SetBuildMark());
  EXPECT_TRUE(HasBuildMark());
  // Clearing the mark is checked only through HasBuildMark; it returns nothing to test.
  ClearBuildMark();
  EXPECT_FALSE(HasBuildMark());
}

}  // namespace
