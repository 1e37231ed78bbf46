// The text of PowerPoint 97-2003 presentations (ppt) from their compound
// file: the slides in the order of the presentation's list, then their
// speaker notes in the same order, as the text of a pptx comes out. A
// slide's text is every text atom of its drawing, in the order of its
// shapes, grouped shapes and table cells included; the placeholder texts
// of the slide list that its shapes point at stand where they point, and
// those no shape shows come after; a text that stands both in the list
// and in the drawing comes once. The masters, and with them their prompt
// texts ("Click to edit the title text format"), are not read, nor the
// filled-in slide numbers and dates. Reading stops once the text is longer
// than XDoc2txt writes.
#pragma once

#include <optional>
#include <string>

#include "converters/readers/compound_file.h"

namespace lv::convert {

// UTF-8 text; nothing when the presentation cannot be converted: it is no
// presentation, is encrypted, or is damaged (the file's Failure says why).
std::optional<std::string> PresentationBinaryText(CCompoundFile& file);

}  // namespace lv::convert
