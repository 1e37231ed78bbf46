// A font face that is not installed falls back to a fonts-noto-cjk face,
// an installed one is kept, and height 0 gives the default size.
#include "platform/ui/font_face.h"

#include <gtest/gtest.h>
#include <wx/settings.h>

#include "platform/ui/wx_text.h"

namespace {

TEST(FontFace, MissingFace_FallsBackToANotoCjkFace) {
  EXPECT_EQ(lv::InstalledFontFace(u"ＭＳ ゴシック"), u"Noto Sans Mono CJK JP");
  EXPECT_EQ(lv::InstalledFontFace(u""), u"Noto Sans Mono CJK JP");
  EXPECT_EQ(lv::InstalledFontFace(u"Noto Sans CJK JP"), u"Noto Sans CJK JP");
  EXPECT_EQ(lv::InstalledFontFace(u"DejaVu Sans"), u"DejaVu Sans");
}

TEST(FontFace, PixelFont_HasTheFaceAndHeight_ZeroIsTheDefaultSize) {
  const wxFont font = lv::MakePixelFont(u"ＭＳ ゴシック", 14);
  ASSERT_TRUE(font.IsOk());
  EXPECT_EQ(lv::FromWx(font.GetFaceName()), u"Noto Sans Mono CJK JP");
  EXPECT_EQ(font.GetPixelSize().GetHeight(), 14);

  const wxFont standard = lv::MakePixelFont(u"ＭＳ ゴシック", 0);
  EXPECT_EQ(standard.GetFractionalPointSize(),
            wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize());
}

}  // namespace
