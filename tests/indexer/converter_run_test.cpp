// The outside converters as the document reader runs them: the argument
// vector of each type, file names a shell would act on, exit codes, the
// best-effort metadata run, the time limit and cancel that end a converter
// with the tools it started, the memory limits and the turns of image
// recognition, the output rewrite, the cache of converted texts, and real
// conversions through the wrappers of the program folder.
#include "indexer/converter_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "indexer/doc_text.h"
#include "indexer/file_types.h"
#include "platform/process.h"
#include "platform/utf16.h"
#include "storage/file_part_registry.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/converters/scanned_page.h"
#include "tests/support/doc_writer/presentation_binary_writer.h"
#include "tests/support/doc_writer/word_binary_writer.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;
using lv::test::CWorkIn;
using lv::test::ReadFile;
using lv::test::WriteFile;

// Passed as the share mode of every Load in these tests.
constexpr uint32_t kShareDenyNone = 0x40;

std::u16string TextOf(CDocText& reader) {
  // Copies exactly GetLength units from the start, with no terminator.
  return std::u16string(reader.m_Text.GetCharPtr(0), static_cast<size_t>(reader.m_Text.GetLength()));
}

std::string Utf8TextOf(CDocText& reader) { return lv::Utf16ToUtf8(TextOf(reader)); }

// Splits the NUL-terminated arguments a fake converter printed.
std::vector<std::string> SplitArguments(const std::string& bytes) {
  std::vector<std::string> arguments;
  size_t start = 0;
  // Each NUL ends one argument, and bytes after the last NUL are dropped. The echo script ends
  // every argument with its own NUL, so none are lost.
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(bytes.substr(start, end - start));
  }
  return arguments;
}

