// The output of the UTF-8 decoder (indexer/utf_decoders.h) and of the
// multi-byte decoder (indexer/multi_byte_decoder.h): units are written into a
// piece on the stack and appended to the text a piece at a time, so that the
// text grows without being filled first and each unit is written to it once.
// The text is a string, or any other store of units (CUnitText): the
// document reader decodes straight into its own text buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lv {

// A store that decoded units are appended to.
class CUnitText {
 public:
  virtual ~CUnitText() = default;
  // Throws std::bad_alloc when the store cannot grow.
  virtual void Append(const char16_t* units, size_t count) = 0;
  virtual void Reserve(size_t units) = 0;
  // Keeps the first `size` units; a larger size keeps all.
  virtual void Truncate(size_t size) = 0;
  virtual std::u16string_view View() const = 0;
  // The string behind the store, for a converter that writes into strings
  // only; null when there is none.
  virtual std::u16string* String() { return nullptr; }
  size_t Size() const { return View().size(); }
};

class CStringUnits final : public CUnitText {
 public:
  explicit CStringUnits(std::u16string& text) : m_Text(text) {}
  void Append(const char16_t* units, size_t count) override { m_Text.append(units, count); }
  void Reserve(size_t units) override { m_Text.reserve(units); }
  void Truncate(size_t size) override {
    if (size < m_Text.size()) m_Text.resize(size);
  }
  std::u16string_view View() const override { return m_Text; }
  std::u16string* String() override { return &m_Text; }

 private:
  std::u16string& m_Text;
};

class CUnitWriter {
 public:
  // No step of a decoder writes more units than this.
  static constexpr size_t kMaxUnitsPerStep = 8;

  explicit CUnitWriter(CUnitText& text) : m_Text(text), m_OldLength(text.Size()) {}
  CUnitWriter(const CUnitWriter&) = delete;
  CUnitWriter& operator=(const CUnitWriter&) = delete;

  // Where the units go; before each step the decoder makes room with
  // MakeRoom, which may append what is written and start the piece again.
  char16_t* Start() { return m_Piece; }
  char16_t* MakeRoom(char16_t* out) {
    if (out <= m_Piece + kPieceUnits - kMaxUnitsPerStep) return out;
    m_Text.Append(m_Piece, size_t(out - m_Piece));
    return m_Piece;
  }
  // Appends the rest; returns the units appended to the text in all.
  size_t Finish(char16_t* out) {
    m_Text.Append(m_Piece, size_t(out - m_Piece));
    return m_Text.Size() - m_OldLength;
  }

 private:
  static constexpr size_t kPieceUnits = 0x2000;

  CUnitText& m_Text;
  const size_t m_OldLength;
  char16_t m_Piece[kPieceUnits];
};

}  // namespace lv
