#include "storage/word_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/grow_buffer.h"
#include "foundation/wild_matcher.h"
#include "platform/utf16.h"
#include "tests/support/recording_message_box.h"

namespace {

struct CFlushedNode {
  std::u16string m_Key;
  std::vector<int32_t> m_Pairs;  // (value, count) of the group
  bool operator==(const CFlushedNode&) const = default;
};

// Walks a tree the way the run writer does: group by group from position 0.
std::vector<CFlushedNode> Flush(CTree& tree) {
  std::vector<CFlushedNode> out;
  CGrowBuffer key, pairs;
  for (int32_t position = 0;;) {
    pairs.Clear();
    const int32_t n = tree.GetGroup(position, &key, &pairs);
    if (n == 0) break;
    CFlushedNode node{std::u16string(key.GetCharPtr(0), key.GetLength()), {}};
    for (int32_t i = 0; i < pairs.GetIntCount(); ++i) node.m_Pairs.push_back(pairs.GetInt(i));
    out.push_back(std::move(node));
    position += n;
  }
  return out;
}

std::vector<uint8_t> Record(std::u16string_view key, int32_t value, int32_t count) {
  std::vector<uint8_t> record(2 * key.size() + 8);
  CTree::MakeRecord(record.data(), key.data(), int32_t(key.size()), value, count);
  return record;
}

int32_t Insert(CTree& tree, std::u16string_view key, int32_t value, int32_t count = 1) {
  const auto record = Record(key, value, count);
  return tree.Insert(record.data(), int32_t(record.size()));
}

std::u16string NodeKey(const CTreeNode* node) { return std::u16string(node->Key(), node->KeyLength()); }

// The binary tree that the word tree's results must equal: descend by the
// comparer, add counts to an equal node (or report its value in mode 5),
// read in order. No folding: that changes no result.
class CReferenceTree {
 public:
  explicit CReferenceTree(int32_t mode) { m_Comparer.m_Mode = mode; }

  int32_t Insert(const std::vector<uint8_t>& record) {
    std::unique_ptr<CNode>* link = &m_Root;
    while (*link) {
      CNode& node = **link;
      const int32_t c =
          m_Comparer.Compare(node.m_Data.data(), int32_t(node.m_Data.size()), record.data(), int32_t(record.size()));
      if (c == 0) {
        if (m_Comparer.m_Mode == COMPARE_TEXT_IGNORE_TAIL) return ReadTail(node.m_Data, 8);
        // Where the whole record is the key, its count is not added to.
        if (m_Comparer.m_Mode == 0 || m_Comparer.m_Mode == 1 || m_Comparer.m_Mode == 999999999) return 0;
        // Counts wrap like the int32 they are.
        const int32_t count = int32_t(uint32_t(ReadTail(node.m_Data, 4)) + uint32_t(ReadTail(record, 4)));
        std::memcpy(node.m_Data.data() + node.m_Data.size() - 4, &count, 4);
        return 0;
      }
      link = c > 0 ? &node.m_pLesser : &node.m_pGreater;
    }
    *link = std::make_unique<CNode>();
    (*link)->m_Data = record;
    return -1;
  }

  std::vector<std::vector<uint8_t>> InOrder() const {
    std::vector<std::vector<uint8_t>> out;
    Walk(m_Root.get(), out);
    return out;
  }