// A shell script standing in for a converter at its place in the program folder.
void InstallScript(const CTempProgramFolder& folder, std::u16string_view program, const std::string& body) {
  // Written at the converter's own path inside the temporary program folder and made executable,
  // so the reader starts it in place of the real tool.
  const std::string path = folder / lv::Utf16ToUtf8(program);
  WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// Prints every argument, the program's own path first, each ended by a NUL.
constexpr char kEchoArguments[] = "for a in \"$0\" \"$@\"; do printf '%s\\000' \"$a\"; done\n";

// Whether a process is gone: no longer there, or a zombie nobody reaped.
bool ProcessEnded(const std::string& pid) {
  // Polls for up to 500 × 10 ms, about five seconds. The state letter comes two characters after
  // the last ')', since the command name inside the parentheses can itself contain ')'.
  for (int attempt = 0; attempt < 500; ++attempt) {
    const std::string stat = ReadFile("/proc/" + pid + "/stat");
    const size_t paren = stat.rfind(')');
    if (stat.empty() || (paren != std::string::npos && stat.substr(paren + 2, 1) == "Z")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ConverterRunTest : public ::testing::Test {
 protected:
  ConverterRunTest() {
    // Cache files and the reader's temporary files go into _lv_cache, so the folder must exist
    // before any load.
    std::filesystem::create_directories(m_Folder / "_lv_cache");
    m_Reader.m_pFileTypes = &m_Types;
    m_Reader.m_pCancel = &m_Cancel;
    // Every converter in use, as the settings have it by default but OCR.
    m_Types.m_UseFlag[TYPE_PACKLISTER] = 1;
    m_Types.m_UseFlag[TYPE_OCR] = 1;
  }

  std::u16string Write(const std::string& name, const std::string& bytes) {
    WriteFile(m_Folder / name, bytes);
    return lv::Utf8ToUtf16(m_Folder / name);
  }

  lv::CConverterContext Context() {
    lv::CConverterContext context;
    context.m_pFileTypes = &m_Types;
    // The context decodes with the reader's own detector, so converter output and direct loads
    // pick code pages alike.
    context.m_Decode.m_pDetector = m_Reader.m_pMultiLanguage;
    context.m_Decode.m_pCancel = &m_Cancel;
    return context;
  }

  std::u16string Output() { return lv::Utf8ToUtf16(m_Folder / "out.txt"); }

  CTempProgramFolder m_Folder;
  CFileTypeTable m_Types;
  std::atomic<int32_t> m_Cancel{0};
  CDocText m_Reader;
};

TEST_F(ConverterRunTest, StartConverterProcess_ArgumentVectorOfEachType) {
  for (std::u16string_view program :
       {lv::kXDoc2txtProgram, lv::kGlyphsiftProgram, lv::kPacklisterProgram, lv::kOcrProgram, lv::kMetaReaderProgram}) {
    InstallScript(m_Folder, program, kEchoArguments);
  }
  struct CCase {
    std::string m_Name;
    bool m_Metadata;
    std::string m_Program;
    std::vector<std::string> m_Options;
  };
  // Each row expects the program path first, then the type's fixed options, then the input as the
  // single last argument. The .docx row goes to a different program for its metadata run. .xdw
  // adds -i. "bundle.ZIP" shows the extension is matched regardless of case.
  const std::vector<CCase> cases = {
      {"report.docx", false, "lumenvale_xdoc2txt_wrapper/XDoc2txt/XDoc2txt", {"-u", "-z=256000000"}},
      {"report.docx", true, "lumenvale_Fieldpluck_wrapper/Fieldpluck", {"-h", "LVMETA:"}},
      {"scan.xdw", false, "lumenvale_xdoc2txt_wrapper/XDoc2txt/XDoc2txt", {"-u", "-i", "-z=256000000"}},
      {"tool.exe", false, "lumenvale_Glyphsift_wrapper/Glyphsift", {}},
      {"bundle.ZIP", false, "lumenvale_Packlister_wrapper/7-Zip/7z", {"l", "-p", "-sccUTF-8"}},
      {"photo.png", false, "lumenvale_OCR_wrapper/lumenvale_OCR_wrapper", {}},
  };
  for (const CCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name + (sample.m_Metadata ? " metadata" : ""));
    const std::u16string input = Write(sample.m_Name, "x");
    std::filesystem::remove(m_Folder / "out.txt");  // the metadata run appends
    ASSERT_EQ(lv::StartConverterProcess(Context(), input, Output(), sample.m_Metadata), 0);
    std::vector<std::string> expected = {m_Folder / sample.m_Program};
    expected.insert(expected.end(), sample.m_Options.begin(), sample.m_Options.end());
    expected.push_back(m_Folder / sample.m_Name);
    EXPECT_EQ(SplitArguments(ReadFile(m_Folder / "out.txt")), expected);
  }
}

TEST_F(ConverterRunTest, StartConverterProcess_RelativeInputReachesTheConverterAsAnAbsolutePath) {
  InstallScript(m_Folder, lv::kGlyphsiftProgram, kEchoArguments);
  Write("-looks like an option.exe", "x");
  CWorkIn workIn(m_Folder.Path());
  // A name starting with '-' is made absolute before it is passed, so the converter sees a path
  // rather than an option. Glyphsift gets no options, hence exactly two arguments.
  ASSERT_EQ(lv::StartConverterProcess(Context(), u"-looks like an option.exe", Output(), false), 0);
  const std::vector<std::string> arguments = SplitArguments(ReadFile(m_Folder / "out.txt"));
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[1], m_Folder / "-looks like an option.exe");
}

TEST_F(ConverterRunTest, StartConverterProcess_SwitchedOffMissingOrFailing) {
  const std::u16string input = Write("tool.exe", "x");
  m_Types.m_UseFlag[TYPE_GLYPHSIFT] = 0;
  // In order, the results are: kConverterNotInUse when the type is switched off,
  // kConverterNotStarted when no program is installed, the exit code itself, and
  // kConverterSignalBase plus the signal number when the converter dies by a signal.
  EXPECT_EQ(lv::StartConverterProcess(Context(), input, Output(), false), lv::kConverterNotInUse);
  m_Types.m_UseFlag[TYPE_GLYPHSIFT] = 1;
  EXPECT_EQ(lv::StartConverterProcess(Context(), input, Output(), false), lv::kConverterNotStarted);
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "exit 5\n");
  EXPECT_EQ(lv::StartConverterProcess(Context(), input, Output(), false), 5);
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "kill -SEGV $$\n");
  EXPECT_EQ(lv::StartConverterProcess(Context(), input, Output(), false), lv::kConverterSignalBase + SIGSEGV);
}

TEST_F(ConverterRunTest, Reader_FileNamesWithShellCharacters_ReachTheConverterAsOneArgument) {
  // The fake Glyphsift prints the path it got; the reader's text is that path.
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "printf '%s' \"$1\"\n");
  CWorkIn workIn(m_Folder.Path());
  // Each name holds quoting, substitution, command separators, a pipe, a background marker or a
  // line break. The text must come back as the exact path, and the file "pwned" would only appear
  // if a shell had read the name.
  for (const std::string stem : {"two words", "quote\"double", "quote'single'", "dollar $(touch pwned) ${HOME}",
                                 "semi; touch pwned;", "back`touch pwned`tick | touch pwned &", "new\nline"}) {
    SCOPED_TRACE(stem);
    const std::u16string path = Write(stem + ".exe", "MZ");
    ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
    EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
    EXPECT_EQ(TextOf(m_Reader), path);
    ASSERT_FALSE(std::filesystem::exists(m_Folder / "pwned"));
  }
}

