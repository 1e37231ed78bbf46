/*
 * Loads the batch key files, cuts key lines, formats tree labels and clipboard text, provides the
 * sort comparisons, and paces how found variant words enter the tree. LoadBatchKeyFiles lists the
 * program folder and passes each path to ReadKeyFile, which loads it through CDocText and turns
 * each line, via LineAt and CutKeyLine, into a child item. CVariantTreeFill keeps two counters
 * between refreshes: items in the tree and words taken from CVariantResults. Next advances both
 * until a fill boundary, the item limit or the end of the words found so far.
 */
#include "mainwindow/model/key_tree_model.h"

#include <algorithm>

#include "foundation/file64.h"
#include "foundation/wild_matcher.h"
#include "indexer/doc_text.h"
#include "mainwindow/model/folder_files.h"
#include "platform/format.h"
#include "platform/program_folder.h"
#include "search/variant_search.h"

namespace {

// Key files are read as the files of the index are, shared with writers.
constexpr uint32_t kKeyFileOpenFlags = CFile64::modeRead | CFile64::shareDenyNone;

constexpr char16_t kShiftJisIdeographicSpace = 0x8140;

// These are the units at which CutKeyLine ends a key. A tab is also a control unit, so the order
// of the tests there decides how a tab is treated.
bool IsKeySeparator(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == kShiftJisIdeographicSpace; }

bool IsControl(char16_t unit) { return unit < 0x20; }

// The line of a loaded key file that starts at `line`: up to its CR, LF or
// terminator.
std::u16string_view LineAt(const char16_t* line) {
  const char16_t* end = line;
  while (*end != 0 && *end != u'\r' && *end != u'\n') ++end;
  return std::u16string_view(line, static_cast<size_t>(end - line));
}

CBatchKeyFile ReadKeyFile(CDocText& reader, const std::u16string& path) {
  CBatchKeyFile file;
  reader.SetPath(path);
  // The title is set before the load, so an unreadable file still gives a parent with its title
  // and no children.
  file.m_Parent.m_pText = reader.GetFileTitle();
  if (reader.LoadDirect(path, kKeyFileOpenFlags) != LOAD_DONE) return file;
  for (int32_t n = 0;; ++n) {
    const char16_t* start = reader.GetLine(n);
    // The loop ends at the first line whose first unit is the terminator.
    if (*start == 0) break;
    CKeyLine keyLine = CutKeyLine(LineAt(start));
    // Lines without a key leave no child.
    if (keyLine.m_Key.empty()) continue;
    file.m_Keys.push_back(KeyTreeItem{std::move(keyLine.m_Key), std::move(keyLine.m_Note), -1});
  }
  return file;
}

}  // namespace

