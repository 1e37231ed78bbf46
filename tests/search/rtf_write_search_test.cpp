// A Japanese RTF document and a Japanese Windows Write document, built into
// the index through the real document converter of the program folder and
// searched with the keyword search: each word, in the body or beside it, is
// found in its file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "indexer/index_open.h"
#include "search/keyword_search.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/text_encoding.h"

namespace lv::test {
namespace {

namespace fs = std::filesystem;

std::string Sjis(std::u16string_view text) { return EncodeText("windows-31j", text); }

// `text` as RTF escapes of its code page 932 bytes.
std::string RtfBytes(std::u16string_view text) {
  std::string rtf;
  for (const char c : Sjis(text)) {
    static const char kDigits[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    rtf += std::string("\\'") + kDigits[byte >> 4] + kDigits[byte & 0xF];
  }
  return rtf;
}

// `text` as Word writes characters outside the document's code page.
std::string RtfUnicode(std::u16string_view text) {
  std::string rtf;
  for (const char16_t unit : text) rtf += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "?";
  return rtf;
}

struct CDocumentCase {
  std::string m_Name;
  std::string m_Bytes;
  std::vector<std::u16string> m_Words;  // each found in this document alone
};

std::vector<CDocumentCase> DocumentCases() {
  return {
      {"minutes.rtf",
       "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 Mincho;}}\\f0 " +
           RtfBytes(u"浅草橋の議事録") + "\\par\\uc1 " + RtfUnicode(u"見積書と設計図") + "{\\footnote\\pard " +
           RtfBytes(u"脚注の神保町") + "}\\par}",
       {u"浅草橋", u"見積書", u"設計図", u"神保町"}},
      {"letter.wri",
       WindowsWriteFile({{Sjis(u"御茶ノ水の手紙") + "\r\n"}, {"PICTURE", true}, {"Write letter\r\n"}}),
       {u"御茶ノ水", u"手紙", u"letter"}},
  };
}

class RtfWriteSearchTest : public CSearchEngineTest {
 protected:
  void SetUp() override {
    CSearchEngineTest::SetUp();
    for (const char* converter : {"lumenvale_xdoc2txt_wrapper", "lumenvale_Fieldpluck_wrapper"}) {
      fs::create_directory_symlink(std::string(LV_PROGRAM_BINARY_DIR) + "/" + converter, m_Program / converter);
    }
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
    std::u16string path;
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      m_Index->m_fileNameDB.GetName(m_Search->m_HitFiles.GetInt(i), path);
      names.push_back(fs::path(Utf16ToUtf8(path)).filename().string());
    }
    return names;
  }
};

TEST_F(RtfWriteSearchTest, JapaneseWordsOfRtfAndWriteDocuments_AreFoundInTheirFile) {
  const std::vector<CDocumentCase> cases = DocumentCases();
  for (const CDocumentCase& document : cases) WriteFile(m_Corpus / document.m_Name, document.m_Bytes);
  ASSERT_EQ(Build(), BUILD_DONE);
  for (const CDocumentCase& document : cases) {
    for (const std::u16string& word : document.m_Words) {
      SCOPED_TRACE(document.m_Name + ": " + Utf16ToUtf8(word));
      EXPECT_EQ(HitNames(word), std::vector<std::string>{document.m_Name});
    }
  }
}

}  // namespace
}  // namespace lv::test
