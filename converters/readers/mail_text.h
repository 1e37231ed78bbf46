// The text of a mail (eml) or web archive (mht), both MIME messages: the
// main header fields with their encoded words decoded, then every text part
// (plain text, or HTML reduced to its text) in the charset it declares,
// converted to UTF-8. Of the alternatives of one content the plain text is
// taken; parts of other types (images, binary attachments) are left out.
#pragma once

#include <string>
#include <string_view>

namespace lv::convert {

std::string MailText(std::string_view message);

// A header value with its RFC 2047 encoded words ("=?charset?B?...?=")
// decoded to UTF-8.
std::string DecodeHeaderWords(std::string_view value);

}  // namespace lv::convert
