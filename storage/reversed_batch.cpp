/*
 * Builds a batch as one byte vector of records back to back, with each record's start offset in
 * m_Offsets so that Record and Length can slice it; Clear empties both for reuse.
 */
#include "storage/reversed_batch.h"

#include <cassert>
#include <cstring>

#include "storage/tree_node.h"
#include "storage/word_tree.h"

namespace lv {

void CReversedBatch::Clear() {
  m_Records.clear();
  m_Offsets.clear();
  m_CutWords = 0;
}

void CReversedBatch::Append(const char16_t* key, int32_t units, int32_t value, int32_t count) {
  assert(!Full());
  int32_t keyLength = units;
  if (keyLength > CTree::kWordMaxUnits) {
    ++m_CutWords;
    keyLength = CTree::kWordCutUnits;
  }
  const size_t offset = m_Records.size();
  m_Records.resize(offset + 2 * size_t(keyLength) + kRecordTailBytes);
  uint8_t* record = m_Records.data() + offset;
  const char16_t* source = key + units;
  // Copies units backwards from the key's end, so a cut key keeps its last kWordCutUnits units,
  // reversed.
  for (int32_t i = 0; i < keyLength; ++i) std::memcpy(record + 2 * i, --source, 2);
  std::memcpy(record + 2 * keyLength, &value, kRecordValueBytes);
  std::memcpy(record + 2 * keyLength + kRecordValueBytes, &count, kRecordCountBytes);
  m_Offsets.push_back(offset);
}

}  // namespace lv
