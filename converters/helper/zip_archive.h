// Reading members of a zip archive held in memory: the container of the
// Office Open XML documents (xlsx, pptx) whose text parts the helper reads.
// Stored and deflated members of classic (non-ZIP64) archives are enough for
// those files; anything else reads as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::convert {

class CZipArchive {
 public:
  // Indexes the central directory of `bytes`, which must outlive the object.
  // False when no readable central directory is found.
  bool Open(std::string_view bytes);

  // The names of all members, in directory order.
  std::vector<std::string> MemberNames() const;

  // The uncompressed bytes of the member called exactly `name`; nothing when
  // there is no such member or it cannot be read (unknown method, damaged
  // data, or more than kMaxMemberSize bytes).
  std::optional<std::string> Read(std::string_view name) const;

  static constexpr uint64_t kMaxMemberSize = 512ull << 20;

 private:
  struct CMember {
    std::string m_Name;
    uint16_t m_Method;
    uint32_t m_CompressedSize;
    uint32_t m_Size;
    uint32_t m_LocalHeaderOffset;
  };

  std::string_view m_Bytes;
  std::vector<CMember> m_Members;
};

}  // namespace lv::convert
