/*
 * Builds UTF-8 text and keeps m_Units in step with it, so every append, line end, tab and trim
 * also changes the count.
 */
#include "converters/readers/text_lines.h"

#include <utility>

#include "converters/readers/code_page_text.h"
#include "converters/readers/text_encoding.h"

namespace lv::convert {

void CTextLines::Append(std::string_view utf8) {
  m_Text.append(utf8);
  m_Units += Utf16Units(utf8);
}

void CTextLines::AppendCodePoint(uint32_t codePoint) {
  const size_t size = m_Text.size();
  AppendUtf8(&m_Text, codePoint);
  // Counts only the bytes that AppendUtf8 added after the old size.
  m_Units += Utf16Units(std::string_view(m_Text).substr(size));
}

void CTextLines::EndLine() {
  TrimBlanks();
  if (!m_Text.empty() && m_Text.back() != '\n') {
    m_Text.push_back('\n');
    ++m_Units;
  }
}

void CTextLines::Tab() {
  TrimBlanks();
  if (!m_Text.empty() && m_Text.back() != '\n') {
    m_Text.push_back('\t');
    ++m_Units;
  }
}

std::string CTextLines::Take() {
  EndLine();
  // The text is moved out, so the count starts again from zero.
  m_Units = 0;
  return std::move(m_Text);
}

void CTextLines::TrimBlanks() {
  while (!m_Text.empty() && (m_Text.back() == ' ' || m_Text.back() == '\t')) {
    m_Text.pop_back();
    // A space or tab is one byte and one UTF-16 unit.
    --m_Units;
  }
}

}  // namespace lv::convert
