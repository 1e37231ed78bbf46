// CTreeNode, one record of a word tree (storage/word_tree.h), and the layout
// of the records that the tree takes and hands out. The pieces of the tree
// (its node arena, node table, queue and key order) all work on these nodes.
#pragma once

#include <cstdint>
#include <cstring>

// One record of a tree. The data behind the header is the key (UTF-16 units,
// no terminator), then the int32 value, then the int32 count.
struct CTreeNode {
  CTreeNode* m_pNextInBucket;  // chain of the tree's hash table; free-list link once freed
  uint32_t m_Hash;             // hash of the record under the tree's equality
  int32_t m_Size;              // bytes of data: 2 x key units + 8
  uint32_t m_Order;            // position in the tree's list of nodes in insertion order

  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
  const char16_t* Key() const { return reinterpret_cast<const char16_t*>(this + 1); }
  int32_t KeyLength() const { return (m_Size - 8) / 2; }
};
static_assert(sizeof(CTreeNode) % 8 == 0, "node data must stay 8-byte aligned");

namespace lv {

// A record: the key's units, then the int32 value and the int32 count, in
// the machine's byte order (records never leave memory).
inline constexpr int32_t kRecordValueBytes = 4;
inline constexpr int32_t kRecordCountBytes = 4;
inline constexpr int32_t kRecordTailBytes = kRecordValueBytes + kRecordCountBytes;  // bytes behind the key

inline int32_t ReadRecordInt32(const uint8_t* p) {
  int32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace lv
