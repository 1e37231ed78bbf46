// The text that a document reader gathers, in UTF-8: blanks are not
// doubled at line and cell ends, and empty lines are not written. Once the
// text is longer than XDoc2txt writes (kMaxDocumentTextBytes of UTF-16),
// nothing more is added, and Full() tells the reader to stop.
#pragma once

#include <string>
#include <string_view>

#include "converters/readers/output_limits.h"

namespace lv::convert {

class CTextOut {
 public:
  void Append(std::string_view text) {
    if (!Full()) m_Text.append(text);
  }
  void EndLine() {
    TrimBlanks();
    if (!m_Text.empty() && m_Text.back() != '\n') m_Text.push_back('\n');
  }
  void EndCell() {
    TrimBlanks();
    if (!m_Text.empty() && m_Text.back() != '\n' && m_Text.back() != '\t') m_Text.push_back('\t');
  }
  void Space() {
    if (!m_Text.empty() && m_Text.back() != ' ' && m_Text.back() != '\n' && m_Text.back() != '\t') {
      m_Text.push_back(' ');
    }
  }
  // Every character takes two bytes of UTF-16 or more, and one to four of
  // UTF-8: a text of up to half the bound in bytes fits whatever it holds,
  // and only a longer one has its characters counted.
  bool Full() {
    if (2 * m_Text.size() <= kMaxDocumentTextBytes) return false;
    for (; m_Counted < m_Text.size(); ++m_Counted) {
      m_Characters += (static_cast<unsigned char>(m_Text[m_Counted]) & 0xC0) != 0x80;
    }
    return 2 * m_Characters > kMaxDocumentTextBytes;
  }
  std::string Take() {
    EndLine();
    return std::move(m_Text);
  }
  // The text as one value: no blank or line break at its end.
  std::string TakeValue() {
    while (!m_Text.empty() && (m_Text.back() == ' ' || m_Text.back() == '\t' || m_Text.back() == '\n')) PopBlank();
    return std::move(m_Text);
  }

 private:
  void TrimBlanks() {
    while (!m_Text.empty() && (m_Text.back() == ' ' || m_Text.back() == '\t')) PopBlank();
  }
  void PopBlank() {
    m_Text.pop_back();
    if (m_Counted > m_Text.size()) {
      m_Counted = m_Text.size();
      --m_Characters;
    }
  }
  std::string m_Text;
  size_t m_Counted = 0;  // bytes of m_Text whose characters m_Characters holds
  size_t m_Characters = 0;
};

}  // namespace lv::convert