TEST_F(ConverterRunTest, Reader_PartOfALargeFile_IsConvertedFromACopyOfItsBytes) {
  // The fake converter prints the path it received, a '|', then that file's bytes. The check
  // therefore shows whether it got the part copy rather than the whole file.
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "printf '%s|' \"$1\"\ncat \"$1\"\n");
  std::string bytes;
  // Lines are added until the file holds at least 0x280000 bytes, 2.5 MiB, enough for MakePartPath
  // to have a part 1.
  for (int line = 0; bytes.size() < 0x280000; ++line) bytes += "line " + std::to_string(line) + "\r\n";
  const std::u16string file = Write("big.exe", bytes);
  const std::u16string part = lv::MakePartPath(file, 1);
  ASSERT_EQ(m_Reader.Load(part, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  g_FilePartRegistry.Reset();
  const std::string text = Utf8TextOf(m_Reader);
  const size_t bar = text.find('|');
  ASSERT_NE(bar, std::string::npos);
  // The converter sees the copy path for the "exe" extension, while GetPath still answers with the
  // part path.
  EXPECT_EQ(text.substr(0, bar), lv::Utf16ToUtf8(lv::PartCopyPath(u"exe")));
  // Part 1, the last, runs from the line end at or after the first MiB to the end.
  const std::string partBytes = bytes.substr(bytes.find('\r', 0x100000));
  EXPECT_TRUE(text.substr(bar + 1) == partBytes) << text.size() - bar - 1 << " bytes for " << partBytes.size();
  EXPECT_EQ(m_Reader.GetPath(), part);
}

TEST_F(ConverterRunTest, Reader_NonZeroExitCode_FailsTheLoadEvenWithText) {
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "printf 'some text'\nexit 1\n");
  const std::u16string path = Write("tool.exe", "MZ");
  // A non-zero exit fails the load and leaves no text, even though the script printed some.
  EXPECT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_FAILED);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_FAILED);
  EXPECT_EQ(m_Reader.m_Text.GetLength(), 0);
}

TEST_F(ConverterRunTest, Reader_DocumentTextAndMetadata_AreReadAsUtf16) {
  // Each letter followed by a 0x00 byte makes UTF-16LE output. The metadata reader's output is
  // added after the document text, giving "doc\nLVMETA:m".
  InstallScript(m_Folder, lv::kXDoc2txtProgram, "printf 'd\\000o\\000c\\000\\n\\000'\n");
  InstallScript(m_Folder, lv::kMetaReaderProgram, "printf '%s\\000' L V M E T A : m\n");
  const std::u16string path = Write("report.docx", "PK");
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
  EXPECT_EQ(TextOf(m_Reader), u"doc\nLVMETA:m");
  // The output was rewritten with a byte-order mark.
  EXPECT_EQ(ReadFile(lv::Utf16ToUtf8(lv::ConverterOutputPath())).substr(0, 2), "\xFF\xFE");
}

TEST_F(ConverterRunTest, Reader_FailingMetadataRun_KeepsTheDocumentText) {
  InstallScript(m_Folder, lv::kXDoc2txtProgram, "printf 'd\\000o\\000c\\000'\n");
  // Part of its output written, then a failure.
  InstallScript(m_Folder, lv::kMetaReaderProgram, "printf 'L\\000V\\000'\nexit 3\n");
  const std::u16string path = Write("report.docx", "PK");
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
  EXPECT_EQ(TextOf(m_Reader), u"doc");
}

TEST_F(ConverterRunTest, Reader_ConverterPastTheTimeLimit_IsKilledWithTheToolsItStarted) {
  const std::string pidFile = m_Folder / "child.pid";
  // The script starts a sleep in the background, records its pid and waits. The background sleep
  // is the tool that must be ended along with the script.
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "sleep 600 &\necho $! > '" + pidFile + "'\nwait\n");
  lv::OverrideDefaultProcessTimeLimitForTest(std::chrono::milliseconds(300));
  const std::u16string path = Write("tool.exe", "MZ");
  const int result = m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT);
  // The default limit is restored before any assertion, so a failed check does not leave 300 ms in
  // force for later tests.
  lv::OverrideDefaultProcessTimeLimitForTest(lv::kConverterTimeLimit);
  EXPECT_EQ(result, LOAD_FAILED);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_FAILED);
  std::string pid = ReadFile(pidFile);
  pid.erase(pid.find_last_not_of('\n') + 1);
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(ProcessEnded(pid)) << pid;
}

