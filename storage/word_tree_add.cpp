// How words come into a word tree: the keys that AddWord and the tokenizer
// build (normalised, reversed, with a suffix; the length limit and its
// message), and AddReversedFrom, which moves the word groups of one tree
// into another in batches.
#include <algorithm>
#include <cstring>

#include "foundation/char_tables.h"
#include "foundation/grow_buffer.h"
#include "platform/message_box.h"
#include "storage/node_order.h"
#include "storage/reversed_batch.h"
#include "storage/word_tree.h"

using lv::kRecordTailBytes;
using lv::ReadRecordInt32;

namespace {

constexpr char16_t kWordTooLongMessage[] = u"単語の最大長を超えました。処理できません。";

}  // namespace

int32_t CTree::MakeRecord(void* destination, const char16_t* units, int32_t length, int32_t value, int32_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  std::memcpy(out, units, 2 * size_t(length));
  std::memcpy(out + 2 * size_t(length), &value, lv::kRecordValueBytes);
  std::memcpy(out + 2 * size_t(length) + lv::kRecordValueBytes, &count, lv::kRecordCountBytes);
  return 2 * length + kRecordTailBytes;
}

char16_t* CTree::KeyScratch(int32_t units) {
  // Room for the key and the value and count behind it.
  const size_t needed = size_t(units) + kRecordTailBytes / sizeof(char16_t);
  if (m_Key.size() < needed) m_Key.resize(std::max(needed, m_Key.size() * 2));
  return m_Key.data();
}

int32_t CTree::InsertKey(int32_t keyLength, int32_t value, int32_t count) {
  char16_t* key = m_Key.data();
  if (m_pGroups) {
    const int32_t result = InsertIntoGroups(key, keyLength, lv::CWordGroups::WordHash(key, keyLength), value, count);
    if (result != kDoesNotFit) return result;
  }
  std::memcpy(key + keyLength, &value, 4);
  std::memcpy(key + keyLength + 2, &count, 4);
  return Insert(key, 2 * keyLength + kRecordTailBytes);
}

void CTree::AddWordLocked(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
                          const char16_t* suffix, int32_t suffixLength) {
  // With a suffix the word is normalised whatever the key type.
  if (keyType == KEYTYPE_UNCHANGED && suffix == nullptr) {
    AddKeyLocked(units, length, value, count, keyType, suffix, suffixLength);
    return;
  }
  length = std::clamp(length, 0, kWordMaxUnits + 1);
  if (m_Scratch.size() < size_t(length)) m_Scratch.resize(size_t(length));
  for (int32_t i = 0; i < length; ++i) m_Scratch[i] = g_CharNorm[units[i]];
  AddKeyLocked(m_Scratch.data(), length, value, count, keyType, suffix, suffixLength);
}

void CTree::AddKeyLocked(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
                         const char16_t* suffix, int32_t suffixLength) {
  if (length > kWordMaxUnits) {
    ++m_PendingLongWordMessages;
    length = kWordCutUnits;
  }
  if (length < 0) length = 0;
  const bool withSuffix = suffix != nullptr;
  const int32_t keyLength = withSuffix ? length + suffixLength + 2 : length;
  char16_t* key = KeyScratch(keyLength);
  if (!withSuffix) {
    if (keyType == KEYTYPE_NORMALISED_REVERSED) {
      for (int32_t i = 0; i < length; ++i) key[length - 1 - i] = units[i];
    } else {
      std::memcpy(key, units, 2 * size_t(length));
    }
  } else {
    key[0] = u'@';
    std::memcpy(key + 1, units, 2 * size_t(length));
    key[1 + length] = u'@';
    std::memcpy(key + 2 + length, suffix, 2 * size_t(suffixLength));
    if (keyType == KEYTYPE_NORMALISED_REVERSED) std::reverse(key, key + keyLength);
  }
  InsertKey(keyLength, value, count);
}

void CTree::AddWord(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
                    CGrowBuffer* pSuffix) {
  {
    CPriorityLock lock(&m_Lock);
    if (pSuffix) {
      AddWordLocked(units, length, value, count, keyType, pSuffix->GetCharPtr(0), pSuffix->GetLength());
    } else {
      AddWordLocked(units, length, value, count, keyType, nullptr, 0);
    }
  }
  ShowPendingMessages();
}

