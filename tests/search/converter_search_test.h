// The fixture of the searches over files that only converters read: the
// converter folders of the build (the archive lister, XDoc2txt and
// Fieldpluck) stand in the test's program folder and are in use, and the
// index is open, so that a build reads each file of the corpus as the
// program reads it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "indexer/file_name_db.h"
#include "indexer/file_types.h"
#include "indexer/index_open.h"
#include "search/keyword_search.h"
#include "tests/search/search_engine_test.h"

namespace lv::test {

// A file of the corpus and the words that each find it alone.
struct CWordsCase {
  std::string m_Name;
  std::string m_Bytes;
  std::vector<std::u16string> m_Words;
};

class CConverterSearchTest : public CSearchEngineTest {
 protected:
  void SetUp() override {
    CSearchEngineTest::SetUp();
    for (const char* folder :
         {"lumenvale_Packlister_wrapper", "lumenvale_xdoc2txt_wrapper", "lumenvale_Fieldpluck_wrapper"}) {
      std::filesystem::create_directory_symlink(std::string(LV_PROGRAM_BINARY_DIR) + "/" + folder, m_Program / folder);
    }
    m_Index->m_FileTypes.m_UseFlag[TYPE_PACKLISTER] = 1;
    m_Index->m_FileTypes.m_UseFlag[TYPE_XDOC2TXT] = 1;
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
  }

  // The names of the files holding `word`.
  std::vector<std::string> HitNames(const std::u16string& word) {
    CSearchRequest request;
    request.m_SearchText = word;
    PrepareSearchRequest(*m_Search, request);
    RequestSearch(*m_Workers, *m_Search);
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search);
    m_Workers->m_SearchCtl.m_Request = 0;
    std::vector<std::string> names;
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      names.push_back(NameOf(m_Search->m_HitFiles.GetInt(i)));
    }
    return names;
  }

  // Writes the files of `cases`, builds the index, and expects each word to
  // find its own file and no other.
  void ExpectEachWordFindsItsFileAlone(const std::vector<CWordsCase>& cases) {
    for (const CWordsCase& file : cases) WriteFile(m_Corpus / file.m_Name, file.m_Bytes);
    ASSERT_EQ(Build(), BUILD_DONE);
    for (const CWordsCase& file : cases) {
      for (const std::u16string& word : file.m_Words) {
        SCOPED_TRACE(file.m_Name + ": " + Utf16ToUtf8(word));
        EXPECT_EQ(HitNames(word), std::vector<std::string>{file.m_Name});
      }
    }
  }

  // The result of the last read of the file `name` (FSTAT_INDEXED,
  // FSTAT_READ_ERROR ...); -1 when it is not listed.
  int32_t ResultOf(const std::string& name) {
    int32_t result = -1;
    for (int32_t n = 0; n < m_Index->m_fileNameDB.GetFileCount(); ++n) {
      if (NameOf(n) == name) result = m_Index->m_fileNameDB.GetStatus(n) & kStatusResultMask;
    }
    return result;
  }

 private:
  std::string NameOf(int32_t fileNumber) {
    std::u16string path;
    m_Index->m_fileNameDB.GetName(fileNumber, path);
    return std::filesystem::path(Utf16ToUtf8(path)).filename().string();
  }
};

}  // namespace lv::test