TEST_F(ConverterRunTest, Reader_ConverterPastItsMemoryLimit_FailsTheLoadWhileAnotherConverts) {
  // Allocates 256 MiB for a file that asks for it, as a converter fed a
  // document made to blow it up would.
  InstallScript(m_Folder, lv::kGlyphsiftProgram,
                "if [ \"$(cat \"$1\")\" = MZhuge ]; then exec /usr/bin/perl -e 'print \"a\" x $ARGV[0]' 268435456; fi\n"
                "printf 'small tool text'\n");
  // 64 << 20 is a 64 MiB limit, against the 268435456 bytes, 256 MiB, that the huge file asks for.
  // The small file loaded next by the same reader must still convert.
  lv::OverrideConverterMemoryLimitForTest(64 << 20);
  const int huge = m_Reader.Load(Write("huge.exe", "MZhuge"), kShareDenyNone, CACHE_NONE);
  const int32_t hugeResult = m_Reader.m_LoadResult;
  const int small = m_Reader.Load(Write("small.exe", "MZsmall"), kShareDenyNone, CACHE_NONE);
  lv::OverrideConverterMemoryLimitForTest(std::nullopt);
  EXPECT_EQ(huge, LOAD_FAILED);
  EXPECT_EQ(hugeResult, LOADRESULT_FAILED);
  ASSERT_EQ(small, LOAD_DONE);
  EXPECT_EQ(Utf8TextOf(m_Reader), "small tool text");
}

TEST(ConverterMemoryLimit, HalfTheMemorySharedAmongTheRunsThatMayBeUnderWay_WithinItsBounds) {
  // Rows follow half the memory divided by the worker count plus 6, kept between 512 MiB and 2
  // GiB. For 24 GiB that is 12 GiB / 19 ≈ 646 MiB, and for 64 GiB, 32 GiB / 38 ≈ 862 MiB. 8 GiB
  // and unknown memory get the 512 MiB floor, and 1024 GiB the 2 GiB cap.
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  const struct {
    uint64_t m_Memory;
    uint64_t m_Limit;
  } cases[] = {
      {24 * kGiB, 12 * kGiB / (13 + 6)},  // 13 slot workers, the listing with its read-ahead and the preview
      {64 * kGiB, 32 * kGiB / (32 + 6)},  // the most slot workers there are
      {8 * kGiB, kGiB / 2},               // never below what real documents need
      {0, kGiB / 2},                      // memory size unknown
      {1024 * kGiB, 2 * kGiB},            // a hostile file costs little on any machine
  };
  for (const auto& item : cases) EXPECT_EQ(lv::ConverterMemoryLimitFor(item.m_Memory), item.m_Limit) << item.m_Memory;
}

TEST(ConverterMemoryLimit, RecognitionHoldsAnA3PageAt600Dpi_AndAsManyRunAtOnceAsFitHalfTheMemory) {
  // The recognition limit is at least 896 MiB and at least the converter limit. The count at once
  // is half the memory divided by that limit, rounded down. 4 GiB / 896 MiB gives 4, 12 GiB gives
  // 13, 32 GiB gives 36, and 512 GiB / 2 GiB gives 256. Unknown memory gives 1.
  constexpr uint64_t kGiB = uint64_t{1} << 30, kMiB = uint64_t{1} << 20;
  const struct {
    uint64_t m_Memory;
    uint64_t m_Limit;
    int m_AtOnce;
  } cases[] = {
      {8 * kGiB, 896 * kMiB, 4},     // 4 GiB for recognitions
      {24 * kGiB, 896 * kMiB, 13},   // the converter limit (646 MiB) holds no A3 page
      {64 * kGiB, 896 * kMiB, 36},   // nor does 862 MiB
      {0, 896 * kMiB, 1},            // memory size unknown: one at a time
      {1024 * kGiB, 2 * kGiB, 256},  // never below the other converters' limit
  };
  for (const auto& item : cases) {
    EXPECT_EQ(lv::RecognitionMemoryLimitFor(item.m_Memory), item.m_Limit) << item.m_Memory;
    EXPECT_EQ(lv::RecognitionsAtOnceFor(item.m_Memory), item.m_AtOnce) << item.m_Memory;
  }
}

