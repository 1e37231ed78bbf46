// A private-profile (INI) file in UTF-16LE with a byte-order mark, read and
// written with the semantics of the profile functions GetProfileInt,
// GetProfileString, WriteProfileInt and WriteProfileString. The settings file
// is kept in this format; common INI libraries do not read UTF-16.
//
// The file is held in memory: Load reads it, the Write functions change the
// copy (a value already present is rewritten in place, a new section or key
// goes to the end), and Save replaces the whole file through
// IFileSystem::ReplaceFile (a temporary file in the same folder, synced and
// renamed over the old one), so a failed save leaves the old file intact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lv {

// File layout: the two bytes FF FE, then UTF-16LE lines ending in CR LF:
//   [section]
//   key=value
inline constexpr unsigned char kUtf16LeBom[2] = {0xFF, 0xFE};
inline constexpr std::u16string_view kIniLineEnd = u"\r\n";
// String values come back through a buffer of this many units, terminating
// zero included, so a longer stored value is read back cut to 4095 units.
inline constexpr size_t kProfileStringCapacity = 4096;

class CIniFile {
 public:
  explicit CIniFile(std::u16string path);

  const std::u16string& Path() const { return m_Path; }

  // Reads the file into memory, replacing what was held. A missing or
  // unreadable file (or a folder of that name) reads as empty and returns
  // false. A file without the byte-order mark is taken as UTF-8.
  bool Load();

  // The number stored under section/key in decimal (leading blanks and a
  // sign allowed, reading stops at the first non-digit, out-of-range values
  // saturate); `defaultValue` when the key is missing or its value is empty.
  int32_t GetProfileInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue) const;
  int64_t GetProfileInt64(std::u16string_view section, std::u16string_view key, int64_t defaultValue) const;
  // The value stored under section/key exactly as written, or
  // `defaultValue`; either cut to kProfileStringCapacity - 1 units.
  std::u16string GetProfileString(std::u16string_view section, std::u16string_view key,
                                  std::u16string_view defaultValue) const;

  // Section and key names are the program's own constants: they never hold
  // '[', ']', '=' or a line break. Names compare ASCII case-insensitively.
  void WriteProfileInt(std::u16string_view section, std::u16string_view key, int64_t value);
  // A value is written only up to its first CR, LF or NUL, so a value can
  // never end its line early and start a section or key of its own.
  void WriteProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value);

  // Writes the whole file (byte-order mark, sections in order, CR LF line
  // ends) under a temporary name in the same folder, syncs it, renames it
  // over the file and syncs the folder. Returns false when any of it fails:
  // the old file is then untouched, or (the folder sync failed) replaced by
  // the new one, not yet durable.
  bool Save() const;

  // Creates (or truncates) the file at `path` so that it holds only the
  // byte-order mark. Returns false when it cannot be created, also when a
  // symbolic link stands at `path` (it is never followed).
  static bool CreateEmpty(const std::u16string& path);

  // The part of `value` that WriteProfileString stores.
  static std::u16string_view StorableValue(std::u16string_view value);

 private:
  // A line of a section: "key=value", or any other text kept as it was.
  struct CLine {
    bool m_IsEntry = false;
    std::u16string m_Key;
    std::u16string m_Value;  // the whole line when not an entry
  };
  struct CSection {
    bool m_HasHeader = true;  // false only for lines before the first header
    std::u16string m_Name;
    std::vector<CLine> m_Lines;
  };

  const std::u16string* FindValue(std::u16string_view section, std::u16string_view key) const;
  CSection& SectionForWrite(std::u16string_view section);
  void Parse(std::u16string_view text);
  std::string Serialize() const;

  std::u16string m_Path;
  std::vector<CSection> m_Sections;
  // Folded section name -> index in m_Sections (the first of duplicates).
  std::unordered_map<std::u16string, size_t> m_SectionIndex;
};

}  // namespace lv