 private:
  struct CNode {
    std::vector<uint8_t> m_Data;
    std::unique_ptr<CNode> m_pLesser, m_pGreater;
  };
  static int32_t ReadTail(const std::vector<uint8_t>& data, size_t fromEnd) {
    int32_t value;
    std::memcpy(&value, data.data() + data.size() - fromEnd, 4);
    return value;
  }
  static void Walk(const CNode* node, std::vector<std::vector<uint8_t>>& out) {
    if (!node) return;
    Walk(node->m_pLesser.get(), out);
    out.push_back(node->m_Data);
    Walk(node->m_pGreater.get(), out);
  }
  std::unique_ptr<CNode> m_Root;
  CKeyComparer m_Comparer;
};

std::vector<std::vector<uint8_t>> SortedRecords(CTree& tree) {
  tree.BuildSortedArray();
  std::vector<std::vector<uint8_t>> out;
  for (const CTreeNode* node : tree.m_Sorted) out.emplace_back(node->Data(), node->Data() + node->m_Size);
  return out;
}

TEST(WordTree, Insert_SameWordAndValueTwice_AddsTheCounts) {
  CTree tree;
  tree.SetCompareMode(COMPARE_TEXT_TAIL);
  EXPECT_EQ(Insert(tree, u"word", 5, 2), -1);
  EXPECT_EQ(Insert(tree, u"WORD", 5, 3), 0);
  EXPECT_EQ(Insert(tree, u"word", 9, 1), -1);
  EXPECT_EQ(tree.m_NodeCount, 2);
  EXPECT_EQ(tree.m_NodeBytes, 2 * (8 + 8));
  // The two values of one word are neighbours and one group; the first key stays.
  const auto flushed = Flush(tree);
  ASSERT_EQ(flushed.size(), 1u);
  EXPECT_EQ(flushed[0], (CFlushedNode{u"word", {5, 5, 9, 1}}));
}

TEST(WordTree, Insert_IntoEmptyTree_CountsTheNodeAndFlushesIt) {
  CTree tree;
  tree.SetCompareMode(COMPARE_TEXT_TAIL);
  EXPECT_EQ(Insert(tree, u"only", 3), -1);
  EXPECT_EQ(tree.m_NodeCount, 1);
  EXPECT_EQ(tree.m_NodeBytes, 16);
  EXPECT_EQ(Flush(tree), (std::vector<CFlushedNode>{{u"only", {3, 1}}}));
}

TEST(WordTree, Insert_Mode5_ReportsTheStoredValueAndKeepsTheCount) {
  CTree tree;
  tree.SetCompareMode(COMPARE_TEXT_IGNORE_TAIL);
  EXPECT_EQ(Insert(tree, u"apple", 4, 1), -1);
  EXPECT_EQ(Insert(tree, u"APPLE", 9, 1), 4);
  EXPECT_EQ(tree.m_NodeCount, 1);
  EXPECT_EQ(CTree::NodeCount(tree.FindSmallest()), 1);
  EXPECT_EQ(CTree::NodeValue(tree.FindSmallest()), 4);
}

TEST(WordTree, InsertionOrderMode_KeepsOrderPastManyInsertions) {
  CTree tree;
  tree.SetCompareMode(COMPARE_INSERTION);
  std::vector<std::u16string> keys;
  for (int i = 0; i < 200; ++i) keys.push_back(lv::AsciiToUtf16(std::to_string((i * 7919) % 1000)));
  keys.push_back(keys[3]);  // repeated keys stay separate
  for (const auto& key : keys) Insert(tree, key, 0);
  const auto flushed = Flush(tree);
  ASSERT_EQ(flushed.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(flushed[i].m_Key, keys[i]);
}

// The word tree and the binary tree it stands for, fed the same records,
// hand out the same records in the same order, and report the same results.
TEST(WordTree, EveryCompareMode_MatchesTheBinaryTreeItStandsFor) {
  const std::u16string alphabet = u"aAbB_zZ東京";
  for (int32_t mode : {0, 1, 2, 4, 5, 999999999}) {
    std::mt19937 random(mode + 1);
    CTree tree;
    tree.SetCompareMode(mode);
    CReferenceTree reference(mode);
    for (int i = 0; i < 3000; ++i) {
      std::u16string key;
      const int length = int(random() % 4);
      for (int j = 0; j < length; ++j) key += alphabet[random() % alphabet.size()];
      const auto record = Record(key, int32_t(random() % 7) - 3, int32_t(random() % 3) + 1);
      ASSERT_EQ(tree.Insert(record.data(), int32_t(record.size())), reference.Insert(record)) << "mode " << mode;
    }
    const auto expected = reference.InOrder();
    EXPECT_EQ(SortedRecords(tree), expected) << "mode " << mode;
    EXPECT_EQ(tree.m_NodeCount, int32_t(expected.size())) << "mode " << mode;
  }
}

// The word collectors of a file and of a slot receive each word's values in
// ascending order; the tree keeps them compact and must still hand out what
// the binary tree holds, over many words, many pairs per word, wide gaps
// between values and counts that wrap.
TEST(WordTree, CompareMode2_AscendingValues_MatchTheBinaryTree) {
  const std::u16string alphabet = u"aAbB_zZ東京都";
  std::mt19937 random(5);
  CTree tree;
  tree.SetCompareMode(COMPARE_TEXT_TAIL);
  CReferenceTree reference(COMPARE_TEXT_TAIL);
  int32_t value = -70;
  for (int i = 0; i < 60000; ++i) {
    if (random() % 8 == 0) value += (random() % 16 == 0) ? int32_t(random() % (1 << 16)) : int32_t(random() % 3);
    std::u16string key;
    const int length = int(random() % 5);
    for (int j = 0; j < length; ++j) key += char16_t(0x3041 + random() % 40);
    if (random() % 50 == 0) key = alphabet.substr(0, 1 + random() % 4);
    // Long keys that share their first units.
    if (random() % 10 == 0) key = u"あいうえ" + key + key;
    // A word of every value: its pairs fill many slices.
    if (random() % 4 == 0) key = u"の";
    const int32_t count = random() % 500 == 0 ? INT32_MAX : int32_t(random() % 3) + 1;
    const auto record = Record(key, value, count);
    ASSERT_EQ(tree.Insert(record.data(), int32_t(record.size())), reference.Insert(record)) << i;
  }
  // The key order, read as the run writer reads it: a group holds the
  // neighbours that compare equal but for their values (keys equal up to a
  // 0 unit among them), under the key of its first.
  std::vector<CFlushedNode> expected;
  CKeyComparer comparer;
  comparer.m_Mode = COMPARE_TEXT_TAIL;
  const auto records = reference.InOrder();
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& record = records[i];
    if (i > 0) {
      comparer.Compare(records[i - 1].data(), int32_t(records[i - 1].size()), record.data(), int32_t(record.size()));
    }
    if (i == 0 || comparer.m_MatchLevel != 2) {
      expected.push_back(
          {std::u16string(reinterpret_cast<const char16_t*>(record.data()), (record.size() - 8) / 2), {}});
    }
    int32_t pair[2];
    std::memcpy(pair, record.data() + record.size() - 8, 8);
    expected.back().m_Pairs.insert(expected.back().m_Pairs.end(), pair, pair + 2);
  }
  EXPECT_EQ(Flush(tree), expected);
  EXPECT_EQ(tree.m_NodeCount, int32_t(reference.InOrder().size()));
  // Read in its compact form: no node was made.
  EXPECT_TRUE(tree.m_Sorted.empty());
}

// Records that the compact form cannot take (a value below the word's last
// one, a spelling that differs in case or after a 0 unit, a key that is no
// whole number of units) arrive after many that it took: every record before
// and after still counts as in the binary tree.
TEST(WordTree, CompareMode2_RecordsThatDoNotFitTheCompactForm_MatchTheBinaryTree) {
  const std::u16string zeroA(u"k\0a", 3), zeroB(u"k\0b", 3);
  const struct {
    const char* m_Name;
    std::vector<std::pair<std::u16string, int32_t>> m_Late;  // key, value
    std::vector<uint8_t> m_RawRecord;                        // inserted between, when not empty
  } cases[] = {
      {"lower value", {{u"w3", 2}, {u"w3", 900}}, {}},
      {"case variant", {{u"W3", 500}, {u"w3", 500}}, {}},
      {"0 unit", {{zeroA, 400}, {zeroB, 400}, {zeroB, 401}}, {}},
      {"odd length", {{u"w5", 600}}, {'x', 0, 'y', 1, 0, 0, 0, 1, 0, 0, 0}},
      {"no tail", {{u"w6", 600}}, {'s', 0, 't', 0}},
  };
  for (const auto& c : cases) {
    CTree tree;
    tree.SetCompareMode(COMPARE_TEXT_TAIL);
    CReferenceTree reference(COMPARE_TEXT_TAIL);
    auto insert = [&](const std::vector<uint8_t>& record) {
      ASSERT_EQ(tree.Insert(record.data(), int32_t(record.size())), reference.Insert(record)) << c.m_Name;
    };
    for (int32_t value = 0; value < 300; ++value) {
      for (int w = 0; w < 10; ++w) insert(Record(u"w" + std::u16string(1, char16_t(u'0' + w)), value, w + 1));
    }
    if (!c.m_RawRecord.empty()) insert(c.m_RawRecord);
    for (const auto& [key, value] : c.m_Late) insert(Record(key, value, 1));
    for (int32_t value = 1000; value < 1010; ++value) insert(Record(u"w3", value, 2));
    EXPECT_EQ(SortedRecords(tree), reference.InOrder()) << c.m_Name;
    EXPECT_EQ(tree.m_NodeCount, int32_t(reference.InOrder().size())) << c.m_Name;
  }
}

TEST(WordTree, RemovingSmallestNodes_KeepsTheRestFindable) {
  for (int32_t mode : {2, 5}) {
    std::mt19937 random(11);
    CTree tree;
    tree.SetCompareMode(mode);
    CReferenceTree reference(mode);
    std::vector<std::vector<uint8_t>> records;
    for (int i = 0; i < 4000; ++i) {
      std::u16string key;
      for (int j = 0; j < 1 + int(random() % 6); ++j) key += char16_t(u'a' + random() % 4);
      records.push_back(Record(key, int32_t(random() % 50), 1));
      tree.Insert(records.back().data(), int32_t(records.back().size()));
      reference.Insert(records.back());
    }
    const auto expected = reference.InOrder();
    const size_t removed = expected.size() / 2;
    for (size_t i = 0; i < removed; ++i) {
      const CTreeNode* smallest = tree.FindSmallest();
      ASSERT_EQ(std::vector<uint8_t>(smallest->Data(), smallest->Data() + smallest->m_Size), expected[i]) << mode;
      tree.RemoveSmallest();
    }
    EXPECT_EQ(SortedRecords(tree), std::vector<std::vector<uint8_t>>(expected.begin() + removed, expected.end()));
    // Records of the remaining nodes are found again; those of removed nodes come back as new nodes.
    for (size_t i = 0; i < expected.size(); ++i) {
      const int32_t result = tree.Insert(expected[i].data(), int32_t(expected[i].size()));
      if (i < removed) {
        EXPECT_EQ(result, -1) << mode;
      } else {
        EXPECT_NE(result, -1) << mode;
      }
    }
    EXPECT_EQ(tree.m_NodeCount, int32_t(expected.size()));
  }
}

TEST(WordTree, RandomAndAscendingFileOrder_GiveIdenticalFlushedArrays) {
  // Words of 300 files; a frequent word appears in every file.
  std::vector<std::pair<std::u16string, int32_t>> words;
  for (int32_t file = 0; file < 300; ++file) {
    words.emplace_back(u"THE", file);
    words.emplace_back(lv::AsciiToUtf16("W" + std::to_string(file % 17)), file);
    words.emplace_back(lv::AsciiToUtf16("F" + std::to_string(file)), file);
    words.emplace_back(u"THE", file);
  }
  CTree ascending;
  ascending.SetCompareMode(COMPARE_TEXT_TAIL);
  for (const auto& [word, file] : words) Insert(ascending, word, file);
  std::shuffle(words.begin(), words.end(), std::mt19937(7));
  CTree shuffled;
  shuffled.SetCompareMode(COMPARE_TEXT_TAIL);
  for (const auto& [word, file] : words) Insert(shuffled, word, file);

  const auto flushed = Flush(ascending);
  EXPECT_EQ(Flush(shuffled), flushed);
  ASSERT_FALSE(flushed.empty());
  // Postings of a word in ascending file order, counts added.
  const auto the = std::find_if(flushed.begin(), flushed.end(), [](const auto& n) { return n.m_Key == u"THE"; });
  ASSERT_NE(the, flushed.end());
  ASSERT_EQ(the->m_Pairs.size(), 600u);
  for (int32_t file = 0; file < 300; ++file) {
    EXPECT_EQ(the->m_Pairs[2 * file], file);
    EXPECT_EQ(the->m_Pairs[2 * file + 1], 2);
  }
}

TEST(WordTree, GetGroup_OutsideTheTree_ReturnsZero) {
  CTree tree;
  tree.SetCompareMode(COMPARE_TEXT_TAIL);
  CGrowBuffer key, pairs;
  EXPECT_EQ(tree.GetGroup(0, &key, &pairs), 0);
  Insert(tree, u"a", 1);
  EXPECT_EQ(tree.GetGroup(1, &key, &pairs), 0);
  EXPECT_EQ(tree.GetGroup(-1, &key, &pairs), 0);
  EXPECT_EQ(pairs.GetIntCount(), 0);
  EXPECT_EQ(tree.GetGroupValues(0, &key, &pairs), 1);
  EXPECT_EQ(pairs.GetIntCount(), 1);
}

TEST(WordTree, GetGroup_InsideAGroup_GivesThatPairThenTheLaterOnesThenTheEarlierOnesBackwards) {
  CTree tree;
  tree.SetCompareMode(COMPARE_TEXT_TAIL);
  for (int32_t value : {2, 4, 6, 8}) Insert(tree, u"w", value, value + 1);
  auto ints = [](const CGrowBuffer& buffer) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < buffer.GetIntCount(); ++i) out.push_back(buffer.GetInt(i));
    return out;
  };
  CGrowBuffer key, pairs, values;
  ASSERT_EQ(tree.GetGroup(2, &key, &pairs), 4);
  EXPECT_EQ(ints(pairs), (std::vector<int32_t>{6, 7, 8, 9, 4, 5, 2, 3}));
  ASSERT_EQ(tree.GetGroupValues(1, &key, &values), 4);
  EXPECT_EQ(ints(values), (std::vector<int32_t>{4, 6, 8, 2}));
}

