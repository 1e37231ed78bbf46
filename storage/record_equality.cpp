#include "storage/record_equality.h"

#include <algorithm>
#include <cstring>

#include "storage/key_order.h"
#include "storage/tree_node.h"
#include "storage/word_groups.h"

namespace lv {

namespace {

inline uint64_t MixHash(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash;
}

inline uint32_t FinishHash(uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash);
}

// Hash of the text as the comparer's no-case comparison sees it: folded,
// ending at the first 0 unit (the comparison stops there).
uint64_t HashFoldedText(const uint8_t* bytes, int32_t units) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int32_t i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes + 2 * i, 2);
    hash = (hash ^ FoldKeyUnit(unit)) * 0x100000001B3ull;
    if (unit == 0) break;
  }
  return hash;
}

bool FoldedTextEqual(const uint8_t* a, const uint8_t* b, int32_t units) {
  if (std::memcmp(a, b, 2 * size_t(units)) == 0) return true;
  for (int32_t i = 0; i < units; ++i) {
    char16_t ua, ub;
    std::memcpy(&ua, a + 2 * i, 2);
    std::memcpy(&ub, b + 2 * i, 2);
    if (FoldKeyUnit(ua) != FoldKeyUnit(ub)) return false;
    if (ua == 0) return true;
  }
  return true;
}

// The first int32 of a record, 0 bytes where the record is shorter.
int32_t FirstInt(const uint8_t* record, int32_t length) {
  uint8_t first[4] = {};
  std::memcpy(first, record, size_t(std::clamp(length, 0, 4)));
  return ReadRecordInt32(first);
}

}  // namespace

void CRecordEquality::SetMode(int32_t mode) {
  switch (mode) {
    case COMPARE_BYTES:
      m_Kind = EKind::Bytes;
      break;
    case COMPARE_TEXT_NOCASE:
    case COMPARE_TEXT_IGNORE_TAIL:
    case COMPARE_LENGTH_THEN_TEXT:
      m_Kind = EKind::Text;
      break;
    case COMPARE_TEXT_TAIL:
      m_Kind = EKind::TextAndValue;
      break;
    case COMPARE_INSERTION:
      m_Kind = EKind::NeverEqual;
      break;
    case COMPARE_INT32:
      m_Kind = EKind::FirstInt;
      break;
    default:
      m_Kind = EKind::AlwaysEqual;
      break;
  }
  m_TextTailBytes = (mode == COMPARE_TEXT_TAIL || mode == COMPARE_TEXT_IGNORE_TAIL) ? kRecordTailBytes : 0;
}

int32_t CRecordEquality::TextUnits(int32_t length) const { return std::max(0, (length - m_TextTailBytes) / 2); }

uint32_t CRecordEquality::Hash(const uint8_t* record, int32_t length) const {
  uint64_t hash = 0;
  switch (m_Kind) {
    case EKind::Bytes:
      hash = 0xCBF29CE484222325ull;
      for (int32_t i = 0; i < length; ++i) hash = (hash ^ record[i]) * 0x100000001B3ull;
      hash = MixHash(hash, uint64_t(length));
      break;
    case EKind::Text:
    case EKind::TextAndValue:
      hash = MixHash(HashFoldedText(record, TextUnits(length)), uint64_t(length));
      if (m_Kind == EKind::TextAndValue && length >= kRecordTailBytes) {
        hash = MixHash(hash, uint64_t(uint32_t(ReadRecordInt32(record + length - kRecordTailBytes))));
      }
      break;
    case EKind::FirstInt:
      hash = MixHash(0, uint64_t(uint32_t(FirstInt(record, length))));
      break;
    case EKind::NeverEqual:
    case EKind::AlwaysEqual:
      break;
  }
  return FinishHash(hash);
}

bool CRecordEquality::Equal(const uint8_t* a, int32_t la, const uint8_t* b, int32_t lb) const {
  switch (m_Kind) {
    case EKind::Bytes:
      return la == lb && std::memcmp(a, b, size_t(la)) == 0;
    case EKind::Text:
      return la == lb && FoldedTextEqual(a, b, TextUnits(la));
    case EKind::TextAndValue:
      if (la != lb || !FoldedTextEqual(a, b, TextUnits(la))) return false;
      return la < kRecordTailBytes ||
             ReadRecordInt32(a + la - kRecordTailBytes) == ReadRecordInt32(b + lb - kRecordTailBytes);
    case EKind::FirstInt:
      return FirstInt(a, la) == FirstInt(b, lb);
    case EKind::NeverEqual:
      return false;
    case EKind::AlwaysEqual:
      return true;
  }
  return false;
}

// Where the comparer reads the whole record (bytes, or text over every
// unit), the count is part of the key: adding to it would change a key
// already in the tree and let the next equal record in as a new node (a path
// met three times would be registered twice). Such records only report that
// they are present.
bool CRecordEquality::CountIsOutsideKey(int32_t length) const {
  switch (m_Kind) {
    case EKind::Bytes:
      return false;
    case EKind::Text:
      return m_TextTailBytes >= 4 && length >= 8;
    case EKind::TextAndValue:
      return length >= 8;
    case EKind::FirstInt:
      return length >= 8;
    case EKind::NeverEqual:
    case EKind::AlwaysEqual:
      return length >= 4;
  }
  return false;
}

}  // namespace lv
