#include "converters/readers/html_text.h"

#include <gumbo.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "converters/readers/html_nesting.h"
#include "converters/readers/text_encoding.h"
#include "converters/readers/text_pieces.h"

namespace lv::convert {

namespace {

// How far into a page its charset declaration is looked for.
constexpr size_t kDeclarationWindow = 4096;

// Pages longer than this are parsed up to here. The parser takes up to some
// fifty bytes of memory for a byte of dense markup (900 MB at the cap); large
// real pages (15 MB of licence text, 8 MB of highlighted source) take 70 to
// 160 MB and are read whole.
constexpr size_t kMaxParsedBytes = 16 << 20;

// One line on standard error for what a page exceeded; the program's name
// first, as its other messages have it.
void Report(const std::string& what) { std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str()); }

// `html` cut to at most `size` bytes, before a UTF-8 sequence rather than
// through it.
std::string_view CutAtCharacter(std::string_view html, size_t size) {
  if (html.size() <= size) return html;
  while (size > 0 && (static_cast<unsigned char>(html[size]) & 0xC0) == 0x80) --size;
  return html.substr(0, size);
}

// The parser's memory, taken from large blocks and given back all at once
// when the page is done. gumbo_destroy_output would free the tree by
// recursion, one level of the stack for every level of nesting; the parser
// frees little before the end, so nothing is lost by never reusing memory.
class CParserArena {
 public:
  static void* Allocate(void* arena, size_t size) { return static_cast<CParserArena*>(arena)->Take(size); }
  static void Release(void*, void*) {}

 private:
  static constexpr size_t kBlockSize = 1 << 20;
  static constexpr size_t kAlignment = alignof(std::max_align_t);

  void* Take(size_t size) {
    size = (size + kAlignment - 1) & ~(kAlignment - 1);
    // A large piece (a long text, a long list of children) gets a block of
    // its own rather than leaving most of the current one unused.
    if (size > kBlockSize / 4) return m_Blocks.emplace_back(new std::byte[size]).get();
    if (size > m_Left) {
      m_Next = m_Blocks.emplace_back(new std::byte[kBlockSize]).get();
      m_Left = kBlockSize;
    }
    void* taken = m_Next;
    m_Next += size;
    m_Left -= size;
    return taken;
  }

  std::vector<std::unique_ptr<std::byte[]>> m_Blocks;
  std::byte* m_Next = nullptr;
  size_t m_Left = 0;
};

// How many times at most a page is scanned and parsed: the last time under
// a cap of 0.
constexpr size_t kMaxParses = 4;

// The cap for the next pass when the scan counted `counted` levels and gumbo
// built a tree `depth` deep: as many levels below `counted` as the tree
// overshot (only a cap below it changes the markup), or, when it overshot by
// more levels than that, `counted` divided by the factor it overshot.
size_t LowerCap(size_t counted, size_t depth) {
  const size_t overshoot = depth - kMaxTreeDepth;
  return counted > overshoot ? counted - overshoot : counted * kMaxTreeDepth / depth;
}

// The parse tree of a page, with the markup it points into and the memory it
// lives in.
class CParsedPage {
 public:
  explicit CParsedPage(std::string_view html) {
    if (html.size() > kMaxParsedBytes) {
      Report("web page of " + std::to_string(html.size()) + " bytes: only its first " +
             std::to_string(kMaxParsedBytes) + " read");
      html = CutAtCharacter(html, kMaxParsedBytes);
    }
    const CCappedMarkup capped = ParseWithinTheCap(html);
    if (capped.m_TooDeepTags > 0) {
      Report("web page nests elements deeper than " + std::to_string(kMaxElementDepth) + ": " +
             std::to_string(capped.m_TooDeepTags) + " tags left out, their text kept");
    }
    if (capped.m_TagsWithAttributesCut > 0) {
      Report("web page has " + std::to_string(capped.m_TagsWithAttributesCut) + " tags of more than " +
             std::to_string(kMaxAttributes) + " attributes: only their first " + std::to_string(kMaxAttributes) +
             " kept");
    }
  }

  CParsedPage(const CParsedPage&) = delete;
  CParsedPage& operator=(const CParsedPage&) = delete;

  const GumboOutput* operator->() const { return m_Output; }
  CParsedDepth Depth() const { return {m_Depth, m_Parses}; }

