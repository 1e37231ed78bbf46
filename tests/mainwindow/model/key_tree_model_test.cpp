// The side tree's rules without its widget: key lines, the key files of
// _lv_greplist, batch labels and sums, the sort orders, the Shift form of a
// variant word, the clipboard text and the variant fill that brings every
// found word into the tree.
#include "mainwindow/model/key_tree_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/wild_matcher.h"
#include "indexer/file_types.h"
#include "platform/utf16.h"
#include "search/variant_search.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

KeyTreeItem Item(std::u16string text, int32_t count = -1, std::u16string note = u"") {
  return KeyTreeItem{std::move(text), std::move(note), count};
}

std::vector<std::u16string> Texts(const std::vector<KeyTreeItem>& items) {
  std::vector<std::u16string> texts;
  for (const KeyTreeItem& item : items) texts.push_back(item.m_pText);
  return texts;
}

TEST(KeyTreeModel, KeyLinesCutIntoKeyAndNote) {
  const struct {
    std::u16string m_Line;
    std::u16string m_Key;
    std::u16string m_Note;
  } cases[] = {
      {u"apple\tred fruit", u"apple", u"red fruit"},
      {u"apple red fruit", u"apple", u"red fruit"},
      {u"apple", u"apple", u""},
      {u"apple\u8140red", u"apple", u"red"},
      // The ideographic space belongs to the key.
      {u"東京\u3000都 note", u"東京\u3000都", u"note"},
      // A line that starts with a blank has no key.
      {u" apple", u"", u"apple"},
      {u"\tapple", u"", u"apple"},
      {u"", u"", u""},
      // Leading control characters are skipped; one inside ends the key.
      {u"\x01\x02pear x", u"pear", u"x"},
      {u"ab\x01"
       u"cd ef",
       u"ab", u"ef"},
  };
  for (const auto& c : cases) {
    const CKeyLine line = CutKeyLine(c.m_Line);
    EXPECT_EQ(line.m_Key, c.m_Key) << lv::Utf16ToUtf8(c.m_Line);
    EXPECT_EQ(line.m_Note, c.m_Note) << lv::Utf16ToUtf8(c.m_Line);
  }
}

TEST(KeyTreeModel, BatchKeyFilesAreReadInNameOrder) {
  CTempProgramFolder program;
  std::filesystem::create_directories(program / "_lv_greplist/sub");
  lv::test::WriteFile(program / "_lv_greplist/b.txt", "apple\tred fruit\n banana\ncherry pie\napple\n");
  lv::test::WriteFile(program / "_lv_greplist/a.keys.txt", "x\r\ny\r\n");
  lv::test::WriteFile(program / "_lv_greplist/C.txt", "");
  CWildMatcher tables;
  CFileTypeTable fileTypes;
  const std::vector<CBatchKeyFile> files = LoadBatchKeyFiles(tables, fileTypes);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].m_Parent.m_pText, u"C");
  EXPECT_TRUE(files[0].m_Keys.empty());
  EXPECT_EQ(files[1].m_Parent.m_pText, u"a.keys");
  EXPECT_EQ(Texts(files[1].m_Keys), (std::vector<std::u16string>{u"x", u"y"}));
  EXPECT_EQ(files[2].m_Parent.m_pText, u"b");
  // The line that starts with a blank has no key; a key twice is two items.
  EXPECT_EQ(Texts(files[2].m_Keys), (std::vector<std::u16string>{u"apple", u"cherry", u"apple"}));
  EXPECT_EQ(files[2].m_Keys[0].m_pNote, u"red fruit");
  EXPECT_EQ(files[2].m_Keys[1].m_pNote, u"pie");
  EXPECT_EQ(files[2].m_Keys[0].m_HitCount, -1);
}

TEST(KeyTreeModel, MissingKeyFolderGivesNoFiles) {
  CTempProgramFolder program;
  CWildMatcher tables;
  CFileTypeTable fileTypes;
  EXPECT_TRUE(LoadBatchKeyFiles(tables, fileTypes).empty());
}

TEST(KeyTreeModel, BatchLabelsAndTheParentsSum) {
  EXPECT_EQ(FormatBatchKeyLabel(Item(u"apple", 12, u"red fruit")), u"[012]apple → red fruit");
  EXPECT_EQ(FormatVariantWordLabel(Item(u"COLOUR", 3)), u"[003]COLOUR");
  const std::vector<KeyTreeItem> children = {Item(u"a", 4), Item(u"b", -1), Item(u"c", 1000)};
  EXPECT_EQ(SumHitCounts(children), 1004);
  KeyTreeItem parent = Item(u"keys");
  parent.m_HitCount = SumHitCounts(children);
  EXPECT_EQ(FormatParentLabel(parent), u"[1004]keys");
}

TEST(KeyTreeModel, SortOrders) {
  std::vector<KeyTreeItem> items = {Item(u"b", 2), Item(u"B", 7), Item(u"a", -1), Item(u"ab", 7)};
  std::stable_sort(items.begin(), items.end(),
                   [](const KeyTreeItem& a, const KeyTreeItem& b) { return CompareByKeyOrCount(a, b, false) < 0; });
  EXPECT_EQ(Texts(items), (std::vector<std::u16string>{u"B", u"a", u"ab", u"b"}));
  std::stable_sort(items.begin(), items.end(),
                   [](const KeyTreeItem& a, const KeyTreeItem& b) { return CompareByKeyOrCount(a, b, true) < 0; });
  EXPECT_EQ(Texts(items), (std::vector<std::u16string>{u"B", u"ab", u"b", u"a"}));
}

