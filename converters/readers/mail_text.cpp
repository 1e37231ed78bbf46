/*
 * Turns a MIME message into text. ParsePart splits a part into its header fields and a body view,
 * and MailText prints the top part's shown headers before AppendText walks the part tree.
 * Multipart bodies are split at their boundary lines and each piece is parsed as a child part. A
 * message/rfc822 part is decoded and read as a nested message with its own headers. Only
 * text/plain and text/html parts are transfer-decoded, converted to UTF-8 and appended, each on
 * lines of its own. Every step down the tree adds one to the depth checked against kMaxDepth.
 */
#include "converters/readers/mail_text.h"

#include <cctype>
#include <utility>
#include <vector>

#include "converters/readers/html_text.h"
#include "converters/readers/text_encoding.h"
#include "converters/readers/text_pieces.h"

namespace lv::convert {

namespace {

// Nested messages and multiparts deeper than this are not read (a crafted
// message could otherwise nest until the stack runs out).
constexpr int kMaxDepth = 32;

// The header lines are written in this order, and each name is looked up lower-cased.
constexpr std::string_view kShownHeaders[] = {"Subject", "From", "To", "Cc", "Date"};

// m_Body views into the text the part was parsed from, so that text must outlive the part.
struct CPart {
  std::vector<std::pair<std::string, std::string>> m_Headers;  // lower-case name, unfolded value
  std::string_view m_Body;

  // Returns the first field with this name; a missing field and an empty one both give "", which
  // AppendHeaders skips.
  std::string Header(std::string_view name) const {
    for (const auto& [key, value] : m_Headers) {
      if (key == name) return value;
    }
    return "";
  }
};

// Splits a part into its header fields (continuation lines joined) and body.
CPart ParsePart(std::string_view text) {
  CPart part;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The min keeps `at` at the end when the last line has no line break.
    at = std::min(end + 1, text.size());
    if (line.empty()) break;
    // A folded line is joined to the field before it with one space; one that comes before any
    // field is read as a field of its own if it holds a colon.
    if ((line[0] == ' ' || line[0] == '\t') && !part.m_Headers.empty()) {
      part.m_Headers.back().second += " " + std::string(TrimBlanks(line));
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    part.m_Headers.emplace_back(LowerAscii(TrimBlanks(line.substr(0, colon))),
                                std::string(TrimBlanks(line.substr(colon + 1))));
  }
  // The body starts after the first empty line; a part with no empty line has an empty body.
  part.m_Body = text.substr(at);
  return part;
}

// The value before the first ';' of a header (lower case): "text/plain".
std::string MainValue(const std::string& header) { return LowerAscii(TrimBlanks(header.substr(0, header.find(';')))); }

// A parameter of a header such as Content-Type: `name=value` or `name="value"`.
std::string Parameter(const std::string& header, std::string_view name) {
  // The name is matched in a lower-cased copy and the value is cut from the original, so
  // `boundary="AbC"` gives AbC with its case kept.
  const std::string lower = LowerAscii(header);
  size_t at = 0;
  while ((at = lower.find(';', at)) != std::string::npos) {
    ++at;
    while (at < lower.size() && std::isspace(static_cast<unsigned char>(lower[at]))) ++at;
    if (lower.compare(at, name.size(), name) != 0) continue;
    size_t value = at + name.size();
    while (value < lower.size() && lower[value] == ' ') ++value;
    // A parameter whose name only begins with `name` (say "charsetx=") fails here, since no '='
    // follows the name.
    if (value >= lower.size() || lower[value] != '=') continue;
    ++value;
    while (value < lower.size() && lower[value] == ' ') ++value;
    if (value < header.size() && header[value] == '"') {
      const size_t close = header.find('"', value + 1);
      // A quote that is never closed runs to the end of the header.
      return header.substr(value + 1, (close == std::string::npos ? header.size() : close) - value - 1);
    }
    size_t end = value;
    while (end < header.size() && header[end] != ';' && !std::isspace(static_cast<unsigned char>(header[end]))) ++end;
    return header.substr(value, end - value);
  }
  return "";
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Each character adds 6 bits, and a byte is written whenever 8 are pending. For "TWE=", T and W
// give 'M' with 4 bits left, and E gives 'a'. Characters outside the alphabet, such as line
// breaks, are skipped, and the first '=' ends the input.
std::string DecodeBase64(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const int value = Base64Value(c);
    if (value < 0) continue;
    bits = bits << 6 | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>(bits >> count & 0xFF));
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Quoted-printable; in headers (`underscoreIsSpace`) '_' stands for a space.
std::string DecodeQuotedPrintable(std::string_view text, bool underscoreIsSpace) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '_' && underscoreIsSpace) {
      out.push_back(' ');
    } else if (c != '=') {
      out.push_back(c);
    } else if (at + 2 < text.size() && HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2])));
      at += 2;
    } else if (at + 1 < text.size() && (text[at + 1] == '\n' || text[at + 1] == '\r')) {
      at += text[at + 1] == '\r' && at + 2 < text.size() && text[at + 2] == '\n' ? 2 : 1;  // soft line break
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string DecodeTransfer(const CPart& part) {
  // Encodings other than these two (7bit, 8bit, binary, none) leave the body as it is.
  const std::string encoding = MainValue(part.Header("content-transfer-encoding"));
  if (encoding == "base64") return DecodeBase64(part.m_Body);
  if (encoding == "quoted-printable") return DecodeQuotedPrintable(part.m_Body, false);
  return std::string(part.m_Body);
}

// The bodies between the boundary lines of a multipart body.
std::vector<std::string_view> SplitMultipart(std::string_view body, const std::string& boundary) {
  std::vector<std::string_view> parts;
  if (boundary.empty()) return parts;
  const std::string delimiter = "--" + boundary;
  // Until the first delimiter line, start is npos, so the preamble is never kept.
  size_t start = std::string_view::npos;
  size_t at = 0;
  while (at <= body.size()) {
    size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(delimiter)) {
      if (start != std::string_view::npos) {
        // The line break before a delimiter belongs to the delimiter.
        size_t partEnd = at > 0 ? at - 1 : 0;
        // For "--b\r\nX\r\n--b--", the part ends before "\r\n", which gives "X".
        if (partEnd > start && body[partEnd - 1] == '\r') --partEnd;
        parts.push_back(body.substr(start, partEnd > start ? partEnd - start : 0));
      }
      // The closing "--b--" ends the split, so the epilogue and any piece that was never closed
      // are dropped.
      if (TrimBlanks(line.substr(delimiter.size())) == "--") break;
      start = std::min(end + 1, body.size());
    }
    at = end + 1;
  }
  return parts;
}

