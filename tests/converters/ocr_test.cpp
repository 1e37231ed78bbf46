// The OCR wrapper: tesseract over an image rendered here with Japanese text,
// its text back in code page 932.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>

#include "platform/utf16.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

constexpr char kFontFolder[] = "/usr/share/fonts/opentype/noto";
constexpr char kFontFile[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr char kRenderer[] = "/usr/bin/text2image";

std::string CodePage932ToUtf8(const std::string& bytes) {
  iconv_t handle = iconv_open("UTF-8", "CP932");
  std::string out(bytes.size() * 3 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t outLeft = out.size();
  iconv(handle, &in, &inLeft, &to, &outLeft);
  iconv_close(handle);
  out.resize(out.size() - outLeft);
  return out;
}

// A 16 x 16 white bitmap (24 bits per pixel, rows padded to 4 bytes).
std::string WhiteBitmap() {
  constexpr uint32_t kSide = 16, kPixelBytes = kSide * kSide * 3, kHeaderBytes = 54;
  std::string bitmap = "BM";
  const auto put = [&](uint32_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) bitmap.push_back(static_cast<char>(value >> (8 * index) & 0xFF));
  };
  put(kHeaderBytes + kPixelBytes, 4);
  put(0, 4);
  put(kHeaderBytes, 4);
  put(40, 4);  // BITMAPINFOHEADER: size, width, height, planes, bits, compression, image size,
  put(kSide, 4);
  put(kSide, 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(kPixelBytes, 4);
  put(2835, 4);  // resolution, colours used and important
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  bitmap.append(kPixelBytes, '\xFF');
  return bitmap;
}

// Why the recognition test cannot run here; empty when it can.
std::string MissingForRecognition(const CTempProgramFolder& folder) {
  if (!std::filesystem::exists(kRenderer)) return "text2image (tesseract-ocr) is not installed";
  if (!std::filesystem::exists(kFontFile)) return "the Noto CJK font (fonts-noto-cjk) is not installed";
  CProcessRequest request;
  request.m_Arguments = {u"/usr/bin/tesseract", u"--list-langs"};
  request.m_OutputPath = Utf8ToUtf16(folder / "languages.txt");
  if (!RunProcess(request).ExitedWith(0)) return "tesseract does not run";
  if (ReadFile(folder / "languages.txt").find("\njpn\n") == std::string::npos) {
    return "tesseract's Japanese data (tesseract-ocr-jpn) is not installed";
  }
  return "";
}

// Renders `text` (UTF-8 lines) into a TIFF page the way scanned pages look
// to tesseract; text2image writes TIFF only.
bool RenderPage(const CTempProgramFolder& folder, const std::string& text, const std::string& base) {
  WriteFile(folder / "page.txt", text);
  std::filesystem::create_directories(folder / "fontconfig");
  CProcessRequest request;
  request.m_Arguments = {Utf8ToUtf16(kRenderer),
                         Utf8ToUtf16("--text=" + (folder / "page.txt")),
                         Utf8ToUtf16("--outputbase=" + base),
                         u"--font=Noto Sans CJK JP",
                         Utf8ToUtf16(std::string("--fonts_dir=") + kFontFolder),
                         u"--ptsize=16",
                         Utf8ToUtf16("--fontconfig_tmpdir=" + (folder / "fontconfig"))};
  request.m_OutputPath = Utf8ToUtf16(folder / "render.log");
  request.m_ErrorToOutput = true;
  return RunProcess(request).ExitedWith(0) && std::filesystem::exists(base + ".tif");
}

TEST(OcrWrapper, ImageWithJapaneseText_GivesItsTextInCodePage932) {
  CTempProgramFolder folder;
  CWorkIn workIn(folder.Path());
  const std::string missing = MissingForRecognition(folder);
  if (!missing.empty()) GTEST_SKIP() << missing;
  // The name also carries characters a shell would act on.
  const std::string base = folder / "scan $(touch pwned); 'q' \"d\"\nline";
  ASSERT_TRUE(RenderPage(folder, "日本語の文字認識を試します。\nこれは検索のための画像です。\n", base));
  const CConversion conversion = RunConverter(kOcr, {base + ".tif"}, folder / "out.txt");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  const std::string text = CodePage932ToUtf8(conversion.m_Output);
  EXPECT_NE(text.find("日本語"), std::string::npos) << text;
  EXPECT_NE(text.find("検索"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(OcrWrapper, FileThatIsNoImage_ExitsNonZeroWithoutReadingTheFilesItNames) {
  CTempProgramFolder folder;
  // tesseract takes a file it cannot read as an image for a list of image
  // paths; the wrapper must not let it read the listed file.
  WriteFile(folder / "elsewhere.bmp", WhiteBitmap());
  WriteFile(folder / "list.png", folder / "elsewhere.bmp" + "\n");
  for (const std::string name : {"list.png", "missing.png"}) {
    const CConversion conversion = RunConverter(kOcr, {folder / name}, folder / "out.txt");
    EXPECT_EQ(conversion.m_Result.m_End, EProcessEnd::Exited) << name;
    EXPECT_NE(conversion.m_Result.m_ExitCode, 0) << name;
    EXPECT_EQ(conversion.m_Output, "") << name;
  }
}

}  // namespace
}  // namespace lv::test