// The root's label after a batch run holds its count; the distance is taken
// to its text.
TEST(KeyTreeModel, EditDistanceOrderMeasuresFromTheRootsText) {
  KeyTreeItem root = Item(u"COLOR", 9);
  ASSERT_NE(FormatVariantWordLabel(root), root.m_pText);
  std::vector<KeyTreeItem> words = {Item(u"COLOURS"), Item(u"CALOR"), Item(u"COLOUR"), Item(u"COLOR"), Item(u"COOLR")};
  std::sort(words.begin(), words.end(),
            [&root](const KeyTreeItem& a, const KeyTreeItem& b) { return CompareByEditDistance(a, b, root) < 0; });
  // Distances 0, then 1 (CALOR, COLOUR: shorter first), 2 (COOLR), 2 longer.
  EXPECT_EQ(Texts(words), (std::vector<std::u16string>{u"COLOR", u"CALOR", u"COLOUR", u"COOLR", u"COLOURS"}));
}

TEST(KeyTreeModel, CopyTextHasOneLinePerChild) {
  EXPECT_EQ(FormatKeyTreeCopyText({Item(u"apple", 12), Item(u"pear", -1)}), u"12 , apple\n-1 , pear\n");
  EXPECT_EQ(FormatKeyTreeCopyText({}), u"");
}

// The Shift form shows only what the wildcards matched, each at its place.
TEST(KeyTreeModel, MarkLabelBlanksWhatLiteralCharactersOfThePatternMatched) {
  const struct {
    std::u16string m_Word;
    std::u16string m_Pattern;
    std::u16string m_Label;
  } cases[] = {
      {u"colour", u"colo?r", u"    u "},
      // Without regard to case.
      {u"COLOUR", u"colo?r", u"    U "},
      {u"xcolor", u"*color", u"x     "},
      {u"colorful", u"color*", u"     ful"},
      {u"cxlxr", u"c?l?r", u" x x "},
      // A pattern without wildcards leaves nothing to show.
      {u"clor", u"clor", u"    "},
      // A pattern that does not match leaves the word.
      {u"pear", u"colo?r", u"pear"},
  };
  CWildMatcher matcher;
  for (const auto& c : cases)
    EXPECT_EQ(FormatVariantMarkLabel(Item(c.m_Word, -1, c.m_Pattern), matcher), c.m_Label)
        << lv::Utf16ToUtf8(c.m_Word) << " " << lv::Utf16ToUtf8(c.m_Pattern);
}

std::u16string WordNumber(int32_t n) { return u"W" + lv::AsciiToUtf16(std::to_string(n)); }

// A scan that found 950 words by the time it ended: the fill goes on, a
// hundred items per call, until every one is in the tree.
TEST(VariantTreeFill, EveryWordFoundReachesTheTree) {
  CVariantResults found;
  for (int32_t n = 0; n < 950; ++n) found.Add(WordNumber(n), u"W*");
  CVariantTreeFill fill;
  std::vector<KeyTreeItem> tree;
  int calls = 0;
  while (!fill.IsComplete(found)) {
    CVariantTreeFill::CStep step = fill.Next(u"W", found);
    ASSERT_EQ(step.m_Root.has_value(), calls == 0);
    if (step.m_Root) tree.push_back(*step.m_Root);
    ASSERT_LE(step.m_Words.size() + (step.m_Root ? 1 : 0), static_cast<size_t>(CVariantTreeFill::kWordsPerFill));
    tree.insert(tree.end(), step.m_Words.begin(), step.m_Words.end());
    ASSERT_LT(++calls, 100);
  }
  EXPECT_EQ(calls, 10);
  ASSERT_EQ(tree.size(), 951u);
  EXPECT_EQ(tree[0].m_pText, u"W");
  for (int32_t n = 0; n < 950; ++n) {
    EXPECT_EQ(tree[n + 1].m_pText, WordNumber(n));
    EXPECT_EQ(tree[n + 1].m_pNote, u"W*");
  }
  EXPECT_EQ(fill.GetItemCount(), 951);

  // Words found later come in with the next call; a reset starts over.
  found.Add(u"LATE", u"L*");
  EXPECT_FALSE(fill.IsComplete(found));
  EXPECT_EQ(Texts(fill.Next(u"W", found).m_Words), std::vector<std::u16string>{u"LATE"});
  fill.Reset();
  EXPECT_TRUE(fill.Next(u"W", found).m_Root.has_value());
}

TEST(VariantTreeFill, TreeStopsGrowingPastTenThousandItems) {
  CVariantResults found;
  for (int32_t n = 0; n < 10050; ++n) found.Add(WordNumber(n), u"W*");
  CVariantTreeFill fill;
  while (!fill.IsComplete(found)) fill.Next(u"W", found);
  // The root and ten thousand words: one more than the refresh allows, so
  // it aborts the scan.
  EXPECT_EQ(fill.GetItemCount(), CVariantTreeFill::kMaxItems + 1);
  EXPECT_TRUE(fill.Next(u"W", found).m_Words.empty());
}

}  // namespace
