#include "indexer/multi_byte_decoder.h"

#include <algorithm>

#include "indexer/unit_writer.h"
#include "platform/code_page_detector.h"

namespace lv {
namespace {

// Shift-JIS and EUC-JP characters are at most three bytes long; EUC-JP has
// 192 sequences that wait for more bytes, Shift-JIS 61.
constexpr size_t kMaxSequenceBytes = 3;
constexpr size_t kMaxNodes = 1024;

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Copies the units into a table entry; false when they do not fit, or when
// they are more than the bytes they stand for (the decoder writes into room
// for one unit per byte).
template <size_t N>
bool SetUnits(std::array<char16_t, N>& units, uint8_t& count, const std::u16string& from, size_t bytes) {
  if (from.size() > units.size() || from.size() > bytes) return false;
  std::copy(from.begin(), from.end(), units.begin());
  count = static_cast<uint8_t>(from.size());
  return true;
}

}  // namespace

const CMultiByteDecoder* CMultiByteDecoder::For(int32_t codePage) {
  auto build = [](int32_t page) {
    CCodePageDetector converter;
    return Build(converter, page);
  };
  if (codePage == kCodePageShiftJis) {
    static const std::unique_ptr<CMultiByteDecoder> shiftJis = build(kCodePageShiftJis);
    return shiftJis.get();
  }
  if (codePage == kCodePageEucJp) {
    static const std::unique_ptr<CMultiByteDecoder> eucJp = build(kCodePageEucJp);
    return eucJp.get();
  }
  return nullptr;
}

// Every byte after every waiting sequence is given to the converter twice:
// as the start of a longer input, which tells whether the sequence waits for
// more and what it gives so far, and, where that ends in U+FFFD, as the
// whole input, which tells whether the byte was put back to be read afresh
// (ICU puts back a byte that cannot go on a sequence but can start one).
std::unique_ptr<CMultiByteDecoder> CMultiByteDecoder::Build(CCodePageDetector& converter, int32_t codePage) {
  if (!converter.IsSupported(codePage)) return nullptr;
  std::unique_ptr<CMultiByteDecoder> decoder(new CMultiByteDecoder);
  std::vector<CNode>& nodes = decoder->m_Nodes;
  std::vector<std::vector<uint8_t>> sequences = {{}};
  nodes.emplace_back();
  std::u16string soFar;
  std::u16string whole;
  for (size_t n = 0; n < nodes.size(); ++n) {
    std::vector<uint8_t> sequence = sequences[n];
    const size_t waitingBytes = sequence.size();
    sequence.push_back(0);
    for (int byte = 0; byte < 256; ++byte) {
      sequence.back() = static_cast<uint8_t>(byte);
      soFar.clear();
      converter.AppendUtf16OfPrefix(codePage, sequence, soFar);
      if (soFar.empty()) {
        // A sequence as long as a character that still waits: longer characters.
        if (sequence.size() >= kMaxSequenceBytes || nodes.size() >= kMaxNodes) return nullptr;
        CNode child;
        whole.clear();
        converter.AppendUtf16(codePage, sequence, whole);
        if (!SetUnits(child.m_EndUnits, child.m_EndUnitCount, whole, sequence.size())) return nullptr;
        CTransition& transition = nodes[n].m_Next[size_t(byte)];
        transition.m_Action = ACTION_WAIT;
        transition.m_Child = static_cast<uint16_t>(nodes.size());
        nodes.push_back(child);
        sequences.push_back(sequence);
        continue;
      }
      bool putBack = false;
      if (soFar.back() == kReplacementCharacter) {
        whole.clear();
        converter.AppendUtf16(codePage, sequence, whole);
        putBack = whole != soFar;
        if (putBack) {
          // The byte waits once more, from the start: what the input gives
          // when it ends there must be the start's own ending of it.
          const CTransition& fromStart = nodes[0].m_Next[size_t(byte)];
          if (n == 0 || fromStart.m_Action != ACTION_WAIT) return nullptr;
          const CNode& again = nodes[fromStart.m_Child];
          if (whole != soFar + std::u16string(again.m_EndUnits.data(), again.m_EndUnitCount)) return nullptr;
        }
      }
      CTransition& transition = nodes[n].m_Next[size_t(byte)];
      transition.m_Action = putBack ? ACTION_EMIT_REREAD : ACTION_EMIT;
      if (!SetUnits(transition.m_Units, transition.m_UnitCount, soFar, putBack ? waitingBytes : sequence.size())) {
        return nullptr;
      }
    }
  }
  decoder->MakeShortcuts();
  return decoder;
}

void CMultiByteDecoder::MakeShortcuts() {
  auto givesOneUnit = [](const CTransition& transition) {
    return transition.m_Action == ACTION_EMIT && transition.m_UnitCount == 1;
  };
  for (size_t byte = 0; byte < 256; ++byte) {
    const CTransition& transition = m_Nodes[0].m_Next[byte];
    m_SingleUnits[byte] = givesOneUnit(transition) ? transition.m_Units[0] : -1;
    if (transition.m_Action != ACTION_WAIT || m_PairUnits.size() / 256 >= 255) continue;
    const CNode& lead = m_Nodes[transition.m_Child];
    for (const CTransition& trail : lead.m_Next) {
      const bool pair = givesOneUnit(trail) && trail.m_Units[0] != kNotAPair;
      m_PairUnits.push_back(pair ? trail.m_Units[0] : kNotAPair);
    }
    m_PairRow[byte] = static_cast<uint8_t>(m_PairUnits.size() / 256);
  }
}

const uint8_t* CMultiByteDecoder::DecodeSequence(const uint8_t* in, const uint8_t* end, char16_t*& out) const {
  size_t node = 0;
  for (;;) {
    const CTransition& transition = m_Nodes[node].m_Next[*in];
    if (transition.m_Action == ACTION_WAIT) {
      node = transition.m_Child;
      if (++in == end) {
        out = std::copy_n(m_Nodes[node].m_EndUnits.data(), m_Nodes[node].m_EndUnitCount, out);
        return in;
      }
      continue;
    }
    out = std::copy_n(transition.m_Units.data(), transition.m_UnitCount, out);
    return transition.m_Action == ACTION_EMIT ? in + 1 : in;
  }
}

size_t CMultiByteDecoder::Append(std::span<const uint8_t> bytes, std::u16string& text) const {
  CStringUnits units(text);
  return Append(bytes, units);
}

size_t CMultiByteDecoder::Append(std::span<const uint8_t> bytes, CUnitText& text) const {
  CUnitWriter writer(text);
  char16_t* out = writer.Start();
  const uint8_t* in = bytes.data();
  const uint8_t* const end = in + bytes.size();
  while (in < end) {
    out = writer.MakeRoom(out);
    const uint8_t byte = *in;
    if (const int32_t unit = m_SingleUnits[byte]; unit >= 0) {
      *out++ = static_cast<char16_t>(unit);
      ++in;
      continue;
    }
    if (const size_t row = m_PairRow[byte]; row != 0 && end - in >= 2) {
      if (const char16_t unit = m_PairUnits[(row - 1) * 256 + in[1]]; unit != kNotAPair) {
        *out++ = unit;
        in += 2;
        continue;
      }
    }
    in = DecodeSequence(in, end, out);
  }
  return writer.Finish(out);
}

}  // namespace lv