TEST(WordTree, AddWord_LengthLimit_CutsOnlyBeyond300001Units) {
  lv::test::CRecordingMessageBox boxes;
  CWildMatcher tables;
  CTree tree;
  tree.SetCharTables(&tables);
  tree.SetCompareMode(COMPARE_TEXT_TAIL);
  const std::u16string exact(300001, u'a');
  tree.AddWord(exact.data(), int32_t(exact.size()), 1, 1, KEYTYPE_NORMALISED);
  EXPECT_TRUE(boxes.Shown().empty());
  const std::u16string over(300002, u'b');
  tree.AddWord(over.data(), int32_t(over.size()), 1, 1, KEYTYPE_NORMALISED);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"単語の最大長を超えました。処理できません。");
  EXPECT_EQ(boxes.Shown()[0].m_Caption, u"lumenvale_search");

  const auto flushed = Flush(tree);
  ASSERT_EQ(flushed.size(), 2u);
  EXPECT_EQ(flushed[0].m_Key, std::u16string(300001, u'A'));
  EXPECT_EQ(flushed[1].m_Key, std::u16string(300000, u'B'));
}

TEST(WordTree, AddWord_SuffixAndReversal_RoundTripThroughAddReversedFrom) {
  CWildMatcher tables;
  CGrowBuffer suffix;
  suffix.SetString(u"LVTIME_1");
  CTree file;
  file.SetCharTables(&tables);
  file.SetCompareMode(COMPARE_TEXT_TAIL);
  file.AddWord(u"ab", 2, 8, 1, KEYTYPE_NORMALISED_REVERSED, &suffix);
  const auto stored = Flush(file);
  ASSERT_EQ(stored.size(), 1u);
  std::u16string expected = u"@AB@LVTIME_1";
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(stored[0].m_Key, expected);

  CTree slot;
  slot.SetCompareMode(COMPARE_TEXT_TAIL);
  slot.AddReversedFrom(file);
  EXPECT_EQ(Flush(slot), (std::vector<CFlushedNode>{{u"@AB@LVTIME_1", {8, 1}}}));
}

