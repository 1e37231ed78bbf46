// The document reader on plain files: decoding in every supported code page,
// the converted-text cache, cancelled loads, files that change under the
// reader, lines and the view text, path rewriting and state reports.
#include "indexer/doc_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/md5.h"
#include "foundation/status_texts.h"
#include "foundation/wild_matcher.h"
#include "indexer/file_name_db.h"
#include "indexer/file_types.h"
#include "platform/utf16.h"
#include "storage/file_lv.h"
#include "storage/file_part_registry.h"
#include "storage/word_tree.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace {

using lv::test::CTempProgramFolder;
using lv::test::ReadFile;
using lv::test::WriteFile;

// Share mode passed to every load in this file.
constexpr uint32_t kShareDenyNone = 0x40;

std::string Encode(const char* charset, std::u16string_view text) { return lv::test::EncodeText(charset, text); }

std::string Utf16Le(std::u16string_view text) { return Encode("UTF-16LE", text); }

// Copies exactly GetLength units of the reader's text, so any zero units inside it still take part
// in the comparison.
std::u16string TextOf(CDocText& reader) {
  return std::u16string(reader.m_Text.GetCharPtr(0), static_cast<size_t>(reader.m_Text.GetLength()));
}

// MD5 of the raw bytes as written to disk; m_Digest must equal it whenever the reader digested the
// file itself.
lv::CMD5Digest DigestOf(const std::string& bytes) { return lv::MD5Digest(bytes.data(), bytes.size()); }

// The cache file of a content's text: the MD5 name of the content digest's
// name and the converter type (these tests decode every file as text).
std::string NameOf(const std::string& bytes) {
  // The name depends on nothing but the bytes and the converter type, so two files of equal
  // content map to one cache file.
  return lv::Utf16ToUtf8(lv::MD5NameOfText(lv::MD5DigestToName(DigestOf(bytes)), TYPE_TEXT));
}

// The names in the cache folder.
std::vector<std::string> CacheFiles(const CTempProgramFolder& folder) {
  std::vector<std::string> names;
  // The error_code overload makes a missing cache folder read as empty instead of throwing.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "_lv_cache", error)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted, so the lists compare without regard to directory order.
  std::sort(names.begin(), names.end());
  return names;
}

// Sees every state report; a hook may act at a given state.
class CRecordingOwner : public IDocTextOwner {
 public:
  explicit CRecordingOwner(CDocText& reader) : m_Reader(reader) {}
  // The code and the text are recorded before the hook runs, so a hook that throws or cancels
  // still leaves its state recorded.
  void OnReaderRefresh() override {
    m_States.push_back(m_Reader.m_StateCode);
    m_Texts.push_back(m_Reader.GetStateText());
    if (m_Hook) m_Hook(m_Reader.m_StateCode);
  }

  CDocText& m_Reader;
  std::vector<int32_t> m_States;
  std::vector<std::u16string> m_Texts;
  std::function<void(int32_t)> m_Hook;
};

class DocTextTest : public ::testing::Test {
 protected:
  DocTextTest() {
    // Each test gets its own temporary folder, whose _lv_cache child is where the cache files of
    // these loads appear.
    std::filesystem::create_directories(m_Folder / "_lv_cache");
    // Plain text only: the converters have tests of their own.
    for (int32_t& flag : m_Types.m_UseFlag) flag = 0;
    m_Reader.m_pFileTypes = &m_Types;
    // Tests cancel a load by setting m_Cancel, either before Load or from an owner hook.
    m_Reader.m_pCancel = &m_Cancel;
  }

  // Returns the path as UTF-16, the form that Load takes.
  std::u16string Write(const std::string& name, const std::string& bytes) {
    WriteFile(m_Folder / name, bytes);
    return lv::Utf8ToUtf16(m_Folder / name);
  }

  CTempProgramFolder m_Folder;
  CFileTypeTable m_Types;
  std::atomic<int32_t> m_Cancel{0};
  CDocText m_Reader;
};

// Two lines ended by CR LF, with kana and kanji, so every code-page case needs real multi-byte
// decoding.
const std::u16string kNovel =
    u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n"
    u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\r\n";

TEST_F(DocTextTest, Load_PlainFilesInEveryCodePage_GiveTheSameText) {
  struct CCase {
    const char* m_Name;
    std::string m_Bytes;
    std::u16string m_Text;
  };
  // Each case is loaded with CACHE_NONE. The digest covers the file's bytes with any byte-order
  // mark, while the text never holds the mark. UTF-16LE without a mark must still be recognized.
  const std::vector<CCase> cases = {
      {"UTF-8", Encode("UTF-8", kNovel), kNovel},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + Encode("UTF-8", kNovel), kNovel},
      {"Shift-JIS", Encode("windows-31j", kNovel), kNovel},
      {"EUC-JP", Encode("EUC-JP", kNovel), kNovel},
      {"UTF-16LE with byte-order mark", Utf16Le(u"\uFEFF" + kNovel), kNovel},
      {"UTF-16BE with byte-order mark", Encode("UTF-16BE", u"\uFEFF" + kNovel), kNovel},
      {"UTF-16LE without byte-order mark", Utf16Le(kNovel), kNovel},
      {"ASCII", "Plain ASCII words\r\nand a second line\r\n", u"Plain ASCII words\r\nand a second line\r\n"},
      {"empty", "", u""},
  };
  for (const CCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    const std::u16string path = Write(std::string(sample.m_Name) + ".txt", sample.m_Bytes);
    ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
    EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
    EXPECT_EQ(TextOf(m_Reader), sample.m_Text);
    EXPECT_EQ(m_Reader.m_Digest, DigestOf(sample.m_Bytes));
    EXPECT_EQ(m_Reader.GetPath(), path);
  }
}

