// Random tag soup for checking the nesting scan against gumbo itself: pages
// made of the tags whose tree building departs from plain nesting (tables,
// selects, svg and MathML, templates, framesets, raw text, formatting
// elements, implied end tags), and the depth of the tree gumbo builds from
// one, measured without recursion. Used by the nesting test and its bench.
#pragma once

#include <gumbo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>

#include "converters/readers/html_nesting.h"

namespace lv::test {

// The deepest element of the tree gumbo builds from `html` (<html> is at
// depth 1), template contents included.
inline size_t GumboTreeDepth(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  const size_t deepest = convert::ElementDepth(output->document);
  // The parser frees its tree by recursion, one call per level: only trees
  // the stack takes are freed, the deeper ones a failed check leaves behind.
  if (deepest < 20000) gumbo_destroy_output(&options, output);
  return deepest;
}

inline bool IsRawText(std::string_view name) {
  for (std::string_view raw : {"title", "textarea", "style", "script", "xmp", "iframe", "noembed", "noframes"}) {
    if (name == raw) return true;
  }
  return false;
}

// `run()` in a child process, its result handed back: nullopt when gumbo
// failed one of its own assertions there (gumbo 0.10 aborts on a few foreign
// elements inside tables, whatever their depth).
template <typename Run>
auto RunApart(Run run) -> std::optional<decltype(run())> {
  using CResult = decltype(run());
  static_assert(std::is_trivially_copyable_v<CResult>);
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    close(STDERR_FILENO);
    const CResult result = run();
    _exit(write(pipeEnds[1], &result, sizeof result) == sizeof result ? 0 : 1);
  }
  close(pipeEnds[1]);
  CResult result{};
  const bool read = child > 0 && ::read(pipeEnds[0], &result, sizeof result) == sizeof result;
  close(pipeEnds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return read ? std::optional<CResult>(result) : std::nullopt;
}

inline std::optional<size_t> GumboTreeDepthApart(std::string_view html) {
  return RunApart([html] { return GumboTreeDepth(html); });
}

// A page of `count` pieces (start tags, end tags, text, comments, CDATA),
// the same for the same seed; `endTagPercent` of the tags are end tags.
// With few of them the soup nests deep unless the tree building closes it.
inline std::string TagSoup(uint32_t seed, size_t count, size_t endTagPercent = 30) {
  static constexpr std::string_view kNames[] = {"table",    "tbody",    "thead",
                                                "tfoot",    "tr",       "td",
                                                "th",       "caption",  "colgroup",
                                                "col",      "select",   "option",
                                                "optgroup", "svg",      "math",
                                                "title",    "desc",     "foreignObject",
                                                "mi",       "mtext",    "annotation-xml",
                                                "g",        "template", "p",
                                                "li",       "dd",       "dt",
                                                "ul",       "dl",       "div",
                                                "span",     "x",        "button",
                                                "a",        "b",        "i",
                                                "font",     "nobr",     "form",
                                                "frameset", "frame",    "noscript",
                                                "textarea", "style",    "script",
                                                "xmp",      "iframe",   "noembed",
                                                "noframes", "pre",      "h1",
                                                "h2",       "marquee",  "object",
                                                "applet",   "input",    "hr",
                                                "br",       "image",    "ruby",
                                                "rt",       "rp",       "rtc",
                                                "body",     "html",     "head",
                                                "address",  "em",       "plaintext"};
  static constexpr std::string_view kNested[] = {"div", "span", "x", "g", "mi"};
  static constexpr std::string_view kAttributes[] = {" color=red", " type=hidden", " encoding=text/html", " id=1"};
  std::mt19937 random(seed);
  const auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
  std::string page;
  for (size_t piece = 0; piece < count; ++piece) {
    const size_t kind = pick(100);
    if (kind < 8) {
      page += "w ";
    } else if (kind < 10) {
      page += "<!--c-->";
    } else if (kind < 11) {
      page += "<![CDATA[ > ]]>";
    } else {
      // "plaintext" turns the rest of the page into text: rarely.
      // A quarter of the tags nest plainly, which lets the soup grow deep.
      std::string_view name = pick(4) == 0 ? kNested[pick(std::size(kNested))] : kNames[pick(std::size(kNames))];
      if (name == "plaintext" && pick(50) != 0) name = "div";
      if (pick(100) < endTagPercent) {
        page += "</";
        page += name;
        page += '>';
        continue;
      }
      page += '<';
      page += name;
      if (pick(4) == 0) page += kAttributes[pick(std::size(kAttributes))];
      page += pick(20) == 0 ? "/>" : ">";
      // Most raw text ends soon, as it does in real pages.
      if (IsRawText(name) && pick(4) != 0) {
        page += "t</";
        page += name;
        page += '>';
      }
    }
  }
  return page;
}

}  // namespace lv::test
