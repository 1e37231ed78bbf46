// Offsets between the program's UTF-16 text and the UTF-8 bytes the preview
// pane's editor (Scintilla) counts in. The pane hands its text to the editor
// in pieces, keeps where the pieces meet in both counts, and maps every
// offset it is given or gives back from the nearest of those places.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "mainwindow/model/highlight_scan.h"

// The UTF-16 units of `utf8`: one per sequence of one to three bytes, two
// per four-byte sequence (a surrogate pair).
int32_t Utf16LengthOfUtf8(std::string_view utf8);

// The number of leading bytes of `utf8` that hold its first `units` UTF-16
// units. An offset between the two units of a pair stops before the pair;
// one past the end gives the whole length.
int32_t Utf8PrefixOfUtf16Units(std::string_view utf8, int32_t units);

// The bytes of `text` as UTF-8, a lone surrogate as U+FFFD.
int64_t Utf8LengthOfUtf16(std::u16string_view text);

// The pane hands its text to the editor in pieces of at most this many
// UTF-16 units, and an offset index keeps a place at least this often, so
// that no conversion walks more than one piece of text.
inline constexpr int32_t kPanePieceUnits = 0x4000;

// Calls onPiece(utf8, units) for the pieces of `text` in order: UTF-8, with
// every lone surrogate as U+FFFD, of at most kPanePieceUnits units each
// (`units` of them), never between the two units of a pair. Every piece is
// converted into the same buffer: the text is never copied whole.
void ForEachUtf8Piece(std::u16string_view text,
                      const std::function<void(std::string_view utf8, int32_t units)>& onPiece);

// One place of the pane's text in both counts: UTF-16 units before it and
// the editor's bytes before it.
struct COffsetPair {
  int32_t m_Offset = 0;
  int32_t m_Position = 0;
  bool operator==(const COffsetPair&) const = default;
};

// Places of the pane's text in both counts, in text order from its start:
// one where each piece of a load ended, and moved with every edit, so that a
// conversion starts from the nearest place before it instead of from the
// start of its line.
class COffsetIndex {
 public:
  // Only the start of the text.
  void Reset();
  // A place after every one known (the end of a piece the editor took).
  void Append(COffsetPair place);
  // The last place at or before an offset, or a byte position.
  COffsetPair BeforeOffset(int32_t offset) const;
  COffsetPair BeforePosition(int32_t position) const;
  // The editor took `utf8` in at `at`: the places after it move on, and an
  // insertion longer than a piece gets places of its own.
  void Insert(COffsetPair at, std::string_view utf8);
  // The editor gives up `bytes` bytes holding `units` units from `at`: the
  // places inside go and those after them move back.
  void Remove(COffsetPair at, int32_t bytes, int32_t units);
  const std::vector<COffsetPair>& GetPlaces() const { return m_Places; }

 private:
  std::vector<COffsetPair> m_Places{COffsetPair{}};
};

// The editor's byte positions of `offsets` inside the lines a rescan read,
// line i starting at byte starts[i]. The offsets must not decrease: the
// lines' text is walked once for all of them, so the work is that of the
// text read, however long the lines are beyond it. An offset in no line
// gives -1; one between the two units of a pair stops before the pair.
std::vector<int32_t> PositionsInScannedLines(const std::vector<CScanLine>& lines, const std::vector<int32_t>& starts,
                                             const std::vector<int32_t>& offsets);
