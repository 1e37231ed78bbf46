// Explicit little-endian encoding of the integers in stored files, so that
// the record store's files read the same whatever the machine's byte order.
#pragma once

#include <cstdint>

namespace lv {

inline void PutUInt16LE(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutInt32LE(uint8_t* out, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline void PutInt64LE(uint8_t* out, int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline uint16_t GetUInt16LE(const uint8_t* in) { return static_cast<uint16_t>(in[0] | (in[1] << 8)); }

inline int32_t GetInt32LE(const uint8_t* in) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | in[i];
  return static_cast<int32_t>(bits);
}

inline int64_t GetInt64LE(const uint8_t* in) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | in[i];
  return static_cast<int64_t>(bits);
}

}  // namespace lv
