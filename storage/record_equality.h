// CRecordEquality: which records a word tree (storage/word_tree.h) takes for
// one, derived from the compare mode of its CKeyComparer. The tree finds
// equal records by hashing instead of by descending a binary tree, so the
// hash and the equality here must agree with what the comparer calls equal.
#pragma once

#include <cstdint>

namespace lv {

class CRecordEquality {
 public:
  // Follows the comparer's mode (storage/key_order.h).
  void SetMode(int32_t mode);

  uint32_t Hash(const uint8_t* record, int32_t length) const;
  bool Equal(const uint8_t* a, int32_t la, const uint8_t* b, int32_t lb) const;
  // Whether adding to an equal record's count leaves its key as it was.
  bool CountIsOutsideKey(int32_t length) const;

  // No two records are equal (COMPARE_INSERTION).
  bool NeverEqual() const { return m_Kind == EKind::NeverEqual; }
  // The key order of the nodes is their insertion order: COMPARE_INSERTION, and modes
  // in which all records are equal (such a tree has one node).
  bool InsertionOrderIsKeyOrder() const { return m_Kind == EKind::NeverEqual || m_Kind == EKind::AlwaysEqual; }
  // Records are equal when their text and value are (COMPARE_TEXT_TAIL): the equality
  // under which word groups (storage/word_groups.h) can hold them.
  bool IsTextAndValue() const { return m_Kind == EKind::TextAndValue; }
  // Records compare as UTF-16 text folded by lv::FoldKeyUnit.
  bool ComparesText() const { return m_Kind == EKind::Text || m_Kind == EKind::TextAndValue; }
  // The text units of a record of `length` bytes.
  int32_t TextUnits(int32_t length) const;

 private:
  enum class EKind { Bytes, Text, TextAndValue, FirstInt, NeverEqual, AlwaysEqual };

  EKind m_Kind = EKind::Bytes;
  int32_t m_TextTailBytes = 0;  // bytes after the text in modes 2 and 5
};

}  // namespace lv
