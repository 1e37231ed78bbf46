/*
 * Builds a desktop in a temporary folder for tests of the launcher and records the outside
 * programs it starts. A CLaunchRecorder writes a shell script that saves each start's arguments to
 * its own file, and AwaitStart takes those files one at a time. CTestDesktop points the XDG
 * variables at a folder whose one application runs that script for text/plain and folders.
 * RunMainContextUntil dispatches the GLib default main context until a condition holds.
 */
#include "tests/support/test_desktop.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/temp_program_folder.h"

namespace lv::test {

namespace {

// Each start writes the argument count and the arguments, each ended by a
// zero byte, and renames the file into place once it is complete.
constexpr char kRecorderScript[] = R"(#!/bin/sh
out="FOLDER/start.$$"
{ printf '%s\0' "$#"; [ "$#" -gt 0 ] && printf '%s\0' "$@"; } > "$out.tmp"
mv "$out.tmp" "$out.args"
)";

// Only finished ".args" files are listed, never ".tmp" ones; they are sorted by name, and a
// missing folder gives an empty list.
std::vector<std::string> RecordedFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".args") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Yields the text before each zero byte: "2\0a\0b\0" gives {"2", "a", "b"}; text after the last
// zero is dropped.
std::vector<std::string> SplitAtZeros(const std::string& bytes) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(bytes.substr(start, end - start));
  }
  return fields;
}

}  // namespace

CLaunchRecorder::CLaunchRecorder(const std::string& folder) : m_Folder(folder), m_Program(folder + "/record-args") {
  std::filesystem::create_directories(folder);
  std::string script = kRecorderScript;
  // Replaces the first "FOLDER" (6 characters) with the folder, so each start writes
  // start.<pid>.args there; the shell's $$ keeps simultaneous starts apart.
  script.replace(script.find("FOLDER"), 6, folder);
  WriteFile(m_Program, script);
  // Made executable, so it can be started by its path.
  chmod(m_Program.c_str(), 0755);
}

std::optional<std::vector<std::string>> CLaunchRecorder::AwaitStart(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<std::string> files = RecordedFiles(m_Folder);
    if (!files.empty()) {
      std::vector<std::string> fields = SplitAtZeros(ReadFile(files.front()));
      // Removing the file hands later calls the next start and keeps NothingStarted true once
      // every start has been taken.
      std::filesystem::remove(files.front());
      if (fields.empty()) return std::vector<std::string>{};
      // Drops the leading argument count: {"2", "a", "b"} becomes {"a", "b"}.
      fields.erase(fields.begin());
      return fields;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

bool CLaunchRecorder::NothingStarted() const { return RecordedFiles(m_Folder).empty(); }

CTestDesktop::CTestDesktop() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lvdesktop_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make the test desktop";
  m_Folder = std::filesystem::canonical(pattern).string();
  m_pApplication.emplace(m_Folder + "/recorder");
  const std::string data = m_Folder + "/data";
  std::filesystem::create_directories(data + "/applications");
  // Links the system's mime database in, so content types are still found while XDG_DATA_DIRS
  // names only this folder.
  std::filesystem::create_symlink("/usr/share/mime", data + "/mime");
  WriteFile(data + "/applications/lv-recorder.desktop",
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + m_pApplication->Program() +
                " %f\nMimeType=text/plain;inode/directory;\n");
  WriteFile(m_Folder + "/config/mimeapps.list",
            "[Default Applications]\ntext/plain=lv-recorder.desktop\ninode/directory=lv-recorder.desktop\n");
  // The empty home-data and config-dirs folders stand in for the user's and system's own, so their
  // applications and defaults are not read.
  std::filesystem::create_directories(m_Folder + "/home-data");
  std::filesystem::create_directories(m_Folder + "/config-dirs");
  setenv("XDG_DATA_DIRS", data.c_str(), 1);
  setenv("XDG_DATA_HOME", (m_Folder + "/home-data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (m_Folder + "/config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (m_Folder + "/config-dirs").c_str(), 1);
  // Unset so that no desktop-specific mimeapps list takes part in choosing the default.
  unsetenv("XDG_CURRENT_DESKTOP");
}

CTestDesktop::~CTestDesktop() { RemoveTree(m_Folder); }

CTestDesktop& TestDesktop() {
  // Built at the first call and destroyed at process exit.
  static CTestDesktop desktop;
  return desktop;
}

bool RunMainContextUntil(const std::function<bool()>& done) {
  // 10000 rounds of at least 1 ms each give the ten-second bound; each round first dispatches
  // everything ready without blocking.
  for (int round = 0; round < 10000; ++round) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last check after the final round.
  return done();
}

void RunMainContextAWhile() {
  int rounds = 0;
  // done turns true at its 101st check, so the context runs for about 100 rounds.
  RunMainContextUntil([&rounds] { return ++rounds > 100; });
}

}  // namespace lv::test
