// The four filter passes that Glyphsift runs over each reading of a file, and
// the emission of a filtered text as lines. Together they turn everything that
// is not Japanese or ASCII text into line breaks, so that only readable
// stretches reach the output.
#pragma once

#include "glyphsift/wide_buffer.h"

// Pass 1: every unit that is neither a control unit nor accepted becomes
// U+0001, which the later passes take for a control unit.
void MarkUnacceptedChars(CWideBuffer& text);

// Pass 2, from the last unit to the first: a control unit other than NUL,
// TAB, LF or CR becomes a space, and so does everything before it back to the
// previous NUL, TAB, LF or CR. Within a stretch only the text after its last
// bad unit survives.
void BlankBeforeBadChars(CWideBuffer& text);

// Pass 3: a unit is dropped when it and the next are both control units, or a
// control unit and a space, or two spaces, or a space and a control unit. The
// last unit is never kept.
void CollapseControlPairs(CWideBuffer& text);

// Pass 4: where the unit two places on is a control unit like this one, this
// unit and the next are dropped, so isolated single characters between breaks
// go. The last two units are never kept.
void DropIsolatedChars(CWideBuffer& text);

// The four passes in their order.
void FilterText(CWideBuffer& text);

// Appends the text to `output`: a run of control units becomes one CR LF,
// every other unit is copied. `lineBroken` says whether the output already
// ends in a break from a control unit; it starts false and carries over from
// one text to the next.
void EmitText(CWideBuffer& text, bool& lineBroken, CWideBuffer& output);
