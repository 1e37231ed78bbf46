#include "mainwindow/model/text_offsets.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/utf16.h"

namespace {

TEST(TextOffsetsTest, CountsASurrogatePairAsTwoUnitsOfFourBytes) {
  const std::string text = "a\xC3\xA9\xE3\x81\x82\xF0\xA0\xAE\xB7z";  // a é あ 𠮷 z
  EXPECT_EQ(Utf16LengthOfUtf8(text), 6);
  struct CCase {
    int32_t m_Units;
    int32_t m_Bytes;
  };
  for (const CCase& sample : std::vector<CCase>{{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 6}, {5, 10}, {6, 11}, {9, 11}}) {
    SCOPED_TRACE(sample.m_Units);
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, sample.m_Units), sample.m_Bytes);
  }
  EXPECT_EQ(Utf16LengthOfUtf8(std::string_view(text).substr(0, 10)), 5);
}

TEST(TextOffsetsTest, PositionsInScannedLines_WalkEachLineFromItsStart) {
  // "aé𠮷z" at offset 10, byte 100; "x" of a later line at offset 20, byte
  // 200 (the text between them was not read).
  const std::vector<CScanLine> lines = {{10, u"a\u00E9\U00020BB7z"}, {20, u"x"}};
  struct CCase {
    int32_t m_Offset;
    int32_t m_Position;
  };
  const std::vector<CCase> cases = {{10, 100},
                                    {11, 101},
                                    {12, 103},
                                    {13, 103} /* inside the pair: before it */,
                                    {14, 107},
                                    {15, 108},
                                    {17, -1} /* not read */,
                                    {20, 200},
                                    {21, 201},
                                    {22, -1} /* beyond every line */};
  std::vector<int32_t> offsets;
  for (const CCase& sample : cases) offsets.push_back(sample.m_Offset);
  const std::vector<int32_t> positions = PositionsInScannedLines(lines, {100, 200}, offsets);
  ASSERT_EQ(positions.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(positions[i], cases[i].m_Position) << cases[i].m_Offset;
}

// The characters of the texts below: one to four bytes, and lone
// surrogates, which the editor shows as U+FFFD.
const std::u16string kMixedCharacters[] = {u"a",
                                           u"\u00E9",
                                           u"\u3042",
                                           u"\U00020BB7",
                                           u"\r\n",
                                           std::u16string(1, char16_t{0xD800}),
                                           std::u16string(1, char16_t{0xDC80})};

TEST(TextOffsetsTest, ForEachUtf8Piece_HandsTheTextInBoundedPiecesThroughOneBuffer) {
  // Three pieces and a bit, with a pair across each place where a piece
  // would end by length alone.
  std::u16string text;
  for (int32_t i = 0; text.size() < 3 * kPanePieceUnits + 100; ++i) {
    text += text.size() % kPanePieceUnits == kPanePieceUnits - 1 ? kMixedCharacters[3] : kMixedCharacters[i % 7];
  }
  ASSERT_TRUE(lv::IsHighSurrogate(text[kPanePieceUnits - 1]) && lv::IsHighSurrogate(text[2 * kPanePieceUnits - 1]));
  std::string joined;
  std::set<const char*> buffers;
  size_t units = 0;
  int32_t pieces = 0;
  ForEachUtf8Piece(text, [&](std::string_view utf8, int32_t pieceUnits) {
    ++pieces;
    EXPECT_LE(pieceUnits, kPanePieceUnits);
    units += static_cast<size_t>(pieceUnits);
    EXPECT_FALSE(lv::IsLowSurrogate(text[units - pieceUnits]) && lv::IsHighSurrogate(text[units - pieceUnits - 1]))
        << "a piece starts inside a pair at " << units - pieceUnits;
    EXPECT_EQ(Utf16LengthOfUtf8(utf8), pieceUnits);
    buffers.insert(utf8.data());
    joined.append(utf8);
  });
  EXPECT_EQ(units, text.size());
  EXPECT_EQ(pieces, 4);
  EXPECT_EQ(buffers.size(), 1u) << "every piece in the same buffer";
  EXPECT_EQ(joined, lv::Utf16ToUtf8(lv::ReplaceLoneSurrogates(text)));
  EXPECT_EQ(Utf8LengthOfUtf16(text), static_cast<int64_t>(joined.size()));
}

TEST(TextOffsetsTest, OffsetIndex_AfterALoadAndEditsAnywhere_EveryPlaceHoldsInBothCounts) {
  std::mt19937 random(31);
  const auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
  const auto mixedText = [&](size_t units) {
    std::u16string text;
    while (text.size() < units) text += kMixedCharacters[pick(std::size(kMixedCharacters))];
    return text;
  };
  // The editor's text and the index, loaded as the pane loads them.
  std::string utf8;
  COffsetIndex index;
  COffsetPair end;
  ForEachUtf8Piece(mixedText(3 * kPanePieceUnits), [&](std::string_view piece, int32_t units) {
    utf8.append(piece);
    end.m_Offset += units;
    end.m_Position += static_cast<int32_t>(piece.size());
    index.Append(end);
  });
  // The character boundary at or after a byte of the editor's text, and its
  // offset (counted from the start unless known).
  const auto placeAt = [&](size_t position, int32_t offset = -1) {
    while (position < utf8.size() && (static_cast<unsigned char>(utf8[position]) & 0xC0) == 0x80) ++position;
    if (offset < 0) offset = Utf16LengthOfUtf8(std::string_view(utf8).substr(0, position));
    return COffsetPair{offset, static_cast<int32_t>(position)};
  };
  const auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    const std::vector<COffsetPair>& places = index.GetPlaces();
    ASSERT_FALSE(places.empty());
    // One walk over the text for all places, which must come in text order.
    COffsetPair walked;
    for (size_t i = 0; i < places.size(); ++i) {
      ASSERT_LE(walked.m_Position, places[i].m_Position) << "place " << i;
      const std::string_view between =
          std::string_view(utf8).substr(walked.m_Position, places[i].m_Position - walked.m_Position);
      walked = {walked.m_Offset + Utf16LengthOfUtf8(between), places[i].m_Position};
      ASSERT_EQ(places[i], placeAt(static_cast<size_t>(walked.m_Position), walked.m_Offset)) << "place " << i;
      if (i > 0) {
        EXPECT_LE(places[i].m_Offset - places[i - 1].m_Offset, 3 * kPanePieceUnits) << "places stay close";
      }
    }
    const COffsetPair probe = placeAt(pick(utf8.size() + 1));
    EXPECT_LE(index.BeforePosition(probe.m_Position).m_Position, probe.m_Position);
    EXPECT_LE(index.BeforeOffset(probe.m_Offset).m_Offset, probe.m_Offset);
    EXPECT_GE(index.BeforeOffset(probe.m_Offset).m_Offset, probe.m_Offset - 3 * kPanePieceUnits);
  };
  check("the load");
  for (int32_t edit = 0; edit < 60; ++edit) {
    const COffsetPair at = placeAt(pick(utf8.size() + 1));
    if (edit % 2 == 0) {
      // Now and then longer than a piece: it gets places of its own.
      const std::string inserted =
          lv::Utf16ToUtf8(lv::ReplaceLoneSurrogates(mixedText(edit % 10 == 0 ? 4 * kPanePieceUnits : pick(40) + 1)));
      utf8.insert(static_cast<size_t>(at.m_Position), inserted);
      index.Insert(at, inserted);
      check("an insertion");
    } else {
      const COffsetPair to = placeAt(static_cast<size_t>(at.m_Position) + pick(edit % 7 == 0 ? 60000 : 50));
      index.Remove(at, to.m_Position - at.m_Position, to.m_Offset - at.m_Offset);
      utf8.erase(static_cast<size_t>(at.m_Position), static_cast<size_t>(to.m_Position - at.m_Position));
      check("a removal");
    }
    if (HasFatalFailure()) return;
  }
}

}  // namespace
