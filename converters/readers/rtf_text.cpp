#include "converters/readers/rtf_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "converters/readers/code_page_text.h"
#include "converters/readers/output_limits.h"
#include "converters/readers/text_lines.h"

namespace lv::convert {

namespace {

// Where the text of a group goes; the kinds come out in this order.
enum class EStream : uint8_t { Body, TextBoxes, Headers, Footers, Footnotes, Endnotes, Comments };
constexpr size_t kStreamCount = static_cast<size_t>(EStream::Comments) + 1;

enum class EDestination : uint8_t {
  Text,          // text of the group's stream
  Skipped,       // no text, in the group or in any group within it
  FontTable,     // the character sets and code pages of the fonts
  Alternatives,  // no text of its own: its \ud group (the Unicode form of
                 // \upr) or \shptxt group (a shape's text) has it
};

// The kind of byte that the writer marked the text as, whose font reads it.
enum class ECharacterKind : uint8_t { Unmarked, LowAnsi, HighAnsi, DoubleByte };

constexpr int32_t kDefaultFont = -1;

struct CGroup {
  EDestination m_Destination = EDestination::Text;
  EStream m_Stream = EStream::Body;
  bool m_Ignorable = false;       // after \*: a destination must follow
  int32_t m_FallbackBytes = 1;    // \ucN
  int32_t m_Font = kDefaultFont;  // \fN
  int32_t m_HighAnsiFont = kDefaultFont;
  int32_t m_DoubleByteFont = kDefaultFont;
  ECharacterKind m_Kind = ECharacterKind::Unmarked;
};

// What a control word does; the destinations come first.
enum class EAction : uint8_t {
  Skip,
  FontTable,
  Alternatives,
  UnicodeText,  // \ud
  ShapeText,    // \shptxt
  Stream,       // m_Value: the EStream
  Endnote,      // \ftnalt: the footnote is an endnote
  // text
  LineEnd,
  Tab,
  Character,  // m_Value: the code point
  // code pages
  DocumentCodePage,  // m_Value: the code page
  AnsiCodePage,
  DefaultFont,
  Font,
  AssociatedFont,
  Charset,
  FontCodePage,
  PlainCharacters,
  LowAnsi,
  HighAnsi,
  DoubleByte,
  // Unicode and binary data
  FallbackBytes,
  Unicode,
  Binary,
};

struct CAction {
  EAction m_Action;
  uint32_t m_Value = 0;
};

bool IsDestination(EAction action) { return action <= EAction::Stream; }

constexpr uint32_t Stream(EStream stream) { return static_cast<uint32_t>(stream); }

// Destinations that hold no text, apart by spaces.
constexpr std::string_view kDestinationsWithoutText =
    "aftncn aftnsep aftnsepc atnauthor atndate atnicn atnid atnparent atnref atntime atrfend atrfstart bkmkend "
    "bkmkstart blipuid colorschememapping colortbl comment datafield datastore defchp defpap docvar falt ffname "
    "filetbl fldinst fname ftncn ftnsep ftnsepc generator info keycode latentstyles listoverridetable listpicture "
    "listtable listtext nesttableprops nonesttables nonshppict objalias objclass objdata objname objsect objtime "
    "oldcprops oldpprops oldsprops oldtprops panose passwordhash pgdsctbl pict pn pnseclvl pntext pntxta pntxtb "
    "protusertbl revtbl rsidtbl rxe shppict shprslt sn sp stylesheet sv tc template themedata txe userprops "
    "wgrffmtfilter xe xmlnstbl xmlopen";

std::unordered_map<std::string_view, CAction> MakeControlWords() {
  std::unordered_map<std::string_view, CAction> words = {
      {"fonttbl", {EAction::FontTable}},
      {"upr", {EAction::Alternatives}},
      {"shpinst", {EAction::Alternatives}},
      {"ud", {EAction::UnicodeText}},
      {"shptxt", {EAction::ShapeText}},
      {"header", {EAction::Stream, Stream(EStream::Headers)}},
      {"headerl", {EAction::Stream, Stream(EStream::Headers)}},
      {"headerr", {EAction::Stream, Stream(EStream::Headers)}},
      {"headerf", {EAction::Stream, Stream(EStream::Headers)}},
      {"footer", {EAction::Stream, Stream(EStream::Footers)}},
      {"footerl", {EAction::Stream, Stream(EStream::Footers)}},
      {"footerr", {EAction::Stream, Stream(EStream::Footers)}},
      {"footerf", {EAction::Stream, Stream(EStream::Footers)}},
      {"footnote", {EAction::Stream, Stream(EStream::Footnotes)}},
      {"annotation", {EAction::Stream, Stream(EStream::Comments)}},
      {"ftnalt", {EAction::Endnote}},
      {"par", {EAction::LineEnd}},
      {"line", {EAction::LineEnd}},
      {"row", {EAction::LineEnd}},
      {"nestrow", {EAction::LineEnd}},
      {"sect", {EAction::LineEnd}},
      {"page", {EAction::LineEnd}},
      {"column", {EAction::LineEnd}},
      {"tab", {EAction::Tab}},
      {"cell", {EAction::Tab}},
      {"nestcell", {EAction::Tab}},
      {"emdash", {EAction::Character, 0x2014}},
      {"endash", {EAction::Character, 0x2013}},
      {"emspace", {EAction::Character, ' '}},
      {"enspace", {EAction::Character, ' '}},
      {"qmspace", {EAction::Character, ' '}},
      {"bullet", {EAction::Character, 0x2022}},
      {"lquote", {EAction::Character, 0x2018}},
      {"rquote", {EAction::Character, 0x2019}},
      {"ldblquote", {EAction::Character, 0x201C}},
      {"rdblquote", {EAction::Character, 0x201D}},
      {"ansi", {EAction::DocumentCodePage, 1252}},
      {"mac", {EAction::DocumentCodePage, 10000}},
      {"pc", {EAction::DocumentCodePage, 437}},
      {"pca", {EAction::DocumentCodePage, 850}},
      {"ansicpg", {EAction::AnsiCodePage}},
      {"deff", {EAction::DefaultFont}},
      {"f", {EAction::Font}},
      {"af", {EAction::AssociatedFont}},
      {"fcharset", {EAction::Charset}},
      {"cpg", {EAction::FontCodePage}},
      {"plain", {EAction::PlainCharacters}},
      {"loch", {EAction::LowAnsi}},
      {"hich", {EAction::HighAnsi}},
      {"dbch", {EAction::DoubleByte}},
      {"uc", {EAction::FallbackBytes}},
      {"u", {EAction::Unicode}},
      {"bin", {EAction::Binary}},
  };
  for (size_t at = 0; at < kDestinationsWithoutText.size();) {
    const size_t end = std::min(kDestinationsWithoutText.find(' ', at), kDestinationsWithoutText.size());
    words.emplace(kDestinationsWithoutText.substr(at, end - at), CAction{EAction::Skip});
    at = end + 1;
  }
  return words;
}

const std::unordered_map<std::string_view, CAction>& ControlWords() {
  static const std::unordered_map<std::string_view, CAction> words = MakeControlWords();
  return words;
}

// The code page of a font's character set (\fcharsetN); 0 for the default
// set and the unknown ones, which read in the document's code page.
int32_t CodePageOfCharset(int64_t charset) {
  static constexpr std::pair<int64_t, int32_t> kCodePages[] = {
      {0, 1252},   {2, 1252},   {77, 10000}, {78, 932},  {79, 949},   {80, 936},   {81, 950},   {128, 932},
      {129, 949},  {130, 1361}, {134, 936},  {136, 950}, {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
      {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250}, {254, 437},  {255, 437},
  };
  for (const auto& [set, codePage] : kCodePages) {
    if (set == charset) return codePage;
  }
  return 0;
}

// A document names no more fonts than this; the fonts past it read in the
// document's code page.
constexpr size_t kMaxFonts = 1 << 14;
// A numeric parameter stops growing here: no meaningful value comes near.
constexpr int64_t kParameterCap = int64_t{1} << 40;
// Bytes of text wait to be read together up to this many: a document of
// one long run of text is still read in pieces.
constexpr size_t kMaxRunBytes = 1 << 16;

// No double-byte code page has a trail byte below this.
constexpr uint8_t kLowestTrailByte = 0x40;

constexpr uint32_t kNoBreakSpace = 0xA0;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool IsHighSurrogate(int64_t code) { return code >= 0xD800 && code <= 0xDBFF; }
bool IsLowSurrogate(int64_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

class CRichTextReader {
 public:
  explicit CRichTextReader(std::string_view document) : m_Document(document) {}

  std::optional<std::string> Read(std::string* failure);

 private:
  CGroup& Top() { return m_Groups.back(); }
  bool InText() { return Top().m_Destination == EDestination::Text; }
  CTextLines& Out(EStream stream) { return m_Streams[static_cast<size_t>(stream)]; }
  bool Full() const;

  // The tokens; each moves m_At past itself.
  bool OpenGroup(std::string* failure);
  bool CloseGroup();  // true: the document's group ended
  void Control();
  void ControlSymbol(char symbol);
  void ControlWord(std::string_view name, bool hasParameter, int64_t parameter);

  void Destination(const CAction& action);
  // A token other than a control word right after \* ends the group's text.
  void NoDestinationFollowed();
  // Whether the next byte or symbol is one of the fallback bytes of the last
  // \uN character, which it then uses up.
  bool SkippedAsFallback();

  void Byte(uint8_t byte);
  void Unicode(int64_t parameter);
  void Character(uint32_t codePoint);
  void LineEnd();
  void Tab();
  // Writes out the bytes waiting in the run and a high surrogate left alone.
  void Flush();

  int32_t CodePageOfFont(int32_t font) const;
  int32_t CodePageOfHighByte(uint8_t byte);
  void SetFontCodePage(int32_t codePage, bool fromCharset);

  std::string_view m_Document;
  size_t m_At = 0;
  std::vector<CGroup> m_Groups;
  std::array<CTextLines, kStreamCount> m_Streams;
  CCodePageText m_CodePages;

  int32_t m_DocumentCodePage = kCodePageWestern;
  int32_t m_DefaultFont = kDefaultFont;
  struct CFontCodePage {
    int32_t m_CodePage = 0;
    bool m_FromCharset = false;
  };
  std::unordered_map<int32_t, CFontCodePage> m_FontCodePages;  // by font number
  int32_t m_FontBeingDefined = kDefaultFont;

  int64_t m_FallbackToSkip = 0;
  uint32_t m_HighSurrogate = 0;
  EStream m_HighSurrogateStream = EStream::Body;

  // Bytes of text read together in one code page, so that a double-byte
  // character's lead and trail byte meet.
  std::string m_Run;
  EStream m_RunStream = EStream::Body;
  int32_t m_RunCodePage = kCodePageWestern;
  bool m_RunHasHighBytes = false;
  bool m_TrailExpected = false;
};

std::optional<std::string> CRichTextReader::Read(std::string* failure) {
  std::string_view start = m_Document;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  start.remove_prefix(std::min(start.find_first_not_of(" \t\r\n"), start.size()));
  if (!start.starts_with("{\\rtf")) {
    *failure = "no RTF document: it does not start with {\\rtf";
    return std::nullopt;
  }
  m_At = m_Document.size() - start.size();
  while (m_At < m_Document.size() && !Full()) {
    const char c = m_Document[m_At];
    if (c == '{') {
      if (!OpenGroup(failure)) return std::nullopt;
    } else if (c == '}') {
      if (CloseGroup()) break;
    } else if (c == '\\') {
      Control();
    } else if (c == '\r' || c == '\n') {
      ++m_At;
    } else {
      NoDestinationFollowed();
      Byte(static_cast<uint8_t>(c));
      ++m_At;
      // A writer that leaves a double-byte character unescaped leaves its
      // trail byte so too, and that may be '\\', '{' or '}'.
      if (m_TrailExpected && m_At < m_Document.size() && static_cast<uint8_t>(m_Document[m_At]) >= kLowestTrailByte) {
        Byte(static_cast<uint8_t>(m_Document[m_At++]));
      }
    }
  }
  Flush();
  // The body is by far the longest text: the others join it.
  std::string text = m_Streams.front().Take();
  for (size_t stream = 1; stream < kStreamCount; ++stream) text += m_Streams[stream].Take();
  return text;
}

bool CRichTextReader::Full() const {
  size_t units = 0;
  for (const CTextLines& stream : m_Streams) units += stream.Units();
  return 2 * units > kMaxDocumentTextBytes;
}

bool CRichTextReader::OpenGroup(std::string* failure) {
  Flush();
  m_FallbackToSkip = 0;
  if (!m_Groups.empty()) NoDestinationFollowed();
  if (m_Groups.size() == kMaxRtfGroupDepth) {
    *failure = "groups nested deeper than " + std::to_string(kMaxRtfGroupDepth) + " levels";
    return false;
  }
  m_Groups.push_back(m_Groups.empty() ? CGroup() : Top());
  Top().m_Ignorable = false;
  ++m_At;
  return true;
}

bool CRichTextReader::CloseGroup() {
  Flush();
  m_FallbackToSkip = 0;
  ++m_At;
  const CGroup closed = Top();
  m_Groups.pop_back();
  if (m_Groups.empty()) return true;
  // A footnote, comment or header ends its text there.
  if (closed.m_Destination == EDestination::Text && closed.m_Stream != Top().m_Stream) Out(closed.m_Stream).EndLine();
  return false;
}

void CRichTextReader::Control() {
  ++m_At;
  if (m_At == m_Document.size()) return;
  if (!IsAsciiLetter(m_Document[m_At])) {
    ControlSymbol(m_Document[m_At++]);
    return;
  }
  const size_t nameStart = m_At;
  while (m_At < m_Document.size() && IsAsciiLetter(m_Document[m_At])) ++m_At;
  const std::string_view name = m_Document.substr(nameStart, m_At - nameStart);
  const bool negative = m_At + 1 < m_Document.size() && m_Document[m_At] == '-' && IsDigit(m_Document[m_At + 1]);
  if (negative) ++m_At;
  bool hasParameter = false;
  int64_t parameter = 0;
  for (; m_At < m_Document.size() && IsDigit(m_Document[m_At]); ++m_At) {
    hasParameter = true;
    if (parameter < kParameterCap) parameter = parameter * 10 + (m_Document[m_At] - '0');
  }
  if (negative) parameter = -parameter;
  // One space ends a control word and belongs to it.
  if (m_At < m_Document.size() && m_Document[m_At] == ' ') ++m_At;
  ControlWord(name, hasParameter, parameter);
}

void CRichTextReader::ControlSymbol(char symbol) {
  if (symbol == '*') {
    Flush();
    Top().m_Ignorable = true;
    return;
  }
  NoDestinationFollowed();
  switch (symbol) {
    case '\'': {
      const int high = m_At < m_Document.size() ? HexDigit(m_Document[m_At]) : -1;
      const int low = m_At + 1 < m_Document.size() ? HexDigit(m_Document[m_At + 1]) : -1;
      if (high < 0 || low < 0) return;
      m_At += 2;
      Byte(static_cast<uint8_t>(high << 4 | low));
      return;
    }
    case '\\':
    case '{':
    case '}':
      Byte(static_cast<uint8_t>(symbol));
      return;
    case '\r':
    case '\n':
      m_FallbackToSkip = 0;
      if (InText()) LineEnd();
      return;
    case '~':
      if (!SkippedAsFallback() && InText()) Character(kNoBreakSpace);
      return;
    case '_':
      if (!SkippedAsFallback() && InText()) Character('-');
      return;
    default:  // optional hyphens, index subentries and formulas' marks
      SkippedAsFallback();
      return;
  }
}

void CRichTextReader::ControlWord(std::string_view name, bool hasParameter, int64_t parameter) {
  const auto& words = ControlWords();
  const auto found = words.find(name);
  const CAction* action = found == words.end() ? nullptr : &found->second;
  m_FallbackToSkip = 0;
  if (!action || action->m_Action != EAction::Unicode) Flush();
  if (Top().m_Ignorable) {
    Top().m_Ignorable = false;
    if (!action || !IsDestination(action->m_Action)) {
      Top().m_Destination = EDestination::Skipped;
      return;
    }
  }
  if (!action) return;
  CGroup& group = Top();
  const bool inFontTable = group.m_Destination == EDestination::FontTable;
  const int32_t number = static_cast<int32_t>(std::clamp<int64_t>(parameter, kDefaultFont, INT32_MAX));
  switch (action->m_Action) {
    case EAction::Skip:
    case EAction::FontTable:
    case EAction::Alternatives:
    case EAction::UnicodeText:
    case EAction::ShapeText:
    case EAction::Stream:
      Destination(*action);
      return;
    case EAction::Endnote:
      if (group.m_Stream == EStream::Footnotes) group.m_Stream = EStream::Endnotes;
      return;
    case EAction::LineEnd:
      if (InText()) LineEnd();
      return;
    case EAction::Tab:
      if (InText()) Tab();
      return;
    case EAction::Character:
      if (InText()) Character(action->m_Value);
      return;
    case EAction::DocumentCodePage:
      m_DocumentCodePage = static_cast<int32_t>(action->m_Value);
      return;
    case EAction::AnsiCodePage:
      if (hasParameter && m_CodePages.Knows(number)) m_DocumentCodePage = number;
      return;
    case EAction::DefaultFont:
      m_DefaultFont = hasParameter ? number : kDefaultFont;
      return;
    case EAction::Font:
      if (inFontTable) {
        m_FontBeingDefined = hasParameter ? number : kDefaultFont;
        return;
      }
      group.m_Font = hasParameter ? number : kDefaultFont;
      if (group.m_Kind == ECharacterKind::HighAnsi) group.m_HighAnsiFont = group.m_Font;
      if (group.m_Kind == ECharacterKind::DoubleByte) group.m_DoubleByteFont = group.m_Font;
      return;
    case EAction::AssociatedFont:
      if (group.m_Kind == ECharacterKind::HighAnsi) group.m_HighAnsiFont = hasParameter ? number : kDefaultFont;
      if (group.m_Kind == ECharacterKind::DoubleByte) group.m_DoubleByteFont = hasParameter ? number : kDefaultFont;
      return;
    case EAction::Charset:
      if (inFontTable) SetFontCodePage(CodePageOfCharset(parameter), true);
      return;
    case EAction::FontCodePage:
      if (inFontTable && m_CodePages.Knows(number)) SetFontCodePage(number, false);
      return;
    case EAction::PlainCharacters:
      group.m_Font = group.m_HighAnsiFont = group.m_DoubleByteFont = kDefaultFont;
      group.m_Kind = ECharacterKind::Unmarked;
      return;
    case EAction::LowAnsi:
      group.m_Kind = ECharacterKind::LowAnsi;
      return;
    case EAction::HighAnsi:
      group.m_Kind = ECharacterKind::HighAnsi;
      return;
    case EAction::DoubleByte:
      group.m_Kind = ECharacterKind::DoubleByte;
      return;
    case EAction::FallbackBytes:
      group.m_FallbackBytes = std::max(number, 0);
      return;
    case EAction::Unicode:
      if (hasParameter) Unicode(parameter);
      return;
    case EAction::Binary:
      // The data follows the control word; a count past the end of the file
      // leaves nothing more to read.
      m_At += static_cast<size_t>(std::clamp<int64_t>(parameter, 0, static_cast<int64_t>(m_Document.size() - m_At)));
      return;
  }
}

void CRichTextReader::Destination(const CAction& action) {
  CGroup& group = Top();
  switch (group.m_Destination) {
    case EDestination::Skipped:
      return;
    case EDestination::FontTable:
      group.m_Destination = EDestination::Skipped;
      return;
    case EDestination::Alternatives:
      if (action.m_Action != EAction::UnicodeText && action.m_Action != EAction::ShapeText) {
        group.m_Destination = EDestination::Skipped;
        return;
      }
      break;
    case EDestination::Text:
      break;
  }
  switch (action.m_Action) {
    case EAction::Skip:
      group.m_Destination = EDestination::Skipped;
      return;
    case EAction::FontTable:
      group.m_Destination = EDestination::FontTable;
      m_FontBeingDefined = kDefaultFont;
      return;
    case EAction::Alternatives:
      group.m_Destination = EDestination::Alternatives;
      return;
    case EAction::UnicodeText:
      group.m_Destination = EDestination::Text;
      return;
    case EAction::ShapeText:
      group.m_Destination = EDestination::Text;
      group.m_Stream = EStream::TextBoxes;
      return;
    case EAction::Stream:
      group.m_Destination = EDestination::Text;
      group.m_Stream = static_cast<EStream>(action.m_Value);
      return;
    default:
      return;
  }
}

void CRichTextReader::NoDestinationFollowed() {
  if (!Top().m_Ignorable) return;
  Top().m_Ignorable = false;
  Top().m_Destination = EDestination::Skipped;
}

bool CRichTextReader::SkippedAsFallback() {
  if (m_FallbackToSkip == 0) return false;
  --m_FallbackToSkip;
  return true;
}

void CRichTextReader::Byte(uint8_t byte) {
  if (SkippedAsFallback() || !InText()) return;
  if (byte == '\t') {
    Tab();
    return;
  }
  // Controls are no text, and never a trail byte.
  if (byte < 0x20 || byte == 0x7F) return;
  if (m_TrailExpected) {
    m_TrailExpected = false;
  } else {
    if (m_Run.size() >= kMaxRunBytes) Flush();
    if (byte >= 0x80) {
      const int32_t codePage = CodePageOfHighByte(byte);
      if (m_RunHasHighBytes && codePage != m_RunCodePage) Flush();
      m_RunCodePage = codePage;
      m_RunHasHighBytes = true;
      m_TrailExpected = IsLeadByte(codePage, byte);
    }
    if (m_Run.empty()) m_RunStream = Top().m_Stream;
  }
  m_Run.push_back(static_cast<char>(byte));
}

void CRichTextReader::Unicode(int64_t parameter) {
  if (InText()) {
    // Written as a signed 16-bit number: the characters from U+8000 on are
    // negative.
    int64_t code = parameter < 0 ? parameter + 0x10000 : parameter;
    if (code < 0 || code > 0x10FFFF) code = kReplacementCharacter;
    if (m_HighSurrogate && IsLowSurrogate(code) && m_Run.empty()) {
      Out(m_HighSurrogateStream).AppendCodePoint(0x10000 + ((m_HighSurrogate - 0xD800) << 10) + (code - 0xDC00));
      m_HighSurrogate = 0;
    } else if (IsHighSurrogate(code)) {
      Flush();
      m_HighSurrogate = static_cast<uint32_t>(code);
      m_HighSurrogateStream = Top().m_Stream;
    } else if (code == '\t') {
      Tab();
    } else if (code >= 0x20) {
      Character(static_cast<uint32_t>(code));
    } else {
      Flush();
    }
  }
  m_FallbackToSkip = Top().m_FallbackBytes;
}

void CRichTextReader::Character(uint32_t codePoint) {
  Flush();
  Out(Top().m_Stream).AppendCodePoint(codePoint);
}

void CRichTextReader::LineEnd() {
  Flush();
  Out(Top().m_Stream).EndLine();
}

void CRichTextReader::Tab() {
  Flush();
  Out(Top().m_Stream).Tab();
}

void CRichTextReader::Flush() {
  if (m_HighSurrogate) {
    Out(m_HighSurrogateStream).AppendCodePoint(kReplacementCharacter);
    m_HighSurrogate = 0;
  }
  if (m_Run.empty()) return;
  if (m_RunHasHighBytes) {
    std::string utf8;
    m_CodePages.Decode(m_RunCodePage, m_Run, &utf8);
    Out(m_RunStream).Append(utf8);
  } else {
    Out(m_RunStream).Append(m_Run);
  }
  m_Run.clear();
  m_RunHasHighBytes = false;
  m_TrailExpected = false;
}

int32_t CRichTextReader::CodePageOfFont(int32_t font) const {
  if (font == kDefaultFont) font = m_DefaultFont;
  if (const auto found = m_FontCodePages.find(font); found != m_FontCodePages.end()) return found->second.m_CodePage;
  return m_DocumentCodePage;
}

// Text not marked as high-ANSI or double-byte reads as Word reads it: a
// byte that leads a double-byte character in the code page of the
// double-byte font starts one in that font when the current font has no
// double-byte characters.
int32_t CRichTextReader::CodePageOfHighByte(uint8_t byte) {
  const CGroup& group = Top();
  switch (group.m_Kind) {
    case ECharacterKind::HighAnsi:
      return CodePageOfFont(group.m_HighAnsiFont != kDefaultFont ? group.m_HighAnsiFont : group.m_Font);
    case ECharacterKind::DoubleByte:
      return CodePageOfFont(group.m_DoubleByteFont != kDefaultFont ? group.m_DoubleByteFont : group.m_Font);
    case ECharacterKind::Unmarked:
    case ECharacterKind::LowAnsi:
      break;
  }
  const int32_t codePage = CodePageOfFont(group.m_Font);
  if (!IsDoubleByteCodePage(codePage) && group.m_DoubleByteFont != kDefaultFont) {
    const int32_t doubleByte = CodePageOfFont(group.m_DoubleByteFont);
    if (IsDoubleByteCodePage(doubleByte) && IsLeadByte(doubleByte, byte)) return doubleByte;
  }
  return codePage;
}

// A character set decides a font's code page; a code page of its own
// (\cpgN) counts only for a font of the default character set.
void CRichTextReader::SetFontCodePage(int32_t codePage, bool fromCharset) {
  if (m_FontBeingDefined < 0 || codePage == 0) return;
  auto found = m_FontCodePages.find(m_FontBeingDefined);
  if (found == m_FontCodePages.end()) {
    if (m_FontCodePages.size() == kMaxFonts) return;
    found = m_FontCodePages.emplace(m_FontBeingDefined, CFontCodePage()).first;
  }
  if (!fromCharset && found->second.m_FromCharset) return;
  found->second = {codePage, fromCharset};
}

}  // namespace

std::optional<std::string> RichTextText(std::string_view document, std::string* failure) {
  return CRichTextReader(document).Read(failure);
}

}  // namespace lv::convert
