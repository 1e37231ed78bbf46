// A scan of an XML part's text for elements with more attributes, or more
// namespace declarations in scope, than any office part needs. libxml2
// compares each attribute of an element with those before it, and each
// namespace declaration and prefixed attribute with the declarations in
// scope, so such a part costs it time by the square of those counts: 300,000
// attributes on one element take minutes. One pass over the text finds them
// first, and the part fails instead (see CXmlPart::Parse).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lv::convert {

// Real parts carry a handful of attributes on an element and declare some
// tens of namespaces, nearly all on the root (a Word document about forty,
// an OpenDocument part about fifty). Forty times that leaves room for any
// generator and keeps the squares small: an element of 2,048 attributes
// costs libxml2 some ten milliseconds, and a document.xml made of such
// elements 0.6 s a MB, where an ordinary one takes 0.03 s.
inline constexpr size_t kMaxAttributesOfAnElement = 2048;
inline constexpr size_t kMaxNamespacesInScope = 2048;

// What in `text` passes a bound, in words ("an element with more than 2048
// attributes"); empty when nothing does. `text` is the part as the parser
// reads it, UTF-8 from the XML declaration on. Namespace declarations count
// as attributes of their element too. Comments, CDATA sections, processing
// instructions and declarations are no elements.
std::string AttributeBoundPassed(std::string_view text);

}  // namespace lv::convert
