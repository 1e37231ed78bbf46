#include "converters/readers/html_nesting.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <span>
#include <vector>

#include "converters/readers/text_pieces.h"

namespace lv::convert {

namespace {

constexpr size_t kNotFound = std::string_view::npos;

// What the tree building does with an element, by its tag.
enum ETagTrait : uint16_t {
  kVoid = 1 << 0,             // never holds children
  kSpecial = 1 << 1,          // stops the search for an element to close
  kClosesParagraph = 1 << 2,  // its start tag ends an open <p> in button scope
  kFormatting = 1 << 3,       // reopened by the parser after its parent closed
  kLeavesForeign = 1 << 4,    // inside svg or MathML, an HTML element again
  kMarker = 1 << 5,           // reopening stops at it (cells, captions, objects)
  kRawText = 1 << 6,          // its content is text up to its own end tag
  kScopeBoundary = 1 << 7,    // an end tag does not close what lies below it
  kMathBoundary = 1 << 8,     // MathML elements that bound a scope, HTML inside
  kSvgBoundary = 1 << 9,      // svg elements that bound a scope, HTML inside
  kImpliedEnd = 1 << 10,      // closed by the start of a sibling (li, p, option, ...)
  kHeading = 1 << 11,
  kBlockEnd = 1 << 12,      // its end tag closes it when it is in scope
  kEndsFrameset = 1 << 13,  // a <frameset> after it no longer replaces the body
};

constexpr std::array<uint16_t, GUMBO_TAG_LAST + 1> MakeTraits() {
  std::array<uint16_t, GUMBO_TAG_LAST + 1> traits{};
  const auto mark = [&traits](uint16_t trait, std::initializer_list<GumboTag> tags) {
    for (GumboTag tag : tags) traits[tag] |= trait;
  };
  mark(kVoid, {GUMBO_TAG_AREA, GUMBO_TAG_BASE,  GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
               GUMBO_TAG_COL,  GUMBO_TAG_EMBED, GUMBO_TAG_FRAME,    GUMBO_TAG_HR,      GUMBO_TAG_IMAGE,
               GUMBO_TAG_IMG,  GUMBO_TAG_INPUT, GUMBO_TAG_ISINDEX,  GUMBO_TAG_KEYGEN,  GUMBO_TAG_LINK,
               GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK,   GUMBO_TAG_WBR});
  mark(kSpecial,
       {GUMBO_TAG_ADDRESS,  GUMBO_TAG_APPLET,   GUMBO_TAG_AREA,     GUMBO_TAG_ARTICLE,    GUMBO_TAG_ASIDE,
        GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
        GUMBO_TAG_BR,       GUMBO_TAG_BUTTON,   GUMBO_TAG_CAPTION,  GUMBO_TAG_CENTER,     GUMBO_TAG_COL,
        GUMBO_TAG_COLGROUP, GUMBO_TAG_DD,       GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
        GUMBO_TAG_DL,       GUMBO_TAG_DT,       GUMBO_TAG_EMBED,    GUMBO_TAG_FIELDSET,   GUMBO_TAG_FIGCAPTION,
        GUMBO_TAG_FIGURE,   GUMBO_TAG_FOOTER,   GUMBO_TAG_FORM,     GUMBO_TAG_FRAME,      GUMBO_TAG_FRAMESET,
        GUMBO_TAG_H1,       GUMBO_TAG_H2,       GUMBO_TAG_H3,       GUMBO_TAG_H4,         GUMBO_TAG_H5,
        GUMBO_TAG_H6,       GUMBO_TAG_HEAD,     GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,     GUMBO_TAG_HR,
        GUMBO_TAG_HTML,     GUMBO_TAG_IFRAME,   GUMBO_TAG_IMAGE,    GUMBO_TAG_IMG,        GUMBO_TAG_INPUT,
        GUMBO_TAG_ISINDEX,  GUMBO_TAG_KEYGEN,   GUMBO_TAG_LI,       GUMBO_TAG_LINK,       GUMBO_TAG_LISTING,
        GUMBO_TAG_MAIN,     GUMBO_TAG_MARQUEE,  GUMBO_TAG_MENU,     GUMBO_TAG_MENUITEM,   GUMBO_TAG_META,
        GUMBO_TAG_NAV,      GUMBO_TAG_NOEMBED,  GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT,   GUMBO_TAG_OBJECT,
        GUMBO_TAG_OL,       GUMBO_TAG_P,        GUMBO_TAG_PARAM,    GUMBO_TAG_PLAINTEXT,  GUMBO_TAG_PRE,
        GUMBO_TAG_SCRIPT,   GUMBO_TAG_SECTION,  GUMBO_TAG_SELECT,   GUMBO_TAG_SOURCE,     GUMBO_TAG_STYLE,
        GUMBO_TAG_SUMMARY,  GUMBO_TAG_TABLE,    GUMBO_TAG_TBODY,    GUMBO_TAG_TD,         GUMBO_TAG_TEMPLATE,
        GUMBO_TAG_TEXTAREA, GUMBO_TAG_TFOOT,    GUMBO_TAG_TH,       GUMBO_TAG_THEAD,      GUMBO_TAG_TITLE,
        GUMBO_TAG_TR,       GUMBO_TAG_TRACK,    GUMBO_TAG_UL,       GUMBO_TAG_WBR,        GUMBO_TAG_XMP});
  mark(kClosesParagraph,
       {GUMBO_TAG_ADDRESS,    GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,  GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
        GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,    GUMBO_TAG_DL,         GUMBO_TAG_FIELDSET,
        GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER,     GUMBO_TAG_HGROUP,
        GUMBO_TAG_MAIN,       GUMBO_TAG_MENU,    GUMBO_TAG_NAV,    GUMBO_TAG_OL,         GUMBO_TAG_P,
        GUMBO_TAG_SECTION,    GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,     GUMBO_TAG_H1,         GUMBO_TAG_H2,
        GUMBO_TAG_H3,         GUMBO_TAG_H4,      GUMBO_TAG_H5,     GUMBO_TAG_H6,         GUMBO_TAG_PRE,
        GUMBO_TAG_LISTING,    GUMBO_TAG_FORM,    GUMBO_TAG_LI,     GUMBO_TAG_DD,         GUMBO_TAG_DT,
        GUMBO_TAG_PLAINTEXT,  GUMBO_TAG_HR,      GUMBO_TAG_XMP});
  mark(kFormatting,
       {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT, GUMBO_TAG_I,
        GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
  mark(kLeavesForeign,
       {GUMBO_TAG_B,      GUMBO_TAG_BIG,     GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY, GUMBO_TAG_BR,    GUMBO_TAG_CENTER,
        GUMBO_TAG_CODE,   GUMBO_TAG_DD,      GUMBO_TAG_DIV,        GUMBO_TAG_DL,   GUMBO_TAG_DT,    GUMBO_TAG_EM,
        GUMBO_TAG_EMBED,  GUMBO_TAG_FONT,    GUMBO_TAG_H1,         GUMBO_TAG_H2,   GUMBO_TAG_H3,    GUMBO_TAG_H4,
        GUMBO_TAG_H5,     GUMBO_TAG_H6,      GUMBO_TAG_HEAD,       GUMBO_TAG_HR,   GUMBO_TAG_I,     GUMBO_TAG_IMG,
        GUMBO_TAG_LI,     GUMBO_TAG_LISTING, GUMBO_TAG_MENU,       GUMBO_TAG_META, GUMBO_TAG_NOBR,  GUMBO_TAG_OL,
        GUMBO_TAG_P,      GUMBO_TAG_PRE,     GUMBO_TAG_RUBY,       GUMBO_TAG_S,    GUMBO_TAG_SMALL, GUMBO_TAG_SPAN,
        GUMBO_TAG_STRONG, GUMBO_TAG_STRIKE,  GUMBO_TAG_SUB,        GUMBO_TAG_SUP,  GUMBO_TAG_TABLE, GUMBO_TAG_TT,
        GUMBO_TAG_U,      GUMBO_TAG_UL,      GUMBO_TAG_VAR});
  mark(kMarker, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TD, GUMBO_TAG_TH,
                 GUMBO_TAG_TEMPLATE});
  mark(kRawText, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
                  GUMBO_TAG_NOFRAMES, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE, GUMBO_TAG_PLAINTEXT});
  mark(kScopeBoundary, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD,
                        GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
  mark(kMathBoundary,
       {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT, GUMBO_TAG_ANNOTATION_XML});
  mark(kSvgBoundary, {GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE});
  mark(kImpliedEnd, {GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTGROUP, GUMBO_TAG_OPTION, GUMBO_TAG_P,
                     GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC});
  mark(kHeading, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
  mark(kBlockEnd, {GUMBO_TAG_ADDRESS,  GUMBO_TAG_ARTICLE,    GUMBO_TAG_ASIDE,   GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BUTTON,
                   GUMBO_TAG_CENTER,   GUMBO_TAG_DETAILS,    GUMBO_TAG_DIR,     GUMBO_TAG_DIV,        GUMBO_TAG_DL,
                   GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,     GUMBO_TAG_HEADER,
                   GUMBO_TAG_HGROUP,   GUMBO_TAG_LISTING,    GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,       GUMBO_TAG_NAV,
                   GUMBO_TAG_OL,       GUMBO_TAG_PRE,        GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,    GUMBO_TAG_UL,
                   GUMBO_TAG_APPLET,   GUMBO_TAG_MARQUEE,    GUMBO_TAG_OBJECT,  GUMBO_TAG_DD,         GUMBO_TAG_DT});
  mark(kEndsFrameset, {GUMBO_TAG_TEMPLATE,  GUMBO_TAG_BODY,   GUMBO_TAG_HR,      GUMBO_TAG_PRE,     GUMBO_TAG_LI,
                       GUMBO_TAG_DT,        GUMBO_TAG_DD,     GUMBO_TAG_BR,      GUMBO_TAG_WBR,     GUMBO_TAG_IMAGE,
                       GUMBO_TAG_IMG,       GUMBO_TAG_IFRAME, GUMBO_TAG_EMBED,   GUMBO_TAG_OBJECT,  GUMBO_TAG_AREA,
                       GUMBO_TAG_TABLE,     GUMBO_TAG_INPUT,  GUMBO_TAG_BUTTON,  GUMBO_TAG_SELECT,  GUMBO_TAG_TEXTAREA,
                       GUMBO_TAG_KEYGEN,    GUMBO_TAG_APPLET, GUMBO_TAG_ISINDEX, GUMBO_TAG_LISTING, GUMBO_TAG_XMP,
                       GUMBO_TAG_PLAINTEXT, GUMBO_TAG_MARQUEE});
  return traits;
}

constexpr std::array<uint16_t, GUMBO_TAG_LAST + 1> kTraits = MakeTraits();

bool Has(GumboTag tag, uint16_t trait) { return (kTraits[tag] & trait) != 0; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool SameName(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

enum class ENamespace : uint8_t { Html, Svg, MathMl };

// The search for an element stops at these (besides the element).
enum class EScope { Default, ListItem, Button, Table, Select };

// One element the parser holds open, as far as this scan can tell.
struct COpenElement {
  GumboTag m_Tag;
  std::string_view m_Name;  // as written: elements gumbo does not know differ only by it
  ENamespace m_Namespace;
  bool m_HtmlInside;  // an svg or MathML element whose start tags are read as HTML

  bool Is(GumboTag tag) const { return m_Namespace == ENamespace::Html && m_Tag == tag; }
  bool IsSpecial() const {
    switch (m_Namespace) {
      case ENamespace::Html:
        return Has(m_Tag, kSpecial);
      case ENamespace::Svg:
        return Has(m_Tag, kSvgBoundary);
      case ENamespace::MathMl:
        return Has(m_Tag, kMathBoundary);
    }
    return false;
  }
  bool BoundsScope() const { return m_Namespace == ENamespace::Html ? Has(m_Tag, kScopeBoundary) : IsSpecial(); }
};

// A tag as the tokenizer reads it: name, attributes (skipped), end.
struct CTag {
  std::string_view m_Name;
  bool m_SelfClosing = false;
  bool m_StylesFont = false;    // a color, face or size attribute: such a <font> leaves svg and MathML
  bool m_HtmlEncoding = false;  // encoding="text/html" (or XHTML): HTML inside a MathML annotation
  bool m_Hidden = false;        // type="hidden"
  size_t m_End = kNotFound;     // just past its '>'; kNotFound when the page ends inside it
};

// Elements a table part opens on its own when the markup leaves them out.
constexpr GumboTag kImpliedSectionAndRow[] = {GUMBO_TAG_TBODY, GUMBO_TAG_TR};

// Where a start tag goes: the open elements from `m_Keep` up close first,
// then `m_Implied` open, then the element itself.
struct CPlacement {
  size_t m_Keep;
  std::span<const GumboTag> m_Implied;
};

// Follows the markup as gumbo's tree building would (implied end tags,
// scopes, tables, selects, framesets, svg and MathML, raw text), so that the
// depth it counts is the parser's for the pages people write and for the
// nestings a hostile page builds. Where the rules would need more than this
// scan keeps, it errs towards counting deeper: a real page is then cut a
// little early at worst.
class CNestingScan {
 public:
  explicit CNestingScan(std::string_view html) : m_Html(html) {}

  CCappedMarkup Run() {
    size_t at = 0;
    while (at != kNotFound && at < m_Html.size()) {
      const size_t open = m_Html.find('<', at);
      if (m_FramesetOk && !TrimBlanks(m_Html.substr(at, open - at)).empty()) m_FramesetOk = false;
      at = open == kNotFound ? kNotFound : Step(open);
    }
    m_Result.m_Markup.append(m_Html.substr(m_Copied));
    return std::move(m_Result);
  }

 private:
  // Reads the markup that starts with the '<' at `open`; returns where the
  // scan goes on, or kNotFound when the rest of the page is text to it.
  size_t Step(size_t open) {
    const std::string_view rest = m_Html.substr(open);
    if (rest.starts_with("<!--")) return CommentEnd(open + 4);
    if (rest.size() < 3) return kNotFound;
    if (rest[1] == '!' || rest[1] == '?') return PastNext('>', open + 2);  // doctype, CDATA, bogus comment
    if (rest[1] == '/') {
      if (!IsAsciiLetter(rest[2])) return PastNext('>', open + 2);
      const CTag tag = ScanTag(open + 2);
      if (tag.m_End != kNotFound) Close(tag, TagOf(tag));
      return tag.m_End;
    }
    if (!IsAsciiLetter(rest[1])) return open + 1;
    const CTag tag = ScanTag(open + 1);
    return tag.m_End == kNotFound ? kNotFound : Open(tag, TagOf(tag), open);
  }

  static GumboTag TagOf(const CTag& tag) {
    return gumbo_tagn_enum(tag.m_Name.data(), static_cast<unsigned int>(tag.m_Name.size()));
  }

  size_t PastNext(char c, size_t from) const {
    const size_t found = m_Html.find(c, from);
    return found == kNotFound ? kNotFound : found + 1;
  }

  // The earliest end the tokenizer may give a comment: "<!-->", "<!--->",
  // then "-->" or "--!>".
  size_t CommentEnd(size_t from) const {
    const std::string_view rest = m_Html.substr(from);
    if (rest.starts_with(">")) return from + 1;
    if (rest.starts_with("->")) return from + 2;
    for (size_t dashes = m_Html.find("--", from); dashes != kNotFound; dashes = m_Html.find("--", dashes + 1)) {
      const std::string_view after = m_Html.substr(dashes + 2);
      if (after.starts_with(">")) return dashes + 3;
      if (after.starts_with("!>")) return dashes + 4;
    }
    return kNotFound;
  }

  CTag ScanTag(size_t at) const {
    CTag tag;
    const size_t size = m_Html.size();
    const auto nameEnds = [this](size_t i) { return IsBlank(m_Html[i]) || m_Html[i] == '/' || m_Html[i] == '>'; };
    size_t end = at;
    while (end < size && !nameEnds(end)) ++end;
    tag.m_Name = m_Html.substr(at, end - at);
    at = end;
    while (at < size) {
      const char c = m_Html[at];
      if (c == '>') {
        tag.m_End = at + 1;
        return tag;
      }
      ++at;
      if (c == '/') {
        tag.m_SelfClosing = at < size && m_Html[at] == '>';
        continue;
      }
      if (IsBlank(c)) continue;
      const size_t nameStart = at - 1;
      while (at < size && !nameEnds(at) && m_Html[at] != '=') ++at;
      const std::string_view name = m_Html.substr(nameStart, at - nameStart);
      tag.m_StylesFont |= SameName(name, "color") || SameName(name, "face") || SameName(name, "size");
      while (at < size && IsBlank(m_Html[at])) ++at;
      if (at == size || m_Html[at] != '=') continue;
      ++at;
      while (at < size && IsBlank(m_Html[at])) ++at;
      size_t valueStart = at;
      size_t valueEnd;
      if (at < size && (m_Html[at] == '"' || m_Html[at] == '\'')) {
        valueStart = at + 1;
        at = PastNext(m_Html[at], at + 1);
        if (at == kNotFound) return tag;
        valueEnd = at - 1;
      } else {
        while (at < size && !IsBlank(m_Html[at]) && m_Html[at] != '>') ++at;
        valueEnd = at;
      }
      const std::string_view value = m_Html.substr(valueStart, valueEnd - valueStart);
      if (SameName(name, "encoding")) {
        tag.m_HtmlEncoding = SameName(value, "text/html") || SameName(value, "application/xhtml+xml");
      } else if (SameName(name, "type")) {
        tag.m_Hidden = SameName(value, "hidden");
      }
    }
    return tag;
  }

  // Whether the end tag (or, `endTag` false, the start tag) named `name`
  // starts at `at`.
  bool TagAt(size_t at, std::string_view name, bool endTag) const {
    const std::string_view opener = endTag ? "</" : "<";
    const size_t after = at + opener.size() + name.size();
    return after < m_Html.size() && m_Html.substr(at).starts_with(opener) &&
           SameName(m_Html.substr(at + opener.size(), name.size()), name) &&
           (IsBlank(m_Html[after]) || m_Html[after] == '/' || m_Html[after] == '>');
  }

  // Past the end tag that closes the text of a style, title, textarea, ...
  size_t RawTextEnd(size_t from, std::string_view name) const {
    for (size_t close = m_Html.find("</", from); close != kNotFound; close = m_Html.find("</", close + 2)) {
      if (TagAt(close, name, true)) return ScanTag(close + 2).m_End;
    }
    return kNotFound;
  }

  // Past the end tag of a script. After "<!--" the text may hold a
  // "<script>" whose "</script>" does not end the script; "-->" ends that.
  size_t ScriptEnd(size_t from) const {
    enum class EState { Data, Escaped, DoubleEscaped } state = EState::Data;
    size_t at = from;
    // The next "-->" (the page's size when none), looked for once rather than
    // at every '<'.
    size_t closeComment = 0;
    while (true) {
      const size_t open = m_Html.find('<', at);
      if (state != EState::Data && closeComment < at) closeComment = std::min(m_Html.find("-->", at), m_Html.size());
      if (state != EState::Data && closeComment < std::min(open, m_Html.size())) {
        state = EState::Data;
        at = closeComment + 3;
        continue;
      }
      if (open == kNotFound) return kNotFound;
      at = open + 1;
      if (TagAt(open, "script", true)) {
        if (state != EState::DoubleEscaped) return ScanTag(open + 2).m_End;
        state = EState::Escaped;
      } else if (state == EState::Data && m_Html.substr(open).starts_with("<!--")) {
        state = EState::Escaped;
        at = open + 2;  // "<!-->" ends where it starts
      } else if (state == EState::Escaped && TagAt(open, "script", false)) {
        state = EState::DoubleEscaped;
      }
    }
  }

  // The position of the nearest open HTML element that `accept` takes, in
  // `scope`, among the lowest `below` open elements; kNotFound when none.
  template <typename Accept>
  size_t FindInScope(Accept accept, EScope scope, size_t below) const {
    for (size_t at = below; at-- > 0;) {
      const COpenElement& element = m_Open[at];
      if (element.m_Namespace == ENamespace::Html && accept(element.m_Tag)) return at;
      const bool bounds =
          scope == EScope::Table
              ? element.Is(GUMBO_TAG_HTML) || element.Is(GUMBO_TAG_TABLE) || element.Is(GUMBO_TAG_TEMPLATE)
          : scope == EScope::Select
              ? !element.Is(GUMBO_TAG_OPTION) && !element.Is(GUMBO_TAG_OPTGROUP)
              : element.BoundsScope() ||
                    (scope == EScope::ListItem && (element.Is(GUMBO_TAG_OL) || element.Is(GUMBO_TAG_UL))) ||
                    (scope == EScope::Button && element.Is(GUMBO_TAG_BUTTON));
      if (bounds) return kNotFound;
    }
    return kNotFound;
  }

  size_t FindInScope(GumboTag tag, EScope scope, size_t below) const {
    return FindInScope([tag](GumboTag open) { return open == tag; }, scope, below);
  }

  // The nearest open HTML element named so before a special element stops
  // the search: the parser's rule for most end tags.
  size_t FindBeforeSpecial(GumboTag tag, std::string_view name, size_t below) const {
    for (size_t at = below; at-- > 0;) {
      const COpenElement& element = m_Open[at];
      if (element.Is(tag) && (tag != GUMBO_TAG_UNKNOWN || SameName(element.m_Name, name))) return at;
      if (element.IsSpecial()) return kNotFound;
    }
    return kNotFound;
  }

  // Whether a start tag on top of the lowest `size` open elements is read as
  // svg or MathML.
  bool InForeignContent(size_t size) const {
    return size > 0 && m_Open[size - 1].m_Namespace != ENamespace::Html && !m_Open[size - 1].m_HtmlInside;
  }

  // The open select whose options are on top, or kNotFound: its content
  // takes nothing but options and scripts.
  size_t OpenSelect() const {
    for (size_t at = m_Open.size(); at-- > 0;) {
      if (m_Open[at].Is(GUMBO_TAG_SELECT)) return at;
      if (!m_Open[at].Is(GUMBO_TAG_OPTION) && !m_Open[at].Is(GUMBO_TAG_OPTGROUP)) break;
    }
    return kNotFound;
  }

  // The latest open template: its end tag closes it from anywhere below.
  size_t OpenTemplate() const {
    for (size_t at = m_Open.size(); at-- > 0;) {
      if (m_Open[at].Is(GUMBO_TAG_TEMPLATE)) return at;
    }
    return kNotFound;
  }

  // A select inside a table gives way to the table's own tags.
  bool SelectInTable(size_t select) const {
    for (size_t at = select; at-- > 0;) {
      if (m_Open[at].Is(GUMBO_TAG_TEMPLATE)) return false;
      if (m_Open[at].Is(GUMBO_TAG_TABLE)) return true;
    }
    return false;
  }

  // How many of the lowest `below` open elements stay when a paragraph in
  // button scope closes.
  size_t KeptPastParagraph(size_t below) const {
    const size_t paragraph = FindInScope(GUMBO_TAG_P, EScope::Button, below);
    return paragraph == kNotFound ? below : paragraph;
  }

  // li, dd and dt close an open sibling unless a special element (other than
  // address, div and p) lies between.
  size_t KeptPastListItem(bool (*sibling)(GumboTag), size_t below) const {
    for (size_t at = below; at-- > 0;) {
      const COpenElement& element = m_Open[at];
      if (element.m_Namespace == ENamespace::Html && sibling(element.m_Tag)) return at;
      if (element.IsSpecial() && !element.Is(GUMBO_TAG_ADDRESS) && !element.Is(GUMBO_TAG_DIV) &&
          !element.Is(GUMBO_TAG_P)) {
        break;
      }
    }
    return below;
  }

  // A table part goes into the nearest table, section or row, closing what
  // lies above it and opening the section and row it needs.
  CPlacement PlaceTablePart(GumboTag tag, size_t size) const {
    const bool cell = tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH;
    const bool row = tag == GUMBO_TAG_TR;
    const size_t context = FindInScope(
        [cell, row](GumboTag open) {
          const bool section = open == GUMBO_TAG_TBODY || open == GUMBO_TAG_THEAD || open == GUMBO_TAG_TFOOT;
          return open == GUMBO_TAG_TABLE || ((cell || row) && section) || (cell && open == GUMBO_TAG_TR);
        },
        EScope::Table, size);
    if (context == kNotFound) return {size, {}};
    const std::span<const GumboTag> implied(kImpliedSectionAndRow);
    switch (m_Open[context].m_Tag) {
      case GUMBO_TAG_TABLE:
        return {context + 1, cell ? implied : implied.first(row ? 1 : 0)};
      case GUMBO_TAG_TR:
        return {context + 1, {}};
      default:
        return {context + 1, implied.last(cell ? 1 : 0)};
    }
  }

  // Where an HTML start tag goes when the lowest `size` open elements are
  // all that stay open.
  CPlacement PlaceHtml(GumboTag tag, std::string_view name, size_t size) const {
    if (Has(tag, kHeading)) {
      const size_t kept = KeptPastParagraph(size);
      return {kept > 0 && m_Open[kept - 1].m_Namespace == ENamespace::Html && Has(m_Open[kept - 1].m_Tag, kHeading)
                  ? kept - 1
                  : kept,
              {}};
    }
    switch (tag) {
      case GUMBO_TAG_LI:
        return {KeptPastParagraph(KeptPastListItem([](GumboTag open) { return open == GUMBO_TAG_LI; }, size)), {}};
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT:
        return {KeptPastParagraph(
                    KeptPastListItem([](GumboTag open) { return open == GUMBO_TAG_DD || open == GUMBO_TAG_DT; }, size)),
                {}};
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP:
        return {size > 0 && m_Open[size - 1].Is(GUMBO_TAG_OPTION) ? size - 1 : size, {}};
      case GUMBO_TAG_A:
      case GUMBO_TAG_NOBR: {
        const size_t open = FindBeforeSpecial(tag, name, size);
        return {open == kNotFound ? size : open, {}};
      }
      case GUMBO_TAG_BUTTON: {
        const size_t open = FindInScope(GUMBO_TAG_BUTTON, EScope::Default, size);
        return {open == kNotFound ? size : open, {}};
      }
      case GUMBO_TAG_RB:
      case GUMBO_TAG_RTC:
      case GUMBO_TAG_RP:
      case GUMBO_TAG_RT: {
        size_t kept = size;
        if (FindInScope(GUMBO_TAG_RUBY, EScope::Default, size) == kNotFound) return {kept, {}};
        const bool keepsRtc = tag == GUMBO_TAG_RP || tag == GUMBO_TAG_RT;
        while (kept > 0 && m_Open[kept - 1].m_Namespace == ENamespace::Html &&
               Has(m_Open[kept - 1].m_Tag, kImpliedEnd) && !(keepsRtc && m_Open[kept - 1].m_Tag == GUMBO_TAG_RTC)) {
          --kept;
        }
        return {kept, {}};
      }
      case GUMBO_TAG_TABLE: {
        // A table straight inside a table (not in a cell) ends the first.
        const bool inTable =
            size > 0 && (m_Open[size - 1].Is(GUMBO_TAG_TABLE) || m_Open[size - 1].Is(GUMBO_TAG_TBODY) ||
                         m_Open[size - 1].Is(GUMBO_TAG_THEAD) || m_Open[size - 1].Is(GUMBO_TAG_TFOOT) ||
                         m_Open[size - 1].Is(GUMBO_TAG_TR));
        const size_t table = inTable ? FindInScope(GUMBO_TAG_TABLE, EScope::Table, size) : kNotFound;
        return {table == kNotFound ? size : table, {}};
      }
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        return PlaceTablePart(tag, size);
      default:
        return {Has(tag, kClosesParagraph) ? KeptPastParagraph(size) : size, {}};
    }
  }

  // Leaves the tag at `open` out of the markup handed on.
  size_t Drop(const CTag& tag, size_t open) {
    m_Result.m_Markup.append(m_Html.substr(m_Copied, open - m_Copied));
    m_Copied = tag.m_End;
    return tag.m_End;
  }

  // A tag that ends svg or MathML content still ends it when left out: an
  // empty <meta>, which holds nothing and ends it the same way, stands in.
  size_t DropLeavingForeign(const CTag& tag, size_t open, size_t kept) {
    Drop(tag, open);
    if (kept < m_Open.size()) {
      m_Result.m_Markup.append("<meta>");
      Truncate(kept);
    }
    return tag.m_End;
  }

  size_t DropTooDeep(const CTag& tag, size_t open) {
    ++m_Result.m_TooDeepTags;
    return Drop(tag, open);
  }

  size_t Open(const CTag& tag, GumboTag id, size_t open) {
    if (const size_t select = OpenSelect(); select != kNotFound) return OpenInSelect(tag, id, open, select);
    if (InFrameset()) return OpenInFrameset(tag, id, open);
    const bool leavesForeign = Has(id, kLeavesForeign) && (id != GUMBO_TAG_FONT || tag.m_StylesFont);
    if ((InForeignContent(m_Open.size()) && !leavesForeign) || id == GUMBO_TAG_SVG || id == GUMBO_TAG_MATH) {
      return OpenForeign(tag, id, open);
    }
    // An HTML element inside svg or MathML closes them first.
    size_t kept = m_Open.size();
    while (InForeignContent(kept)) --kept;
    if (Has(id, kEndsFrameset) && !(id == GUMBO_TAG_INPUT && tag.m_Hidden)) m_FramesetOk = false;
    if (id == GUMBO_TAG_FRAMESET) {
      // Before any text or content, a frameset takes the body's place;
      // later the parser ignores it.
      if (!m_FramesetOk) return tag.m_End;
      kept = 0;
    }
    // The text of these cannot hold elements, so they never nest.
    if (Has(id, kRawText)) {
      Truncate(kept);
      if (id == GUMBO_TAG_PLAINTEXT) return kNotFound;
      return id == GUMBO_TAG_SCRIPT ? ScriptEnd(tag.m_End) : RawTextEnd(tag.m_End, tag.m_Name);
    }
    if (id == GUMBO_TAG_HTML || id == GUMBO_TAG_HEAD || id == GUMBO_TAG_BODY) {
      Truncate(kept);
      return tag.m_End;
    }
    const CPlacement placement = PlaceHtml(id, tag.m_Name, kept);
    if (Has(id, kVoid)) {
      Truncate(placement.m_Keep);
      return tag.m_End;
    }
    if (placement.m_Keep + placement.m_Implied.size() >= kMaxElementDepth) {
      ++m_Result.m_TooDeepTags;
      return DropLeavingForeign(tag, open, kept);
    }
    const bool reopensOld = (id == GUMBO_TAG_A || id == GUMBO_TAG_NOBR) && placement.m_Keep < kept;
    if (Has(id, kFormatting) && m_OpenFormatting - (reopensOld ? 1 : 0) >= kMaxOpenFormattingElements) {
      return DropLeavingForeign(tag, open, kept);
    }
    if (reopensOld) ForgetFormatting(id);
    Truncate(placement.m_Keep);
    for (GumboTag implied : placement.m_Implied) m_Open.push_back({implied, {}, ENamespace::Html, false});
    m_Open.push_back({id, tag.m_Name, ENamespace::Html, false});
    if (Has(id, kFormatting)) {
      m_Formatting.push_back(id);
      ++m_OpenFormatting;
    }
    if (Has(id, kMarker)) m_Formatting.push_back(GUMBO_TAG_LAST);
    return tag.m_End;
  }

  size_t OpenForeign(const CTag& tag, GumboTag id, size_t open) {
    if (tag.m_SelfClosing) return tag.m_End;
    if (m_Open.size() >= kMaxElementDepth) return DropTooDeep(tag, open);
    const ENamespace space = id == GUMBO_TAG_SVG    ? ENamespace::Svg
                             : id == GUMBO_TAG_MATH ? ENamespace::MathMl
                                                    : m_Open.back().m_Namespace;
    const bool htmlInside =
        space == ENamespace::Svg
            ? Has(id, kSvgBoundary)
            : space == ENamespace::MathMl && ((Has(id, kMathBoundary) && id != GUMBO_TAG_ANNOTATION_XML) ||
                                              (id == GUMBO_TAG_ANNOTATION_XML && tag.m_HtmlEncoding));
    m_Open.push_back({id, tag.m_Name, space, htmlInside});
    return tag.m_End;
  }

  bool InFrameset() const { return !m_Open.empty() && m_Open.back().Is(GUMBO_TAG_FRAMESET); }

  // A frameset holds framesets, frames and noframes alone; the parser
  // ignores every other tag in it.
  size_t OpenInFrameset(const CTag& tag, GumboTag id, size_t open) {
    if (id == GUMBO_TAG_NOFRAMES) return RawTextEnd(tag.m_End, tag.m_Name);
    if (id != GUMBO_TAG_FRAMESET) return tag.m_End;
    if (m_Open.size() >= kMaxElementDepth) return DropTooDeep(tag, open);
    m_Open.push_back({id, tag.m_Name, ENamespace::Html, false});
    return tag.m_End;
  }

  // Inside a select the parser takes options, scripts and templates; the
  // tags that end a select end it, and it ignores every other start tag.
  size_t OpenInSelect(const CTag& tag, GumboTag id, size_t open, size_t select) {
    switch (id) {
      case GUMBO_TAG_OPTION:
      case GUMBO_TAG_OPTGROUP: {
        size_t kept = m_Open.size();
        if (m_Open[kept - 1].Is(GUMBO_TAG_OPTION)) --kept;
        if (id == GUMBO_TAG_OPTGROUP && m_Open[kept - 1].Is(GUMBO_TAG_OPTGROUP)) --kept;
        if (kept >= kMaxElementDepth) return DropTooDeep(tag, open);
        Truncate(kept);
        m_Open.push_back({id, tag.m_Name, ENamespace::Html, false});
        return tag.m_End;
      }
      case GUMBO_TAG_SELECT:
        Truncate(select);
        return tag.m_End;
      case GUMBO_TAG_INPUT:
      case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_TEXTAREA:
        Truncate(select);
        return Open(tag, id, open);
      case GUMBO_TAG_SCRIPT:
        return ScriptEnd(tag.m_End);
      case GUMBO_TAG_TEMPLATE:
        if (m_Open.size() >= kMaxElementDepth) return DropTooDeep(tag, open);
        m_Open.push_back({id, tag.m_Name, ENamespace::Html, false});
        m_Formatting.push_back(GUMBO_TAG_LAST);
        return tag.m_End;
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_TABLE:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (!SelectInTable(select)) return tag.m_End;
        Truncate(select);
        return Open(tag, id, open);
      default:
        return tag.m_End;
    }
  }

  void Close(const CTag& tag, GumboTag id) {
    if (const size_t select = OpenSelect(); select != kNotFound) return CloseInSelect(tag, id, select);
    if (InFrameset()) {
      if (id == GUMBO_TAG_FRAMESET) m_Open.pop_back();
      return;
    }
    if (!m_Open.empty() && m_Open.back().m_Namespace != ENamespace::Html) {
      for (size_t at = m_Open.size(); at-- > 0 && m_Open[at].m_Namespace != ENamespace::Html;) {
        if (m_Open[at].m_Tag == id && (id != GUMBO_TAG_UNKNOWN || SameName(m_Open[at].m_Name, tag.m_Name))) {
          return Truncate(at);
        }
      }
    }
    const size_t size = m_Open.size();
    size_t open = kNotFound;
    if (Has(id, kHeading)) {
      open = FindInScope([](GumboTag tag) { return Has(tag, kHeading); }, EScope::Default, size);
    } else if (Has(id, kBlockEnd)) {
      open = FindInScope(id, EScope::Default, size);
    } else if (Has(id, kFormatting)) {
      // Closed when nothing special lies above it; otherwise the parser
      // moves elements around it and as many stay open.
      open = FindBeforeSpecial(id, tag.m_Name, size);
      const bool elsewhere = std::ranges::any_of(m_Open, [id](const COpenElement& element) { return element.Is(id); });
      if (open != kNotFound || !elsewhere) ForgetFormatting(id);
    } else {
      switch (id) {
        case GUMBO_TAG_P:
          open = FindInScope(id, EScope::Button, size);
          break;
        case GUMBO_TAG_LI:
          open = FindInScope(id, EScope::ListItem, size);
          break;
        case GUMBO_TAG_FORM:
          // The form alone closes; what it holds stays open.
          if (const size_t form = FindInScope(id, EScope::Default, size); form != kNotFound) {
            m_Open.erase(m_Open.begin() + static_cast<std::ptrdiff_t>(form));
          }
          return;
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
          open = FindInScope(id, EScope::Table, size);
          break;
        case GUMBO_TAG_TEMPLATE:
          open = OpenTemplate();
          break;
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_BR:
          return;
        default:
          open = FindBeforeSpecial(id, tag.m_Name, size);
          break;
      }
    }
    if (open != kNotFound) Truncate(open);
  }

  void CloseInSelect(const CTag& tag, GumboTag id, size_t select) {
    size_t kept = m_Open.size();
    switch (id) {
      case GUMBO_TAG_TEMPLATE:
        if (const size_t open = OpenTemplate(); open != kNotFound) Truncate(open);
        return;
      case GUMBO_TAG_OPTGROUP:
        if (m_Open[kept - 1].Is(GUMBO_TAG_OPTION) && m_Open[kept - 2].Is(GUMBO_TAG_OPTGROUP)) --kept;
        if (m_Open[kept - 1].Is(GUMBO_TAG_OPTGROUP)) --kept;
        return Truncate(kept);
      case GUMBO_TAG_OPTION:
        return Truncate(m_Open[kept - 1].Is(GUMBO_TAG_OPTION) ? kept - 1 : kept);
      case GUMBO_TAG_SELECT:
        return Truncate(select);
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_TABLE:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (SelectInTable(select) && FindInScope(id, EScope::Table, select) != kNotFound) {
          Truncate(select);
          Close(tag, id);
        }
        return;
      default:
        return;
    }
  }

  // Closes every open element from position `size` up. Closing a cell,
  // caption or object ends the reopening of what was left open inside it.
  void Truncate(size_t size) {
    while (m_Open.size() > size) {
      const COpenElement element = m_Open.back();
      m_Open.pop_back();
      if (element.m_Namespace == ENamespace::Html && Has(element.m_Tag, kMarker)) {
        while (!m_Formatting.empty()) {
          const GumboTag entry = m_Formatting.back();
          m_Formatting.pop_back();
          if (entry == GUMBO_TAG_LAST) break;
          --m_OpenFormatting;
        }
      }
    }
  }

  // The parser no longer reopens the latest `tag` since the last marker.
  void ForgetFormatting(GumboTag tag) {
    for (size_t at = m_Formatting.size(); at-- > 0 && m_Formatting[at] != GUMBO_TAG_LAST;) {
      if (m_Formatting[at] == tag) {
        m_Formatting.erase(m_Formatting.begin() + static_cast<std::ptrdiff_t>(at));
        --m_OpenFormatting;
        return;
      }
    }
  }

  std::string_view m_Html;
  std::vector<COpenElement> m_Open;
  // The formatting elements the parser would reopen, GUMBO_TAG_LAST for the
  // marker each open cell, caption or object sets; m_OpenFormatting counts
  // them without the markers.
  std::vector<GumboTag> m_Formatting;
  size_t m_OpenFormatting = 0;
  // Nothing yet (text or content elements) keeps a frameset from replacing
  // the body.
  bool m_FramesetOk = true;
  CCappedMarkup m_Result;
  size_t m_Copied = 0;  // the markup before this is in m_Result
};

}  // namespace

CCappedMarkup CapNesting(std::string_view html) { return CNestingScan(html).Run(); }

}  // namespace lv::convert
