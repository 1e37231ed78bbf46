// The key order of record stores: one comparison function, CKeyComparer, that
// orders words, paths and numbers the same way in the record store's sort and
// lookups, in the word tree and in the merge of sorted runs. The lookups and
// the sort themselves are members of CBaseDB (storage/record_store.h).
#pragma once

#include <cstdint>

// Comparison modes of CKeyComparer::m_Mode (the header's compare mode).
enum EKeyCompareMode : int32_t {
  COMPARE_BYTES = 0,                     // byte strings, then length
  COMPARE_TEXT_NOCASE = 1,               // UTF-16 text, ASCII letters without case, then length
  COMPARE_TEXT_TAIL = 2,                 // UTF-16 text + 8-byte tail: text, length, first int32 of the tail
  COMPARE_INSERTION = 3,                 // no order: sorting keeps insertion order
  COMPARE_INT32 = 4,                     // first int32
  COMPARE_TEXT_IGNORE_TAIL = 5,          // as COMPARE_TEXT_TAIL, tails ignored
  COMPARE_LENGTH_THEN_TEXT = 999999999,  // shorter keys first, then no-case text
};

struct CKeyComparer {
  // Negative, 0 or positive as key A (la bytes) sorts before, with or after
  // key B (lb bytes); sets m_MatchLevel to how far the comparison got.
  // Differences of stored numbers are taken in 64 bits and clamped to int32,
  // so that their sign is always right.
  int32_t Compare(const void* a, int32_t la, const void* b, int32_t lb);

  int32_t m_Mode = COMPARE_BYTES;
  int32_t m_MatchLevel = 0;
};
