/*
 * Keeps an INI file in memory as a list of sections, each a list of lines, plus a map from
 * case-folded section name to that section's position in the list. Load decodes the bytes and
 * Parse fills both. The Get functions look a value up through FindValue, and the Write functions
 * change or append lines through SectionForWrite. Serialize turns the list back into UTF-16LE
 * bytes for Save. The map and the list must stay in step: every index in the map points into
 * m_Sections.
 */
#include "platform/ini_file.h"

#include <fcntl.h>

#include <limits>

#include "platform/file_system.h"
#include "platform/utf16.h"

namespace lv {

namespace {

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Section names are keyed in this folded form, so "Main" and "MAIN" find the same section; keys
// are compared with EqualsIgnoreAsciiCase instead.
std::u16string Fold(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) unit = AsciiToLower(unit);
  return folded;
}

std::u16string DecodeFile(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == kUtf16LeBom[0] &&
      static_cast<unsigned char>(bytes[1]) == kUtf16LeBom[1]) {
    std::u16string text;
    text.reserve((bytes.size() - 2) / 2);
    // A trailing odd byte is dropped: 7 bytes give the mark and two units.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
  }
  std::string_view utf8(bytes);
  // The UTF-8 mark is removed so that it does not become part of the first line.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  return Utf8ToUtf16(utf8);
}

void AppendUtf16Le(std::string& out, std::u16string_view text) {
  for (char16_t unit : text) {
    // Low byte first, as UTF-16LE needs: u'A' (0x0041) gives the bytes 41 00.
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
}

template <typename T>
T SaturatingParse(std::u16string_view text) {
  const long long value = ParseInt16(text);
  // Clamps before narrowing, so "99999999999" read as int32_t comes back as 2147483647 instead of
  // wrapped bits.
  if (value < static_cast<long long>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (value > static_cast<long long>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

}  // namespace

CIniFile::CIniFile(std::u16string path) : m_Path(std::move(path)) {}

bool CIniFile::Load() {
  // Cleared first, so a failed read leaves an empty file in memory, not the old content.
  m_Sections.clear();
  m_SectionIndex.clear();
  std::string bytes;
  if (FileSystem().ReadWholeFile(m_Path, &bytes) != 0) return false;
  Parse(DecodeFile(bytes));
  return true;
}

void CIniFile::Parse(std::u16string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    // CR LF splits into the line and an empty piece; that piece is skipped below, so blank lines
    // are not kept either.
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::u16string_view trimmed = Trim(line);
    if (trimmed.empty()) continue;
    if (trimmed.front() == u'[') {
      std::u16string_view name = trimmed.substr(1);
      // Without ']' the name runs to the end of the line.
      name = Trim(name.substr(0, name.find(u']')));
      CSection section;
      section.m_Name = std::u16string(name);
      // emplace keeps an existing entry, so a repeated header adds a second section that lookups
      // never reach, though Serialize still writes it.
      m_SectionIndex.emplace(Fold(name), m_Sections.size());
      m_Sections.push_back(std::move(section));
      continue;
    }
    // Lines before any header go into a headerless section at index 0 that is never entered in
    // m_SectionIndex, so no lookup finds them.
    if (m_Sections.empty()) {
      m_Sections.emplace_back();
      m_Sections.back().m_HasHeader = false;
    }
    CLine entry;
    // The untrimmed line is split: the key is trimmed, but the value keeps its blanks, so " a = b
    // " gives key "a" and value " b ".
    const size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) {
      // Any other line is kept whole, so Serialize writes it back unchanged.
      entry.m_Value = std::u16string(line);
    } else {
      entry.m_IsEntry = true;
      entry.m_Key = std::u16string(Trim(line.substr(0, equals)));
      entry.m_Value = std::u16string(line.substr(equals + 1));
    }
    m_Sections.back().m_Lines.push_back(std::move(entry));
  }
}

const std::u16string* CIniFile::FindValue(std::u16string_view section, std::u16string_view key) const {
  const auto found = m_SectionIndex.find(Fold(section));
  if (found == m_SectionIndex.end()) return nullptr;
  // Within a section the first matching key wins.
  for (const CLine& line : m_Sections[found->second].m_Lines) {
    if (line.m_IsEntry && EqualsIgnoreAsciiCase(line.m_Key, key)) return &line.m_Value;
  }
  return nullptr;
}

int32_t CIniFile::GetProfileInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue) const {
  const std::u16string* value = FindValue(section, key);
  // A value of only blanks counts as missing.
  if (value == nullptr || Trim(*value).empty()) return defaultValue;
  return SaturatingParse<int32_t>(*value);
}

