// CReversedBatch: the records that CTree::AddReversedFrom (storage/word_tree.h)
// carries from one tree to the other. It reads a batch under the other
// tree's lock and inserts it under its own, so that the two locks are never
// held together; a batch holds at most kMaxRecords records, and whatever the
// inserting tree keeps per record of a batch is sized by that constant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lv {

class CReversedBatch {
 public:
  static constexpr size_t kMaxRecords = 64;
  // One number per record of a batch.
  using CPerRecord = std::array<uint32_t, kMaxRecords>;

  void Clear();
  bool Full() const { return m_Offsets.size() >= kMaxRecords; }
  bool Empty() const { return m_Offsets.empty(); }
  size_t Size() const { return m_Offsets.size(); }

  // Appends a record of a batch that is not full: the key's `units` units
  // reversed (cut to CTree::kWordCutUnits when longer than
  // CTree::kWordMaxUnits), then the value and the count.
  void Append(const char16_t* key, int32_t units, int32_t value, int32_t count);

  const uint8_t* Record(size_t i) const { return m_Records.data() + m_Offsets[i]; }
  int32_t Length(size_t i) const {
    return int32_t((i + 1 < m_Offsets.size() ? m_Offsets[i + 1] : m_Records.size()) - m_Offsets[i]);
  }
  // Keys that Append cut.
  int32_t CutWords() const { return m_CutWords; }

 private:
  std::vector<uint8_t> m_Records;
  std::vector<size_t> m_Offsets;
  int32_t m_CutWords = 0;
};

}  // namespace lv
