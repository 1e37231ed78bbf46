/*
 * Sorts paths into file types by extension. CExtList splits a dot-separated list into zero-padded
 * fixed entries and compares a path's extension with them, ignoring ASCII case. CFileTypeTable
 * asks its five lists in turn and falls back to TYPE_TEXT.
 */
#include "indexer/file_types.h"

#include "platform/utf16.h"

std::u16string_view PathExtension(std::u16string_view path, bool* hasExtension) {
  const size_t slash = path.rfind(u'/');
  const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // Only the file name is searched, so a dot in a folder name gives no extension: "a.b/c" has
  // none, and "dir/x.tar.gz" gives "gz".
  const size_t dot = name.rfind(u'.');
  *hasExtension = dot != std::u16string_view::npos;
  return *hasExtension ? name.substr(dot + 1) : std::u16string_view();
}

CExtList::CExtList(std::u16string_view dottedList) { Fill(dottedList); }

void CExtList::Fill(std::u16string_view dottedList) {
  // Cleared first so that a shorter list keeps no entries from an earlier fill.
  Clear();
  int entry = 0;
  int position = 0;
  // For "png.tif", the units of "png" go to entry 0 and the dot moves on to entry 1. Two dots in a
  // row leave an empty entry, and GetCount stops at it.
  for (char16_t unit : dottedList) {
    if (unit == u'.') {
      ++entry;
      position = 0;
      // The 64th dot ends the fill, so any text after it is dropped.
      if (entry == kMaxEntries) return;
      continue;
    }
    // An over-long entry keeps its first 8 units; the lists in use have none.
    if (position < kEntryUnits) m_Entries[entry][position] = unit;
    ++position;
  }
}

void CExtList::Clear() { m_Entries = {}; }

std::u16string_view CExtList::GetEntry(int index) const {
  if (index < 0 || index >= kMaxEntries) return {};
  const auto& entry = m_Entries[index];
  size_t length = 0;
  while (length < entry.size() && entry[length] != 0) ++length;
  return std::u16string_view(entry.data(), length);
}

int CExtList::GetCount() const {
  int count = 0;
  while (count < kMaxEntries && m_Entries[count][0] != 0) ++count;
  return count;
}

bool CExtList::Contains(std::u16string_view path) const {
  bool hasExtension = false;
  const std::u16string_view extension = PathExtension(path, &hasExtension);
  // A name ending in '.' has an empty extension, which never equals a counted entry.
  if (!hasExtension) return false;
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    // The whole extension must equal the entry: "squashfsx" is not "SquashFS".
    if (lv::EqualsIgnoreAsciiCase(extension, GetEntry(i))) return true;
  }
  return false;
}

CArchiveExtList::CArchiveExtList() { Fill(lv::kArchiveExtensions); }

CFileTypeTable::CFileTypeTable()
    : m_DocExt(lv::kDocExtensions),
      m_DocuWorksExt(lv::kDocuWorksExtensions),
      m_ExeExt(lv::kExeExtensions),
      m_ImageExt(lv::kImageExtensions) {
  for (int type : {TYPE_XDOC2TXT, TYPE_XDOCITXT, TYPE_GLYPHSIFT}) {
    // Both flags are turned on for the three converter types 0 to 2.
    m_CacheFlag[type] = 1;
    m_UseFlag[type] = 1;
  }
}

CFileTypeTable::~CFileTypeTable() {
  m_DocExt.Clear();
  m_DocuWorksExt.Clear();
  m_ExeExt.Clear();
  m_ArchiveExt.Clear();
  m_ImageExt.Clear();
}

int CFileTypeTable::GetFileType(std::u16string_view path) const {
  // Images first; the lists share no extension, so the order only fixes cost.
  if (m_ImageExt.Contains(path)) return TYPE_OCR;
  if (m_DocExt.Contains(path)) return TYPE_XDOC2TXT;
  if (m_DocuWorksExt.Contains(path)) return TYPE_XDOCITXT;
  if (m_ExeExt.Contains(path)) return TYPE_GLYPHSIFT;
  if (m_ArchiveExt.Contains(path)) return TYPE_PACKLISTER;
  return TYPE_TEXT;
}
