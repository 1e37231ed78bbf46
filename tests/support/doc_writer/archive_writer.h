// Byte-exact writers of the archive types that no Debian tool writes, or
// writes only with UTF-8 names: RAR 4 and RAR 5, LZH and CAB, each with its
// members stored uncompressed and every header and checksum as the format
// gives it. Member names are the bytes the archive stores, so that a test
// can give them in code page 932 as archivers on Japanese Windows write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lv::test {

struct CArchiveMember {
  std::string m_Name;  // the bytes of the stored name; folders apart by '\' or '/' as the format has them
  std::string m_Data;
  bool m_Folder = false;  // a folder of its own (no data)
  // RAR 4 only: a name in UTF-16 stored beside m_Name in the Unicode name
  // field, as RAR 4 writes names that the OEM code page cannot hold.
  std::u16string m_UnicodeName = {};
};

// The MS-DOS time and date the members carry: 2024-05-06 07:08:10.
constexpr uint32_t kArchiveDosStamp = (44u << 25) | (5u << 21) | (6u << 16) | (7u << 11) | (8u << 5) | 5u;

enum class ERarHeaders {
  Plain,
  Encrypted,  // the archive's headers are encrypted: only their start is written
};

// A RAR 4 archive (the format of RAR 2.9 to 4) of `members`, names in the
// OEM code page (and the Unicode field where given), folders apart by '\'.
std::string Rar4Archive(const std::vector<CArchiveMember>& members, ERarHeaders headers = ERarHeaders::Plain);
// A RAR 5 archive of `members`, names in UTF-8, folders apart by '/'.
std::string Rar5Archive(const std::vector<CArchiveMember>& members, ERarHeaders headers = ERarHeaders::Plain);

// An LZH archive of `members` with level-0 headers and the method -lh0-
// (stored), names in the OEM code page, folders apart by '\'.
std::string LzhArchive(const std::vector<CArchiveMember>& members);

// A cabinet of one folder without compression holding `members`, names in
// the OEM code page (no UTF-8 mark), folders apart by '\'. Folders of their
// own are not stored: a cabinet holds files alone.
std::string CabArchive(const std::vector<CArchiveMember>& members);

}  // namespace lv::test
