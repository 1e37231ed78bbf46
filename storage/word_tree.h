// CTree, the in-memory collection of word records (UTF-16 key, int32 value,
// int32 count) shared by the indexer and the search: the word collector of a
// file and of an indexing slot, the search's key parser, the ordered queue of
// the k-way run merge and the duplicate-path set of the folder scan. Records
// that compare equal under the tree's CKeyComparer are merged by adding their
// counts; an ordered read hands them out in key order and groups neighbouring
// records of one word. The n-gram tokenizer that fills it is a member too
// (its algorithm lives in storage/ngram_tokenizer.cpp).
//
// Inside, a tree in COMPARE_TEXT_TAIL keeps each word once with its (value,
// count) pairs delta-coded behind it (storage/word_groups.h), as long as its
// records fit that form; other trees, and those whose records do not fit,
// keep one node per record, find equal records by hashing and produce the
// key order by sorting when an ordered read needs it. Either way filling a
// slot tree with the words of thousands of files stays linear, and the
// results (nodes, counts, stored keys, order and groups) are those of a
// binary tree ordered by the comparer.
//
// The pieces, one job each: storage/tree_node.h (the node and record
// layout), node_arena.h (where nodes live), record_equality.h (which records
// are one), node_table.h (finding them), node_order.h (the sorted array and
// its groups), node_queue.h (the merge's queue), word_groups.h (the compact
// form) and reversed_batch.h (AddReversedFrom's batches). CTree ties them
// together: word_tree.cpp (nodes and ordered reads), word_tree_groups.cpp
// (records in word groups) and word_tree_add.cpp (words and keys in).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/priority_lock.h"
#include "storage/key_order.h"
#include "storage/node_arena.h"
#include "storage/node_queue.h"
#include "storage/node_table.h"
#include "storage/record_equality.h"
#include "storage/tree_node.h"
#include "storage/word_groups.h"

class CGrowBuffer;
class CWildMatcher;
namespace lv {
class CReversedBatch;
}

// Key types of AddWord and the tokenizer.
enum : int32_t {
  KEYTYPE_NORMALISED = 0,           // each unit through g_CharNorm (the search)
  KEYTYPE_NORMALISED_REVERSED = 1,  // normalised, then the whole key reversed (the indexer)
  KEYTYPE_UNCHANGED = 2,
};

class CTree {
 public:
  // Words longer than this are cut to kWordCutUnits units, with a message.
  static constexpr int32_t kWordMaxUnits = 300001;
  static constexpr int32_t kWordCutUnits = 300000;
  // The n-gram limit a tree uses until it is pointed at the program's.
  static constexpr int32_t kDefaultNgramMax = 3;

  CTree();
  ~CTree();
  CTree(const CTree&) = delete;
  CTree& operator=(const CTree&) = delete;

  void SetCharTables(CWildMatcher* pTables) { m_pTables = pTables; }
  // Sets m_Mode and the comparer's mode. The comparer's mode decides which
  // records are equal and their order; COMPARE_TEXT_IGNORE_TAIL also makes
  // Insert report the stored value of an equal record.
  void SetCompareMode(int32_t mode);
  // m_FileNo -1, m_Busy, m_NodeBytes and m_NodeCount 0, m_Mode COMPARE_BYTES,
  // the sorted array stale; the comparer's mode stays. Run right after Clear.
  void ResetState();
  // Frees every node; m_FileNo -1. Takes no lock.
  void Clear();

  // Inserts a record (key units, int32 value, int32 count; `length` bytes).
  // Returns -1 for a new node, 0 when the count was added to an equal node,
  // and under COMPARE_TEXT_IGNORE_TAIL the value of the equal node (whose
  // count stays).
  int32_t Insert(const void* record, int32_t length);

  // Builds the key from `units` by the key type (with a suffix: "@" + the
  // units normalised + "@" + the suffix's text) and inserts it with the value
  // and count, under the tree's lock. A word of more than kWordMaxUnits units
  // shows a message and is cut to kWordCutUnits.
  void AddWord(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
               CGrowBuffer* pSuffix = nullptr);

  // The n-gram tokenizer (storage/ngram_tokenizer.cpp): adds every word of
  // the text with the value, count 1, the key type and the suffix. `text`
  // must hold `length` units; the unit after them is never read.
  void AddText(int32_t value, const char16_t* text, int32_t length, int32_t keyType);
  void AddTextWithSuffix(int32_t value, const char16_t* text, int32_t length, int32_t keyType, CGrowBuffer* pSuffix);

  // Makes m_Sorted current (all nodes in key order). A tree that holds its
  // records as word groups makes nodes of them first.
  void BuildSortedArray();
  void BuildSortedArrayNoLock();

  // The key of the node at sorted position `position` (into pKey, its byte
  // size the key's, no terminator) and the (value, count) pairs of its word
  // group appended to pPairs. Returns the number of pairs, 0 for a position
  // outside the tree. Step through a tree from position 0, adding each result.
  int32_t GetGroup(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pPairs);
  // As GetGroup with the values only.
  int32_t GetGroupValues(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pValues);

  // Inserts every word group of `other` with its key reversed and the
  // group's first value and count.
  void AddReversedFrom(CTree& other);

  // The memory the tree holds for its records, in bytes: what a slot's tree
  // really costs, whereas m_NodeBytes counts the records' bytes.
  int64_t HeldBytes() const;