TEST_F(ConverterRunTest, ConcurrentRecognitions_RunNoMoreAtOnceThanTheBound) {
  // A marker folder that only one recognition at a time can make.
  const std::string marker = m_Folder / "recognising";
  const std::string log = m_Folder / "overlaps.log";
  // mkdir fails while the marker exists, so every overlap adds a line to the log. With the bound
  // at 1 and three readers, the log must stay empty.
  InstallScript(m_Folder, lv::kOcrProgram,
                "mkdir '" + marker + "' 2> /dev/null || echo overlap >> '" + log + "'\nsleep 0.1\nrmdir '" + marker +
                    "' 2> /dev/null\nprintf 'recognised'\n");
  lv::OverrideRecognitionsAtOnceForTest(1);
  constexpr int kReaders = 3;
  std::vector<std::unique_ptr<CDocText>> readers;
  std::vector<std::u16string> paths;
  for (int index = 0; index < kReaders; ++index) {
    readers.push_back(std::make_unique<CDocText>());
    readers.back()->m_pFileTypes = &m_Types;
    paths.push_back(Write("scan" + std::to_string(index) + ".png", "image " + std::to_string(index)));
  }
  std::vector<int> results(kReaders, -9);
  std::vector<std::thread> threads;
  for (int index = 0; index < kReaders; ++index) {
    threads.emplace_back(
        [&, index] { results[index] = readers[index]->Load(paths[index], kShareDenyNone, CACHE_NONE); });
  }
  for (std::thread& thread : threads) thread.join();
  lv::OverrideRecognitionsAtOnceForTest(std::nullopt);
  for (int index = 0; index < kReaders; ++index) {
    EXPECT_EQ(results[index], LOAD_DONE) << index;
    EXPECT_EQ(TextOf(*readers[index]), u"recognised") << index;
  }
  EXPECT_EQ(ReadFile(log), "");
}

TEST_F(ConverterRunTest, Reader_CancelWhileTheConverterRuns_IsCancelledAndNeverCached) {
  const std::string started = m_Folder / "started";
  // The marker file tells the canceller thread the converter is running, so the cancel lands
  // during the 600-second sleep rather than before the start.
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "touch '" + started + "'\nsleep 600\n");
  std::thread canceller([&] {
    while (!std::filesystem::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_Cancel = 1;
  });
  const std::u16string path = Write("tool.exe", "MZ");
  const int result = m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT);
  canceller.join();
  // A cancelled load is not a failure: the result is LOADRESULT_NONE, and path and text are
  // cleared.
  EXPECT_EQ(result, LOAD_CANCELLED);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_NONE);
  EXPECT_EQ(m_Reader.GetPath(), u"");
  EXPECT_EQ(m_Reader.m_Text.GetLength(), 0);
  // Only the thread's temporary files: no cache file.
  for (const auto& entry : std::filesystem::directory_iterator(m_Folder / "_lv_cache")) {
    EXPECT_EQ(entry.path().filename().string().rfind("lumenvale_search_tmp_", 0), 0u) << entry.path();
  }
}

TEST_F(ConverterRunTest, RewriteConverterOutput_CancelLeavesTheOutputAndReportsCancelled) {
  const std::string utf8 = "変換された文字\n";
  WriteFile(m_Folder / "out.txt", utf8);
  m_Cancel = 1;
  // Cancelled before any rewrite, the UTF-8 output is left byte for byte and kConverterCancelled
  // is returned.
  EXPECT_EQ(lv::RewriteConverterOutput(Context(), Output(), lv::kCodePageUtf8), lv::kConverterCancelled);
  EXPECT_EQ(ReadFile(m_Folder / "out.txt"), utf8);
}

TEST_F(ConverterRunTest, RewriteConverterOutput_ShorterTextLeavesNoOldBytesBehind) {
  // Three bytes of UTF-8 become two of UTF-16 for each character.
  std::u16string text;
  for (int i = 0; i < 1000; ++i) text += u"日本語";
  WriteFile(m_Folder / "out.txt", lv::Utf16ToUtf8(text));
  // 3000 characters take 9000 bytes of UTF-8 but 2 + 6000 bytes after the rewrite. The file must
  // end at the last new unit, so no tail of the old content may remain.
  ASSERT_EQ(lv::RewriteConverterOutput(Context(), Output(), lv::kCodePageUtf8), lv::kConverterReady);
  std::string expected = "\xFF\xFE";
  for (char16_t unit : text) {
    expected.push_back(static_cast<char>(unit & 0xFF));
    expected.push_back(static_cast<char>(unit >> 8));
  }
  EXPECT_EQ(ReadFile(m_Folder / "out.txt"), expected);
}

