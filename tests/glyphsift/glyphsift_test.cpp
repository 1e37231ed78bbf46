#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "glyphsift/extractor.h"
#include "platform/process.h"
#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;
using lv::test::ReadFile;
using lv::test::WriteFile;

struct CRun {
  int m_ExitCode = -1;
  std::string m_Output;
  std::string m_Errors;
};

CRun RunInProcess(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "Glyphsift");
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  char* output = nullptr;
  size_t outputSize = 0;
  char* errors = nullptr;
  size_t errorsSize = 0;
  std::FILE* outputStream = open_memstream(&output, &outputSize);
  std::FILE* errorStream = open_memstream(&errors, &errorsSize);
  CRun run;
  run.m_ExitCode = RunGlyphsift(static_cast<int>(arguments.size()), argv.data(), outputStream, errorStream);
  std::fclose(outputStream);
  std::fclose(errorStream);
  run.m_Output.assign(output, outputSize);
  run.m_Errors.assign(errors, errorsSize);
  std::free(output);
  std::free(errors);
  return run;
}

// UTF-16LE bytes of a text.
std::string Le(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// What Glyphsift writes: the byte-order mark and the text.
std::string Expected(std::u16string_view text) { return Le(u"\uFEFF") + Le(text); }

std::u16string FromLe(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  return text;
}

struct CFileCase {
  const char* m_Name;
  std::string m_Contents;
  std::string m_Expected;
};

// Each expected output is worked out by hand from the two readings and the
// four passes; the comments give the steps that decide it.
TEST(Glyphsift, Run_EdgeCases_WriteExactlyTheExpectedBytes) {
  const std::vector<CFileCase> cases = {
      // Nothing to read: the mark and the line end after the first reading.
      {"empty file", "", Expected(u"\r\n")},
      // The zero byte becomes a CR; passes 3 and 4 drop "kl" and the last CR.
      // As UTF-16 the last unit U+0A6C is no text, so all units before it are
      // blanked and collapse to nothing.
      {"zero byte between ASCII stretches", std::string("abcdef\0ghijkl\n", 14), Expected(u"abcdef\r\nghij\r\n")},
      // The pair 0x83 0xBF is Greek alpha, no accepted unit: pass 1 marks it,
      // pass 2 blanks "abc" and the mark, pass 3 leaves one space before
      // "def". Passes 3 and 4 drop "xyz". As UTF-16 every unit is a CJK
      // ideograph; the last three are dropped, the others survive behind the
      // break of the first reading.
      {"unaccepted unit in a stretch",
       "abc\x83\xBF"
       "def\nghijk\nxyz",
       Expected(u" def\r\nghijk\r\n\r\n\u6261\u8363\u64BF\u6665\u670A\u6968")},
      // Both readings lose their last three units.
      {"last three units dropped", "abcdefgh", Expected(u"abcde\r\n\u6261")},
      // Shift-JIS pairs become their characters. As UTF-16 the bytes give
      // private-use and Hangul units and, last, U+0A0D: all blanked.
      {"Shift-JIS text", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\r\n",
       Expected(u"日本語のテキ\r\n")},
      // The pair 0x85 0x40 is no character of code page 932: it reads as its
      // replacement character U+30FB, a katakana, so "日本" before it stays.
      // As UTF-16 the last unit U+0A0D again blanks all.
      {"Shift-JIS pair that code page 932 does not define",
       "\x93\xFA\x96\x7B\x85\x40\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\r\n", Expected(u"日本・語のテキ\r\n")},
  };
  CTempProgramFolder folder;
  for (const auto& sample : cases) {
    const std::string path = folder / "sample.bin";
    WriteFile(path, sample.m_Contents);
    const CRun run = RunInProcess({path});
    EXPECT_EQ(run.m_ExitCode, 0) << sample.m_Name;
    EXPECT_EQ(run.m_Output, sample.m_Expected) << sample.m_Name;
    EXPECT_EQ(run.m_Errors, "") << sample.m_Name;
  }
}

TEST(Glyphsift, Run_FileOfExactlyTheLimit_IsRead) {
  CTempProgramFolder folder;
  const std::string path = folder / "limit.bin";
  std::string contents = "Hello world\n";
  contents.resize(kGlyphsiftMaxFileBytes, '\0');
  WriteFile(path, contents);
  const CRun run = RunInProcess({path});
  EXPECT_EQ(run.m_ExitCode, 0);
  // The first reading loses "ld" and its last break; the second blanks
  // everything before U+0A64 ("d\n") and collapses the zero units.
  EXPECT_EQ(run.m_Output, Expected(u"Hello wor\r\n"));
}

TEST(Glyphsift, Run_FileOneByteOverTheLimit_ReportsSizeErrorAndExits1) {
  CTempProgramFolder folder;
  const std::string path = folder / "over.bin";
  WriteFile(path, std::string(kGlyphsiftMaxFileBytes + 1, 'a'));
  const CRun run = RunInProcess({path});
  EXPECT_EQ(run.m_ExitCode, 1);
  EXPECT_EQ(run.m_Output, Le(u"FileSizeError(" + lv::Utf8ToUtf16(path) + u") MAX 5M!"));
}

TEST(Glyphsift, Run_MissingArgument_PrintsUsageAndExits1) {
  const CRun run = RunInProcess({});
  EXPECT_EQ(run.m_ExitCode, 1);
  EXPECT_EQ(run.m_Output, "");
  EXPECT_EQ(run.m_Errors, "usage: Glyphsift FILE\n");
}

TEST(Glyphsift, Run_NoRegularFileToRead_ReportsOpenErrorAndExits1) {
  CTempProgramFolder folder;
  const std::string fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "folder");
  // A FIFO without a writer would block a plain open for ever.
  for (const std::string& path : {folder / "missing.exe", folder / "folder", fifo}) {
    const CRun run = RunInProcess({path});
    EXPECT_EQ(run.m_ExitCode, 1) << path;
    EXPECT_EQ(run.m_Output, Le(u"FileOpenError(" + lv::Utf8ToUtf16(path) + u")")) << path;
  }
}