CKeyLine CutKeyLine(std::u16string_view line) {
  size_t start = 0;
  while (start < line.size() && IsControl(line[start]) && !IsKeySeparator(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !IsKeySeparator(line[end]) && !IsControl(line[end])) ++end;
  CKeyLine result;
  result.m_Key.assign(line.substr(start, end - start));
  // The search starts at the key's start, so a key ended by a control unit still takes its note
  // from the first separator past it: "ab\x01cd ef" gives key "ab" and note "ef".
  const size_t separator = line.find_first_of(u" \t\u8140", start);
  if (separator != std::u16string_view::npos) result.m_Note.assign(line.substr(separator + 1));
  return result;
}

std::vector<CBatchKeyFile> LoadBatchKeyFiles(CWildMatcher& tables, const CFileTypeTable& fileTypes) {
  std::vector<CBatchKeyFile> files;
  std::vector<std::u16string> paths;
  // The pattern takes every entry of the folder.
  ListFolderFiles(lv::ProgramPath(kBatchKeyFolderName) + u"/*", paths);
  for (const std::u16string& path : paths) {
    // A new reader for each file, so nothing from one file's load stays for the next.
    CDocText reader;
    reader.SetCharTables(&tables);
    reader.m_pFileTypes = &fileTypes;
    files.push_back(ReadKeyFile(reader, path));
  }
  return files;
}

std::u16string FormatBatchKeyLabel(const KeyTreeItem& item) {
  return lv::FormatText(u"[%03d]%s → %s", item.m_HitCount, item.m_pText, item.m_pNote);
}

std::u16string FormatVariantWordLabel(const KeyTreeItem& item) {
  return lv::FormatText(u"[%03d]%s", item.m_HitCount, item.m_pText);
}

int32_t SumHitCounts(const std::vector<KeyTreeItem>& children) {
  int32_t sum = 0;
  // Children not searched (-1) count as 0: counts 3, -1 and 5 sum to 8.
  for (const KeyTreeItem& child : children) sum += std::max(child.m_HitCount, 0);
  return sum;
}

std::u16string FormatParentLabel(const KeyTreeItem& parent) { return FormatVariantWordLabel(parent); }

int CompareByKeyOrCount(const KeyTreeItem& a, const KeyTreeItem& b, bool byCount) {
  // Higher counts come first. Equal counts compare 0, with no tie broken by text.
  if (byCount) return a.m_HitCount == b.m_HitCount ? 0 : (a.m_HitCount > b.m_HitCount ? -1 : 1);
  return a.m_pText.compare(b.m_pText);
}

int CompareByEditDistance(const KeyTreeItem& a, const KeyTreeItem& b, const KeyTreeItem& root) {
  // Both distances are computed again on every comparison.
  const int32_t distanceA = LevenshteinDistance(a.m_pText, root.m_pText);
  const int32_t distanceB = LevenshteinDistance(b.m_pText, root.m_pText);
  if (distanceA != distanceB) return distanceA < distanceB ? -1 : 1;
  // Ties fall to length, then to the text, so only identical texts compare equal.
  if (a.m_pText.size() != b.m_pText.size()) return a.m_pText.size() < b.m_pText.size() ? -1 : 1;
  return a.m_pText.compare(b.m_pText);
}

std::u16string FormatVariantMarkLabel(const KeyTreeItem& item, CWildMatcher& matcher) {
  matcher.SetPattern(item.m_pNote);
  if (!matcher.MatchCapture(item.m_pText, CWildMatcher::MATCH_NOCASE, true)) return item.m_pText;
  std::u16string label = item.m_pText;
  const int64_t length = static_cast<int64_t>(label.size());
  // Segments after the last recorded one matched too, but where is not known.
  const int32_t recorded = std::min(matcher.m_SegmentCount, CWildMatcher::kMaxCaptures - 1);
  for (int32_t segment = 0; segment < recorded; ++segment) {
    const int32_t start = matcher.m_MatchStart[segment];
    // kCaptureEnd marks where the recorded starts end.
    if (start == CWildMatcher::kCaptureEnd) break;
    const std::u16string& units = matcher.m_Segments[static_cast<size_t>(segment)];
    for (size_t j = 0; j < units.size(); ++j) {
      // The anchors around the pattern fall before the word's start and
      // after its end.
      const int64_t at = static_cast<int64_t>(start) + static_cast<int64_t>(j);
      // A '?' matches any one unit, so that place keeps the word's own character; every literal
      // place becomes a blank.
      if (units[j] != u'?' && at >= 0 && at < length) label[static_cast<size_t>(at)] = u' ';
    }
  }
  return label;
}

std::u16string FormatKeyTreeCopyText(const std::vector<KeyTreeItem>& children) {
  std::u16string text;
  for (const KeyTreeItem& child : children) text += lv::FormatText(u"%d , %s\n", child.m_HitCount, child.m_pText);
  return text;
}

void CVariantTreeFill::Reset() {
  m_ItemCount = 0;
  m_WordsInTree = 0;
}

CVariantTreeFill::CStep CVariantTreeFill::Next(std::u16string_view keyword, const CVariantResults& found) {
  CStep step;
  // The root is added only while the tree is empty, and it counts as an item.
  if (m_ItemCount == 0) {
    step.m_Root = KeyTreeItem{std::u16string(keyword), std::u16string(), -1};
    ++m_ItemCount;
  }
  // The test is <=, so a word can still be added at exactly kMaxItems items, and the tree can
  // reach kMaxItems + 1 items, root included.
  while (m_ItemCount <= kMaxItems) {
    KeyTreeItem word;
    // No word at this index has been found yet; a later call resumes at m_WordsInTree.
    if (!found.GetAt(m_WordsInTree, word.m_pText, word.m_pNote)) break;
    step.m_Words.push_back(std::move(word));
    ++m_WordsInTree;
    // The first call adds the root (1 item) and 99 words, stopping at 100; the next call adds 100
    // words and stops at 200.
    if (++m_ItemCount % kWordsPerFill == 0) break;
  }
  return step;
}

bool CVariantTreeFill::IsComplete(const CVariantResults& found) const {
  // The result can become false again when the scanner finds more words.
  return m_WordsInTree >= found.GetCount() || m_ItemCount > kMaxItems;
}