TEST(WordTree, AddReversedFrom_FilesInAnyOrder_GiveTheSlotTreeOfTheirWords) {
  CWildMatcher tables;
  const char16_t* texts[] = {u"東京都 tokyo", u"京都 kyoto", u"東京 TOKYO tower"};
  auto build = [&](const std::vector<int>& order) {
    CTree slot;
    slot.SetCompareMode(COMPARE_TEXT_TAIL);
    for (int file : order) {
      CTree words;
      words.SetCharTables(&tables);
      words.SetCompareMode(COMPARE_TEXT_TAIL);
      words.AddText(file, texts[file], int32_t(std::u16string(texts[file]).size()), KEYTYPE_NORMALISED_REVERSED);
      slot.AddReversedFrom(words);
    }
    return Flush(slot);
  };
  const auto inOrder = build({0, 1, 2});
  EXPECT_EQ(build({2, 0, 1}), inOrder);
  const auto tokyo = std::find_if(inOrder.begin(), inOrder.end(), [](const auto& n) { return n.m_Key == u"TOKYO"; });
  ASSERT_NE(tokyo, inOrder.end());
  EXPECT_EQ(tokyo->m_Pairs, (std::vector<int32_t>{0, 1, 2, 1}));
  const auto kyoto = std::find_if(inOrder.begin(), inOrder.end(), [](const auto& n) { return n.m_Key == u"京都"; });
  ASSERT_NE(kyoto, inOrder.end());
  EXPECT_EQ(kyoto->m_Pairs, (std::vector<int32_t>{0, 1, 1, 1}));
}