TEST_F(DocTextTest, Load_BinaryVerdictByZeroBytes) {
  struct CCase {
    const char* m_Name;
    std::string m_Bytes;
    int32_t m_Result;
  };
  const std::vector<CCase> cases = {
      {"three zero bytes in a row", std::string("ab\0\0\0cd", 7), LOADRESULT_BINARY},
      {"zero bytes each before a space", std::string("ab\0 c\0 d", 8), LOADRESULT_TEXT},
      {"a zero byte before a letter", std::string("ab\0cd", 5), LOADRESULT_BINARY},
      {"three bytes, all zero", std::string(3, '\0'), LOADRESULT_TEXT},
      {"UTF-16 of ASCII", Utf16Le(u"\uFEFFplain words\r\n"), LOADRESULT_TEXT},
      {"long UTF-16 of ASCII", Utf16Le(u"\uFEFF" + std::u16string(100, u'w') + u"\r\n"), LOADRESULT_TEXT},
  };
  // A 0 unit before a blank passes the test of the text, so these are
  // binary by their bytes alone: a run of three zero bytes, at every place
  // from byte 2 to byte 18 (odd places in UTF-16LE, even ones in UTF-16BE).
  std::vector<std::string> runs;
  for (size_t letters = 0; letters <= 8; ++letters) {
    const std::u16string text = u"\uFEFF" + std::u16string(letters, u'w') + std::u16string(1, u'\0') + u" after\r\n";
    // With no letters, the little-endian bytes FF FE 00 00 20 00 hold only two zeros in a row, so
    // that text is left out. One letter gives FF FE 77 00 00 00, a run from byte 3.
    if (letters != 0) runs.push_back(Utf16Le(text));
    // Big-endian bytes put the run at byte 2 plus two per letter: FE FF 00 00 00 20 with no
    // letters.
    runs.push_back(Encode("UTF-16BE", text));
  }
  // Every case must load as done; only the verdict differs.
  for (const CCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    const std::u16string path = Write(std::string(sample.m_Name) + ".txt", sample.m_Bytes);
    ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
    EXPECT_EQ(m_Reader.m_LoadResult, sample.m_Result);
  }
  for (size_t at = 0; at < runs.size(); ++at) {
    SCOPED_TRACE(at);
    const std::u16string path = Write("run" + std::to_string(at) + ".txt", runs[at]);
    ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
    EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_BINARY);
  }
}

TEST_F(DocTextTest, Load_ZeroUnits_BecomeBlanksSoNoLineOrWordIsLost) {
  // A 0 before a blank passes the binary test; the second line starts with one.
  const std::u16string path = Write("zeros.txt", std::string("before\0 after\r\n\0 second line\r\nthird\r\n", 37));
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  ASSERT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
  // Each zero unit becomes a blank, so before and after are parted by two spaces, and the second
  // line starts with two blanks.
  EXPECT_EQ(TextOf(m_Reader), u"before  after\r\n  second line\r\nthird\r\n");

  CWildMatcher tables;
  CTree tree;
  tree.SetCharTables(&tables);
  m_Reader.RegisterWords(&tree, 1, KEYTYPE_UNCHANGED);
  // After RegisterWords, m_Count holds the number of lines fed to the tree.
  EXPECT_EQ(m_Reader.m_Count, 3);
  tree.BuildSortedArray();
  std::vector<std::u16string> words;
  for (const CTreeNode* node : tree.m_Sorted) words.emplace_back(node->Key(), static_cast<size_t>(node->KeyLength()));
  for (const std::u16string word : {u"after", u"second", u"line", u"third"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << lv::Utf16ToUtf8(word);
  }
  m_Reader.BuildViewText();
  // The view text keeps the blanks, and every line already ends in CR LF.
  EXPECT_EQ(std::u16string(m_Reader.GetViewText()), u"before  after\r\n  second line\r\nthird\r\n");
}

TEST_F(DocTextTest, Load_MissingFileOrFolder_Fails) {
  for (const std::string& name : {std::string("missing.txt"), std::string("folder")}) {
    SCOPED_TRACE(name);
    // Creating the folder again on each pass does no harm; it only has to exist for the folder
    // case.
    std::filesystem::create_directories(m_Folder / "folder");
    EXPECT_EQ(m_Reader.Load(lv::Utf8ToUtf16(m_Folder / name), kShareDenyNone, CACHE_NONE), LOAD_FAILED);
    EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_FAILED);
    // A failed load leaves the reader idle, with no text.
    EXPECT_EQ(m_Reader.m_StateCode, DOCSTATE_IDLE);
    EXPECT_EQ(m_Reader.m_Text.GetLength(), 0);
  }
}

