// The nesting scan against gumbo itself: the tree gumbo builds from the
// markup the scan hands on is never deeper than the scan counted, so never
// deeper than the cap, and a tag with attributes past the bound reaches gumbo
// with its first ones alone. Where gumbo still nests deeper, the reader's
// parse, which measures the tree, ends within the cap all the same.
#include "converters/readers/html_nesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "converters/readers/html_text.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/converters/tag_soup.h"

namespace lv::test {
namespace {

using convert::CapNesting;
using convert::kMaxElementDepth;

// Gumbo's tree holds <html> and <body> below every element the scan counts,
// and may end in an element that holds none (a void or raw-text element, the
// <p> of a stray </p>), which the scan does not open.
constexpr size_t kBelowAndAbove = 3;

TEST(NestingScan, MarkupWhoseEndTagsGumboIgnores_NestsNoDeeperThanTheCap) {
  // Each piece leaves an element open in gumbo that a careless scan takes
  // for closed.
  const std::string pieces[] = {
      "<td><x></td>",                 // outside a table a cell and its end tag are ignored
      "<svg><title><math>",           // inside MathML, svg and title are MathML: no raw text
      "<template><div><td><x></td>",  // a template that holds a div takes no cells
      // A table inside a table ends the outer one, even behind what the
      // table put before itself, or behind a column group.
      "<table><button><table></table><optgroup><th><x>",
      "<table><colgroup><table></table><ruby><tr><object>",
      // The end tag of a formatting element closed and not yet reopened
      // moves nothing: counting otherwise, the scan would leave out items
      // that close their siblings, and the parser would nest for it.
      "<dd></x></h2></b><head></mi><rtc><x>w <input><b><ruby>",
      // An object set in a table and closed with it leaves its marker: the
      // font after it is reopened at the next object.
      "</table><object><table><marquee><font>",
      // The first noscript goes into the head and holds nothing: its end
      // tag closes nothing of what follows it.
      "<noscript><x><x></noscript>",
      // Once the scan is unsure, a MathML mi still holds HTML: its end tag
      // stops at the applet.
      "<tfoot><mi><applet></mi><math>",
      // Before the body, a frameset takes its place though a template came.
      "<template></template><frameset>",
      // The next <a> closes the copy the parser reopened, and the unknown
      // element above it, which the unknown end tag then no longer finds.
      "<g><a><math></x>",
      // The font left out at the bound of formatting elements leaves the
      // column group open.
      "<colgroup><font><template/>",
      // </form> closes the paragraph on top first.
      "<form><p></form><annotation-xml>",
  };
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(piece);
    const convert::CCappedMarkup capped = CapNesting(Repeat(piece, 2000));
    const size_t depth = GumboTreeDepth(capped.m_Markup);
    EXPECT_LE(depth, capped.m_DeepestNesting + kBelowAndAbove);
    EXPECT_LE(depth, kMaxElementDepth + kBelowAndAbove);
  }
}

TEST(NestingScan, RandomTagSoup_GumboNeverNestsBeyondTheCap) {
  size_t parsed = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const std::string page = TagSoup(seed, 30000, 20);
    const std::optional<size_t> depth = GumboTreeDepthApart(CapNesting(page).m_Markup);
    if (!depth) continue;
    ++parsed;
    EXPECT_LE(*depth, kMaxElementDepth + kBelowAndAbove) << "seed " << seed;
  }
  EXPECT_GE(parsed, 30u) << "gumbo failed its own assertions on most pages";
}

TEST(NestingScan, RandomPieceRepeated_GumboNeverNestsBeyondTheCap) {
  // A piece that leaves gumbo one element deeper than the scan counts
  // leaves it hundreds deeper when repeated.
  size_t parsed = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const std::string piece = TagSoup(seed, 12);
    const std::optional<size_t> depth = GumboTreeDepthApart(CapNesting(Repeat(piece, 800)).m_Markup);
    if (!depth) continue;
    ++parsed;
    EXPECT_LE(*depth, kMaxElementDepth + kBelowAndAbove) << "seed " << seed << ": " << piece;
  }
  EXPECT_GE(parsed, 250u) << "gumbo failed its own assertions on most pages";
}

TEST(NestingScan, RandomTagSoup_GumboNestsNoDeeperThanTheScanCounted) {
  size_t parsed = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    const std::string page = TagSoup(seed, 4000);
    const convert::CCappedMarkup capped = CapNesting(page);
    const std::optional<size_t> depth = GumboTreeDepthApart(capped.m_Markup);
    if (!depth) continue;
    ++parsed;
    EXPECT_LE(*depth, capped.m_DeepestNesting + kBelowAndAbove) << "seed " << seed;
  }
  EXPECT_GE(parsed, 350u) << "gumbo failed its own assertions on most pages";
}

TEST(NestingScan, CapOfZero_LeavesGumboNoElementOfItsOwn) {
  // The reader's last pass, whatever the page: gumbo builds its html, head
  // and body, and at most the empty element of a stray </p> or </br>.
  std::vector<std::string> pages = {
      "<isindex><script><div></script><plaintext><div>",  // an isindex builds a form, a label, an input
      "<div>" + Repeat("<li>", 200) + Repeat("<frameset>", 200) + "</p></br>",
  };
  for (uint32_t seed = 1; seed <= 100; ++seed) pages.push_back(TagSoup(seed, 2000));
  for (const std::string& page : pages) {
    SCOPED_TRACE(page.substr(0, 80));
    const std::optional<size_t> depth = GumboTreeDepthApart(CapNesting(page, 0).m_Markup);
    ASSERT_TRUE(depth);
    EXPECT_LE(*depth, 3u);
  }
}