 private:
  // The scan estimates the depth of the tree gumbo builds; the depth
  // measured on the tree is what holds. A tree deeper than the cap allows is
  // thrown away and the page scanned again under a lower cap. Under a cap of
  // 0 no start tag reaches gumbo, whose tree is then its html, head and body
  // and at most one empty element: the last pass always ends within the cap.
  // Returns the last pass's scan.
  CCappedMarkup ParseWithinTheCap(std::string_view html) {
    size_t cap = kMaxElementDepth;
    while (true) {
      CCappedMarkup capped = CapNesting(html, cap);
      Parse(std::move(capped.m_Markup));
      m_Depth = ElementDepth(m_Output->document);
      if (m_Depth <= kMaxTreeDepth || cap == 0) return capped;
      cap = m_Parses + 1 == kMaxParses ? 0 : LowerCap(capped.m_DeepestNesting, m_Depth);
    }
  }

  // Parses `markup` in place of what an earlier pass parsed.
  void Parse(std::string markup) {
    m_Arena = CParserArena();
    m_Markup = std::move(markup);
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = CParserArena::Allocate;
    options.deallocator = CParserArena::Release;
    options.userdata = &m_Arena;
    // Every error the parser records copies its open elements, so a broken
    // page could cost gigabytes; nothing here reads them.
    options.max_errors = 0;
    m_Output = gumbo_parse_with_options(&options, m_Markup.data(), m_Markup.size());
    ++m_Parses;
  }

  std::string m_Markup;
  CParserArena m_Arena;
  const GumboOutput* m_Output = nullptr;  // lives in m_Arena
  size_t m_Depth = 0;
  size_t m_Parses = 0;
};

bool IsBlockElement(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_BODY:
      return true;
    default:
      return false;
  }
}

class CPageText {
 public:
  // Walks with a stack of its own rather than by recursion: the tree may be
  // as deep as the page nests its elements.
  void Walk(const GumboNode* root) {
    std::vector<CVisit> pending{{root, false, false}};
    while (!pending.empty()) {
      const CVisit visit = pending.back();
      pending.pop_back();
      if (visit.m_Leaving) {
        Leave(visit.m_Node->v.element.tag);
      } else {
        Enter(visit, &pending);
      }
    }
  }

  std::string Take() {
    EndLine(false);
    if (m_Text == "\n") m_Text.clear();
    return std::move(m_Text);
  }

 private:
  struct CVisit {
    const GumboNode* m_Node;
    bool m_Preformatted;
    bool m_Leaving;  // the element's children are done
  };

  void Enter(const CVisit& visit, std::vector<CVisit>* pending) {
    const GumboNode* node = visit.m_Node;
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        if (visit.m_Preformatted) {
          m_Text.append(node->v.text.text);
        } else {
          AppendOneLine(node->v.text.text);
        }
        return;
      case GUMBO_NODE_DOCUMENT:
        PushChildrenOf(node, visit.m_Preformatted, pending);
        return;
      case GUMBO_NODE_ELEMENT:
        break;
      default:
        return;
    }
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE) return;
    if (tag == GUMBO_TAG_BR) {
      EndLine(true);
      return;
    }
    if (IsBlockElement(tag)) EndLine(false);
    pending->push_back({node, visit.m_Preformatted, true});
    PushChildrenOf(node, visit.m_Preformatted || tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA, pending);
  }

  void Leave(GumboTag tag) {
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) EndCell();
    if (IsBlockElement(tag)) EndLine(false);
  }

  // Last child first, so that they come off the stack in document order.
  static void PushChildrenOf(const GumboNode* node, bool preformatted, std::vector<CVisit>* pending) {
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned int index = children.length; index-- > 0;) {
      pending->push_back({static_cast<const GumboNode*>(children.data[index]), preformatted, false});
    }
  }

  // Runs of blanks fold into one space, as a browser shows them.
  void AppendOneLine(std::string_view text) {
    for (char c : text) {
      if (!IsBlank(c)) {
        m_Text.push_back(c);
      } else if (!m_Text.empty() && m_Text.back() != ' ' && m_Text.back() != '\n' && m_Text.back() != '\t') {
        m_Text.push_back(' ');
      }
    }
  }

  void TrimBlanks() {
    while (!m_Text.empty() && (m_Text.back() == ' ' || m_Text.back() == '\t')) m_Text.pop_back();
  }

  // A break (<br>) always ends a line; a block ends one unless at a line start.
  void EndLine(bool breakElement) {
    TrimBlanks();
    if (breakElement || (!m_Text.empty() && m_Text.back() != '\n')) m_Text.push_back('\n');
  }

  void EndCell() {
    TrimBlanks();
    if (!m_Text.empty() && m_Text.back() != '\n' && m_Text.back() != '\t') m_Text.push_back('\t');
  }

  std::string m_Text;
};

