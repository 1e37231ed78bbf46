// The text that the readers of RTF and Write documents write, laid out as
// the other readers lay theirs out: no blanks at the end of a line, no line
// end or tab doubled, no empty line. It counts its UTF-16 units, so that a
// reader can stop once its text is longer than XDoc2txt writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lv::convert {

class CTextLines {
 public:
  void Append(std::string_view utf8);
  void AppendCodePoint(uint32_t codePoint);
  void EndLine();
  // A tab between two pieces of a line (a tab stop, a table cell's end).
  void Tab();

  bool Empty() const { return m_Text.empty(); }
  size_t Units() const { return m_Units; }
  // The text, ended by a line end unless it is empty.
  std::string Take();

 private:
  void TrimBlanks();

  std::string m_Text;  // UTF-8
  size_t m_Units = 0;
};

}  // namespace lv::convert
