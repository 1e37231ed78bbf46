// The preview's loader on real files in a program folder of its own: the
// view text it hands back, a failed file, a newer load cutting short a
// converter that sleeps, a waiting load replaced, the text of two tabs
// moved through the preview reader, and the end of the loader.
#include "mainwindow/model/preview_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/priority_lock.h"
#include "indexer/converter_run.h"
#include "indexer/doc_text.h"
#include "indexer/file_types.h"
#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace {

using namespace std::chrono_literals;
using lv::test::CTempProgramFolder;
using lv::test::WriteFile;

std::u16string LineOf(const CMarkText& text, int32_t n) {
  std::u16string_view line;
  return text.GetLine(n, line) ? std::u16string(line) : u"<none>";
}

// Each test gets a fresh program folder and type table. The done handler fills m_Results and
// m_Reports from the loader's side, so both maps are touched only under m_Lock and are waited on
// through m_Reported.
class ConcurrentPreviewLoaderTest : public ::testing::Test {
 protected:
  ConcurrentPreviewLoaderTest() {
    std::filesystem::create_directories(m_Folder / "_lv_cache");
    // Every type's use flag is cleared and then only TYPE_GLYPHSIFT is set.
    for (int32_t& flag : m_Types.m_UseFlag) flag = 0;
    m_Types.m_UseFlag[TYPE_GLYPHSIFT] = 1;
    m_Preview.m_pFileTypes = &m_Types;
  }

  std::u16string Write(const std::string& name, const std::string& bytes) {
    WriteFile(m_Folder / name, bytes);
    // Returns the path in UTF-16, the form that load requests and results carry.
    return lv::Utf8ToUtf16(m_Folder / name);
  }

  // The executables' converter: a script that marks its start and sleeps.
  void InstallSleepingConverter() {
    const std::string path = m_Folder / lv::Utf16ToUtf8(lv::kGlyphsiftProgram);
    // The script touches a "started" file before it sleeps ten minutes. A test can poll for that
    // file to know the converter is running, and a load that is not cut short would outlast
    // WaitFor's 30-second limit.
    WriteFile(path, "#!/bin/sh\ntouch '" + (m_Folder / "started") + "'\nsleep 600\n");
    chmod(path.c_str(), 0755);
  }

  CPreviewLoadRequest Request(int32_t tab, const std::u16string& path) {
    return MakePreviewLoadRequest(tab, path, lv::CMD5Digest{}, false, m_Types);
  }

  CPreviewLoader::CDoneHandler Recorder() {
    // Counts reports per ticket so a test can check that each ticket is reported exactly once,
    // keeps the latest result, and wakes every WaitFor.
    return [this](CPreviewLoadResult result) {
      std::lock_guard<std::mutex> lock(m_Lock);
      ++m_Reports[result.m_Ticket];
      m_Results[result.m_Ticket] = std::move(result);
      m_Reported.notify_all();
    };
  }

  // The result of `ticket`, once it has come.
  CPreviewLoadResult WaitFor(uint64_t ticket) {
    std::unique_lock<std::mutex> lock(m_Lock);
    // On timeout the EXPECT fails with the ticket and operator[] hands back a default-constructed
    // result, so the test fails instead of hanging.
    EXPECT_TRUE(m_Reported.wait_for(lock, 30s, [&] { return m_Results.count(ticket) != 0; })) << ticket;
    return m_Results[ticket];
  }

  CTempProgramFolder m_Folder;
  CFileTypeTable m_Types;
  CDocText m_Preview;
  std::mutex m_Lock;
  std::condition_variable m_Reported;
  std::map<uint64_t, CPreviewLoadResult> m_Results;
  std::map<uint64_t, int> m_Reports;
};

TEST_F(ConcurrentPreviewLoaderTest, Load_GivesTheViewTextWithItsLines_AndAMissingFileFails) {
  CPreviewLoader loader(m_Preview, Recorder());
  const std::u16string path = Write("a.txt", "alpha\nbeta gamma\n");
  const CPreviewLoadResult loaded = WaitFor(loader.Load(Request(3, path)));
  EXPECT_EQ(loaded.m_Tab, 3);
  EXPECT_EQ(loaded.m_Path, path);
  EXPECT_FALSE(loaded.m_Cancelled);
  EXPECT_FALSE(loaded.m_Failed);
  ASSERT_TRUE(loaded.m_pText);
  EXPECT_EQ(loaded.m_pText->m_Text, u"alpha\r\nbeta gamma\r\n");
  EXPECT_EQ(LineOf(*loaded.m_pText, 1), u"beta gamma");
  EXPECT_EQ(loaded.m_pText->m_LineStarts[1], 7);
  EXPECT_EQ(m_Preview.GetPath(), path);

  // A file that does not exist is reported as failed, not cancelled, and carries no text.
  const CPreviewLoadResult missing = WaitFor(loader.Load(Request(3, lv::Utf8ToUtf16(m_Folder / "gone.txt"))));
  EXPECT_TRUE(missing.m_Failed);
  EXPECT_FALSE(missing.m_Cancelled);
  EXPECT_FALSE(missing.m_pText);
}