// The installed program, run as the document reader runs it.
CRun RunProgram(const std::string& target, const CTempProgramFolder& folder) {
  lv::CProcessRequest request;
  request.m_Arguments = {lv::Utf8ToUtf16(LV_PROGRAM_BINARY_DIR "/lumenvale_Glyphsift_wrapper/Glyphsift"),
                         lv::Utf8ToUtf16(target)};
  request.m_OutputPath = folder.Path16() + u"/glyphsift_output.txt";
  const lv::CProcessResult result = lv::RunProcess(request);
  CRun run;
  run.m_ExitCode = result.m_End == lv::EProcessEnd::Exited ? result.m_ExitCode : -1;
  run.m_Output = ReadFile(folder / "glyphsift_output.txt");
  return run;
}

std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// C strings of printable ASCII between zero bytes, which the first reading
// keeps whole at the start of a line: without leading, trailing or double
// spaces (pass 3 would join or shorten them), away from the end of the file.
std::vector<std::string> ZeroBoundedStrings(const std::string& bytes) {
  std::vector<std::string> strings;
  size_t start = 0;
  for (size_t i = 0; i + 16 < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (byte >= 0x20 && byte <= 0x7E) continue;
    if (byte == 0 && start > 0 && i - start >= 6 && bytes[start - 1] == '\0') {
      const std::string candidate = bytes.substr(start, i - start);
      if (candidate.front() != ' ' && candidate.back() != ' ' && candidate.find("  ") == std::string::npos) {
        strings.push_back(candidate);
      }
    }
    start = i + 1;
  }
  return strings;
}

TEST(GlyphsiftProgram, OnARealElfBinary_PrintsItsReadableStrings) {
  std::string binary;
  for (const char* candidate : {"/usr/bin/ls", "/bin/ls", "/usr/bin/env"}) {
    struct stat status;
    if (::stat(candidate, &status) == 0 && status.st_size <= kGlyphsiftMaxFileBytes) {
      binary = candidate;
      break;
    }
  }
  if (binary.empty()) GTEST_SKIP() << "no small ELF binary on this machine";
  CTempProgramFolder folder;
  const CRun run = RunProgram(binary, folder);
  ASSERT_EQ(run.m_ExitCode, 0);
  ASSERT_EQ(run.m_Output.substr(0, 2), "\xFF\xFE");
  const std::vector<std::u16string> lines = Lines(FromLe(run.m_Output.substr(2)));

  const std::vector<std::string> strings = ZeroBoundedStrings(ReadFile(binary));
  ASSERT_GT(strings.size(), 20u);
  for (const auto& expected : strings) {
    const std::u16string text = lv::AsciiToUtf16(expected);
    const bool found =
        std::any_of(lines.begin(), lines.end(), [&](const std::u16string& line) { return line.rfind(text, 0) == 0; });
    EXPECT_TRUE(found) << expected;
  }
}

TEST(GlyphsiftProgram, OnItself_PrintsItsAsciiAndItsUtf16Strings) {
  CTempProgramFolder folder;
  const CRun run = RunProgram(LV_PROGRAM_BINARY_DIR "/lumenvale_Glyphsift_wrapper/Glyphsift", folder);
  ASSERT_EQ(run.m_ExitCode, 0);
  const std::vector<std::u16string> lines = Lines(FromLe(run.m_Output.substr(2)));
  auto hasLine = [&](std::u16string_view wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
  };
  // A char string, from the Shift-JIS/ASCII reading.
  EXPECT_TRUE(hasLine(u"usage: Glyphsift FILE"));
  // A char16_t string, from the UTF-16LE reading.
  EXPECT_TRUE(hasLine(u"FileOpenError(%s)"));
}

TEST(GlyphsiftProgram, MissingFile_ExitsWith1) {
  CTempProgramFolder folder;
  const CRun run = RunProgram(folder / "missing.exe", folder);
  EXPECT_EQ(run.m_ExitCode, 1);
}

}  // namespace