int64_t CIniFile::GetProfileInt64(std::u16string_view section, std::u16string_view key, int64_t defaultValue) const {
  const std::u16string* value = FindValue(section, key);
  if (value == nullptr || Trim(*value).empty()) return defaultValue;
  return SaturatingParse<int64_t>(*value);
}

std::u16string CIniFile::GetProfileString(std::u16string_view section, std::u16string_view key,
                                          std::u16string_view defaultValue) const {
  const std::u16string* value = FindValue(section, key);
  const std::u16string_view text = value ? std::u16string_view(*value) : defaultValue;
  // A 5000-unit value comes back as its first 4095 units.
  return std::u16string(text.substr(0, kProfileStringCapacity - 1));
}

CIniFile::CSection& CIniFile::SectionForWrite(std::u16string_view section) {
  // The current size is the index a new section will get; the vector grows only when emplace
  // inserted, which keeps map and vector in step. The returned reference stays valid only until
  // another section is added.
  const auto [found, added] = m_SectionIndex.emplace(Fold(section), m_Sections.size());
  if (added) {
    m_Sections.emplace_back();
    m_Sections.back().m_Name = std::u16string(section);
  }
  return m_Sections[found->second];
}

void CIniFile::WriteProfileInt(std::u16string_view section, std::u16string_view key, int64_t value) {
  WriteProfileString(section, key, AsciiToUtf16(std::to_string(value)));
}

std::u16string_view CIniFile::StorableValue(std::u16string_view value) {
  // A view of length 3 makes the NUL one of the stops, since the literal alone would end at it;
  // "a\r\nb" stores "a".
  return value.substr(0, value.find_first_of(std::u16string_view(u"\r\n\0", 3)));
}

void CIniFile::WriteProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  CSection& target = SectionForWrite(section);
  const std::u16string_view stored = StorableValue(value);
  // A key already present is rewritten where it stands, keeping the line order.
  for (CLine& line : target.m_Lines) {
    if (line.m_IsEntry && EqualsIgnoreAsciiCase(line.m_Key, key)) {
      line.m_Value = std::u16string(stored);
      return;
    }
  }
  CLine entry;
  entry.m_IsEntry = true;
  entry.m_Key = std::u16string(key);
  entry.m_Value = std::u16string(stored);
  target.m_Lines.push_back(std::move(entry));
}

std::string CIniFile::Serialize() const {
  // The file starts with the byte-order mark, so Load reads it back as UTF-16LE.
  std::string bytes(reinterpret_cast<const char*>(kUtf16LeBom), sizeof kUtf16LeBom);
  for (const CSection& section : m_Sections) {
    // A headerless section writes only its lines.
    if (section.m_HasHeader) {
      AppendUtf16Le(bytes, u"[");
      AppendUtf16Le(bytes, section.m_Name);
      AppendUtf16Le(bytes, u"]");
      AppendUtf16Le(bytes, kIniLineEnd);
    }
    for (const CLine& line : section.m_Lines) {
      if (line.m_IsEntry) {
        AppendUtf16Le(bytes, line.m_Key);
        AppendUtf16Le(bytes, u"=");
      }
      AppendUtf16Le(bytes, line.m_Value);
      AppendUtf16Le(bytes, kIniLineEnd);
    }
  }
  return bytes;
}

bool CIniFile::Save() const { return FileSystem().ReplaceFile(m_Path, {Serialize()}) == 0; }

bool CIniFile::CreateEmpty(const std::u16string& path) {
  IFileSystem& fileSystem = FileSystem();
  // A link at the name is never followed: a dangling one would create its
  // target wherever it points.
  int fd = -1;
  if (fileSystem.Open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666, &fd) != 0) return false;
  const int written = fileSystem.WriteAt(fd, kUtf16LeBom, sizeof kUtf16LeBom, 0);
  // The descriptor is closed whatever the write returned; success needs both the write and the
  // close.
  return fileSystem.Close(fd) == 0 && written == 0;
}

}  // namespace lv
