// The output of the UTF-8 decoder (indexer/utf_decoders.h) and of the
// multi-byte decoder (indexer/multi_byte_decoder.h): units are written into a
// piece on the stack and appended to the text a piece at a time, so that the
// text grows without being filled first and each unit is written to it once.
#pragma once

#include <cstddef>
#include <string>

namespace lv {

class CUnitWriter {
 public:
  // No step of a decoder writes more units than this.
  static constexpr size_t kMaxUnitsPerStep = 8;

  explicit CUnitWriter(std::u16string& text) : m_Text(text), m_OldLength(text.size()) {}
  CUnitWriter(const CUnitWriter&) = delete;
  CUnitWriter& operator=(const CUnitWriter&) = delete;

  // Where the units go; before each step the decoder makes room with
  // MakeRoom, which may append what is written and start the piece again.
  char16_t* Start() { return m_Piece; }
  char16_t* MakeRoom(char16_t* out) {
    if (out <= m_Piece + kPieceUnits - kMaxUnitsPerStep) return out;
    m_Text.append(m_Piece, size_t(out - m_Piece));
    return m_Piece;
  }
  // Appends the rest; returns the units appended to the text in all.
  size_t Finish(char16_t* out) {
    m_Text.append(m_Piece, size_t(out - m_Piece));
    return m_Text.size() - m_OldLength;
  }

 private:
  static constexpr size_t kPieceUnits = 0x2000;

  std::u16string& m_Text;
  const size_t m_OldLength;
  char16_t m_Piece[kPieceUnits];
};

}  // namespace lv