TEST(WordTree, AddReversedFrom_TakesTheFirstPairOfEachGroup) {
  CTree file;
  file.SetCompareMode(COMPARE_TEXT_TAIL);
  Insert(file, u"ba", 7, 2);
  Insert(file, u"ba", 3, 5);
  CTree slot;
  slot.SetCompareMode(COMPARE_TEXT_TAIL);
  slot.AddReversedFrom(file);
  EXPECT_EQ(Flush(slot), (std::vector<CFlushedNode>{{u"ab", {3, 5}}}));
}

TEST(WordTree, QueueOperations_DrainInKeyOrder) {
  CTree tree;
  tree.SetCompareMode(COMPARE_TEXT_IGNORE_TAIL);
  EXPECT_EQ(tree.FindSmallest(), &tree.m_Sentinel);
  tree.RemoveSmallest();
  EXPECT_EQ(tree.m_NodeCount, 0);

  Insert(tree, u"solo", 1);
  tree.RemoveSmallest();
  EXPECT_EQ(tree.m_NodeCount, 0);
  EXPECT_EQ(tree.FindSmallest(), &tree.m_Sentinel);

  // A merge: inputs keep refilling the queue while the smallest is taken.
  std::vector<std::u16string> taken;
  const std::vector<std::u16string> words = {u"m", u"c", u"x", u"a", u"q", u"b", u"z", u"k"};
  size_t next = 0;
  for (; next < 3; ++next) Insert(tree, words[next], int32_t(next));
  while (tree.m_NodeCount > 0) {
    CTreeNode* smallest = tree.FindSmallest();
    taken.push_back(NodeKey(smallest));
    tree.RemoveSmallest();
    if (next < words.size()) Insert(tree, words[next], int32_t(next)), ++next;
  }
  EXPECT_EQ(taken, (std::vector<std::u16string>{u"c", u"a", u"m", u"b", u"q", u"k", u"x", u"z"}));
  EXPECT_EQ(tree.m_NodeBytes, 0);
}