TEST_F(ConverterRunTest, RewriteConverterOutput_Cp932OfTheOcrWrapper) {
  WriteFile(m_Folder / "out.txt", "\x93\xfa\x96\x7b\x8c\xea\r\n");  // 日本語 in code page 932
  // Five units (three kanji, CR, LF) give 2 mark bytes + 5 × 2 = 12 bytes of UTF-16LE.
  ASSERT_EQ(lv::RewriteConverterOutput(Context(), Output(), lv::kCodePageShiftJis), lv::kConverterReady);
  EXPECT_EQ(ReadFile(m_Folder / "out.txt"), std::string("\xFF\xFE\xE5\x65\x2C\x67\x9E\x8A\r\0\n\0", 12));
}

TEST_F(ConverterRunTest, ContentCache_ConvertedTextIsReadBackWithoutRunningTheConverter) {
  const std::string log = m_Folder / "runs.log";
  // The log counts converter runs. The load after ClearPath reads the cached text, so "run"
  // appears only once.
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "echo run >> '" + log + "'\nprintf 'extracted text'\n");
  const std::u16string path = Write("tool.exe", "MZ\x90");
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"extracted text");
  m_Reader.ClearPath();
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"extracted text");
  EXPECT_EQ(ReadFile(log), "run\n");
}

TEST_F(ConverterRunTest, ContentCache_SameBytesThroughAnotherConverter_GetTheirOwnText) {
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "printf 'strings of the executable'\n");
  InstallScript(m_Folder, lv::kPacklisterProgram, "printf 'members of the archive'\n");
  struct CCase {
    std::string m_Name;
    std::u16string m_Text;
  };
  // The same bytes give a different text per converter, and the .txt is decoded directly. Cached
  // texts are kept apart by the converter that made them.
  const std::vector<CCase> cases = {
      {"tool.exe", u"strings of the executable"},
      {"bundle.zip", u"members of the archive"},
      {"notes.txt", u"same bytes"},
  };
  // Twice: the second round reads every text from its own cache file.
  for (int round = 0; round < 2; ++round) {
    for (const CCase& sample : cases) {
      SCOPED_TRACE(sample.m_Name);
      m_Reader.ClearPath();
      ASSERT_EQ(m_Reader.Load(Write(sample.m_Name, "same bytes"), kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
      EXPECT_EQ(TextOf(m_Reader), sample.m_Text);
    }
  }
  // An archive whose converter is switched off is decoded as text.
  m_Types.m_UseFlag[TYPE_PACKLISTER] = 0;
  m_Reader.ClearPath();
  ASSERT_EQ(m_Reader.Load(Write("bundle.zip", "same bytes"), kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"same bytes");
}

TEST_F(ConverterRunTest, ContentCache_ArchiveChangedAfterItsFirstMebibyte_IsListedAgain) {
  // The fake lister prints the archive's last bytes.
  InstallScript(m_Folder, lv::kPacklisterProgram, "tail -c 7 \"$4\"\n");
  // Both versions share the first kArchiveHeadBytes and differ only after them. The second listing
  // must be new, so a matching head alone does not reuse the cache.
  const std::string head(CDocText::kArchiveHeadBytes, 'a');
  const std::u16string path = Write("bundle.zip", head + "member1");
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"member1");
  Write("bundle.zip", head + "member2");
  m_Reader.ClearPath();
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_BY_CONTENT), LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"member2");
}

TEST_F(ConverterRunTest, ConcurrentReaders_SameContent_ConvertItOnce) {
  const std::string log = m_Folder / "runs.log";
  // The 0.2 s sleep keeps the first run going while the second reader arrives. A single "run" in
  // the log shows the second reader waited for the first's text and reused it.
  InstallScript(m_Folder, lv::kGlyphsiftProgram, "echo run >> '" + log + "'\nsleep 0.2\nprintf 'shared text'\n");
  const std::u16string first = Write("one.exe", "same bytes");
  const std::u16string second = Write("two.exe", "same bytes");
  CDocText other;
  other.m_pFileTypes = &m_Types;
  int firstResult = -9, secondResult = -9;
  std::thread a([&] { firstResult = m_Reader.Load(first, kShareDenyNone, CACHE_BY_CONTENT); });
  std::thread b([&] { secondResult = other.Load(second, kShareDenyNone, CACHE_BY_CONTENT); });
  a.join();
  b.join();
  EXPECT_EQ(firstResult, LOAD_DONE);
  EXPECT_EQ(secondResult, LOAD_DONE);
  EXPECT_EQ(TextOf(m_Reader), u"shared text");
  EXPECT_EQ(TextOf(other), u"shared text");
  EXPECT_EQ(ReadFile(log), "run\n");
}

