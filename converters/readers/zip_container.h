// The zip container of Office Open XML and OpenDocument files, read through
// libzip: the names of its members and the bytes of one member. The office
// readers and the metadata reader take their XML parts from it. libzip is
// loaded at the first container a program opens (see zip_container.cpp).
//
// A container may be made to unpack far more than it holds, so what it
// unpacks is bounded, per member and for the whole container, by an absolute
// size and by a ratio to the packed size. Passing a bound fails the whole
// document: the container then reads nothing more and Failure() says why.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;  // libzip's archive handle (zip_t)

namespace lv::convert {

// What a container may unpack. A reader allows the larger of the grace and
// ratio times the packed size (of the member; of the archive file for the
// whole container), but never more than the absolute size.
struct CUnpackLimits {
  uint64_t m_MemberBytes;
  uint64_t m_MemberGraceBytes;
  uint64_t m_ContainerBytes;
  uint64_t m_ContainerGraceBytes;
  uint64_t m_Ratio;
};

// Real parts pack at most some tens to one; a hundred to one is the bound
// that office libraries have long used on real documents. A member's grace
// lets small parts of any ratio through. The absolute sizes are far above
// the XML of real documents, whose hundreds of MB are pictures that no
// reader here unpacks; a part larger than a member's bound would not parse
// within a converter's memory anyway.
inline constexpr CUnpackLimits kOfficeUnpackLimits = {
    .m_MemberBytes = 256ull << 20,
    .m_MemberGraceBytes = 1ull << 20,
    .m_ContainerBytes = 1ull << 30,
    .m_ContainerGraceBytes = 32ull << 20,
    .m_Ratio = 100,
};

// The soname by which libzip is loaded.
std::string_view LibzipSoname();

class CZipContainer {
 public:
  explicit CZipContainer(const CUnpackLimits& limits = kOfficeUnpackLimits) : m_Limits(limits) {}

  // Opens the archive at `path` read-only; false when it is no readable zip
  // archive or libzip cannot be loaded (the object then holds nothing, and
  // Failure() says which).
  bool Open(const std::string& path);

  // The names of all members, in directory order.
  std::vector<std::string> MemberNames() const;

  bool Has(const std::string& name) const;

  // The uncompressed bytes of the member called exactly `name`; nothing when
  // there is no such member or it cannot be read (unknown method, damaged or
  // encrypted data), with the reason in `problem` when given; nothing, too,
  // for every read once the container has failed.
  std::optional<std::string> Read(const std::string& name, std::string* problem = nullptr);

  // Marks the document as not to be converted; the first reason stays.
  void SetFailure(std::string reason);
  // Why the document is not to be converted; empty while nothing is wrong.
  const std::string& Failure() const { return m_Failure; }

 private:
  struct CClose {
    void operator()(zip* archive) const;
  };
  std::unique_ptr<zip, CClose> m_Archive;
  CUnpackLimits m_Limits;
  uint64_t m_ArchiveBytes = 0;
  uint64_t m_UnpackedBytes = 0;
  std::string m_Failure;
};

}  // namespace lv::convert