TEST_F(DocTextTest, Load_SizeLimits_OfFilesAndExecutables) {
  // Sparse files of zero bytes: binary, so nothing is decoded.
  struct CCase {
    const char* m_Name;
    int64_t m_Size;
    int m_Result;
  };
  const std::vector<CCase> cases = {
      {"limit.exe", CDocText::kMaxExecutableBytes, LOAD_DONE},
      {"over.exe", CDocText::kMaxExecutableBytes + 1, LOAD_FAILED},
      {"over.txt", CDocText::kMaxRawBytes + 1, LOAD_FAILED},
  };
  for (const CCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    const std::u16string path = Write(sample.m_Name, "");
    // resize_file extends the empty file with zero bytes, so each file is binary and its size
    // alone decides the result.
    std::filesystem::resize_file(m_Folder / sample.m_Name, static_cast<uintmax_t>(sample.m_Size));
    EXPECT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), sample.m_Result);
    // A file within the limit loads as binary; one byte over the limit fails outright.
    EXPECT_EQ(m_Reader.m_LoadResult, sample.m_Result == LOAD_DONE ? LOADRESULT_BINARY : LOADRESULT_FAILED);
    // Removed at once, so the large sparse files do not pile up.
    std::filesystem::remove(m_Folder / sample.m_Name);
  }
}

TEST_F(DocTextTest, Load_SamePathAgain_KeepsTheLoadedTextUntilThePathIsCleared) {
  const std::u16string path = Write("a.txt", "first\r\n");
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  Write("a.txt", "second\r\n");
  // The same path loads as done without reading the rewritten file; only ClearPath makes the next
  // Load read it again.
  EXPECT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"first\r\n");
  m_Reader.ClearPath();
  EXPECT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"second\r\n");
}

TEST_F(DocTextTest, Load_ArchiveIsDigestedWholeAndKeepsOnlyItsHead) {
  // Its converter reads the archive itself; a change after its first MiB
  // must still give it another digest, and so another cache file.
  const std::string head(CDocText::kArchiveHeadBytes, 'a');
  // Both archives share the first kArchiveHeadBytes bytes and differ only after them, so equal
  // digests would mean the tail was skipped.
  const std::string first = head + std::string(0x80000, 'b');
  const std::string second = head + std::string(0x80000, 'c');
  struct CCase {
    std::string m_Name;
    std::string m_Bytes;
    size_t m_Kept;
  };
  const std::vector<CCase> cases = {
      {"one.zip", first, head.size()},
      {"two.zip", second, head.size()},
      {"small.zip", "tiny archive", 12},
  };
  for (const CCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    ASSERT_EQ(m_Reader.Load(Write(sample.m_Name, sample.m_Bytes), kShareDenyNone, CACHE_NONE), LOAD_DONE);
    EXPECT_EQ(m_Reader.m_Digest, DigestOf(sample.m_Bytes));
    // The text keeps at most the head: the large archives keep kArchiveHeadBytes, and the 12-byte
    // archive keeps all 12.
    EXPECT_EQ(static_cast<size_t>(m_Reader.m_Text.GetLength()), sample.m_Kept);
  }
}

// ------------------------------------------------------------------ parts of large files

// ASCII lines of varying length, each ended by CR LF.
std::string AsciiLines(size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "line " + std::to_string(line) + " " + std::string(size_t(20 + line % 97), char('a' + line % 26)) + "\r\n";
  }
  text.resize(size);
  return text;
}

class DocTextPartTest : public DocTextTest {
 protected:
  // The part registry is global, so its tables from one test are dropped before the next test
  // runs.
  void TearDown() override { g_FilePartRegistry.Reset(); }
};