// ------------------------------------------------------------------ real converters

constexpr const char* kConverterFolders[] = {"lumenvale_xdoc2txt_wrapper", "lumenvale_Fieldpluck_wrapper",
                                             "lumenvale_Packlister_wrapper", "lumenvale_OCR_wrapper",
                                             "lumenvale_Glyphsift_wrapper"};

class RealConverterTest : public ConverterRunTest {
 protected:
  RealConverterTest() {
    // Links each wrapper folder from the build's program folder into the temporary one, so the
    // real tools are found where the reader looks.
    for (const char* folder : kConverterFolders) {
      std::filesystem::create_directory_symlink(std::string(LV_PROGRAM_BINARY_DIR) + "/" + folder, m_Folder / folder);
    }
  }
};

// Why a conversion cannot run on this machine; empty when it can.
std::string MissingTool(const std::string& tool) {
  // Empty when the tool exists, otherwise the reason that GTEST_SKIP reports.
  return std::filesystem::exists(tool) ? "" : tool + " is not installed";
}

struct CRealCase {
  std::string m_Name;
  std::string m_Bytes;
  std::string m_Tool;  // what the conversion needs
  std::string m_Expected;
};

// The document converter of the program folder, which reads PDF, Office
// Open XML, OpenDocument and Office 97-2003 files itself.
const std::string kDocumentConverter =
    std::string(LV_PROGRAM_BINARY_DIR) + "/lumenvale_xdoc2txt_wrapper/XDoc2txt/XDoc2txt";

std::vector<CRealCase> RealCases() {
  // The expected string is only searched for in the converted text, not compared whole. m_Tool is
  // what the case needs, so a machine without it skips the case.
  return {
      {"paper.pdf", lv::test::MinimalPdf("Text of the PDF", "Title"), kDocumentConverter, "Text of the PDF"},
      {"letter.docx", lv::test::DocxWith("ワード文書の本文"), kDocumentConverter, "ワード文書の本文"},
      {"notes.odt", lv::test::OdtWith("オープン文書"), kDocumentConverter, "オープン文書"},
      {"table.xls", lv::test::XlsWith("旧形式の表", 3), kDocumentConverter, "旧形式の表"},
      {"letter.doc", lv::test::WordDocument(lv::test::CWordStories{u"旧形式の文書\r"}), kDocumentConverter,
       "旧形式の文書"},
      {"slides.ppt", lv::test::PresentationFile({{{{}, {{"旧形式のスライド"}}}, {}}}), kDocumentConverter,
       "旧形式のスライド"},
      {"bundle.zip", lv::test::StoredZip({{"中身.txt", "x"}}), "/usr/bin/7zz", "中身.txt"},
      {"tool.exe", std::string("MZ\0\0", 4) + "GlyphsiftVisibleString" + std::string(8, '\0'),
       std::string(LV_PROGRAM_BINARY_DIR) + "/lumenvale_Glyphsift_wrapper/Glyphsift", "GlyphsiftVisible"},
  };
}

class RealConversionTest : public RealConverterTest, public ::testing::WithParamInterface<CRealCase> {};

