// A table-driven decoder of the stateless multi-byte code pages Shift-JIS
// (932, ICU's windows-31j) and EUC-JP (51932), which gives exactly what the
// detector's ICU converter gives, with its substitution of U+FFFD, without
// a converter or a lock per call. ConvertCodePage (indexer/code_page.h) uses
// it for every decode of these code pages.
//
// The table is read once per process from the converter itself: every byte
// sequence of up to three bytes that the converter tells apart, as the start
// of a longer input and as the end of the input. A code page whose converter
// behaves in a way the table cannot hold (a sequence longer than that, more
// units than bytes) gets no decoder and keeps its converter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "indexer/unit_writer.h"

namespace lv {

class CCodePageDetector;

class CMultiByteDecoder {
 public:
  // The decoder of 932 or 51932, built on first use; null for any other code
  // page, or when the converter cannot be read into a table.
  static const CMultiByteDecoder* For(int32_t codePage);

  // Reads the converter of the code page into a table; null as For says.
  static std::unique_ptr<CMultiByteDecoder> Build(CCodePageDetector& converter, int32_t codePage);

  // Appends the decoding of all `bytes` (a whole input) to `text`; returns
  // the units appended, never more than there are bytes.
  size_t Append(std::span<const uint8_t> bytes, CUnitText& text) const;
  size_t Append(std::span<const uint8_t> bytes, std::u16string& text) const;

 private:
  enum EAction : uint8_t {
    ACTION_EMIT,         // the byte ends a character (or a bad sequence): write the units, start afresh
    ACTION_EMIT_REREAD,  // the byte cannot go on the sequence: write the units, then read the byte afresh
    ACTION_WAIT,         // the byte goes on a character: go to the child node
  };
  static constexpr size_t kMaxUnits = 3;  // a bad three-byte sequence of EUC-JP gives three
  struct CTransition {
    std::array<char16_t, kMaxUnits> m_Units{};
    uint8_t m_UnitCount = 0;
    EAction m_Action = ACTION_EMIT;
    uint16_t m_Child = 0;
  };
  // One node per sequence that waits for more bytes; node 0 is the start.
  struct CNode {
    std::array<CTransition, 256> m_Next;
    std::array<char16_t, kMaxUnits> m_EndUnits{};  // what the sequence gives when the input ends in it
    uint8_t m_EndUnitCount = 0;
  };

  CMultiByteDecoder() = default;
  void MakeShortcuts();
  // Reads one character (or bad sequence) from the start node through the
  // nodes; returns where the next one starts.
  const uint8_t* DecodeSequence(const uint8_t* in, const uint8_t* end, char16_t*& out) const;

  // The common characters, looked up without the nodes: single bytes that
  // give one unit (-1 for the others), and two-byte codes that give one unit
  // (kNotAPair for the others, which go through the nodes), in a table of
  // 256 per lead byte.
  static constexpr char16_t kNotAPair = 0xFFFF;
  std::array<int32_t, 256> m_SingleUnits{};
  std::array<uint8_t, 256> m_PairRow{};  // row of the lead byte in m_PairUnits plus one; 0 for no lead byte
  std::vector<char16_t> m_PairUnits;
  std::vector<CNode> m_Nodes;
};

}  // namespace lv