TEST_F(DocTextPartTest, PartOfALargeFile_IsReadWithTheCodePageOfItsTable) {
  const std::u16string file = Write("big.log", AsciiLines(3 * CDocText::kReadPieceBytes + 500));
  const std::u16string part = lv::MakePartPath(file, 1);
  std::string bytes;
  int32_t tableCodePage = 0;
  {
    // The part's bytes and code page are first read through CFileLV, the view that the reader's
    // load must match.
    CFileLV reader;
    ASSERT_TRUE(reader.Open(part, CFile64::modeRead));
    bytes.resize(static_cast<size_t>(reader.GetLength()));
    ASSERT_EQ(reader.Read(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    // The code page of the part's table is what the reader must report as its first code page.
    tableCodePage = reader.GetPart()->m_CodePage;
    reader.Close();
  }
  ASSERT_EQ(m_Reader.Load(part, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
  // The bytes are ASCII, so each byte is one unit of the expected text.
  EXPECT_EQ(TextOf(m_Reader), std::u16string(bytes.begin(), bytes.end()));
  EXPECT_EQ(m_Reader.m_Digest, DigestOf(bytes));
  EXPECT_EQ(m_Reader.m_CodePage1, tableCodePage);
  // Exactly one cache file, named from the digest of the part's own bytes.
  EXPECT_EQ(CacheFiles(m_Folder), std::vector<std::string>{NameOf(bytes)});
}

TEST_F(DocTextPartTest, PartOfABinaryLargeFile_IsBinaryWithoutDigestOrCacheFile) {
  std::string bytes = AsciiLines(2 * CDocText::kReadPieceBytes);
  // Three zero bytes at offset 1000 fall in part 0 and make it binary.
  bytes.replace(1000, 3, std::string(3, '\0'));
  const std::u16string file = Write("big.bin.log", bytes);
  ASSERT_EQ(m_Reader.Load(lv::MakePartPath(file, 0), kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_BINARY);
  // A binary part keeps a zero digest and an emptied raw buffer, and nothing is cached for it.
  EXPECT_EQ(m_Reader.m_Digest, lv::CMD5Digest{});
  EXPECT_EQ(m_Reader.m_Raw.GetByteSize(), 0);
  EXPECT_TRUE(CacheFiles(m_Folder).empty());
}

// ------------------------------------------------------------------ cache

TEST_F(DocTextTest, ContentCache_SecondReadComesFromTheCacheAndAChangedFileDoesNot) {
  const std::string first = Encode("windows-31j", kNovel);
  const std::u16string path = Write("novel.txt", first);
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), kNovel);
  // Nonzero code pages mark a text decoded from the file; a text read from the cache has none.
  EXPECT_NE(m_Reader.m_CodePage1, 0);
  // The cache file holds the text as UTF-16LE, named by the content digest.
  EXPECT_EQ(CacheFiles(m_Folder), std::vector<std::string>{NameOf(first)});
  EXPECT_EQ(ReadFile(m_Folder / ("_lv_cache/" + NameOf(first))), Utf16Le(kNovel));

  // A text that only the cache holds shows that the second read comes from it.
  WriteFile(m_Folder / ("_lv_cache/" + NameOf(first)), Utf16Le(u"from the cache"));
  // ClearPath is needed here: a Load of the same path would keep the loaded text without looking
  // at the cache.
  m_Reader.ClearPath();
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"from the cache");
  EXPECT_EQ(m_Reader.m_CodePage1, 0);
  EXPECT_EQ(m_Reader.m_CodePage2, 0);
  // The digest is still that of the file's bytes, even though the text came from the cache.
  EXPECT_EQ(m_Reader.m_Digest, DigestOf(first));

  const std::string changed = Encode("UTF-8", u"変わった内容\r\n");
  Write("novel.txt", changed);
  m_Reader.ClearPath();
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  // The new content has a new digest, so it misses the old cache file and gets its own.
  EXPECT_EQ(TextOf(m_Reader), u"変わった内容\r\n");
  EXPECT_EQ(ReadFile(m_Folder / ("_lv_cache/" + NameOf(changed))), Utf16Le(u"変わった内容\r\n"));
}

TEST_F(DocTextTest, ContentCache_BinaryContentLeavesNoCacheFile) {
  const std::u16string path = Write("data.txt", std::string("ab\0\0\0cd", 7));
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_BINARY);
  EXPECT_TRUE(CacheFiles(m_Folder).empty());
}

TEST_F(DocTextTest, ContentCache_FileWrittenUnderATemporaryNameLeavesNoneBehind) {
  const std::u16string path = Write("a.txt", "cached words\r\n");
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  // Only the final name is in the folder afterwards, whatever name the file was first written
  // under.
  EXPECT_EQ(CacheFiles(m_Folder), std::vector<std::string>{NameOf("cached words\r\n")});
}

TEST_F(DocTextTest, ContentCache_DamagedCacheFileIsRebuilt) {
  const std::u16string path = Write("a.txt", "cached words\r\n");
  // A cache file of an odd length cannot hold UTF-16 units.
  WriteFile(m_Folder / ("_lv_cache/" + NameOf("cached words\r\n")), "odd");
  // The odd-length file is not taken as text; the file is decoded again.
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"cached words\r\n");
  // The damaged file is replaced by the decoded text as UTF-16LE.
  EXPECT_EQ(ReadFile(m_Folder / ("_lv_cache/" + NameOf("cached words\r\n"))), Utf16Le(u"cached words\r\n"));
}

TEST_F(DocTextTest, ContentCache_UnwritableCacheDoesNotFailADecodedLoad) {
  std::filesystem::remove_all(m_Folder / "_lv_cache");
  // A file where the folder should be: nothing can be written below it.
  WriteFile(m_Folder / "_lv_cache", "not a folder");
  const std::u16string path = Write("a.txt", "words to keep\r\n");
  EXPECT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  // The text is still decoded and returned even though the cache write cannot succeed.
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
  EXPECT_EQ(TextOf(m_Reader), u"words to keep\r\n");
}

TEST_F(DocTextTest, KnownDigestCache_HitReadsTheCachedText) {
  const std::u16string path = Write("a.txt", "on disk\r\n");
  const lv::CMD5Digest stored = DigestOf("on disk\r\n");
  // The cache file holds a text unlike the file's, so getting that text back proves a hit under
  // the stored digest's name.
  WriteFile(m_Folder / ("_lv_cache/" + NameOf("on disk\r\n")), Utf16Le(u"converted once"));
  ASSERT_EQ(m_Reader.LoadWithDigest(path, stored, kShareDenyNone, CACHE_BY_KNOWN_DIGEST), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"converted once");
  // m_Digest is the digest that was given.
  EXPECT_EQ(m_Reader.m_Digest, stored);
}

