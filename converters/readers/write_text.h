// The text of Windows Write documents (wri), read from the file itself: the
// text run that starts behind the 128-byte header, without the paragraphs
// that hold a picture or an embedded object, with paragraph and page ends
// as line ends. Character and paragraph formatting, fonts and page layout
// are not read. Write keeps its text in the code page of the Windows it ran
// on: a text that reads whole as Shift-JIS and holds double-byte characters
// is read in code page 932, any other in 1252.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lv::convert {

// UTF-8 text; nothing when `file` is no Write document or is damaged or cut
// short where its text or paragraphs lie, with `*failure` saying why.
std::optional<std::string> WriteDocumentText(std::string_view file, std::string* failure);

}  // namespace lv::convert