void AppendText(const CPart& part, int depth, std::string* out);

void AppendHeaders(const CPart& part, std::string* out) {
  for (std::string_view name : kShownHeaders) {
    const std::string value = part.Header(LowerAscii(name));
    if (!value.empty()) *out += std::string(name) + ": " + DecodeHeaderWords(value) + "\n";
  }
}

void AppendMultipart(const CPart& part, const std::string& type, int depth, std::string* out) {
  std::vector<CPart> children;
  // A multipart with no boundary parameter has no children, so it adds nothing.
  for (std::string_view body : SplitMultipart(part.m_Body, Parameter(part.Header("content-type"), "boundary"))) {
    children.push_back(ParsePart(body));
  }
  // The first plain-text alternative is taken alone; when none is plain (say only HTML), every
  // alternative is appended.
  if (type == "multipart/alternative") {
    for (const CPart& child : children) {
      if (MainValue(child.Header("content-type")) == "text/plain") return AppendText(child, depth + 1, out);
    }
  }
  for (const CPart& child : children) AppendText(child, depth + 1, out);
}

void AppendText(const CPart& part, int depth, std::string* out) {
  if (depth > kMaxDepth) return;
  const std::string contentType = part.Header("content-type");
  // A part with no Content-Type is read as plain text.
  const std::string type = contentType.empty() ? "text/plain" : MainValue(contentType);
  if (type.starts_with("multipart/")) return AppendMultipart(part, type, depth, out);
  if (type == "message/rfc822") {
    // `body` owns the decoded bytes that `message` views, and it stays alive until `message` is
    // done.
    const std::string body = DecodeTransfer(part);
    const CPart message = ParsePart(body);
    AppendHeaders(message, out);
    AppendText(message, depth + 1, out);
    return;
  }
  if (type != "text/plain" && type != "text/html") return;
  const std::string bytes = DecodeTransfer(part);
  const std::string charset = Parameter(contentType, "charset");
  std::string text;
  if (type == "text/plain") {
    text = CharsetToUtf8(bytes, charset);
  } else {
    // Without a charset in its header, an HTML part is read as a web page
    // is: a meta that says UTF-16 in ASCII bytes is wrong.
    text = HtmlToText(charset.empty() ? HtmlBytesToUtf8(bytes) : CharsetToUtf8(bytes, charset));
  }
  if (text.empty()) return;
  // Each text starts on a new line and ends with a line break, so texts from neighbouring parts
  // never run together.
  if (!out->empty() && out->back() != '\n') out->push_back('\n');
  *out += text;
  if (out->back() != '\n') out->push_back('\n');
}

}  // namespace

std::string DecodeHeaderWords(std::string_view value) {
  std::string out;
  bool afterWord = false;  // blanks between two encoded words are dropped
  size_t at = 0;
  while (at < value.size()) {
    const size_t start = value.find("=?", at);
    size_t charsetEnd = start == std::string_view::npos ? start : value.find('?', start + 2);
    size_t encodingEnd = charsetEnd == std::string_view::npos ? charsetEnd : value.find('?', charsetEnd + 1);
    // Finds "=?charset?X?text?=". Anything that does not match, including an encoding longer than
    // one character, is appended verbatim from `at` to the end.
    size_t end = encodingEnd == std::string_view::npos ? encodingEnd : value.find("?=", encodingEnd + 1);
    if (end == std::string_view::npos || encodingEnd != charsetEnd + 2) {
      out.append(value.substr(at));
      break;
    }
    const std::string_view between = value.substr(at, start - at);
    // "=?UTF-8?Q?a_b?= =?UTF-8?Q?c?=" gives "a bc": the blank between the two words is dropped,
    // while blanks before the first word are kept.
    if (!(afterWord && TrimBlanks(between).empty())) out.append(between);
    std::string charset(value.substr(start + 2, charsetEnd - start - 2));
    charset = charset.substr(0, charset.find('*'));  // RFC 2231 language suffix
    const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(value[charsetEnd + 1])));
    const std::string_view encoded = value.substr(encodingEnd + 1, end - encodingEnd - 1);
    // Any encoding letter other than B is decoded as Q, with '_' read as a space.
    const std::string bytes = encoding == 'B' ? DecodeBase64(encoded) : DecodeQuotedPrintable(encoded, true);
    out += CharsetToUtf8(bytes, charset);
    afterWord = true;
    at = end + 2;
  }
  return out;
}

std::string MailText(std::string_view message) {
  const CPart top = ParsePart(message);
  std::string out;
  AppendHeaders(top, &out);
  // The top part is at depth 0, so nested parts down to depth kMaxDepth are still read.
  AppendText(top, 0, &out);
  return out;
}

}  // namespace lv::convert