TEST_F(DocTextTest, KnownDigestCache_MissStoresUnderTheDigestOfTheContentRead) {
  // The file changed since its digest was stored: its new text must not be
  // cached under the old content's name.
  const lv::CMD5Digest stored = DigestOf("old content\r\n");
  const std::u16string path = Write("a.txt", "new content\r\n");
  ASSERT_EQ(m_Reader.LoadWithDigest(path, stored, kShareDenyNone, CACHE_BY_KNOWN_DIGEST), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"new content\r\n");
  // The only cache file is named from the new bytes; the stored digest names none.
  EXPECT_EQ(CacheFiles(m_Folder), std::vector<std::string>{NameOf("new content\r\n")});
}

// A load that knows its content by the time and size the build recorded
// takes the build's digest without digesting the bytes, which may be another
// content of that size: their text is cached under no digest, and an
// untouched copy of the content the build read keeps its own text. The file
// list's marker of a missing digest record names no content either.
TEST_F(DocTextTest, KnownDigestCache_TextIsCachedOnlyUnderTheDigestOfTheBytesRead) {
  const std::string original = "alpha one\r\n";
  const std::string rewritten = "alpha two\r\n";
  ASSERT_EQ(original.size(), rewritten.size());
  const int64_t fileTime = 1600000000;
  lv::CMD5Digest missingRecord;
  // A digest filled with kNoDigestByte, the file list's marker for a missing record.
  missingRecord.fill(CFileNameDB::kNoDigestByte);
  struct CCase {
    const char* m_Name;
    lv::CMD5Digest m_Digest;
  };
  const CCase cases[] = {
      {"the digest of the content the build read", DigestOf(original)},
      {"a missing digest record", missingRecord},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    std::filesystem::remove_all(m_Folder / "_lv_cache");
    // Two files of one size and one time: one rewritten since the build read it, the other an
    // untouched copy of what the build read.
    const std::pair<std::u16string, std::string> files[] = {{Write("rewritten.txt", rewritten), rewritten},
                                                            {Write("copy.txt", original), original}};
    for (const auto& [path, bytes] : files) {
      const timespec times[2] = {{static_cast<time_t>(fileTime), 0}, {static_cast<time_t>(fileTime), 0}};
      // Both access and modification times are set to fileTime, the time the known content is
      // recorded with.
      ASSERT_EQ(utimensat(AT_FDCWD, lv::Utf16ToUtf8(path).c_str(), times, 0), 0);
      CKnownContent known;
      known.m_Digest = c.m_Digest;
      known.m_StoredTime = static_cast<int32_t>(fileTime);
      known.m_StoredSize = static_cast<int32_t>(bytes.size());
      // The read is a minute after the recorded time, so the reader takes the given digest without
      // digesting the bytes.
      known.m_ReadTime = static_cast<int32_t>(fileTime + 60);
      known.m_CodePages = {lv::kCodePageWestern, 0};
      m_Reader.SetKnownContent(known);
      m_Reader.ClearPath();
      // The text is still the file's own bytes, read as Western, whichever digest is given.
      ASSERT_EQ(m_Reader.LoadWithDigest(path, c.m_Digest, kShareDenyNone, CACHE_BY_KNOWN_DIGEST), LOAD_DONE);
      EXPECT_EQ(TextOf(m_Reader), lv::Utf8ToUtf16(bytes));
    }
    EXPECT_TRUE(CacheFiles(m_Folder).empty());
  }
}

TEST_F(DocTextTest, KnownDigestCache_ZeroDigestUsesNoCache) {
  const std::u16string path = Write("a.txt", "words\r\n");
  ASSERT_EQ(m_Reader.LoadWithDigest(path, lv::CMD5Digest{}, kShareDenyNone, CACHE_BY_KNOWN_DIGEST), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"words\r\n");
  // A zero digest names no content, so no cache file is written.
  EXPECT_TRUE(CacheFiles(m_Folder).empty());
}

// The content the build read is known without a digest only while the file
// has the time and size the build recorded and that time lies before the
// second the build read it in: the reader then takes the build's digest and
// code pages (here UTF-16LE, which these UTF-8 bytes are not); otherwise it
// digests the bytes, which are not the build's, and detects their code page.
TEST_F(DocTextTest, KnownContent_TakenByTimeAndSizeOnlyBeforeTheSecondOfTheBuildsRead) {
  const std::string bytes = Encode("UTF-8", kNovel);
  const int64_t fileTime = 1600000000;
  const auto size = static_cast<int32_t>(bytes.size());
  struct CCase {
    const char* m_Name;
    int32_t m_StoredTime;
    int32_t m_StoredSize;
    int32_t m_ReadTime;
    bool m_Known;
  };
  const int32_t time = static_cast<int32_t>(fileTime);
  // Only the first case passes every check: same time and size, and a recorded time strictly
  // before the second of the read. A read time equal to the recorded time, 0, or earlier fails it.
  const CCase cases[] = {
      {"recorded time and size, read a minute later", time, size, time + 60, true},
      {"read within the second of the recorded time", time, size, time, false},
      {"time changed since", time - 5, size, time + 60, false},
      {"size changed since", time, size + 1, time + 60, false},
      {"never read by the build", time, size, 0, false},
      {"recorded time after the read", time, size, time - 60, false},
  };
  const lv::CMD5Digest buildDigest = DigestOf("the content the build read");
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    // The file is written anew for each case, so every case reads the same bytes at fileTime.
    const std::u16string path = Write("a.txt", bytes);
    const timespec times[2] = {{static_cast<time_t>(fileTime), 0}, {static_cast<time_t>(fileTime), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, lv::Utf16ToUtf8(path).c_str(), times, 0), 0);
    CKnownContent known;
    known.m_Digest = buildDigest;
    known.m_StoredTime = c.m_StoredTime;
    known.m_StoredSize = c.m_StoredSize;
    known.m_ReadTime = c.m_ReadTime;
    // UTF-16LE is not the encoding of these UTF-8 bytes, so m_CodePage1 shows whether the known
    // content was taken.
    known.m_CodePages = {lv::kCodePageUtf16Le, 0};
    m_Reader.SetKnownContent(known);
    m_Reader.ClearPath();
    ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
    EXPECT_EQ(m_Reader.m_Digest, c.m_Known ? buildDigest : DigestOf(bytes));
    EXPECT_EQ(m_Reader.m_CodePage1, c.m_Known ? lv::kCodePageUtf16Le : lv::kCodePageUtf8);
    // A taken content would read these bytes with the build's code page, so the text is checked
    // only when the code page is detected.
    if (!c.m_Known) {
      EXPECT_EQ(TextOf(m_Reader), kNovel);
    }
  }
}