TEST(NestingScan, SloppyOrdinaryPage_ReachesGumboWhole) {
  // Cells, rows and paragraphs left open, formatting across blocks, forms
  // around tables and closed inside a div, selects, inline svg and MathML,
  // a template of a row, ruby: more rows than the cap, none of them nested.
  std::string rows;
  for (size_t index = 0; index < 600; ++index) {
    const std::string number = std::to_string(index);
    rows += "<tr><td>" + number + "<td><font color=red><b>名前" + number + "</b></font><td><p>本文" + number +
            "<br>続き<p>段落 <a href=#>リンク</a>";
    if (index % 50 == 0) rows += "<tr><td colspan=3><select><option>甲<option>乙</select><input type=hidden>";
    if (index % 100 == 0) {
      rows += "<tr><td colspan=3><svg><circle r=5/><title>図</title></svg><math><mi>x</mi><mo>=</mo><mn>1</mn></math>";
    }
  }
  const std::string page =
      "<html><head><title>掲示板</title><script>var s = \"<div>\";</script></head><body><center>"
      "<font face=\"MS Gothic\" size=2><form action=post.cgi><table border=1><tr><th>番号<th>名前<th>本文" +
      rows +
      "</table></form><ul><li>項目<li>項目<ul><li>入れ子</ul></ul><dl><dt>用語<dd>説明</dl>"
      "<template><tr><td>雛形<td>行</tr></template><div><form><div>崩れ</form></div></div>"
      "<p><b>太字<p>続く<ruby>漢<rp>(<rt>かん<rp>)</ruby></font></center></body></html>";
  const convert::CCappedMarkup capped = CapNesting(page);
  EXPECT_EQ(capped.m_TooDeepTags, 0u);
  EXPECT_EQ(capped.m_Markup, page);
  EXPECT_LE(capped.m_DeepestNesting, 16u);
  EXPECT_LE(GumboTreeDepth(page), capped.m_DeepestNesting + kBelowAndAbove);
  EXPECT_EQ(convert::ParsedDepth(page).m_Parses, 1u);
}

TEST(ReaderParse, PagesGumboNestsDeeperThanTheScanCounted_ReadWithinTheCapWithTheirWords) {
  // Soups gumbo nests far deeper than the scan counted (up to nine times
  // the cap), through mechanisms the scan does not follow; the reader
  // parses them again under a lower cap, as many times as it must.
  const struct {
    uint32_t m_Seed;
    size_t m_Pieces;
    size_t m_Repeat;
    size_t m_EndTagPercent;
    size_t m_Words;  // the "w" gumbo shows of the page read whole
  } soups[] = {
      {1351, 60, 2000, 25, 1},      // nine times the cap; a noframes left open early holds the rest as text
      {390, 60, 2000, 25, 14000},   // as deep under a cap of 108
      {33501, 12, 800, 30, 0},      // 804 deep under the cap of 512 or of 448
      {11331, 30, 400, 20, 0},      // deeper under a cap of 480 than of 500
      {229614, 30, 400, 20, 1200},  // just past the cap
      {9567, 60, 200, 25, 1400},
  };
  std::vector<std::pair<std::string, size_t>> pages;
  for (const auto& soup : soups) {
    pages.emplace_back(Repeat(TagSoup(soup.m_Seed, soup.m_Pieces, soup.m_EndTagPercent), soup.m_Repeat), soup.m_Words);
  }
  // The list item left out at the cap never clears gumbo's flag that lets
  // a frameset replace the body, though the scan takes it for cleared: the
  // framesets nest, and the text after them is lost, on every pass but the
  // one that leaves out every start tag.
  pages.emplace_back(Repeat("<div>", 600) + "<li>" + Repeat("<frameset>", 2000) + "w", 1);
  for (const auto& [page, words] : pages) {
    SCOPED_TRACE(page.substr(0, 80));
    EXPECT_LE(convert::ParsedDepth(page).m_Depth, convert::kMaxTreeDepth);
    const std::string text = convert::HtmlToText(page);
    EXPECT_EQ(static_cast<size_t>(std::ranges::count(text, 'w')), words);
  }
}

TEST(NestingScan, TagWithAHundredThousandAttributes_ReachesGumboWithTheFirstOnes) {
  std::string attributes;
  for (size_t index = 0; index < 100000; ++index) attributes += " a" + std::to_string(index) + "=\"v\"";
  const std::string last = "a" + std::to_string(convert::kMaxAttributes - 1) + "=\"v\" ";
  const struct {
    std::string m_Page;
    std::string m_Kept;  // what the markup handed on holds
    std::string m_Text;
  } cases[] = {
      {"<p" + attributes + ">段落</p>", last + ">段落</p>", "段落\n"},
      {"<svg><g" + attributes + "/>線</svg>", last + "/>線</svg>", "線\n"},  // still closes itself
      {"<p>前</p><br" + attributes, last, "前\n"},                           // the page ends inside the tag
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Kept);
    const convert::CCappedMarkup capped = CapNesting(item.m_Page);
    EXPECT_EQ(capped.m_TagsWithAttributesCut, 1u);
    size_t handedOn = 0;
    for (size_t at = capped.m_Markup.find("=\"v\""); at != std::string::npos;
         at = capped.m_Markup.find("=\"v\"", at + 1)) {
      ++handedOn;
    }
    EXPECT_EQ(handedOn, convert::kMaxAttributes);
    EXPECT_TRUE(capped.m_Markup.ends_with(item.m_Kept)) << capped.m_Markup.substr(capped.m_Markup.size() - 40);
    EXPECT_EQ(convert::HtmlToText(item.m_Page), item.m_Text);
  }
}

}  // namespace
}  // namespace lv::test
