// The zip container of Office Open XML and OpenDocument files, read through
// libzip: the names of its members and the bytes of one member. The office
// readers and the metadata reader take their XML parts from it. libzip is
// loaded at the first container a program opens (see zip_container.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;  // libzip's archive handle (zip_t)

namespace lv::convert {

class CZipContainer {
 public:
  // Opens the archive at `path` read-only; false when it is no readable zip
  // archive or libzip cannot be loaded (the object then holds nothing).
  bool Open(const std::string& path);

  // The names of all members, in directory order.
  std::vector<std::string> MemberNames() const;

  // The uncompressed bytes of the member called exactly `name`; nothing when
  // there is no such member, it cannot be read (unknown method, damaged or
  // encrypted data), or it unpacks to more than kMaxMemberSize bytes.
  std::optional<std::string> Read(const std::string& name) const;

  static constexpr uint64_t kMaxMemberSize = 512ull << 20;

 private:
  struct CClose {
    void operator()(zip* archive) const;
  };
  std::unique_ptr<zip, CClose> m_Archive;
};

}  // namespace lv::convert