  // The smallest node, or &m_Sentinel for an empty tree (a tree that holds
  // word groups makes nodes of them first, as for every node operation).
  CTreeNode* FindSmallest();
  // Frees the smallest node; nothing for an empty tree.
  void RemoveSmallest();
  static int32_t NodeValue(const CTreeNode* pNode);
  static int32_t NodeCount(const CTreeNode* pNode);
  // Writes key + value + count to `destination`; returns 2 x length + 8.
  static int32_t MakeRecord(void* destination, const char16_t* units, int32_t length, int32_t value, int32_t count);
  // Frees a node and takes it off the counters; the sentinel is left alone.
  void FreeNode(CTreeNode* pNode);

  int32_t m_FileNo = -1;
  int32_t m_Busy = 0;
  int64_t m_NodeBytes = 0;
  int32_t m_NodeCount = 0;
  int32_t m_Mode = COMPARE_BYTES;
  CPriorityCriticalSection m_Lock;
  int32_t* m_pNgramMax = &m_DefaultNgramMax;
  CTreeNode m_Sentinel{};
  CWildMatcher* m_pTables = nullptr;
  // All nodes in key order; valid only while m_SortedValid is 1.
  std::vector<CTreeNode*> m_Sorted;
  CKeyComparer m_Comparer;
  CTreeNode* m_pLastNode = nullptr;
  int32_t m_SortedValid = 0;

 private:
  // Words (word_tree_add.cpp) and the tokenizer (ngram_tokenizer.cpp), all
  // run under m_Lock. AddKeyLocked takes units that are already what the key
  // holds (normalised by the caller where the key type asks for it).
  void AddWordLocked(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
                     const char16_t* suffix, int32_t suffixLength);
  void AddKeyLocked(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
                    const char16_t* suffix, int32_t suffixLength);
  void AddTextLocked(int32_t value, const char16_t* text, int32_t length, int32_t keyType, const char16_t* suffix,
                     int32_t suffixLength);
  char16_t* KeyScratch(int32_t units);
  int32_t InsertKey(int32_t keyLength, int32_t value, int32_t count);
  // AddReversedFrom's batches: read from the other tree under its lock,
  // inserted under this tree's.
  uint64_t ReadReversedBatch(uint64_t cursor, bool intoWordGroups, lv::CReversedBatch* pBatch);
  void InsertBatch(const lv::CReversedBatch& batch);
  void ShowPendingMessages();

  // Word groups (word_tree_groups.cpp; the two that every word takes inline below).
  static constexpr int32_t kDoesNotFit = 1;
  // -1 new pair, 0 count added, kDoesNotFit when the records must become nodes.
  int32_t InsertIntoGroups(const char16_t* key, int32_t units, uint32_t hash, int32_t value, int32_t count);
  int32_t CountGroupsAdd(lv::CWordGroups::EAddResult added, int32_t units);
  // The tokenizer's short words (no suffix) go to the word groups without a
  // copy of their key: false when the tree holds nodes, the word is not a
  // short key, or it does not fit the groups; AddKeyLocked then takes it.
  bool AddShortKeyLocked(const char16_t* units, int32_t length, int32_t value, int32_t keyType);
  void UseWordGroupsWhenEmpty();
  void MoveGroupsIntoNodes();
  int32_t CollectWordGroup(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pOut, bool withCounts);

  // Nodes (word_tree.cpp).
  int32_t InsertHashed(const uint8_t* bytes, int32_t length, uint32_t hash);
  // A node of `length` data bytes, not linked yet: its data and m_Hash are the caller's to fill.
  CTreeNode* NewNode(int32_t length);
  void LinkNode(CTreeNode* pNode);
  void UnlinkNode(CTreeNode* pNode);
  void SortNodes();
  int32_t CollectGroup(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pOut, bool withCounts);

  int32_t m_DefaultNgramMax = kDefaultNgramMax;
  int32_t m_PendingLongWordMessages = 0;
  lv::CRecordEquality m_Equality;
  // The records as word groups; null while the tree holds nodes.
  std::unique_ptr<lv::CWordGroups> m_pGroups;
  lv::CNodeArena m_Arena;
  lv::CNodeTable m_Nodes;
  lv::CNodeQueue m_Queue{m_Comparer};
  // Scratch: the key being built (with room for value and count behind it),
  // the normalised text of the tokenizer, token boundaries and kinds, and
  // the values of a group.
  std::vector<char16_t> m_Key;
  std::vector<char16_t> m_Scratch;
  std::vector<int32_t> m_Boundaries;
  std::vector<uint8_t> m_TokenKinds;
  std::vector<int32_t> m_GroupScratch;
};

// Every word of the tokenizer and of AddReversedFrom goes through these two.
inline int32_t CTree::InsertIntoGroups(const char16_t* key, int32_t units, uint32_t hash, int32_t value,
                                       int32_t count) {
  return CountGroupsAdd(m_pGroups->Add(key, units, hash, value, uint32_t(count)), units);
}

inline int32_t CTree::CountGroupsAdd(lv::CWordGroups::EAddResult added, int32_t units) {
  switch (added) {
    case lv::CWordGroups::ADD_NEW_PAIR:
      m_NodeCount += 1;
      m_NodeBytes += 2 * units + lv::kRecordTailBytes;
      m_SortedValid = 0;
      return -1;
    case lv::CWordGroups::ADD_COUNT_ADDED:
      return 0;
    case lv::CWordGroups::ADD_DOES_NOT_FIT:
      break;
  }
  return kDoesNotFit;
}
