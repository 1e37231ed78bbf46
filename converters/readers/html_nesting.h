// Bounds how deep the elements of a web page nest before gumbo parses it.
// Gumbo's tree building scans the open elements at every tag and its cleanup
// recurses once per level, so a page of a million nested elements would run
// for hours or overflow the stack. A light scan follows the markup as the
// parser's tree building would (implied end tags, scopes, tables, foreign
// content) and leaves out the start tags that would open an element deeper
// than the cap; their text stays. It also leaves out the attributes of a tag
// past the first kMaxAttributes. The scan is an estimate of the parser's
// tree: html_text.cpp measures the tree gumbo built with ElementDepth and,
// when it is deeper than kMaxTreeDepth, scans again under a lower cap.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace lv::convert {

// Far deeper than any real page nests (browsers stop nesting at 512 too).
inline constexpr size_t kMaxElementDepth = 512;
// Gumbo's tree holds <html> and <body> below the elements the scan counts,
// and may end in one that holds none (a void or raw-text element, the <p> of
// a stray </p>), which the scan does not open.
inline constexpr size_t kMaxTreeDepth = kMaxElementDepth + 3;
// Formatting elements (b, i, font, a, ...) left open are reopened by the
// parser at every new block, each a copy with its attributes; past this many
// open at once, new ones are left out. They carry no text of their own, so
// the text stays the same.
inline constexpr size_t kMaxOpenFormattingElements = 4;
// The parser looks for an earlier attribute of the same name at every
// attribute, so one tag of a hundred thousand takes it half a minute. Real
// tags carry tens; past this many a tag keeps its first ones (attributes hold
// no text of the page). A page of nothing but such tags then costs the parser
// about twice what the densest plain markup of its size costs.
inline constexpr size_t kMaxAttributes = 512;

struct CCappedMarkup {
  std::string m_Markup;
  // Start tags left out because they would have opened an element deeper
  // than the cap.
  size_t m_TooDeepTags = 0;
  // Tags that kept only their first kMaxAttributes attributes.
  size_t m_TagsWithAttributesCut = 0;
  // The most elements the scan counted open at once, the formatting
  // elements the parser would reopen among them: as far as the scan can
  // tell, never fewer than the parser holds open.
  size_t m_DeepestNesting = 0;
};

// `html` (UTF-8 or any ASCII-compatible charset) without the start tags that
// would nest deeper than `maxDepth` (all of them when it is 0) or leave more
// than kMaxOpenFormattingElements formatting elements open, and without the
// attributes of a tag past its first kMaxAttributes.
CCappedMarkup CapNesting(std::string_view html, size_t maxDepth = kMaxElementDepth);

// The depth of the deepest element of a tree gumbo built (<html> at 1),
// template contents included, measured with a stack of its own: the tree may
// nest as deep as the markup.
size_t ElementDepth(const GumboNode* document);

}  // namespace lv::convert