TEST_F(DocTextTest, LoadWithDigest_UnknownCacheMode_IsRefused) {
  const std::u16string path = Write("a.txt", "words\r\n");
  EXPECT_EQ(m_Reader.LoadWithDigest(path, lv::CMD5Digest{}, kShareDenyNone, 3), LOAD_BAD_MODE);
}

// ------------------------------------------------------------------ cancel

TEST_F(DocTextTest, CancelledRead_HasItsOwnResultIsNeverCachedAndIsReadAgain) {
  const std::u16string path = Write("a.txt", "words\r\n");
  m_Cancel = 1;
  EXPECT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_CANCELLED);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_NONE);
  EXPECT_EQ(m_Reader.m_Text.GetLength(), 0);
  EXPECT_EQ(m_Reader.m_Digest, lv::CMD5Digest{});
  // The path is cleared, so the next Load of it reads the file again instead of keeping the empty
  // result as a same-path load would.
  EXPECT_EQ(m_Reader.GetPath(), u"");
  EXPECT_TRUE(CacheFiles(m_Folder).empty());

  m_Cancel = 0;
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"words\r\n");
  // Once the flag is cleared, the same load completes and is cached as usual.
  EXPECT_EQ(CacheFiles(m_Folder), std::vector<std::string>{NameOf("words\r\n")});
}

TEST_F(DocTextTest, CancelledDecode_HasItsOwnResultAndIsNeverCached) {
  CRecordingOwner owner(m_Reader);
  owner.m_Hook = [this](int32_t state) {
    // The owner sees DOCSTATE_DETECTING while the Shift-JIS bytes are being loaded, so the flag
    // rises during decoding.
    if (state == DOCSTATE_DETECTING) m_Cancel = 1;
  };
  m_Reader.m_pOwner = &owner;
  const std::u16string path = Write("a.txt", Encode("windows-31j", kNovel));
  EXPECT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_CANCELLED);
  // A cancel during decoding has the same effects as one before reading: no result, text, path or
  // cache file.
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_NONE);
  EXPECT_EQ(m_Reader.m_Text.GetLength(), 0);
  EXPECT_EQ(m_Reader.GetPath(), u"");
  EXPECT_TRUE(CacheFiles(m_Folder).empty());
}