TEST_F(ConcurrentPreviewLoaderTest, NewerLoad_CutsShortAConverterThatSleeps) {
  InstallSleepingConverter();
  CPreviewLoader loader(m_Preview, Recorder());
  const uint64_t slow = loader.Load(Request(0, Write("tool.exe", "MZ")));
  const auto started = std::chrono::steady_clock::now();
  // Waits up to 30 seconds for the script's started file, so the second load is known to arrive
  // while the converter sleeps.
  while (!std::filesystem::exists(m_Folder / "started")) {
    ASSERT_LT(std::chrono::steady_clock::now() - started, 30s) << "the converter never started";
    std::this_thread::sleep_for(5ms);
  }
  // The slow load must come back cancelled rather than after its ten-minute sleep.
  const uint64_t quick = loader.Load(Request(0, Write("b.txt", "bravo\n")));
  EXPECT_TRUE(WaitFor(slow).m_Cancelled);
  const CPreviewLoadResult shown = WaitFor(quick);
  ASSERT_TRUE(shown.m_pText);
  EXPECT_EQ(shown.m_pText->m_Text, u"bravo\r\n");
  std::lock_guard<std::mutex> lock(m_Lock);
  // Each ticket, the cancelled one included, must be reported exactly once.
  EXPECT_EQ(m_Reports[slow], 1);
  EXPECT_EQ(m_Reports[quick], 1);
}

TEST_F(ConcurrentPreviewLoaderTest, LoadsWaitingBehindABusyReader_OnlyTheNewestRuns) {
  CDocText leaving;
  CDocText entering;
  CPreviewLoader loader(m_Preview, Recorder());
  uint64_t first = 0;
  uint64_t second = 0;
  {
    // The text switch waits for the reader while both loads are asked for.
    CPriorityLock busy(&m_Preview.m_Lock);
    // The switch and both loads are all asked for while the lock is held. After the scope ends
    // only the second load runs, and the first is reported cancelled exactly once.
    loader.SwitchTexts(leaving, entering);
    first = loader.Load(Request(0, Write("a.txt", "alpha\n")));
    second = loader.Load(Request(0, Write("b.txt", "bravo\n")));
  }
  EXPECT_TRUE(WaitFor(first).m_Cancelled);
  const CPreviewLoadResult newest = WaitFor(second);
  ASSERT_TRUE(newest.m_pText);
  EXPECT_EQ(newest.m_pText->m_Text, u"bravo\r\n");
  std::lock_guard<std::mutex> lock(m_Lock);
  EXPECT_EQ(m_Reports[first], 1);
}

TEST_F(ConcurrentPreviewLoaderTest, SwitchTexts_KeepsEachTabsTextInItsOwnReader) {
  CDocText tab0;
  CDocText tab1;
  CPreviewLoader loader(m_Preview, Recorder());
  const std::u16string a = Write("a.txt", "alpha\n");
  const std::u16string b = Write("b.txt", "bravo\n");
  WaitFor(loader.Load(Request(0, a)));
  loader.SwitchTexts(tab0, tab1);
  WaitFor(loader.Load(Request(1, b)));
  // After switching to tab 1 and back, m_Preview must show a again while tab1 keeps b, so each
  // switch moves the texts between m_Preview and the tab readers.
  loader.SwitchTexts(tab1, tab0);
  while (loader.IsBusy()) std::this_thread::sleep_for(1ms);
  // The test polls the loader until it is no longer busy before reading m_Preview.
  EXPECT_EQ(m_Preview.GetPath(), a);
  EXPECT_EQ(std::u16string(m_Preview.GetViewText()), u"alpha\r\n");
  EXPECT_EQ(tab1.GetPath(), b);
  EXPECT_EQ(std::u16string(tab1.GetViewText()), u"bravo\r\n");
}

TEST_F(ConcurrentPreviewLoaderTest, Stop_EndsTheLoaderAndCancelsWhatWaits) {
  InstallSleepingConverter();
  auto loader = std::make_unique<CPreviewLoader>(m_Preview, Recorder());
  const uint64_t slow = loader->Load(Request(0, Write("tool.exe", "MZ")));
  const uint64_t waiting = loader->Load(Request(0, Write("tool2.exe", "MZ2")));
  // Stop comes while one load sleeps in the converter and another waits behind it, and both must
  // be reported cancelled.
  loader->Stop();
  while (!loader->HasEnded()) std::this_thread::sleep_for(1ms);
  // The loader is destroyed only after HasEnded, and the results are read afterwards, so both
  // reports must have come before the end.
  loader.reset();
  EXPECT_TRUE(WaitFor(slow).m_Cancelled);
  EXPECT_TRUE(WaitFor(waiting).m_Cancelled);
}

TEST(PreviewLoadRequest, LoadsByDigestWhenTheCacheSettingOrTheTypesCacheFlagSaysSo) {
  CFileTypeTable types;
  types.m_CacheFlag[TYPE_GLYPHSIFT] = 1;
  lv::CMD5Digest digest{};
  digest[0] = 0x5A;
  struct CCase {
    std::u16string m_Path;
    bool m_CacheSetting;
    int m_CacheMode;
  };
  // The .exe is cached by digest through its type's cache flag even with the setting off, while
  // notes.txt is cached by digest only when the setting is on.
  const std::vector<CCase> cases = {
      {u"/d/tool.exe", false, CACHE_BY_KNOWN_DIGEST},
      {u"/d/notes.txt", false, CACHE_NONE},
      {u"/d/notes.txt", true, CACHE_BY_KNOWN_DIGEST},
  };
  for (const CCase& sample : cases) {
    SCOPED_TRACE(lv::Utf16ToUtf8(sample.m_Path));
    const CPreviewLoadRequest request = MakePreviewLoadRequest(2, sample.m_Path, digest, sample.m_CacheSetting, types);
    EXPECT_EQ(request.m_CacheMode, sample.m_CacheMode);
    EXPECT_EQ(request.m_Tab, 2);
    EXPECT_EQ(request.m_Path, sample.m_Path);
    if (sample.m_CacheMode == CACHE_BY_KNOWN_DIGEST) {
      EXPECT_EQ(request.m_Digest, digest);
    }
  }
}

}  // namespace
