// The readable text of an HTML part of a mail or web archive: tags dropped,
// scripts, styles and comments left out, entities decoded, block elements on
// lines of their own and table cells apart by tabs.
#pragma once

#include <string>
#include <string_view>

namespace lv::convert {

// `html` is UTF-8; so is the result.
std::string HtmlToText(std::string_view html);

// The charset an HTML text declares in its first bytes (meta charset or
// http-equiv content type); empty when none.
std::string DeclaredHtmlCharset(std::string_view html);

}  // namespace lv::convert