TEST_P(RealConversionTest, FileGivesItsTextThroughTheReader) {
  const CRealCase& sample = GetParam();
  const std::string missing = MissingTool(sample.m_Tool);
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::u16string path = Write(sample.m_Name, sample.m_Bytes);
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
  EXPECT_NE(Utf8TextOf(m_Reader).find(sample.m_Expected), std::string::npos) << Utf8TextOf(m_Reader);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RealConversionTest, ::testing::ValuesIn(RealCases()),
                         [](const ::testing::TestParamInfo<CRealCase>& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "paper.pdf" becomes "paper_pdf".
                           std::string name = info.param.m_Name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(RealConverterTest, DocumentNamedWithShellCharacters_IsConvertedAndRunsNoCommand) {
  const std::string missing = MissingTool(kDocumentConverter);
  if (!missing.empty()) GTEST_SKIP() << missing;
  CWorkIn workIn(m_Folder.Path());
  // A real .docx whose name has quotes, substitutions and a line break must convert, and no
  // "pwned" file may appear.
  const std::u16string path =
      Write("a b\"c' $(touch pwned); `touch pwned`\nnext line.docx", lv::test::DocxWith("名前の試験"));
  ASSERT_EQ(m_Reader.Load(path, kShareDenyNone, CACHE_NONE), LOAD_DONE);
  EXPECT_NE(Utf8TextOf(m_Reader).find("名前の試験"), std::string::npos) << Utf8TextOf(m_Reader);
  EXPECT_FALSE(std::filesystem::exists(m_Folder / "pwned"));
}

// tesseract reads what text2image renders; the recognition needs its
// Japanese data and the Noto CJK font.
std::string MissingForRecognition() {
  // Returns the first missing program or font. If all are present, it returns empty when the
  // Japanese data is in either tessdata folder.
  for (const std::string tool :
       {"/usr/bin/tesseract", "/usr/bin/text2image", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"}) {
    if (!std::filesystem::exists(tool)) return tool + " is not installed";
  }
  for (const std::string data : {"/usr/share/tesseract-ocr/5/tessdata/jpn.traineddata",
                                 "/usr/share/tesseract-ocr/4.00/tessdata/jpn.traineddata"}) {
    if (std::filesystem::exists(data)) return "";
  }
  return "tesseract's Japanese data (tesseract-ocr-jpn) is not installed";
}

TEST_F(RealConverterTest, ScannedA3PageAt600Dpi_IsRecognisedWithinTheMemoryOfAn8GiBMachineAndOfThisOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory counts against the limit";
#endif
  const std::string missing = MissingForRecognition();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::string page = m_Folder / "a3.png";
  ASSERT_TRUE(lv::test::WriteScannedPage(page));
  // The converter limit of the smallest machine a scanner user is promised,
  // then the one of this machine.
  for (const std::optional<uint64_t> limit :
       {std::optional(lv::ConverterMemoryLimitFor(uint64_t{8} << 30)), std::optional<uint64_t>()}) {
    SCOPED_TRACE(limit ? std::to_string(*limit >> 20) + " MiB" : "this machine");
    lv::OverrideConverterMemoryLimitForTest(limit);
    m_Reader.ClearPath();
    const int result = m_Reader.Load(lv::Utf8ToUtf16(page), kShareDenyNone, CACHE_NONE);
    lv::OverrideConverterMemoryLimitForTest(std::nullopt);
    ASSERT_EQ(result, LOAD_DONE);
    EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
    EXPECT_NE(Utf8TextOf(m_Reader).find(lv::test::kScannedPageWords), std::string::npos) << Utf8TextOf(m_Reader);
  }
}

TEST_F(RealConverterTest, ImageWithJapaneseText_IsRecognisedThroughCodePage932) {
  const std::string missing = MissingForRecognition();
  if (!missing.empty()) GTEST_SKIP() << missing;
  WriteFile(m_Folder / "page.txt", "日本語の文字認識を試します。\n");
  // A folder of the test's own, passed to text2image for its fontconfig files.
  std::filesystem::create_directories(m_Folder / "fontconfig");
  lv::CProcessRequest render;
  render.m_Arguments = {u"/usr/bin/text2image",
                        lv::Utf8ToUtf16("--text=" + (m_Folder / "page.txt")),
                        lv::Utf8ToUtf16("--outputbase=" + (m_Folder / "scan")),
                        u"--font=Noto Sans CJK JP",
                        u"--fonts_dir=/usr/share/fonts/opentype/noto",
                        u"--ptsize=16",
                        lv::Utf8ToUtf16("--fontconfig_tmpdir=" + (m_Folder / "fontconfig"))};
  // text2image errors go into render.log with its output, shown if the render fails. The rendered
  // scan.tif is then loaded like any image, through the OCR wrapper.
  render.m_OutputPath = lv::Utf8ToUtf16(m_Folder / "render.log");
  render.m_ErrorToOutput = true;
  ASSERT_TRUE(lv::RunProcess(render).ExitedWith(0)) << ReadFile(m_Folder / "render.log");
  ASSERT_EQ(m_Reader.Load(lv::Utf8ToUtf16(m_Folder / "scan.tif"), kShareDenyNone, CACHE_NONE), LOAD_DONE);
  EXPECT_EQ(m_Reader.m_LoadResult, LOADRESULT_TEXT);
  EXPECT_NE(Utf8TextOf(m_Reader).find("日本語"), std::string::npos) << Utf8TextOf(m_Reader);
}

}  // namespace
