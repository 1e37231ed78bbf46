// A large file of one line, read as parts that cannot start at a line end:
// the word whose last character the fixed cut offset falls into is indexed
// whole in the part before the cut and found by a search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indexer/file_name_db.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "platform/utf16.h"
#include "search/keyword_search.h"
#include "storage/file_part_registry.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/text_encoding.h"

namespace {

constexpr size_t kMiB = 0x100000;
// The first part after the first MiB starts this far into the file when no
// line end follows the boundary within reach.
constexpr size_t kFirstFixedOffset = kMiB + 0x80000;

class LargeFileSearchTest : public lv::test::CSearchEngineTest {
 protected:
  void TearDown() override {
    CSearchEngineTest::TearDown();
    g_FilePartRegistry.Reset();
  }

  // The paths of the files the search for `key` finds, as the search worker runs it.
  std::vector<std::u16string> Search(const std::u16string& key) {
    CSearchRequest request;
    request.m_SearchText = key;
    PrepareSearchRequest(*m_Search, request);
    RequestSearch(*m_Workers, *m_Search);
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search, nullptr);
    m_Workers->m_SearchCtl.m_Request = 0;
    std::vector<std::u16string> paths;
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      std::u16string path;
      m_Index->m_fileNameDB.GetName(m_Search->m_HitFiles.GetInt(i), path);
      paths.push_back(path);
    }
    return paths;
  }
};

// Just over 10 MiB (so that the file is read as parts) of UTF-8 without a line end: Japanese first, for the detection,
// then runs of letters with 紫陽花 placed so that the first fixed cut offset
// falls into the second of the three bytes of 花.
TEST_F(LargeFileSearchTest, WordEndingInTheCharacterAtACutWithoutALineEnd_IsFound) {
  std::string bytes = lv::test::EncodeText("UTF-8", std::u16string(300, u'あ') + u" ");
  const std::string word = lv::test::EncodeText("UTF-8", u" 紫陽花 ");
  const size_t wordStart = kFirstFixedOffset - 1 - 7;  // the space, 紫 and 陽 before 花
  bytes += std::string(wordStart - bytes.size(), 'a');
  bytes += word;
  bytes += std::string(10 * kMiB + 0x10000 - bytes.size(), 'a');
  lv::test::WriteFile(m_Corpus / "one-line.log", bytes);
  ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
  ASSERT_EQ(Build(), BUILD_DONE);

  const std::u16string file = lv::Utf8ToUtf16(m_Corpus / "one-line.log");
  const std::vector<std::u16string> hits = Search(u"紫陽花");
  ASSERT_EQ(hits.size(), 1u);
  std::u16string hitFile;
  int32_t partNumber = -1;
  ASSERT_TRUE(lv::ParsePartPath(hits[0], &hitFile, &partNumber));
  EXPECT_EQ(lv::Utf16ToUtf8(hitFile), lv::Utf16ToUtf8(file));
  EXPECT_EQ(partNumber, 0);
}

}  // namespace