TEST(WordTree, ClearAndResetState_EmptyTheTree) {
  CTree tree;
  tree.SetCompareMode(COMPARE_TEXT_TAIL);
  tree.m_FileNo = 12;
  tree.m_Busy = 1;
  Insert(tree, u"x", 1);
  tree.Clear();
  tree.ResetState();
  EXPECT_EQ(tree.m_FileNo, -1);
  EXPECT_EQ(tree.m_Busy, 0);
  EXPECT_EQ(tree.m_NodeCount, 0);
  EXPECT_EQ(tree.m_Mode, 0);
  EXPECT_TRUE(Flush(tree).empty());
  // The comparer keeps its mode: words of one text still merge.
  Insert(tree, u"y", 1);
  Insert(tree, u"Y", 1);
  EXPECT_EQ(Flush(tree), (std::vector<CFlushedNode>{{u"y", {1, 2}}}));
}

TEST(WordTree, BytesMode_KeyMetThreeTimes_StaysOneNode) {
  // The duplicate set of the folder scan: 40 bytes of a path's digest.
  CTree keys;
  keys.SetCompareMode(COMPARE_BYTES);
  const char key[] = "0123456789ABCDEF0123456789ABCDEF01234567";
  EXPECT_EQ(keys.Insert(key, 40), -1);
  EXPECT_EQ(keys.Insert(key, 40), 0);
  EXPECT_EQ(keys.Insert(key, 40), 0);
  EXPECT_EQ(keys.Insert("1123456789ABCDEF0123456789ABCDEF01234567", 40), -1);
  EXPECT_EQ(keys.m_NodeCount, 2);
  EXPECT_EQ(std::memcmp(keys.FindSmallest()->Data(), key, 40), 0);
}

}  // namespace

namespace {

// Words added to one tree from several threads (each text under the tree's
// lock) are all counted.
TEST(WordTreeConcurrent, AddTextFromSeveralThreads_CountsEveryWord) {
  CWildMatcher tables;
  const std::u16string text = u"東京都の会議資料 index v2 を確認しました";
  CTree single;
  single.SetCharTables(&tables);
  single.SetCompareMode(COMPARE_TEXT_TAIL);
  single.AddText(1, text.data(), int32_t(text.size()), KEYTYPE_NORMALISED);

  CTree shared;
  shared.SetCharTables(&tables);
  shared.SetCompareMode(COMPARE_TEXT_TAIL);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) shared.AddText(1, text.data(), int32_t(text.size()), KEYTYPE_NORMALISED);
    });
  }
  for (auto& thread : threads) thread.join();

  auto expected = Flush(single);
  for (auto& node : expected) node.m_Pairs[1] *= 200;
  EXPECT_EQ(Flush(shared), expected);
}

}  // namespace
