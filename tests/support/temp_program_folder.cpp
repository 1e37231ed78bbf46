/*
 * Creates a fresh temporary program folder, points the program folder at it while the object lives
 * and removes it afterwards; also holds small file helpers for tests.
 */
#include "tests/support/temp_program_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/program_folder.h"
#include "platform/utf16.h"

namespace lv::test {

CTempProgramFolder::CTempProgramFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lvtest_XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder; canonical then
  // stores the resolved absolute path.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary program folder";
  m_Path = std::filesystem::canonical(pattern).string();
  m_PreviousFolder = ProgramFolder();
  OverrideProgramFolderForTest(Utf8ToUtf16(m_Path));
}

CTempProgramFolder::~CTempProgramFolder() {
  // The earlier folder is restored before the tree goes, so the program folder never points at a
  // removed folder.
  OverrideProgramFolderForTest(m_PreviousFolder);
  RemoveTree(m_Path);
}

std::u16string CTempProgramFolder::Path16() const { return Utf8ToUtf16(m_Path); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // trunc replaces any earlier contents, so the file holds exactly `bytes`.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void RemoveTree(const std::string& path) {
  std::error_code error;
  // The error_code form does not throw; an error leaves whatever could not be removed in place.
  std::filesystem::remove_all(path, error);
}

}  // namespace lv::test
