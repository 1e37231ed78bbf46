// CWordGroups: the compact form in which a word tree in COMPARE_TEXT_TAIL (the
// word collector of a file and of an indexing slot) holds its records: each
// word once in an arena, the (value, count) pairs of its group behind it
// delta-coded, and an open-addressed hash table over the words. A slot tree
// holds tens of millions of records; as nodes of their own each would carry
// its key and a header, here a record costs a few bytes once its word is
// there. CTree (storage/word_tree.h) holds its records here while they fit:
// the values of a word arrive in ascending order, and words that the key
// order takes for one are equal unit for unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lv {

// The key order's case folding: only 'A'-'Z' are folded.
inline char16_t FoldKeyUnit(char16_t unit) { return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit; }

class CWordGroups {
 public:
  enum EAddResult {
    ADD_NEW_PAIR,     // a new (word, value) pair
    ADD_COUNT_ADDED,  // the value was the word's last one: its count grew
    ADD_DOES_NOT_FIT  // nothing changed: a value below the word's last one, a spelling of the
                      // word that differs in case or after a 0 unit, or the arena is full
  };

  struct CPair {
    int32_t m_Value;
    uint32_t m_Count;
  };

  CWordGroups();
  ~CWordGroups();
  CWordGroups(const CWordGroups&) = delete;
  CWordGroups& operator=(const CWordGroups&) = delete;

  // The hash of a word under the key order's equality: its units folded up
  // to the first 0 unit, and its length. Reads whole groups of four units:
  // the key must be followed by 8 readable bytes (a record's value and
  // count lie there).
  static uint32_t WordHash(const char16_t* key, int32_t units);

  // Adds `count` to the pair (word, value). `hash` is WordHash of the key.
  EAddResult Add(const char16_t* key, int32_t units, uint32_t hash, int32_t value, uint32_t count);

  // The same for the many short words of a text, whose key needs no copy:
  // a key of one to kShortKeyUnits units packed into a number, unit i in
  // bits 16 i up (IsShortKey: none of them 0). ShortKeyHash is the key's
  // WordHash.
  static constexpr int32_t kShortKeyUnits = 4;
  static bool IsShortKey(uint64_t packed, int32_t units);
  static uint32_t ShortKeyHash(uint64_t packed, int32_t units);
  EAddResult AddShort(uint64_t packed, int32_t units, uint32_t hash, int32_t value, uint32_t count);
  // Fetch what Add of a word with this hash reads, in the order it reads it:
  // each step needs the previous one in the cache to find its address.
  void PrefetchSlot(uint32_t hash) const;
  void PrefetchWord(uint32_t hash) const;
  void PrefetchPairs(uint32_t hash) const;

  size_t WordCount() const { return m_WordCount; }
  // Memory held by the words, the pairs and the table.
  int64_t HeldBytes() const;
  // Whether a key holds a 0 unit (the key order stops comparing there).
  bool HasKeysWithZeroUnit() const { return m_KeysWithZeroUnit; }
  void Clear();

  // A word: its key and the pairs of its group in ascending value order.
  // References stay valid until Clear.
  using WordRef = uint32_t;
  const char16_t* Key(WordRef word) const;
  int32_t KeyUnits(WordRef word) const;
  uint32_t PairCount(WordRef word) const;
  CPair FirstPair(WordRef word) const;
  // Appends the pairs (value, then count when `withCounts`) to `out`.
  void AppendPairs(WordRef word, bool withCounts, std::vector<int32_t>* out) const;

  // Walks the words in the order they were added: start with cursor 0;
  // false at the end.
  bool NextInAddOrder(uint64_t* cursor, WordRef* word) const;

  // The words in key order (text with 'A'-'Z' folded, up to the first 0
  // unit, then length), numbered from 0, with the position of each group's
  // first pair among all pairs in that order. Valid until the next Add.
  void SortByKey();
  WordRef SortedWord(size_t index) const { return m_Sorted[index]; }
  // For a reader that goes through the words in order, at word `index`:
  // fetches the pairs of a word some places ahead and the head of a word
  // further on.
  void PrefetchSorted(size_t index) const;
  // The index of the group that holds sorted pair `position`.
  size_t GroupAt(uint32_t position);
  uint32_t GroupStart(size_t index) const { return m_GroupStarts[index]; }

 private:
  struct CWordHead;
  class CChunks;
  class CSliceReader;

  CWordHead* Head(WordRef word) const;
  EAddResult AddToWord(CWordHead* head, int32_t value, uint32_t count);
  EAddResult AddNewWord(size_t slot, uint32_t hash, const char16_t* key, int32_t units, int32_t value, uint32_t count);
  // How a stored key of the probed length compares with the key being added.
  enum class EKeyMatch { Other, Same, FoldsAlike };
  // Adds to the word of `hash` and `units` whose stored key `match` finds the
  // same, or as a new word through `addNew(slot)` at the empty slot the probe
  // ends on; a key that only folds alike does not fit.
  template <typename TMatch, typename TAddNew>
  EAddResult AddProbing(uint32_t hash, int32_t units, int32_t value, uint32_t count, TMatch match, TAddNew addNew);
  WordRef NewWord(const char16_t* key, int32_t units, int32_t value, uint32_t count);
  bool AppendPair(CWordHead* head, int32_t value);
  uint32_t NewSlice(int32_t level);
  void PutByte(CWordHead* head, uint8_t byte);
  void PutVarint(CWordHead* head, uint32_t number);
  void GrowTable();

  std::vector<uint64_t> m_Table;  // hash << 32 | word reference + 1; 0 = empty
  size_t m_WordCount = 0;
  bool m_KeysWithZeroUnit = false;
  CChunks* m_pWords;
  CChunks* m_pSlices;
  std::vector<WordRef> m_Sorted;
  std::vector<uint32_t> m_GroupStarts;  // sorted position of each group's first pair, then the pair count
  size_t m_LastGroup = 0;
};

}  // namespace lv
