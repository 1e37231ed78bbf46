// The OCR wrapper: tesseract over an image rendered here with Japanese text,
// its text back in code page 932; a recognition short of memory, or killed,
// leaves neither a text nor a file behind.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/utf16.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/converters/scanned_page.h"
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

TEST(OcrWrapper, RecognitionShortOfMemory_FailsInsteadOfGivingAnEmptyText) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory counts against the limit";
#endif
  CTempProgramFolder folder;
  const std::string missing = MissingForRecognition(folder);
  if (!missing.empty()) GTEST_SKIP() << missing;
  // A4 at 600 dpi: the page needs less memory than A3 and takes half the
  // time for each of the runs below.
  const std::string page = folder / "a4.png";
  ASSERT_TRUE(WriteScannedPage(page, 4961, 7016));
  const auto recognise = [&](uint64_t mebibytes) {
    return RunConverterShowingErrors(kOcr, {page}, folder / "out.txt", mebibytes << 20);
  };
  const auto holdsTheWords = [](const CConversion& conversion) {
    return conversion.m_Output.find(kScannedPageWords) != std::string::npos;
  };
  // Too little to read the page at all, and enough with room to spare.
  uint64_t failing = 64, succeeding = 1024;
  const CConversion tiny = recognise(failing);
  EXPECT_FALSE(tiny.m_Result.ExitedWith(0)) << tiny.m_Output;
  const CConversion roomy = recognise(succeeding);
  ASSERT_TRUE(roomy.m_Result.ExitedWith(0) && holdsTheWords(roomy)) << roomy.m_Output;
  // Between the two, tesseract ends in many ways: killed, aborted, or with
  // exit code 0 and part of the text or none when the image library could
  // not make one of its copies of the page. Halving the interval reaches the
  // least memory in which the wrapper reports success, where such a run
  // would show; every success on the way must hold the words.
  while (succeeding - failing > 4) {
    const uint64_t middle = (failing + succeeding) / 2;
    const CConversion conversion = recognise(middle);
    if (conversion.m_Result.ExitedWith(0)) {
      EXPECT_TRUE(holdsTheWords(conversion)) << middle << " MiB: " << conversion.m_Output;
      succeeding = middle;
    } else {
      failing = middle;
    }
  }
}

// Sets an environment variable while it lives.
class CScopedEnvironment {
 public:
  CScopedEnvironment(const char* name, const std::string& value) : m_Name(name) {
    if (const char* previous = getenv(name)) m_Previous = previous;
    setenv(name, value.c_str(), 1);
  }
  ~CScopedEnvironment() {
    if (m_Previous) {
      setenv(m_Name, m_Previous->c_str(), 1);
    } else {
      unsetenv(m_Name);
    }
  }
  CScopedEnvironment(const CScopedEnvironment&) = delete;
  CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

 private:
  const char* m_Name;
  std::optional<std::string> m_Previous;
};

// Whether tesseract runs on `image`, as its command line says.
bool TesseractRunsOn(const std::string& image) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string command = ReadFile(entry.path() / "cmdline");
    if (command.starts_with(std::string("tesseract\0", 10) + image + '\0')) return true;
  }
  return false;
}

TEST(OcrWrapper, RecognitionKilledWithItsGroup_LeavesNoFileInTheTemporaryFolder) {
  CTempProgramFolder folder;
  const std::string missing = MissingForRecognition(folder);
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::string page = folder / "a3.png";
  ASSERT_TRUE(WriteScannedPage(page));
  const std::string temporary = folder / "tmp";
  std::filesystem::create_directories(temporary);
  const CScopedEnvironment environment("TMPDIR", temporary);

  // The runner ends a run at its time limit as it ends a cancelled one: it
  // kills the whole process group with SIGKILL, which nothing in the group
  // can catch to clean up after itself.
  std::atomic<int32_t> cancel{0};
  CProcessRequest request;
  request.m_Arguments = {Utf8ToUtf16(std::string(LV_PROGRAM_BINARY_DIR) + "/" + kOcr), Utf8ToUtf16(page)};
  request.m_OutputPath = Utf8ToUtf16(folder / "out.txt");
  request.m_pCancel = &cancel;
  CProcessResult result;
  std::thread run([&] { result = RunProcess(request); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool recognising = false;
  while (!(recognising = TesseractRunsOn(page)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  cancel = 1;
  run.join();
  ASSERT_TRUE(recognising);
  EXPECT_EQ(result.m_End, EProcessEnd::Cancelled);
  for (const auto& entry : std::filesystem::directory_iterator(temporary)) ADD_FAILURE() << "left: " << entry.path();
}

}  // namespace
}  // namespace lv::test
