// Little-endian integers read from the bytes of a binary document, as the
// compound file and the records of Word, Excel and PowerPoint hold them.
// The caller has checked that the bytes reach that far. And the same
// written, for the pieces of such records that the readers make up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lv::convert {

inline uint8_t Le8(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

inline uint16_t Le16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(Le8(bytes, at) | Le8(bytes, at + 1) << 8);
}

inline uint32_t Le32(std::string_view bytes, size_t at) {
  return Le16(bytes, at) | static_cast<uint32_t>(Le16(bytes, at + 2)) << 16;
}

inline void AppendLe16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8 & 0xFF));
}

inline void AppendLe32(std::string* out, uint64_t value) {
  AppendLe16(out, static_cast<uint32_t>(value & 0xFFFF));
  AppendLe16(out, static_cast<uint32_t>(value >> 16 & 0xFFFF));
}

inline uint64_t Le64(std::string_view bytes, size_t at) {
  return Le32(bytes, at) | static_cast<uint64_t>(Le32(bytes, at + 4)) << 32;
}

}  // namespace lv::convert