TEST_F(DocTextTest, AnyLoad_ResetsTheDigestOfThePreviousContent) {
  const std::u16string first = Write("a.txt", "first\r\n");
  ASSERT_EQ(m_Reader.Load(first, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  ASSERT_NE(m_Reader.m_Digest, lv::CMD5Digest{});
  // A failed load clears m_Digest too, so the digest never outlives its content.
  EXPECT_EQ(m_Reader.Load(lv::Utf8ToUtf16(m_Folder / "missing.txt"), kShareDenyNone, CACHE_NONE), LOAD_FAILED);
  EXPECT_EQ(m_Reader.m_Digest, lv::CMD5Digest{});
}

TEST_F(DocTextTest, ExceptionDuringAContentLoad_ReleasesTheBusyKey) {
  CRecordingOwner owner(m_Reader);
  owner.m_Hook = [](int32_t state) {
    // Throws from inside the load while the content's key is marked busy.
    if (state == DOCSTATE_DETECTING) throw std::runtime_error("owner failed");
  };
  m_Reader.m_pOwner = &owner;
  const std::u16string path = Write("a.txt", "words\r\n");
  // The exception reaches the test through Load unchanged.
  EXPECT_THROW(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), std::runtime_error);
  CGrowBuffer& keys = ConvertingKeys();
  // Every slot must be back to 0 once the exception has left Load.
  for (int32_t i = 0; i < keys.GetInt64Count(); ++i) EXPECT_EQ(keys.GetInt64(i), 0) << i;
}

TEST_F(DocTextTest, FileThatShrinksWhileRead_GivesTheBytesActuallyRead) {
  // The file is longer than one read piece, so more reading remains when the hook cuts it to 5000
  // bytes.
  const std::string full = std::string(CDocText::kReadPieceBytes + 1000, 'x') + "\r\n";
  const std::string kept = full.substr(0, 5000);
  const std::u16string path = Write("shrinking.txt", full);
  CRecordingOwner owner(m_Reader);
  owner.m_Hook = [&](int32_t state) {
    // The file is cut on the READING report, while the reader is still reading it.
    if (state == DOCSTATE_READING) {
      ASSERT_EQ(truncate((m_Folder / "shrinking.txt").c_str(), 5000), 0);
    }
  };
  m_Reader.m_pOwner = &owner;
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
  // Digest and text follow the bytes that were actually read, not the size the file had at open.
  EXPECT_EQ(m_Reader.m_Digest, DigestOf(kept));
  EXPECT_EQ(TextOf(m_Reader), std::u16string(5000, u'x'));
}

// ------------------------------------------------------------------ lines

struct CLineCase {
  std::u16string m_Text;
  std::vector<std::u16string> m_Lines;  // GetLine up to its line end, until the end of the text
  // The expected view text, with every line ended by CR LF.
  std::u16string m_View;
};

void SetText(CDocText& reader, std::u16string_view text) {
  // Two bytes per unit. Line starts are cleared so that lines are collected again for the new
  // text.
  reader.m_Text.SetBytes(text.data(), static_cast<int32_t>(text.size() * 2));
  reader.m_LineStarts.Clear();
}

std::u16string LineAt(CDocText& reader, int32_t n) {
  const char16_t* line = reader.GetLine(n);
  size_t length = 0;
  while (line[length] != 0 && line[length] != u'\r' && line[length] != u'\n') ++length;
  return std::u16string(line, length);
}

TEST(DocTextLines, GetLineAndViewText_TableOfTexts) {
  // A lone CR ends a line, and a final line end adds no empty line. An empty text has no lines.
  // The view text ends every line, the last one too, with CR LF.
  const std::vector<CLineCase> cases = {
      {u"a\r\nb", {u"a", u"b"}, u"a\r\nb\r\n"},
      {u"a\nb", {u"a", u"b"}, u"a\r\nb\r\n"},
      {u"a\nb\n", {u"a", u"b"}, u"a\r\nb\r\n"},
      {u"a\r\n", {u"a"}, u"a\r\n"},
      {u"a\rb", {u"a", u"b"}, u"a\r\nb\r\n"},
      {u"a\n\nb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
      {u"", {}, u""},
  };
  for (const CLineCase& sample : cases) {
    SCOPED_TRACE(lv::Utf16ToUtf8(sample.m_Text));
    CDocText reader;
    SetText(reader, sample.m_Text);
    // CollectLines builds the line pointer table that GetLine and the count check use.
    reader.CollectLines();
    ASSERT_EQ(reader.m_LinePtrs.GetPtrCount(), static_cast<int32_t>(sample.m_Lines.size()));
    for (size_t n = 0; n < sample.m_Lines.size(); ++n) {
      EXPECT_EQ(LineAt(reader, static_cast<int32_t>(n)), sample.m_Lines[n]);
    }
    // Beyond the last line: the end of the text.
    EXPECT_EQ(*reader.GetLine(static_cast<int32_t>(sample.m_Lines.size()) + 5), 0);
    reader.BuildViewText();
    EXPECT_EQ(std::u16string(reader.GetViewText()), sample.m_View);
    EXPECT_EQ(reader.m_StateCode, DOCSTATE_NONE);
  }
}

TEST(DocTextLines, GetLine_SetsTheProgressFields) {
  CDocText reader;
  SetText(reader, u"ab\ncd\n");
  reader.GetLine(1);
  EXPECT_EQ(reader.m_Pos, 3);
  EXPECT_EQ(reader.m_Index, 3);
  EXPECT_EQ(reader.m_Count, 6);
}

TEST(DocTextLines, ViewLineStartsAndLineColumn) {
  CDocText reader;
  SetText(reader, u"ab\ncde\nf");
  reader.BuildViewText();  // "ab\r\ncde\r\nf\r\n"
  // The view text is ab CR LF cde CR LF f CR LF, so lines start at 0, 4 and 9, and any later line
  // gives its length, 12.
  EXPECT_EQ(reader.GetViewLineStart(0), 0);
  EXPECT_EQ(reader.GetViewLineStart(1), 4);
  EXPECT_EQ(reader.GetViewLineStart(2), 9);
  EXPECT_EQ(reader.GetViewLineStart(99), 12);
  int32_t column = -1, line = -1;
  // Offset 6 is the e of cde, two units after that line's start at 4.
  reader.GetLineColumn(6, &column, &line);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 2);
  reader.GetLineColumn(0, &column, &line);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 0);
}

