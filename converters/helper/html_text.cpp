/*
 * Turns HTML into plain text in one forward pass. Text between tags is entity-decoded and its
 * blanks folded; comments, scripts and styles are skipped; block elements end the current line and
 * table cells are set apart by tabs. Tag names and end markers are searched in a lowercased copy
 * of the same length, so matching ignores case while offsets stay valid in the original.
 */
#include "converters/helper/html_text.h"

#include <array>
#include <cctype>

#include "converters/helper/xml_reader.h"

namespace lv::convert {

namespace {

// These tags end the current line whether opening or closing. Consecutive ones give one line
// break, since EndLine adds none at a line's start.
constexpr std::array<std::string_view, 24> kBlockElements = {
    "br", "p",  "div", "tr", "li",    "h1",  "h2",         "h3", "h4",      "h5",      "h6",     "title",
    "dt", "dd", "ul",  "ol", "table", "pre", "blockquote", "hr", "section", "article", "header", "footer"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Appends text with runs of blanks folded into one space, as a browser shows it.
void AppendFolded(std::string_view text, std::string* out) {
  // A blank is dropped at the start of the output and after a space, tab or line break, so two
  // spaces and a line break between words become one space.
  for (char c : text) {
    if (IsBlank(c)) {
      if (!out->empty() && out->back() != ' ' && out->back() != '\n' && out->back() != '\t') out->push_back(' ');
    } else {
      out->push_back(c);
    }
  }
}

// Trailing spaces and tabs are trimmed first, and no break is added to empty output or after a
// break already there.
void EndLine(std::string* out) {
  while (!out->empty() && (out->back() == ' ' || out->back() == '\t')) out->pop_back();
  if (!out->empty() && out->back() != '\n') out->push_back('\n');
}

}  // namespace

std::string HtmlToText(std::string_view html) {
  std::string out;
  const std::string lower = Lower(html);
  size_t at = 0;
  while (at < html.size()) {
    const size_t open = html.find('<', at);
    const size_t textEnd = open == std::string_view::npos ? html.size() : open;
    AppendFolded(DecodeEntities(html.substr(at, textEnd - at), true), &out);
    if (open == std::string_view::npos) break;
    // An unterminated comment swallows the rest of the input.
    if (lower.compare(open, 4, "<!--") == 0) {
      const size_t close = lower.find("-->", open + 4);
      at = close == std::string::npos ? html.size() : close + 3;
      continue;
    }
    const bool closing = open + 1 < html.size() && html[open + 1] == '/';
    const size_t nameStart = open + 1 + (closing ? 1 : 0);
    size_t nameEnd = nameStart;
    while (nameEnd < html.size() && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
    const std::string name = lower.substr(nameStart, nameEnd - nameStart);
    // An empty name after a '<' that is followed by neither '/' nor '!' means the '<' was text.
    // Declarations such as '<!' and a bare '</' fall through and are skipped to their '>'.
    if (name.empty() && !closing && (nameStart >= html.size() || html[nameStart] != '!')) {
      out.push_back('<');  // a bare '<' in the text, as in "a < b"
      at = open + 1;
      continue;
    }
    size_t close = nameEnd;
    // Quoted attribute values may contain '>', so the tag ends at the first '>' outside quotes;
    // with none, the rest of the input is the tag.
    for (char quote = 0; close < html.size() && (quote || html[close] != '>'); ++close) {
      if (quote && html[close] == quote) {
        quote = 0;
      } else if (!quote && (html[close] == '"' || html[close] == '\'')) {
        quote = html[close];
      }
    }
    at = close < html.size() ? close + 1 : html.size();
    // The body is skipped up to the '>' of its closing tag; without one, the rest of the input is
    // dropped.
    if (!closing && (name == "script" || name == "style")) {
      const size_t end = lower.find("</" + name, at);
      const size_t endClose = end == std::string::npos ? std::string::npos : lower.find('>', end);
      at = endClose == std::string::npos ? html.size() : endClose + 1;
    } else if (name == "td" || name == "th") {
      // A cell opening mid-line gets a tab first, so <tr><td>a<td>b</tr> gives a, a tab, b, then a
      // line break.
      if (!closing && !out.empty() && out.back() != '\n') out.push_back('\t');
    } else {
      for (std::string_view block : kBlockElements) {
        if (name == block) EndLine(&out);
      }
    }
  }
  EndLine(&out);
  if (out == "\n") out.clear();
  return out;
}

std::string DeclaredHtmlCharset(std::string_view html) {
  // The first 4096 bytes are searched, lowercased, for the first charset= in either form. Leading
  // quotes and spaces are skipped, so <meta charset="Shift_JIS"> yields shift_jis.
  const std::string head = Lower(html.substr(0, 4096));
  const size_t found = head.find("charset=");
  if (found == std::string::npos) return "";
  size_t at = found + 8;
  while (at < head.size() && (head[at] == '"' || head[at] == '\'' || head[at] == ' ')) ++at;
  size_t end = at;
  while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
                               head[end] == '_' || head[end] == '.' || head[end] == ':')) {
    ++end;
  }
  return head.substr(at, end - at);
}

}  // namespace lv::convert
