// A program folder of its own for one test: a fresh temporary folder that the
// program folder points at while the object lives, removed with its contents
// afterwards. Tests running side by side never share a lock file or an index.
#pragma once

#include <string>

namespace lv::test {

class CTempProgramFolder {
 public:
  CTempProgramFolder();
  ~CTempProgramFolder();
  CTempProgramFolder(const CTempProgramFolder&) = delete;
  CTempProgramFolder& operator=(const CTempProgramFolder&) = delete;

  const std::string& Path() const { return m_Path; }
  std::u16string Path16() const;
  // Absolute path of `relative` inside the folder.
  std::string operator/(const std::string& relative) const { return m_Path + "/" + relative; }

 private:
  std::string m_Path;
  std::u16string m_PreviousFolder;
};

// Writes `bytes` to `path`, creating parent folders.
void WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Removes a folder tree (never following links).
void RemoveTree(const std::string& path);

}  // namespace lv::test