TEST(DocTextLines, CopyTextFrom_KeepsTextLinesAndPathAfterTheSourceMovesOn) {
  CDocText source;
  SetText(source, u"ab\ncde\nf");
  source.BuildViewText();
  source.SetPath(u"/docs/a.txt");
  source.m_LoadResult = LOADRESULT_TEXT;
  CDocText copy;
  copy.CopyTextFrom(source);
  // The source loads another text: the copy's lines must not follow it.
  SetText(source, u"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz");
  // The source's text is freed, so the checks below pass only if the copy holds text, lines and
  // view text of its own.
  source.m_Text.FreeData();
  source.BuildViewText();
  // The copy's view text and line starts stay those of the first text.
  EXPECT_EQ(std::u16string(copy.GetViewText()), u"ab\r\ncde\r\nf\r\n");
  EXPECT_EQ(copy.GetViewLineStart(2), 9);
  EXPECT_EQ(copy.GetPath(), u"/docs/a.txt");
  EXPECT_EQ(copy.m_LoadResult, LOADRESULT_TEXT);
  ASSERT_NE(copy.GetLinePointer(1), nullptr);
  EXPECT_EQ(std::u16string(copy.GetLinePointer(1), 3), u"cde");
  EXPECT_EQ(LineAt(copy, 2), u"f");
}

TEST(DocTextLines, RegisterWords_FeedsEveryLineToTheTree) {
  CDocText reader;
  SetText(reader, u"alpha beta\r\ngamma\r\n\r\ndelta\r\n");
  CWildMatcher tables;
  CTree tree;
  tree.SetCharTables(&tables);
  reader.RegisterWords(&tree, 7, KEYTYPE_UNCHANGED);
  // Four lines, the empty third one included.
  EXPECT_EQ(reader.m_Count, 4);
  tree.BuildSortedArray();
  std::vector<std::u16string> words;
  for (const CTreeNode* node : tree.m_Sorted) words.emplace_back(node->Key(), static_cast<size_t>(node->KeyLength()));
  for (const std::u16string word : {u"alpha", u"beta", u"gamma", u"delta"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << lv::Utf16ToUtf8(word);
  }
}

// ------------------------------------------------------------------ paths

TEST(DocTextPaths, MapPath_RewritesOnlyPathsInsideThePrefix) {
  struct CCase {
    std::u16string m_Prefix, m_Replacement, m_Path, m_Mapped;
  };
  // A prefix matches only whole path parts: /data maps /data and /data/x.txt but not /database. An
  // empty replacement leaves every path as it is.
  const std::vector<CCase> cases = {
      {u"/data", u"/copy", u"/data/x.txt", u"/copy/x.txt"},
      {u"/data", u"/copy", u"/data", u"/copy"},
      {u"/data/", u"/copy/", u"/data/x.txt", u"/copy/x.txt"},
      {u"/data", u"/copy", u"/database/x.txt", u"/database/x.txt"},
      {u"/data", u"/copy", u"/other/x.txt", u"/other/x.txt"},
      {u"/data", u"/copy", u"/da", u"/da"},
      {u"/data", u"", u"/data/x.txt", u"/data/x.txt"},
      {u"/data", u"/a much longer replacement folder", u"/data/x", u"/a much longer replacement folder/x"},
  };
  for (const CCase& sample : cases) {
    CDocText reader;
    reader.SetPathMapping(sample.m_Prefix, sample.m_Replacement);
    EXPECT_EQ(reader.MapPath(sample.m_Path), sample.m_Mapped) << lv::Utf16ToUtf8(sample.m_Path);
  }
}

TEST(DocTextPaths, FileNameAndTitle) {
  CDocText reader;
  reader.SetPath(u"/a.b/report.final.docx");
  // The name is what follows the last slash. The title drops only the last dot and what follows
  // it, so a dot in a folder name does not count.
  EXPECT_EQ(reader.GetFileName(), u"report.final.docx");
  EXPECT_EQ(reader.GetFileTitle(), u"report.final");
  // A path with neither slash nor dot is its own name and title.
  reader.SetPath(u"readme");
  EXPECT_EQ(reader.GetFileName(), u"readme");
  EXPECT_EQ(reader.GetFileTitle(), u"readme");
}

// ------------------------------------------------------------------ state reports

TEST(DocTextState, ChangedCodesAreReportedAtOnceWithTheirText) {
  CDocText reader;
  CRecordingOwner owner(reader);
  reader.m_pOwner = &owner;
  reader.m_Pos = 5;
  reader.m_Total = 9;
  // Each SetStateCode reports at once; with an owner, the text is the state's text followed by
  // (m_Pos/m_Total), here (5/9).
  reader.SetStateCode(DOCSTATE_READING);
  reader.SetStateCode(DOCSTATE_READ_DONE);
  reader.SetStateCode(DOCSTATE_NONE);
  // Every change is reported in order, the final NONE included.
  EXPECT_EQ(owner.m_States, (std::vector<int32_t>{DOCSTATE_READING, DOCSTATE_READ_DONE, DOCSTATE_NONE}));
  ASSERT_EQ(owner.m_Texts.size(), 3u);
  EXPECT_EQ(owner.m_Texts[0], std::u16string(FormatReaderStateText(DOCSTATE_READING)) + u"(5/9)");
  // DOCSTATE_NONE has no text.
  EXPECT_EQ(owner.m_Texts[2], u"");
  EXPECT_EQ(reader.GetStateText(), u"");
}

TEST(DocTextState, ReaderWithoutOwner_KeepsTheCodeOnly) {
  CDocText reader;
  reader.SetStateCode(DOCSTATE_READING);
  EXPECT_EQ(reader.m_StateCode, DOCSTATE_READING);
  // Without an owner, no text is built, even for a state that has one.
  EXPECT_EQ(reader.GetStateText(), u"");
}

}  // namespace
