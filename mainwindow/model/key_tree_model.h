// The side tree of the batch and variant searches without its widget: the
// record every tree item holds (KeyTreeItem), the key and note of a key line,
// the key files of _lv_greplist, the labels a batch run writes, the orders of
// the sort commands, the clipboard text of a parent's children, and which
// found words the variant panel adds at each refresh. The window's tree
// holds KeyTreeItems as item data and applies these rules to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CFileTypeTable;
class CVariantResults;
class CWildMatcher;

// The record of one tree item.
struct KeyTreeItem {
  // The key (batch), the word (variant) or the file title (a batch parent).
  std::u16string m_pText;
  // Batch: the rest of the key line; variant: the pattern that found the
  // word.
  std::u16string m_pNote;
  // Hit lines of the last search of this key; -1 not searched. A parent
  // gets the sum of its children after a batch run.
  int32_t m_HitCount = -1;
};

// A key line cut into its key and its note.
struct CKeyLine {
  std::u16string m_Key;
  std::u16string m_Note;
};

// The key is the text before the line's first blank, tab or U+8140 (the
// ideographic space U+3000 is part of the key), with leading control
// characters skipped; a control character ends it too. The note is what
// follows that first separator. An empty key means the line has none.
CKeyLine CutKeyLine(std::u16string_view line);

// One key file of the batch search: the parent item (its title, empty note)
// and one child per key line.
struct CBatchKeyFile {
  KeyTreeItem m_Parent;
  std::vector<KeyTreeItem> m_Keys;
};

// The program's folder of batch key files.
inline constexpr std::u16string_view kBatchKeyFolderName = u"_lv_greplist";

// Reads every file of the program's _lv_greplist, in name order, as any
// file to be indexed is read (decoded, converted when its type says so,
// without the cache), with `tables` and `fileTypes`. A file that cannot be
// read gives a parent without children; a missing folder gives nothing.
std::vector<CBatchKeyFile> LoadBatchKeyFiles(CWildMatcher& tables, const CFileTypeTable& fileTypes);

// The label a batch run gives a searched key: "[%03d]%s → %s" with the count,
// the key and the note in the batch panel, "[%03d]%s" with the count and the
// word in the variant panel.
std::u16string FormatBatchKeyLabel(const KeyTreeItem& item);
std::u16string FormatVariantWordLabel(const KeyTreeItem& item);
// The sum of the children's counts, a key not searched counting 0.
int32_t SumHitCounts(const std::vector<KeyTreeItem>& children);
// The label of a parent after its batch run: "[%03d]%s" with its count and
// its text.
std::u16string FormatParentLabel(const KeyTreeItem& parent);

// The orders of the sort commands, as comparisons (< 0, 0, > 0). By key:
// m_pText in ascending code-unit order; by count: m_HitCount descending.
int CompareByKeyOrCount(const KeyTreeItem& a, const KeyTreeItem& b, bool byCount);
// By edit distance of m_pText to the m_pText of `root`, the tree's first
// root (never to its label, which a batch run changes), ascending; equal
// distances by length, shorter first, then in ascending code-unit order.
int CompareByEditDistance(const KeyTreeItem& a, const KeyTreeItem& b, const KeyTreeItem& root);

// The Shift form of a variant word's label: the word with every character
// that a literal character of its pattern (m_pNote) matched made a blank,
// so that only what the wildcards matched shows, each at its place. The
// word itself when the pattern does not match it. `matcher` is the caller's
// scratch matcher.
std::u16string FormatVariantMarkLabel(const KeyTreeItem& item, CWildMatcher& matcher);

// The clipboard text of a parent's children, in tree order: one line
// "%d , %s\n" with the count and the text each.
std::u16string FormatKeyTreeCopyText(const std::vector<KeyTreeItem>& children);

// How the variant panel's tree takes in the words the scanner finds: at most
// kWordsPerFill at a time, so the window stays responsive, and never more
// than kMaxItems items. The refresh calls Next while the scan runs and, once
// it has ended, on until IsComplete, so that every word found reaches the
// tree.
class CVariantTreeFill {
 public:
  // A call stops once the item count reaches a multiple of this.
  static constexpr int32_t kWordsPerFill = 100;
  // No word is added while the tree holds more items than this; the refresh
  // aborts the scan when Next reports more.
  static constexpr int32_t kMaxItems = 10000;

  // What one call adds: the root when the tree was empty, then the words.
  struct CStep {
    std::optional<KeyTreeItem> m_Root;
    std::vector<KeyTreeItem> m_Words;
  };

  // The tree was cleared: both counters 0.
  void Reset();
  // The items to add next, the root first when the tree is empty (its text
  // the keyword); each found word enters once, with its pattern as note.
  CStep Next(std::u16string_view keyword, const CVariantResults& found);
  // Whether nothing is left to add: every word found so far is in the
  // tree, or the tree is full.
  bool IsComplete(const CVariantResults& found) const;
  // Items in the tree, root included.
  int32_t GetItemCount() const { return m_ItemCount; }

 private:
  int32_t m_ItemCount = 0;
  int32_t m_WordsInTree = 0;
};