const char* AttributeValue(const GumboNode* node, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&node->v.element.attributes, name);
  return attribute ? attribute->value : nullptr;
}

// "author" -> "Author", "og:title" -> "OgTitle": a field name as the
// metadata lines write them.
std::string FieldName(std::string_view name) {
  std::string field;
  bool upper = true;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      upper = true;
      continue;
    }
    field.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
    upper = false;
  }
  return field;
}

// The title and the meta name/content pairs in document order, found with a
// stack of pending elements rather than by recursion.
void CollectProperties(const GumboNode* root, std::vector<std::pair<std::string, std::string>>* properties,
                       std::string* title) {
  std::vector<const GumboNode*> pending{root};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboTag tag = node->v.element.tag;
    const GumboVector& children = node->v.element.children;
    if (tag == GUMBO_TAG_TITLE && title->empty()) {
      std::string text;
      for (unsigned int index = 0; index < children.length; ++index) {
        const auto* child = static_cast<const GumboNode*>(children.data[index]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) text += child->v.text.text;
      }
      *title = OneLine(text);
      continue;
    }
    if (tag == GUMBO_TAG_META) {
      const char* name = AttributeValue(node, "name");
      const char* content = AttributeValue(node, "content");
      if (name && content) {
        std::string field = FieldName(name);
        std::string value = OneLine(content);
        if (!field.empty() && !value.empty()) properties->emplace_back(std::move(field), std::move(value));
      }
      continue;
    }
    if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) continue;
    for (unsigned int index = children.length; index-- > 0;) {
      pending.push_back(static_cast<const GumboNode*>(children.data[index]));
    }
  }
}

// The charset name that starts at `at` in `text`, past any quotes, blanks
// and '=': letters, digits, '-', '_', '.' and ':'.
std::string ValueAfter(const std::string& text, size_t at) {
  while (at < text.size() && (text[at] == '"' || text[at] == '\'' || text[at] == ' ' || text[at] == '=')) ++at;
  size_t end = at;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                               text[end] == '_' || text[end] == '.' || text[end] == ':')) {
    ++end;
  }
  return text.substr(at, end - at);
}

}  // namespace

std::string HtmlToText(std::string_view html) {
  const CParsedPage page(html);
  CPageText text;
  text.Walk(page->document);
  return text.Take();
}

std::string DeclaredHtmlCharset(std::string_view html) {
  if (html.starts_with("\xEF\xBB\xBF")) return "utf-8";
  if (html.starts_with("\xFF\xFE")) return "utf-16le";
  if (html.starts_with("\xFE\xFF")) return "utf-16be";
  const std::string head = LowerAscii(html.substr(0, kDeclarationWindow));
  if (head.starts_with("<?xml")) {
    const size_t end = head.find("?>");
    const size_t encoding = head.find("encoding");
    if (encoding != std::string::npos && encoding < end) return ValueAfter(head, encoding + 8);
  }
  const size_t found = head.find("charset=");
  if (found == std::string::npos) return "";
  return ValueAfter(head, found + 8);
}

std::string HtmlBytesToUtf8(std::string_view bytes) {
  std::string charset = DeclaredHtmlCharset(bytes);
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    bytes.remove_prefix(2);
  } else if (LowerAscii(charset).starts_with("utf-16")) {
    // A meta that could be read as ASCII says UTF-16 wrongly: browsers then
    // read the page as UTF-8.
    charset = "utf-8";
  }
  return CharsetToUtf8(bytes, charset);
}

CParsedDepth ParsedDepth(std::string_view html) { return CParsedPage(html).Depth(); }

std::vector<std::pair<std::string, std::string>> HtmlProperties(std::string_view html) {
  const CParsedPage page(html);
  std::vector<std::pair<std::string, std::string>> properties;
  std::string title;
  CollectProperties(page->root, &properties, &title);
  if (!title.empty()) properties.emplace(properties.begin(), "Title", std::move(title));
  return properties;
}

}  // namespace lv::convert
