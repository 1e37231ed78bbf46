#include "converters/readers/html_text.h"

#include <gumbo.h>

#include <cctype>
#include <memory>

#include "converters/readers/text_encoding.h"
#include "converters/readers/text_pieces.h"

namespace lv::convert {

namespace {

// How far into a page its charset declaration is looked for.
constexpr size_t kDeclarationWindow = 4096;

struct CDestroyOutput {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};
using CParsedPage = std::unique_ptr<GumboOutput, CDestroyOutput>;

CParsedPage Parse(std::string_view html) {
  return CParsedPage(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
}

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
  void Walk(const GumboNode* node, bool preformatted) {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        if (preformatted) {
          m_Text.append(node->v.text.text);
        } else {
          AppendOneLine(node->v.text.text);
        }
        return;
      case GUMBO_NODE_DOCUMENT:
        WalkChildren(&node->v.document.children, preformatted);
        return;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE:
        break;
      default:
        return;
    }
    const GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE ||
        node->type == GUMBO_NODE_TEMPLATE) {
      return;
    }
    if (tag == GUMBO_TAG_BR) {
      EndLine(true);
      return;
    }
    const bool block = IsBlockElement(tag);
    if (block) EndLine(false);
    WalkChildren(&node->v.element.children, preformatted || tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA);
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) EndCell();
    if (block) EndLine(false);
  }

  std::string Take() {
    EndLine(false);
    if (m_Text == "\n") m_Text.clear();
    return std::move(m_Text);
  }

 private:
  void WalkChildren(const GumboVector* children, bool preformatted) {
    for (unsigned int index = 0; index < children->length; ++index) {
      Walk(static_cast<const GumboNode*>(children->data[index]), preformatted);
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

void CollectProperties(const GumboNode* node, std::vector<std::pair<std::string, std::string>>* properties,
                       std::string* title) {
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboTag tag = node->v.element.tag;
  if (tag == GUMBO_TAG_TITLE && title->empty()) {
    std::string text;
    const GumboVector& children = node->v.element.children;
    for (unsigned int index = 0; index < children.length; ++index) {
      const auto* child = static_cast<const GumboNode*>(children.data[index]);
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) text += child->v.text.text;
    }
    *title = OneLine(text);
    return;
  }
  if (tag == GUMBO_TAG_META) {
    const char* name = AttributeValue(node, "name");
    const char* content = AttributeValue(node, "content");
    if (name && content) {
      std::string field = FieldName(name);
      std::string value = OneLine(content);
      if (!field.empty() && !value.empty()) properties->emplace_back(std::move(field), std::move(value));
    }
    return;
  }
  if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) return;
  const GumboVector& children = node->v.element.children;
  for (unsigned int index = 0; index < children.length; ++index) {
    CollectProperties(static_cast<const GumboNode*>(children.data[index]), properties, title);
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
  const CParsedPage page = Parse(html);
  CPageText text;
  text.Walk(page->document, false);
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

std::vector<std::pair<std::string, std::string>> HtmlProperties(std::string_view html) {
  const CParsedPage page = Parse(html);
  std::vector<std::pair<std::string, std::string>> properties;
  std::string title;
  CollectProperties(page->root, &properties, &title);
  if (!title.empty()) properties.emplace(properties.begin(), "Title", std::move(title));
  return properties;
}

}  // namespace lv::convert
