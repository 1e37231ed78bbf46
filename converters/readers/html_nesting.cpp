#include "converters/readers/html_nesting.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "converters/readers/text_pieces.h"

namespace lv::convert {

namespace {

constexpr size_t kNotFound = std::string_view::npos;

// What the tree building does with an element, by its tag.
enum ETagTrait : uint32_t {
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
  kHeadContent = 1 << 14,   // goes where it stands, in a head or a template
  kTablePart = 1 << 15,     // the parser reads what it holds as a table's
  kSetsMode = 1 << 16,      // sets how the parser reads the tags in it
};

constexpr std::array<uint32_t, GUMBO_TAG_LAST + 1> MakeTraits() {
  std::array<uint32_t, GUMBO_TAG_LAST + 1> traits{};
  const auto mark = [&traits](uint32_t trait, std::initializer_list<GumboTag> tags) {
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
  mark(kTablePart | kSetsMode, {GUMBO_TAG_TABLE, GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY,
                                GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH});
  mark(kSetsMode,
       {GUMBO_TAG_SELECT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_FRAMESET, GUMBO_TAG_HTML, GUMBO_TAG_BODY, GUMBO_TAG_HEAD});
  mark(kHeadContent, {GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_META,
                      GUMBO_TAG_NOFRAMES, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE});
  return traits;
}

constexpr std::array<uint32_t, GUMBO_TAG_LAST + 1> kTraits = MakeTraits();

bool Has(GumboTag tag, uint32_t trait) { return (kTraits[tag] & trait) != 0; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool SameName(std::string_view left, std::string_view right) {
  return std::ranges::equal(left, right, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

enum class ENamespace : uint8_t { Html, Svg, MathMl };

// What the parser surely does, may do (this scan cannot tell), or surely
// does not.
enum class EMaybe : uint8_t { No, Maybe, Yes };

// The search for an element stops at these (besides the element).
enum class EScope { Default, ListItem, Button, Table, Select };

// A template reads its content as its first start tag (bar those of a head)
// calls for: as a table, its body, a row, columns alone, or as a body.
enum class ETemplateMode : uint8_t { Unset, Table, TableBody, Row, Columns, Body };

ETemplateMode TemplateModeFor(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
      return ETemplateMode::Table;
    case GUMBO_TAG_TR:
      return ETemplateMode::TableBody;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      return ETemplateMode::Row;
    case GUMBO_TAG_COL:
      return ETemplateMode::Columns;
    default:
      return ETemplateMode::Body;
  }
}

// One element the parser holds open, as far as this scan can tell.
struct COpenElement {
  GumboTag m_Tag;
  std::string_view m_Name;  // as written: the svg and MathML elements gumbo does not know differ by it
  ENamespace m_Namespace;
  bool m_HtmlInside;  // an svg or MathML element whose start tags are read as HTML
  // The parser may hold it closed, or may never have opened it: no end tag
  // or implied end closes what lies above it.
  bool m_Uncertain = false;
  // How a template reads its content, set by its first start tag.
  ETemplateMode m_TemplateMode = ETemplateMode::Unset;
  // Closed to the parser, yet in its tree still above the elements open
  // above it: it closes with the last of them.
  bool m_OnlyInTree = false;

  bool Is(GumboTag tag) const { return m_Namespace == ENamespace::Html && m_Tag == tag; }
  bool IsMarker() const { return m_Namespace == ENamespace::Html && Has(m_Tag, kMarker); }
  // A cell, caption or template: however it closes, the parser ends the
  // reopening of the formatting elements since the last marker. An applet,
  // marquee or object ends it only when its own end tag closes it: one set
  // in a table and closed with the table leaves its marker, and the
  // formatting elements after it are reopened later.
  bool ClosingEndsReopening() const {
    return IsMarker() && !Is(GUMBO_TAG_APPLET) && !Is(GUMBO_TAG_MARQUEE) && !Is(GUMBO_TAG_OBJECT);
  }
  // Uncertain, and such that the parser may read the tags after it in
  // another way: as the text of a raw-text element, or in the mode a table
  // part, select or template sets (by its name, even in svg or MathML).
  bool MaybeReadOtherwise() const {
    return m_Uncertain && ((m_Namespace == ENamespace::Html && Has(m_Tag, kRawText)) || Has(m_Tag, kSetsMode));
  }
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
constexpr GumboTag kImpliedColumnGroup[] = {GUMBO_TAG_COLGROUP};

// Where a start tag goes: the open elements from `m_Keep` up close first,
// then `m_Implied` open, then the element itself.
struct CPlacement {
  size_t m_Keep;
  std::span<const GumboTag> m_Implied;
  bool m_Ignored = false;    // the parser drops the tag
  bool m_Uncertain = false;  // the parser may drop it, or place it elsewhere
  // The open elements from here up to m_Keep may have closed.
  size_t m_MaybeClosed = kNotFound;
};

// Follows the markup as gumbo's tree building would (implied end tags,
// scopes, tables, selects, framesets, svg and MathML, raw text), so that the
// depth it counts is the parser's for the pages people write and for the
// nestings a hostile page builds. Its depth must never fall below the
// parser's: where the rules would need more than this scan keeps (gumbo
// reads svg and MathML elements named like table parts as table parts, a
// select's mode anew after a template in it, and moves the elements around
// a formatting element closed past a block), the element it keeps is
// uncertain, and an end tag that would close it closes nothing above it. A
// broken page is then cut a little early at worst. Caution has a price too:
// a start tag left out at the cap closes nothing, so the parser nests on
// where it would have closed; uncertainty is kept to what the rules leave
// open.
class CNestingScan {
 public:
  CNestingScan(std::string_view html, size_t maxDepth) : m_Html(html), m_MaxDepth(maxDepth) {}

  CCappedMarkup Run() {
    size_t at = 0;
    while (at != kNotFound && at < m_Html.size()) {
      const size_t open = m_Html.find('<', at);
      if (open != at) NoteReopening();
      NoteText(m_Html.substr(at, open - at));
      at = open == kNotFound ? kNotFound : Step(open);
    }
    AppendMarkup(m_Copied, m_Html.size());
    m_Result.m_DeepestNesting = m_Deepest;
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

  // Reads the tag whose name starts at `at`, as the parser's tokenizer
  // would: every tag it reads is a tag to the parser. The attributes past
  // the first kMaxAttributes are left out of the markup handed on.
  CTag ScanTag(size_t at) {
    CTag tag;
    const size_t size = m_Html.size();
    const auto nameEnds = [this](size_t i) { return IsBlank(m_Html[i]) || m_Html[i] == '/' || m_Html[i] == '>'; };
    size_t end = at;
    while (end < size && !nameEnds(end)) ++end;
    tag.m_Name = m_Html.substr(at, end - at);
    at = end;
    size_t attributes = 0;
    size_t cut = kNotFound;  // where the attributes left out start
    const auto endTag = [&](size_t tagEnd, size_t closing) {
      tag.m_End = tagEnd;
      if (cut != kNotFound) {
        m_LeftOut.emplace_back(cut, closing);
        ++m_Result.m_TagsWithAttributesCut;
      }
      return tag;
    };
    while (at < size) {
      const char c = m_Html[at];
      if (c == '>') return endTag(at + 1, tag.m_SelfClosing ? at - 1 : at);
      ++at;
      if (c == '/') {
        tag.m_SelfClosing = at < size && m_Html[at] == '>';
        continue;
      }
      if (IsBlank(c)) continue;
      const size_t nameStart = at - 1;
      if (++attributes > kMaxAttributes && cut == kNotFound) cut = nameStart;
      while (at < size && !nameEnds(at) && m_Html[at] != '=') ++at;
      // The parser never sees the attributes left out.
      const std::string_view name = cut == kNotFound ? m_Html.substr(nameStart, at - nameStart) : std::string_view();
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
        if (at == kNotFound) return endTag(kNotFound, size);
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
    return endTag(kNotFound, size);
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
  size_t RawTextEnd(size_t from, std::string_view name) {
    for (size_t close = m_Html.find("</", from); close != kNotFound; close = m_Html.find("</", close + 2)) {
      if (TagAt(close, name, true)) return ScanTag(close + 2).m_End;
    }
    return kNotFound;
  }

  // Past the end tag of a script. After "<!--" the text may hold a
  // "<script>" whose "</script>" does not end the script; "-->" ends that.
  size_t ScriptEnd(size_t from) {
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

  // The nearest open HTML element of `tag` before a special element stops
  // the search: the parser's rule for most end tags. The parser tells the
  // HTML elements it does not know apart by their tag alone, so the end tag
  // of one closes the nearest of any name.
  size_t FindBeforeSpecial(GumboTag tag, size_t below) const {
    for (size_t at = below; at-- > 0;) {
      const COpenElement& element = m_Open[at];
      if (element.Is(tag)) return at;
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
  // takes nothing but options and scripts. The tags an uncertain select
  // would ignore are read as if it were closed.
  size_t OpenSelect() const {
    for (size_t at = m_Open.size(); at-- > 0 && !m_Open[at].m_Uncertain;) {
      if (m_Open[at].Is(GUMBO_TAG_SELECT)) return at;
      if (!m_Open[at].Is(GUMBO_TAG_OPTION) && !m_Open[at].Is(GUMBO_TAG_OPTGROUP)) break;
    }
    return kNotFound;
  }

  // Whether any of the open elements from `from` below `size` is uncertain.
  bool UncertainFrom(size_t from, size_t size) const {
    return std::any_of(m_Open.begin() + static_cast<std::ptrdiff_t>(from),
                       m_Open.begin() + static_cast<std::ptrdiff_t>(size),
                       [](const COpenElement& element) { return element.m_Uncertain; });
  }

  // The element that sets how the parser reads a tag among the lowest `size`
  // open elements: the nearest table part, select, template or body-level
  // element (the content a table puts before itself does not count).
  size_t ModeElement(size_t size) const {
    for (size_t at = size; at-- > 0;) {
      const COpenElement& element = m_Open[at];
      if (element.m_Namespace == ENamespace::Html && Has(element.m_Tag, kSetsMode) && !element.Is(GUMBO_TAG_HTML) &&
          !element.Is(GUMBO_TAG_BODY) && !element.Is(GUMBO_TAG_HEAD)) {
        return at;
      }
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

  // A select opened in a table (in a cell, a caption, or a template read as
  // a table) gives way to the table's own tags. Once a template inside it
  // has closed, the parser asks instead whether a table lies below it before
  // any template; where the two differ, this scan cannot tell.
  enum class ESelectPlace { Alone, InTable, MaybeInTable };
  ESelectPlace SelectInTable(size_t select) const {
    const size_t mode = ModeElement(select);
    const bool openedInTable = mode != kNotFound && ReadsAsTable(m_Open[mode]);
    bool tableBelow = false;
    for (size_t at = select; at-- > 0 && !m_Open[at].Is(GUMBO_TAG_TEMPLATE);) {
      if (m_Open[at].Is(GUMBO_TAG_TABLE)) {
        tableBelow = true;
        break;
      }
    }
    if (!openedInTable && !tableBelow) return ESelectPlace::Alone;
    if (openedInTable != tableBelow || UncertainFrom(mode, select)) return ESelectPlace::MaybeInTable;
    return ESelectPlace::InTable;
  }

  // Whether the parser reads what comes after `element` as a table's.
  static bool ReadsAsTable(const COpenElement& element) {
    if (element.Is(GUMBO_TAG_TEMPLATE)) {
      return element.m_TemplateMode == ETemplateMode::Table || element.m_TemplateMode == ETemplateMode::TableBody ||
             element.m_TemplateMode == ETemplateMode::Row;
    }
    return element.m_Namespace == ENamespace::Html && Has(element.m_Tag, kTablePart);
  }

  // Cells and captions hold what a body holds.
  static bool ReadsAsBody(const COpenElement& element) {
    return element.Is(GUMBO_TAG_TD) || element.Is(GUMBO_TAG_TH) || element.Is(GUMBO_TAG_CAPTION);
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
  // lies above it and opening the section and row it needs. Outside any
  // table the parser ignores it (m_Ignored); inside a template, it is placed
  // as the template reads its content.
  CPlacement PlaceTablePart(GumboTag tag, size_t size) const {
    const bool cell = tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH;
    const bool row = tag == GUMBO_TAG_TR;
    const size_t context = FindInScope(
        [cell, row](GumboTag open) {
          const bool section = open == GUMBO_TAG_TBODY || open == GUMBO_TAG_THEAD || open == GUMBO_TAG_TFOOT;
          return open == GUMBO_TAG_TABLE || ((cell || row) && section) || (cell && open == GUMBO_TAG_TR);
        },
        EScope::Table, size);
    const std::span<const GumboTag> implied(kImpliedSectionAndRow);
    if (context == kNotFound) return PlaceInTemplate(tag, size);
    // A table part left open on a guess may be gone: nothing above it closes.
    if (UncertainFrom(context, size)) return {size, {}, false, true};
    switch (m_Open[context].m_Tag) {
      case GUMBO_TAG_TABLE:
        return {context + 1, ImpliedInTable(tag)};
      case GUMBO_TAG_TR:
        return {context + 1, {}};
      default:
        return {context + 1, implied.last(cell ? 1 : 0)};
    }
  }

  // A table part straight inside a template: in one read as a table it
  // goes as into a table, in one read as a table body or a row it takes
  // what a section or a row takes, and the parser ignores the rest.
  CPlacement PlaceInTemplate(GumboTag tag, size_t size) const {
    const size_t at = OpenTemplate();
    if (at == kNotFound) return {size, {}, true};
    const COpenElement& element = m_Open[at];
    const std::span<const GumboTag> implied(kImpliedSectionAndRow);
    const bool cell = tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH;
    const bool row = tag == GUMBO_TAG_TR;
    const std::span<const GumboTag> tableImplied = ImpliedInTable(tag);
    // An uncertain template may read its content either way.
    if (element.m_Uncertain) return {size, tableImplied, false, true};
    const ETemplateMode mode =
        element.m_TemplateMode == ETemplateMode::Unset ? TemplateModeFor(tag) : element.m_TemplateMode;
    // Before the parser ignores a part, it closes the row or cell open.
    const CPlacement ignored = {LowestRowOrCell(at + 1, size), {}, true};
    switch (mode) {
      case ETemplateMode::Table:
        return {at + 1, tableImplied};
      case ETemplateMode::TableBody:
        if (cell) return {at + 1, implied.last(1)};
        return row ? CPlacement{at + 1, {}} : ignored;
      case ETemplateMode::Row:
        return cell ? CPlacement{at + 1, {}} : ignored;
      case ETemplateMode::Columns:
        return tag == GUMBO_TAG_COL ? CPlacement{size, {}} : CPlacement{size, {}, true};
      default:
        return {size, {}, true};
    }
  }

  // What a table part opens on its own inside a table: a cell its section
  // and row, a row its section, a column its group.
  static std::span<const GumboTag> ImpliedInTable(GumboTag tag) {
    const std::span<const GumboTag> implied(kImpliedSectionAndRow);
    switch (tag) {
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        return implied;
      case GUMBO_TAG_TR:
        return implied.first(1);
      case GUMBO_TAG_COL:
        return kImpliedColumnGroup;
      default:
        return {};
    }
  }

  // The lowest open row or cell from `from` on, or `size` when none.
  size_t LowestRowOrCell(size_t from, size_t size) const {
    for (size_t at = from; at < size; ++at) {
      if (m_Open[at].Is(GUMBO_TAG_TR) || m_Open[at].Is(GUMBO_TAG_TD) || m_Open[at].Is(GUMBO_TAG_TH)) return at;
    }
    return size;
  }

  // Where an HTML start tag goes when the lowest `size` open elements are
  // all that stay open.
  CPlacement PlaceHtml(GumboTag tag, size_t size) const {
    if (Has(tag, kHeading)) {
      const size_t kept = KeptPastParagraph(size);
      if (kept == 0 || m_Open[kept - 1].m_Namespace != ENamespace::Html || !Has(m_Open[kept - 1].m_Tag, kHeading)) {
        return {kept, {}};
      }
      // A heading on top closes, unless the parser reopened formatting on it.
      return KeptUnlessReopened(kept - 1, kept);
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
        return KeptUnlessReopened(size > 0 && m_Open[size - 1].Is(GUMBO_TAG_OPTION) ? size - 1 : size, size);
      case GUMBO_TAG_A:
      case GUMBO_TAG_NOBR: {
        const size_t open = FindBeforeSpecial(tag, size);
        return {open == kNotFound ? size : open, {}};
      }
      case GUMBO_TAG_FORM: {
        // In a table (not in its cells or caption) a form holds nothing:
        // the parser closes it at once, or ignores it.
        const size_t mode = ModeElement(size);
        if (mode != kNotFound && ReadsAsTable(m_Open[mode]) && !ReadsAsBody(m_Open[mode])) return {size, {}, true};
        return {KeptPastParagraph(size), {}};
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
        return KeptUnlessReopened(kept, size);
      }
      case GUMBO_TAG_TABLE: {
        // A table inside a table (not in a cell or caption) ends the first,
        // even when it follows what the table put before itself. A column
        // group holds nothing but columns: the parser has closed it.
        const size_t mode = ModeElement(size);
        if (mode == kNotFound) return {size, {}};
        const COpenElement& element = m_Open[mode];
        const bool inTable = ReadsAsTable(element) && !ReadsAsBody(element);
        if (!inTable) return {size, {}};
        const size_t table = FindInScope(GUMBO_TAG_TABLE, EScope::Table, size);
        if (UncertainFrom(table == kNotFound ? mode : std::min(table, mode), size)) return {size, {}, false, true};
        // With no table open (in a template read as a table) it is ignored.
        if (table == kNotFound) return {size, {}, true};
        return {table, {}};
      }
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
      case GUMBO_TAG_COL:
        return PlaceTablePart(tag, size);
      default:
        return {Has(tag, kClosesParagraph) ? KeptPastParagraph(size) : size, {}};
    }
  }

  // Hands on the markup from `from` to `to` without the attributes left out.
  void AppendMarkup(size_t from, size_t to) {
    for (; m_NextLeftOut < m_LeftOut.size() && m_LeftOut[m_NextLeftOut].first < to; ++m_NextLeftOut) {
      const auto [start, end] = m_LeftOut[m_NextLeftOut];
      if (end <= from) continue;
      if (start > from) m_Result.m_Markup.append(m_Html.substr(from, start - from));
      from = std::max(from, end);
    }
    if (from < to) m_Result.m_Markup.append(m_Html.substr(from, to - from));
  }

  // Leaves the tag at `open` out of the markup handed on.
  size_t Drop(const CTag& tag, size_t open) {
    AppendMarkup(m_Copied, open);
    m_Copied = tag.m_End;
    return tag.m_End;
  }

  // A tag that ends svg or MathML content, or a column group, still ends
  // it when left out: an empty <meta>, which holds nothing and ends them
  // the same way, stands in.
  size_t DropLeavingForeign(const CTag& tag, size_t open, size_t kept, bool leftColumnGroup) {
    Drop(tag, open);
    if (kept < m_Open.size() || leftColumnGroup) {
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
    // Under a cap of 0 every start tag is left out, void and raw-text ones
    // too, without a rule of this scan to go wrong: the parser then builds
    // its html, head and body, and at most the empty element of a stray
    // </p> or </br>.
    if (m_MaxDepth == 0) return DropTooDeep(tag, open);
    NoteReopening();
    // A frameset leaves the head as it goes (see OpenElement).
    const bool keepsHead = id == GUMBO_TAG_HTML || id == GUMBO_TAG_HEAD || id == GUMBO_TAG_FRAMESET ||
                           Has(id, kHeadContent) || (id == GUMBO_TAG_NOSCRIPT && !m_HeadEnded);
    if (OutsideHeadTemplates() && !keepsHead) m_BeforeBody = EMaybe::No;
    if (m_Unsure) return OpenUnsure(tag, id, open);
    const bool inTemplate = !m_Open.empty() && m_Open.back().Is(GUMBO_TAG_TEMPLATE) && !m_Open.back().m_Uncertain;
    const size_t templateAt = m_Open.size() - 1;
    // Templates of columns take nothing else.
    if (inTemplate && m_Open[templateAt].m_TemplateMode == ETemplateMode::Columns && id != GUMBO_TAG_TEMPLATE) {
      return tag.m_End;
    }
    const size_t next = OpenElement(tag, id, open);
    // A tag left out of the markup sets nothing.
    const bool leftOut = m_Copied == tag.m_End;
    if (inTemplate && !leftOut && templateAt < m_Open.size() && m_Open[templateAt].Is(GUMBO_TAG_TEMPLATE) &&
        m_Open[templateAt].m_TemplateMode == ETemplateMode::Unset && !Has(id, kHeadContent)) {
      m_Open[templateAt].m_TemplateMode = TemplateModeFor(id);
    }
    return next;
  }

  // Once this scan is unsure how the parser reads the page, every start
  // tag opens an element, uncertain, with the section and row a table part
  // may imply; svg and MathML go on as far as this scan can tell, and raw
  // text is read as markup.
  size_t OpenUnsure(const CTag& tag, GumboTag id, size_t open) {
    const std::span<const GumboTag> implied = ImpliedInTable(id);
    if (TooDeep(m_Open.size() + implied.size())) return DropTooDeep(tag, open);
    if (Has(id, kFormatting) && m_OpenFormatting >= kMaxOpenFormattingElements) return Drop(tag, open);
    const bool leavesForeign = Has(id, kLeavesForeign) && (id != GUMBO_TAG_FONT || tag.m_StylesFont);
    const ENamespace space = InForeignContent(m_Open.size()) && !leavesForeign ? m_Open.back().m_Namespace
                             : id == GUMBO_TAG_SVG                             ? ENamespace::Svg
                             : id == GUMBO_TAG_MATH                            ? ENamespace::MathMl
                                                                               : ENamespace::Html;
    for (GumboTag part : implied) Push({part, {}, ENamespace::Html, false, true});
    Push({id, tag.m_Name, space, HoldsHtml(space, id, tag), true});
    if (space == ENamespace::Html && Has(id, kFormatting)) {
      m_Formatting.push_back(id);
      ++m_OpenFormatting;
    }
    if (space == ENamespace::Html && Has(id, kMarker)) m_Formatting.push_back(GUMBO_TAG_LAST);
    return tag.m_End;
  }

  // Whether the start tags inside the element of `tag` in `space` are read
  // as HTML.
  static bool HoldsHtml(ENamespace space, GumboTag id, const CTag& tag) {
    switch (space) {
      case ENamespace::Svg:
        return Has(id, kSvgBoundary);
      case ENamespace::MathMl:
        return id == GUMBO_TAG_ANNOTATION_XML ? tag.m_HtmlEncoding : Has(id, kMathBoundary);
      case ENamespace::Html:
        return false;
    }
    return false;
  }

  size_t OpenElement(const CTag& tag, GumboTag id, size_t open) {
    const bool leftColumnGroup = LeaveColumnGroup(id);
    if (const size_t select = OpenSelect(); select != kNotFound) return OpenInSelect(tag, id, open, select);
    if (InFrameset()) return OpenInFrameset(tag, id, open);
    const bool leavesForeign = Has(id, kLeavesForeign) && (id != GUMBO_TAG_FONT || tag.m_StylesFont);
    // Once this scan is unsure, a raw-text tag inside svg or MathML is read
    // as the HTML one: the parser may have left them.
    const bool maybeHtml = Has(id, kRawText) && InForeignContent(m_Open.size()) && m_Unsure;
    if ((InForeignContent(m_Open.size()) && !leavesForeign && !maybeHtml) || id == GUMBO_TAG_SVG ||
        id == GUMBO_TAG_MATH) {
      return OpenForeign(tag, id, open);
    }
    // An HTML element inside svg or MathML closes them first.
    size_t kept = m_Open.size();
    while (!maybeHtml && InForeignContent(kept)) --kept;
    if (Has(id, kEndsFrameset) && !(id == GUMBO_TAG_INPUT && tag.m_Hidden)) m_FramesetOk = EMaybe::No;
    // A noscript in the head holds nothing (see m_HeadEnded).
    bool uncertain = id == GUMBO_TAG_NOSCRIPT && m_BeforeBody != EMaybe::No && !m_HeadEnded;
    if (id == GUMBO_TAG_FRAMESET) {
      // Before the body, or in it before any text or content, a frameset
      // takes the body's place; later the parser ignores it. Where this
      // scan cannot tell, it stays open, uncertain, and closes nothing.
      const EMaybe takesBody =
          std::max(OutsideHeadTemplates() ? m_BeforeBody : std::min(m_BeforeBody, EMaybe::Maybe), m_FramesetOk);
      if (OutsideHeadTemplates()) m_BeforeBody = EMaybe::No;
      if (takesBody == EMaybe::No) return tag.m_End;
      if (takesBody == EMaybe::Yes) kept = 0;
      uncertain = takesBody == EMaybe::Maybe;
    }
    // The text of these cannot hold elements, so they never nest. Once this
    // scan is unsure (the parser may ignore such a tag in a select, or read
    // it as svg), what follows is read as markup and the element stays open,
    // uncertain.
    const bool maybeRawText = Has(id, kRawText) && m_Unsure;
    if (Has(id, kRawText) && !maybeRawText) {
      Truncate(Has(id, kClosesParagraph) ? KeptPastParagraph(kept) : kept);
      if (id == GUMBO_TAG_PLAINTEXT) return kNotFound;
      return id == GUMBO_TAG_SCRIPT ? ScriptEnd(tag.m_End) : RawTextEnd(tag.m_End, tag.m_Name);
    }
    if (id == GUMBO_TAG_HTML || id == GUMBO_TAG_HEAD || id == GUMBO_TAG_BODY) {
      Truncate(kept);
      return tag.m_End;
    }
    // Outside templates the parser keeps the form it opened last, and
    // ignores another until that one's end tag.
    const bool pointsToForm = id == GUMBO_TAG_FORM && OpenTemplate() == kNotFound;
    if (pointsToForm && m_FormOpen) return tag.m_End;
    const CPlacement placement = PlaceHtml(id, kept);
    if (placement.m_Ignored) {
      m_FormOpen |= pointsToForm;
      Truncate(placement.m_Keep);
      return tag.m_End;
    }
    // A void element holds nothing: what it implies alone stays open.
    if (Has(id, kVoid) && placement.m_Implied.empty()) {
      Truncate(placement.m_Keep);
      return tag.m_End;
    }
    if (TooDeep(placement.m_Keep + placement.m_Implied.size())) {
      ++m_Result.m_TooDeepTags;
      return DropLeavingForeign(tag, open, kept, leftColumnGroup);
    }
    const bool reopensOld = (id == GUMBO_TAG_A || id == GUMBO_TAG_NOBR) && placement.m_Keep < kept;
    if (Has(id, kFormatting) && m_OpenFormatting - (reopensOld ? 1 : 0) >= kMaxOpenFormattingElements) {
      return DropLeavingForeign(tag, open, kept, leftColumnGroup);
    }
    if (reopensOld) ForgetFormatting(id);
    if (id == GUMBO_TAG_A && !reopensOld) CloseReopenedCopy(id);
    Truncate(placement.m_Keep);
    if (placement.m_MaybeClosed != kNotFound) MarkMaybeMoved(placement.m_MaybeClosed, placement.m_Keep);
    for (GumboTag implied : placement.m_Implied) Push({implied, {}, ENamespace::Html, false, placement.m_Uncertain});
    if (Has(id, kVoid)) return tag.m_End;
    m_FormOpen |= pointsToForm;
    Push({id, tag.m_Name, ENamespace::Html, false, placement.m_Uncertain || maybeRawText || uncertain});
    if (Has(id, kFormatting)) {
      m_Formatting.push_back(id);
      ++m_OpenFormatting;
    }
    if (Has(id, kMarker)) m_Formatting.push_back(GUMBO_TAG_LAST);
    if (id == GUMBO_TAG_A) m_ReopenedAbove = kNotFound;
    return tag.m_End;
  }

  size_t OpenForeign(const CTag& tag, GumboTag id, size_t open) {
    if (tag.m_SelfClosing) return tag.m_End;
    if (TooDeep(m_Open.size())) return DropTooDeep(tag, open);
    // Inside svg or MathML every element takes the namespace around it (an
    // <svg> in MathML is MathML), but for an svg in an annotation.
    const bool inForeign = InForeignContent(m_Open.size());
    const bool svgInAnnotation = inForeign && id == GUMBO_TAG_SVG && m_Open.back().m_Namespace == ENamespace::MathMl &&
                                 m_Open.back().m_Tag == GUMBO_TAG_ANNOTATION_XML;
    const ENamespace space = inForeign && !svgInAnnotation ? m_Open.back().m_Namespace
                             : id == GUMBO_TAG_MATH        ? ENamespace::MathMl
                                                           : ENamespace::Svg;
    // The parser sets how it reads the next tags by the names of the
    // elements it holds open, svg and MathML ones too: one named as a table
    // part, select or template makes that uncertain.
    Push({id, tag.m_Name, space, HoldsHtml(space, id, tag), Has(id, kSetsMode)});
    return tag.m_End;
  }

  // Text other than blanks opens the body, where it keeps a frameset from
  // replacing the body, and closes a column group. A character reference
  // may stand for a blank, which does neither.
  void NoteText(std::string_view text) {
    if (TrimBlanks(text).empty()) return;
    const EMaybe blank = text.find('&') == kNotFound ? EMaybe::No : EMaybe::Maybe;
    m_FramesetOk = std::min(m_FramesetOk, blank);
    if (OutsideHeadTemplates()) m_BeforeBody = std::min(m_BeforeBody, blank);
    LeaveColumnGroup(GUMBO_TAG_UNKNOWN);
  }

  // Whether what the parser reads next leaves the head as it would with
  // the head on top: no template opened in the head holds it, a noscript
  // in the head may.
  bool OutsideHeadTemplates() const { return m_Open.empty() || m_Open.front().Is(GUMBO_TAG_NOSCRIPT); }

  // A column group holds columns alone: the parser closes it at any other
  // tag or text, but a template's.
  bool InColumnGroup() const { return !m_Open.empty() && m_Open.back().Is(GUMBO_TAG_COLGROUP); }
  // Whether it closed one.
  bool LeaveColumnGroup(GumboTag next) {
    if (!InColumnGroup() || next == GUMBO_TAG_COL || next == GUMBO_TAG_TEMPLATE) return false;
    Truncate(m_Open.size() - 1);
    return true;
  }

  bool InFrameset() const {
    return !m_Open.empty() && m_Open.back().Is(GUMBO_TAG_FRAMESET) && !m_Open.back().m_Uncertain;
  }

  // A frameset holds framesets, frames and noframes alone; the parser
  // ignores every other tag in it.
  size_t OpenInFrameset(const CTag& tag, GumboTag id, size_t open) {
    if (id == GUMBO_TAG_NOFRAMES) return RawTextEnd(tag.m_End, tag.m_Name);
    if (id != GUMBO_TAG_FRAMESET) return tag.m_End;
    if (TooDeep(m_Open.size())) return DropTooDeep(tag, open);
    Push({id, tag.m_Name, ENamespace::Html, false});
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
        if (TooDeep(kept)) return DropTooDeep(tag, open);
        Truncate(kept);
        Push({id, tag.m_Name, ENamespace::Html, false});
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
        if (TooDeep(m_Open.size())) return DropTooDeep(tag, open);
        Push({id, tag.m_Name, ENamespace::Html, false});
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
        switch (SelectInTable(select)) {
          case ESelectPlace::Alone:
            return tag.m_End;
          case ESelectPlace::MaybeInTable:
            // Open or ignored: the select and what it holds may be closed.
            MarkUncertain(select, m_Open.size());
            return Open(tag, id, open);
          case ESelectPlace::InTable:
            Truncate(select);
            return Open(tag, id, open);
        }
        return tag.m_End;
      default:
        return tag.m_End;
    }
  }

  void Close(const CTag& tag, GumboTag id) {
    if (OutsideHeadTemplates()) {
      m_HeadEnded |= id == GUMBO_TAG_HEAD;
      if (id == GUMBO_TAG_BODY || id == GUMBO_TAG_HTML || id == GUMBO_TAG_BR) m_BeforeBody = EMaybe::No;
    }
    LeaveColumnGroup(id == GUMBO_TAG_COLGROUP ? GUMBO_TAG_COL : id);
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
      // Gumbo looks for an applet, marquee or object in table scope: past
      // cells and other objects.
      const bool object = id == GUMBO_TAG_APPLET || id == GUMBO_TAG_MARQUEE || id == GUMBO_TAG_OBJECT;
      open = FindInScope(id, object ? EScope::Table : EScope::Default, size);
    } else if (Has(id, kFormatting)) {
      // Closed when nothing special lies above it; otherwise (or when only
      // the parser's reopened copy is open) the parser moves elements
      // around it and closes some above it: which, this scan cannot tell.
      // Gumbo ignores it when it is not among the formatting elements since
      // the last marker.
      if (!IsActive(id)) return;
      open = FindBeforeSpecial(id, size);
      size_t below = kNotFound;
      for (size_t at = size; at-- > 0 && below == kNotFound;) {
        if (m_Open[at].Is(id)) below = at + 1;
      }
      if (open != kNotFound || below == kNotFound) ForgetFormatting(id);
      // The parser closes the copy it reopened last, which past uncertain
      // elements may not be the one found.
      if (open != kNotFound && UncertainFrom(open, size)) {
        MarkMaybeMoved(open, size);
        return;
      }
      if (open == kNotFound && (below != kNotFound || m_Reopened)) {
        MarkMaybeMoved(below != kNotFound ? below : AboveLastMarker(size), size);
      }
    } else {
      switch (id) {
        case GUMBO_TAG_P:
          open = FindInScope(id, EScope::Button, size);
          break;
        case GUMBO_TAG_LI:
          open = FindInScope(id, EScope::ListItem, size);
          break;
        case GUMBO_TAG_FORM:
          // The form alone leaves the parser's open elements, yet it stays
          // in the tree above what it holds: it counts until they close.
          // Gumbo closes nothing while a template is open.
          if (OpenTemplate() != kNotFound) return;
          if (const size_t form = FindInScope(id, EScope::Default, size); form != kNotFound) {
            m_Open[form].m_OnlyInTree = true;
            // The parser first closes the paragraphs, items and options
            // on top, as implied, when its form is the one found.
            size_t kept = size;
            while (m_FormOpen && !UncertainFrom(form, size) && kept > form + 1 &&
                   m_Open[kept - 1].m_Namespace == ENamespace::Html && Has(m_Open[kept - 1].m_Tag, kImpliedEnd)) {
              --kept;
            }
            const CPlacement implied = KeptUnlessReopened(kept, size);
            Truncate(implied.m_Keep);
            if (implied.m_MaybeClosed != kNotFound) MarkMaybeMoved(implied.m_MaybeClosed, implied.m_Keep);
          }
          m_FormOpen = false;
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
          open = FindBeforeSpecial(id, size);
          break;
      }
    }
    if (open != kNotFound) Truncate(open, true);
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
        if (SelectInTable(select) == ESelectPlace::InTable && FindInScope(id, EScope::Table, select) != kNotFound) {
          Truncate(select);
          Close(tag, id);
        }
        return;
      default:
        return;
    }
  }

  // Whether an element opened on top of `size` open elements would nest
  // deeper than the cap. The formatting elements left open are reopened
  // below any new element, so they count too (those still open twice).
  bool TooDeep(size_t size) const { return size + m_OpenFormatting >= m_MaxDepth; }

  void Push(const COpenElement& element) {
    m_Open.push_back(element);
    m_Open.back().m_Uncertain |= m_Unsure;
    m_Unsure |= m_Open.back().MaybeReadOtherwise();
    m_Deepest = std::max(m_Deepest, m_Open.size() + m_OpenFormatting);
  }

  // Closes every open element from position `size` up. Above an element
  // that may have the parser read this tag otherwise, nothing closes, and
  // all stays open, uncertain. When the lowest of them is uncertain, the
  // parser may close none of them: that one alone closes, and the rest stay
  // open, uncertain in turn. `byItsEndTag`: the element at `size` closes by
  // its own end tag.
  void Truncate(size_t size, bool byItsEndTag = false) {
    if (size < m_Open.size()) CloseFrom(size, byItsEndTag);
    while (!m_Open.empty() && m_Open.back().m_OnlyInTree) m_Open.pop_back();
  }

  void CloseFrom(size_t size, bool byItsEndTag) {
    const auto from = m_Open.begin() + static_cast<std::ptrdiff_t>(size);
    const bool readOtherwise =
        std::any_of(from + 1, m_Open.end(), [](const COpenElement& element) { return element.MaybeReadOtherwise(); });
    const bool certain = !readOtherwise && !m_Open[size].m_Uncertain && !m_Unsure;
    // The parser ends the reopening once, however many of them close.
    const auto closed = certain ? m_Open.end() : from + 1;
    if (!readOtherwise &&
        ((byItsEndTag && m_Open[size].IsMarker()) ||
         std::any_of(from, closed, [](const COpenElement& element) { return element.ClosingEndsReopening(); }))) {
      ForgetToMarker();
    }
    if (certain) {
      m_Open.erase(from, m_Open.end());
      return;
    }
    if (!readOtherwise) m_Open.erase(from);
    MarkUncertain(size, m_Open.size());
  }

  // Text and start tags have the parser reopen the formatting elements
  // closed before their time; until it may have, a formatting end tag whose
  // element is closed only leaves those it reopens.
  void NoteReopening() {
    if (!m_Reopened && m_OpenFormatting > 0 && MayReopenFormatting(m_Open.size())) m_Reopened = true;
    if (m_Reopened) m_ReopenedAbove = std::min(m_ReopenedAbove, m_Open.size());
  }

  // The parser closes the copy of `tag` it may have reopened, and the
  // elements opened above it up to the first special one, which it moves.
  void CloseReopenedCopy(GumboTag tag) {
    if (!IsActive(tag) || m_ReopenedAbove == kNotFound) return;
    const size_t from = std::max(AboveLastMarker(m_Open.size()), m_ReopenedAbove);
    size_t to = from;
    while (to < m_Open.size() && !m_Open[to].IsSpecial()) ++to;
    MarkMaybeMoved(from, to);
  }

  // Whether `tag` is among the formatting elements since the last marker.
  bool IsActive(GumboTag tag) const {
    for (size_t at = m_Formatting.size(); at-- > 0 && m_Formatting[at] != GUMBO_TAG_LAST;) {
      if (m_Formatting[at] == tag) return true;
    }
    return false;
  }

  // Just above the innermost open cell, caption, object or template among
  // the lowest `size` open elements: where the parser reopens formatting.
  size_t AboveLastMarker(size_t size) const {
    for (size_t at = size; at-- > 0;) {
      if (m_Open[at].IsMarker()) return at + 1;
    }
    return 0;
  }

  // The open elements from `from` below `to` may have moved or closed; once
  // svg or MathML may have closed, how the parser reads the next tags is
  // unsure.
  void MarkMaybeMoved(size_t from, size_t to) {
    for (size_t at = from; at < to; ++at) m_Unsure |= m_Open[at].m_Namespace != ENamespace::Html;
    MarkUncertain(from, to);
  }

  // The open elements from `from` below `to` may have closed.
  void MarkUncertain(size_t from, size_t to) {
    for (size_t at = from; at < to; ++at) {
      m_Open[at].m_Uncertain = true;
      m_Unsure |= m_Open[at].MaybeReadOtherwise();
    }
  }

  // Closing a cell, caption or object ends the reopening of what was left
  // open inside it. The parser ends it once, for the innermost, however
  // many of them close at once.
  void ForgetToMarker() {
    while (!m_Formatting.empty()) {
      const GumboTag entry = m_Formatting.back();
      m_Formatting.pop_back();
      if (entry == GUMBO_TAG_LAST) break;
      --m_OpenFormatting;
    }
  }

  // The elements from `kept` up close from the top, by implied end tags,
  // unless the parser may have reopened formatting elements above them:
  // then they stay open, uncertain.
  CPlacement KeptUnlessReopened(size_t kept, size_t size) const {
    if (kept == size || !MayReopenFormatting(size)) return {kept, {}};
    return {size, {}, false, false, kept};
  }

  // Whether the parser may have reopened formatting elements on top of the
  // lowest `size` open elements: then the implied end tags, which close
  // from the top, close nothing.
  bool MayReopenFormatting(size_t size) const {
    size_t open = 0;
    for (size_t at = size; at-- > 0 && !m_Open[at].IsMarker();) {
      if (m_Open[at].m_Namespace == ENamespace::Html && Has(m_Open[at].m_Tag, kFormatting)) ++open;
    }
    const auto marker = std::find(m_Formatting.rbegin(), m_Formatting.rend(), GUMBO_TAG_LAST);
    return static_cast<size_t>(marker - m_Formatting.rbegin()) > open;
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
  const size_t m_MaxDepth;
  std::vector<COpenElement> m_Open;
  size_t m_Deepest = 0;  // the most elements m_Open held
  // Once an element may have the parser read the tags after it otherwise,
  // this scan cannot tell how the parser reads the rest of the page: every
  // element it opens from then on is uncertain, and so is all raw text.
  bool m_Unsure = false;
  bool m_FormOpen = false;  // the parser holds a form (see OpenElement)
  bool m_Reopened = false;  // the parser may have reopened formatting (see NoteReopening)
  // The copy of an <a> the parser may have reopened lies above this many of
  // the open elements, or higher; none since the last <a>.
  size_t m_ReopenedAbove = kNotFound;
  // Whether the parser has yet to open the body: text or a tag other than
  // the head's opens it.
  EMaybe m_BeforeBody = EMaybe::Yes;
  // In the head, a <noscript> holds what a head holds and closes at anything
  // else, which then goes into the body, and its end tag closes nothing;
  // after </head> it opens in the body. Until the parser surely opened the
  // body, a <noscript> is uncertain.
  bool m_HeadEnded = false;

  // The formatting elements the parser would reopen, GUMBO_TAG_LAST for the
  // marker each open cell, caption or object sets; m_OpenFormatting counts
  // them without the markers.
  std::vector<GumboTag> m_Formatting;
  size_t m_OpenFormatting = 0;
  // Nothing yet (text or content elements) keeps a frameset from replacing
  // the body.
  EMaybe m_FramesetOk = EMaybe::Yes;
  CCappedMarkup m_Result;
  size_t m_Copied = 0;  // the markup before this is in m_Result
  // The attributes left out, as ranges of m_Html in order; those before
  // m_NextLeftOut lie in what is copied.
  std::vector<std::pair<size_t, size_t>> m_LeftOut;
  size_t m_NextLeftOut = 0;
};

}  // namespace

CCappedMarkup CapNesting(std::string_view html, size_t maxDepth) { return CNestingScan(html, maxDepth).Run(); }

size_t ElementDepth(const GumboNode* document) {
  size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, size_t>> pending{{document, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    const bool element = node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
    if (!element && node->type != GUMBO_NODE_DOCUMENT) continue;
    deepest = std::max(deepest, depth);
    const GumboVector& children = element ? node->v.element.children : node->v.document.children;
    for (unsigned int index = 0; index < children.length; ++index) {
      pending.emplace_back(static_cast<const GumboNode*>(children.data[index]), depth + 1);
    }
  }
  return deepest;
}

}  // namespace lv::convert
