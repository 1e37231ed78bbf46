// File URIs must read back as the same path in GLib, the library that file
// managers and the drop side of a drag use to decode them.
#include "platform/file_uri.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/utf16.h"

namespace lv {
namespace {

TEST(FileUri, PathsWithKanaBlanksAndUriSyntax_RoundTripThroughGLib) {
  const std::u16string paths[] = {
      u"/data/a.txt",
      u"/data/メモ/議事録 2024.txt",
      u"/data/#1 report?.txt",
      u"/data/100% done;&=+$,.txt",
      u"/data/tab\there",
      u"/data/\U0001F600.txt",
      // A name that is not valid UTF-8 (the byte 0xE9) keeps its byte.
      Utf8ToUtf16("/data/caf\xE9.txt"),
  };
  for (const std::u16string& path : paths) {
    const std::string uri = FileUri(path);
    EXPECT_EQ(uri.rfind("file:///", 0), 0u) << uri;
    // A blank, '#' or '?' left as it is would end the path part of the URI.
    EXPECT_EQ(uri.find_first_of(" #?", 8), std::string::npos) << uri;
    gchar* back = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    ASSERT_NE(back, nullptr) << uri;
    EXPECT_EQ(std::string(back), Utf16ToUtf8(path)) << uri;
    g_free(back);
  }
}

}  // namespace
}  // namespace lv
