/*
 * Runs the filter passes in place on one UTF-16 buffer. Marking first turns every unaccepted unit
 * into U+0001, so the later passes only test for control units and spaces. Blanking runs
 * backwards, so that at each unit it already knows whether a bad unit follows in the same stretch.
 * The two dropping passes build a fresh buffer and copy it back. EmitText then turns the surviving
 * control units into line breaks.
 */
#include "glyphsift/text_filters.h"

#include "glyphsift/char_classes.h"

namespace {

// U+0001 is a control unit that does not end a stretch, so pass 2 blanks the stretch before every
// marked unit.
constexpr char16_t kMarkedUnit = 0x0001;

// NUL, TAB, LF and CR end a stretch; other control units are bad characters.
bool EndsStretch(char16_t unit) { return unit == 0 || unit == u'\t' || unit == u'\n' || unit == u'\r'; }

}  // namespace

void MarkUnacceptedChars(CWideBuffer& text) {
  const int32_t length = text.GetLength();
  for (int32_t i = 0; i < length; ++i) {
    const char16_t unit = text.GetAt(i);
    if (!IsControlUnit(unit) && !IsAcceptedChar(unit)) {
      text.SetAt(i, kMarkedUnit);
    }
  }
}

void BlankBeforeBadChars(CWideBuffer& text) {
  bool blanking = false;
  // Blanking switches on at a bad unit and off at a stretch end; e.g. "ab\x01cd\n" becomes "
  // cd\n".
  for (int32_t i = text.GetLength() - 1; i >= 0; --i) {
    const char16_t unit = text.GetAt(i);
    if (IsControlUnit(unit)) {
      if (EndsStretch(unit)) {
        blanking = false;
      } else {
        text.SetAt(i, u' ');
        blanking = true;
      }
    } else if (blanking) {
      text.SetAt(i, u' ');
    }
  }
}

void CollapseControlPairs(CWideBuffer& text) {
  CWideBuffer collapsed;
  const int32_t length = text.GetLength();
  // Each decision looks at the next unit; e.g. "a \n" keeps only "a", since the space precedes a
  // control unit.
  for (int32_t i = 0; i + 1 < length; ++i) {
    const char16_t unit = text.GetAt(i);
    const char16_t next = text.GetAt(i + 1);
    const bool unitIsBreak = IsControlUnit(unit);
    const bool nextIsBreak = IsControlUnit(next);
    const bool drop = (unitIsBreak && (nextIsBreak || next == u' ')) || (unit == u' ' && (next == u' ' || nextIsBreak));
    if (!drop) {
      collapsed.AppendChar(unit);
    }
  }
  text.CopyFrom(collapsed);
}

void DropIsolatedChars(CWideBuffer& text) {
  CWideBuffer kept;
  const int32_t length = text.GetLength();
  int32_t i = 0;
  while (i + 2 < length) {
    // For example, "\nx\nab" keeps only the second \n, because the first \n and the x are skipped
    // together.
    if (IsControlUnit(text.GetAt(i)) && IsControlUnit(text.GetAt(i + 2))) {
      i += 2;
    } else {
      kept.AppendChar(text.GetAt(i));
      i += 1;
    }
  }
  text.CopyFrom(kept);
}

void FilterText(CWideBuffer& text) {
  MarkUnacceptedChars(text);
  BlankBeforeBadChars(text);
  CollapseControlPairs(text);
  DropIsolatedChars(text);
}

void EmitText(CWideBuffer& text, bool& lineBroken, CWideBuffer& output) {
  const int32_t length = text.GetLength();
  for (int32_t i = 0; i < length; ++i) {
    const char16_t unit = text.GetAt(i);
    if (IsControlUnit(unit)) {
      if (!lineBroken) {
        output.AppendChar(u'\r');
        output.AppendChar(u'\n');
      }
      lineBroken = true;
    } else {
      output.AppendChar(unit);
      lineBroken = false;
    }
  }
}
