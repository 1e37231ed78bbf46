// A font face that is not installed falls back to a fonts-noto-cjk face,
// an installed one is kept, a pixel height is the height of the characters
// (not of a line), and height 0 gives the default size.
#include "platform/ui/font_face.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "platform/ui/wx_text.h"

namespace {

// The height of the ink that `text` leaves in `font`.
int InkHeight(const wxFont& font, const std::u16string& text) {
  wxBitmap bitmap(200, 200);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetFont(font);
  dc.SetTextForeground(*wxBLACK);
  dc.DrawText(lv::ToWx(text), 10, 10);
  dc.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (image.GetRed(x, y) >= 128) continue;
      if (top < 0) top = y;
      bottom = y;
    }
  }
  return top < 0 ? 0 : bottom - top + 1;
}

TEST(FontFace, MissingFace_FallsBackToANotoCjkFace) {
  EXPECT_EQ(lv::InstalledFontFace(u"ＭＳ ゴシック"), u"Noto Sans Mono CJK JP");
  EXPECT_EQ(lv::InstalledFontFace(u""), u"Noto Sans Mono CJK JP");
  EXPECT_EQ(lv::InstalledFontFace(u"Noto Sans CJK JP"), u"Noto Sans CJK JP");
  EXPECT_EQ(lv::InstalledFontFace(u"DejaVu Sans"), u"DejaVu Sans");
}

// A kanji fills nearly its whole character cell: its ink is close to the
// character height asked for, whatever the line height of the face.
TEST(FontFace, PixelFont_DrawsCharactersThatHigh_ZeroIsTheDefaultSize) {
  for (const int pixels : {12, 24, 40}) {
    const wxFont font = lv::MakePixelFont(u"ＭＳ ゴシック", pixels);
    ASSERT_TRUE(font.IsOk());
    EXPECT_EQ(lv::FromWx(font.GetFaceName()), u"Noto Sans Mono CJK JP");
    EXPECT_EQ(lv::FontPixelHeight(font), pixels);
    const int ink = InkHeight(font, u"検");
    EXPECT_GE(ink, pixels * 8 / 10) << pixels;
    EXPECT_LE(ink, pixels) << pixels;
  }
  const wxFont standard = lv::MakePixelFont(u"ＭＳ ゴシック", 0);
  EXPECT_EQ(standard.GetFractionalPointSize(),
            wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize());
}

}  // namespace