// The other tree is read in batches under its lock and the batches are
// inserted under this tree's lock, so that the two locks are never held
// together.
void CTree::AddReversedFrom(CTree& other) {
  if (&other == this) return;
  bool intoWordGroups;
  {
    CPriorityLock lock(&m_Lock);
    intoWordGroups = m_Equality.IsTextAndValue();
  }
  lv::CReversedBatch batch;
  uint64_t cursor = 0;
  for (;;) {
    {
      CPriorityLock otherLock(&other.m_Lock);
      cursor = other.ReadReversedBatch(cursor, intoWordGroups, &batch);
    }
    if (batch.Empty()) break;
    CPriorityLock lock(&m_Lock);
    InsertBatch(batch);
  }
  ShowPendingMessages();
}

// Fills `pBatch` with the next word groups from `cursor` on, each as one
// record: the group's key reversed with the value and count of its first
// pair. Returns the cursor after them.
//
// Into a tree of word groups the words of a tree of word groups go in the
// order they came: each is one record of a word of its own, so the result
// does not depend on their order (unless keys hold 0 units, whose words
// could meet once reversed). Otherwise they go in key order.
uint64_t CTree::ReadReversedBatch(uint64_t cursor, bool intoWordGroups, lv::CReversedBatch* pBatch) {
  pBatch->Clear();
  if (m_pGroups) {
    const bool inAddOrder = intoWordGroups && !m_pGroups->HasKeysWithZeroUnit();
    if (!inAddOrder && !m_SortedValid) {
      m_pGroups->SortByKey();
      m_SortedValid = 1;
    }
    lv::CWordGroups::WordRef word;
    while (!pBatch->Full()) {
      if (inAddOrder) {
        if (!m_pGroups->NextInAddOrder(&cursor, &word)) break;
      } else {
        if (cursor >= m_pGroups->WordCount()) break;
        word = m_pGroups->SortedWord(size_t(cursor++));
      }
      const lv::CWordGroups::CPair first = m_pGroups->FirstPair(word);
      pBatch->Append(m_pGroups->Key(word), m_pGroups->KeyUnits(word), first.m_Value, int32_t(first.m_Count));
    }
    return cursor;
  }
  SortNodes();
  while (!pBatch->Full() && cursor < m_Sorted.size()) {
    const CTreeNode* node = m_Sorted[cursor];
    int32_t start, end;
    lv::GroupBounds(m_Sorted, int32_t(cursor), m_Comparer, &start, &end);
    cursor = uint64_t(end);
    pBatch->Append(node->Key(), std::max(0, node->KeyLength()), NodeValue(node), NodeCount(node));
  }
  return cursor;
}

// A slot tree is far larger than the caches: the batch's table slots and
// words are fetched ahead of its inserts, which would otherwise wait for
// each in turn.
void CTree::InsertBatch(const lv::CReversedBatch& batch) {
  m_PendingLongWordMessages += batch.CutWords();
  const size_t n = batch.Size();
  size_t i = 0;
  if (m_pGroups) {
    lv::CReversedBatch::CPerRecord hashes;
    auto key = [&](size_t k) { return reinterpret_cast<const char16_t*>(batch.Record(k)); };
    auto units = [&](size_t k) { return (batch.Length(k) - kRecordTailBytes) / 2; };
    for (size_t k = 0; k < n; ++k) {
      hashes[k] = lv::CWordGroups::WordHash(key(k), units(k));
      m_pGroups->PrefetchSlot(hashes[k]);
    }
    for (size_t k = 0; k < n; ++k) m_pGroups->PrefetchWord(hashes[k]);
    for (size_t k = 0; k < n; ++k) m_pGroups->PrefetchPairs(hashes[k]);
    for (; i < n; ++i) {
      const uint8_t* tail = batch.Record(i) + 2 * units(i);
      if (InsertIntoGroups(key(i), units(i), hashes[i], ReadRecordInt32(tail), ReadRecordInt32(tail + 4)) ==
          kDoesNotFit) {
        break;
      }
    }
    if (i == n) return;
    MoveGroupsIntoNodes();
  }
  for (; i < n; ++i) {
    InsertHashed(batch.Record(i), batch.Length(i), m_Equality.Hash(batch.Record(i), batch.Length(i)));
  }
}

// The message waits for the user; it is shown after the tree's lock is
// released, so that no thread waiting for the tree waits for the user too.
void CTree::ShowPendingMessages() {
  int32_t pending;
  {
    CPriorityLock lock(&m_Lock);
    pending = m_PendingLongWordMessages;
    m_PendingLongWordMessages = 0;
  }
  for (int32_t i = 0; i < pending; ++i) lv::ShowMessageBox(kWordTooLongMessage, lv::MB_OK);
}
