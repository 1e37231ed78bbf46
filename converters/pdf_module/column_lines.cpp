#include "converters/pdf_module/column_lines.h"

#include <algorithm>
#include <optional>

namespace lv::pdf {

namespace {

// Measures in font sizes (the larger of two pieces'). An upright character
// of a column stands alone in poppler's word, is at most this wide (a
// full-width character is one size wide) ...
constexpr double kMaxUprightWidth = 1.2;
// ... and stands this far below the baseline of the one above it: one size
// when set solid, a little more on a character grid. Lines of horizontal
// text of one character each, one under the other, are set further apart
// (ordinary line spacing is 1.3 sizes and more) and stay lines.
constexpr double kMinUprightStep = 0.5;
constexpr double kMaxUprightStep = 1.25;
// A piece that runs down the column (a vertical font's characters, a Latin
// word turned) begins at most this far above the end of the piece before
// it, or this far below. Between two such pieces a gap wider than a word
// break of poppler's is a space; beside an upright character, whose box
// tells no gap, there is none (a turned digit in 第3四半期).
constexpr double kMaxOverlap = 0.5;
constexpr double kMaxGap = 1.0;
constexpr double kMinSpace = 0.1;

// Poppler's rotations: 0 upright, 1 turned to run down the page (and the
// characters of a vertical font).
constexpr int kUpright = 0;
constexpr int kRunningDown = 1;

struct CPiece {
  double m_Left, m_Top, m_Right, m_Bottom;
  double m_Baseline;
  double m_Size;
  int m_Rotation;
  int m_Length;  // characters
};

CPiece PieceOf(const TextWord& word) {
  CPiece piece{};
  word.getBBox(&piece.m_Left, &piece.m_Top, &piece.m_Right, &piece.m_Bottom);
  piece.m_Baseline = word.getBaseline();
  piece.m_Size = word.getFontSize();
  piece.m_Rotation = word.getRotation();
  piece.m_Length = word.getLength();
  return piece;
}

// A character set upright in a column, or a piece running down one.
bool CanStandInColumn(const CPiece& piece) {
  if (piece.m_Rotation == kRunningDown) return true;
  return piece.m_Rotation == kUpright && piece.m_Length == 1 &&
         piece.m_Right - piece.m_Left <= kMaxUprightWidth * piece.m_Size;
}

// What joins `below` to `above` when it continues the column that `above`
// stands in: nothing or a space; no value when it does not.
std::optional<std::string> ColumnJoint(const CPiece& above, const CPiece& below) {
  if (!CanStandInColumn(above) || !CanStandInColumn(below)) return std::nullopt;
  const double shared = std::min(above.m_Right, below.m_Right) - std::max(above.m_Left, below.m_Left);
  const double narrower = std::min(above.m_Right - above.m_Left, below.m_Right - below.m_Left);
  if (shared < narrower / 2) return std::nullopt;
  const double size = std::max(above.m_Size, below.m_Size);
  if (size <= 0) return std::nullopt;
  // The box of an upright character is as tall as its font's ascent and
  // descent, whatever step the column takes: the baselines tell the step.
  if (above.m_Rotation == kUpright && below.m_Rotation == kUpright) {
    const double step = below.m_Baseline - above.m_Baseline;
    if (step < kMinUprightStep * size || step > kMaxUprightStep * size) return std::nullopt;
    return std::string();
  }
  const double gap = below.m_Top - above.m_Bottom;
  if (gap < -kMaxOverlap * size || gap > kMaxGap * size) return std::nullopt;
  const bool bothRunDown = above.m_Rotation == kRunningDown && below.m_Rotation == kRunningDown;
  return std::string(bothRunDown && gap > kMinSpace * size ? " " : "");
}

bool IsBreak(const std::string& piece) { return piece == " " || piece == "\n"; }

}  // namespace

void RecordPiece(void* pieces, const char* bytes, int length) {
  static_cast<std::vector<std::string>*>(pieces)->emplace_back(bytes, static_cast<size_t>(length));
}

std::string ColumnLines(const std::vector<std::string>& pieces, TextWordList& words, const std::string& tail) {
  // Poppler writes each word as one piece, then a space or a line end, or
  // nothing when the next word follows without a gap; no word holds a
  // blank, so no word is taken for what follows one. The pieces past the
  // last word end the page. Every piece is kept, in its order.
  std::string text;
  size_t at = 0;
  const int count = words.getLength();
  for (int index = 0; index < count && at < pieces.size(); ++index) {
    text += pieces[at++];
    if (at == pieces.size() || !IsBreak(pieces[at])) continue;
    const std::string& written = pieces[at++];
    std::optional<std::string> joint;
    if (written == "\n" && index + 1 < count) {
      joint = ColumnJoint(PieceOf(*words.get(index)), PieceOf(*words.get(index + 1)));
    }
    text += joint.value_or(written);
  }
  text += tail;
  for (; at < pieces.size(); ++at) text += pieces[at];
  return text;
}

}  // namespace lv::pdf
