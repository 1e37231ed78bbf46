/*
 * Builds the two streams of a binary slide-show file and wraps them in a compound file.
 * PresentationStreams may first write an earlier slide and its edit. It then writes the document
 * record with its slide lists, the main master, the slides and the notes pages, and last a persist
 * directory and user edit. That directory maps persist ids 1 on to the offsets of those records in
 * that order, and the Current User stream points at the edit. Every record comes from SlideRecord,
 * and containers wrap the bytes of their children.
 */
#include "tests/support/doc_writer/presentation_binary_writer.h"

#include "tests/support/doc_writer/compound_file_writer.h"
#include "tests/support/doc_writer/doc_writer.h"

namespace lv::test {

namespace {

constexpr uint16_t kDocument = 0x03E8, kDocumentAtom = 0x03E9, kSlide = 0x03EE, kSlideAtom = 0x03EF, kNotes = 0x03F0,
                   kNotesAtom = 0x03F1, kSlidePersistAtom = 0x03F3, kMainMaster = 0x03F8, kDrawing = 0x040C,
                   kOutlineTextRefAtom = 0x0F9E, kTextHeaderAtom = 0x0F9F, kTextCharsAtom = 0x0FA0,
                   kTextBytesAtom = 0x0FA8, kSlideListWithText = 0x0FF0, kUserEditAtom = 0x0FF5,
                   kCurrentUserAtom = 0x0FF6, kSlideNumberAtom = 0x0FD8, kPersistDirectoryAtom = 0x1772;
// Office drawing records: the drawing, a group, a shape, the shape's
// properties and its text box.
constexpr uint16_t kDrawingContainer = 0xF002, kGroupContainer = 0xF003, kShapeContainer = 0xF004, kShapeAtom = 0xF00A,
                   kClientTextbox = 0xF00D;
constexpr uint32_t kPlainToken = 0xE391C05F, kEncryptedToken = 0xF3D1C4DF;
constexpr uint32_t kMasterId = 0x80000000, kFirstSlideId = 256, kFirstNotesId = 0x100;

std::string Le32Of(uint32_t value) {
  std::string bytes;
  Put32(&bytes, value);
  return bytes;
}

// A text header (the text's kind: 4, other) and the text's atom.
std::string TextAtoms(const std::string& text, uint32_t kind = 4) {
  std::u16string units = Utf16Units(text);
  bool eightBit = true;
  for (char16_t& c : units) {
    if (c == u'\n') c = u'\r';
    eightBit = eightBit && c < 0x100;
  }
  std::string body;
  for (const char16_t c : units) {
    if (eightBit) {
      body.push_back(static_cast<char>(c));
    } else {
      Put16(&body, c);
    }
  }
  return SlideRecord(kTextHeaderAtom, Le32Of(kind)) + SlideRecord(eightBit ? kTextBytesAtom : kTextCharsAtom, body);
}

std::string ShapeRecords(const CSlideShape& shape) {
  // A group's first child is the container of the group's own shape, an atom of eight zero bytes;
  // nested groups recurse.
  if (!shape.m_Group.empty()) {
    std::string children =
        SlideRecord(kShapeContainer, SlideRecord(kShapeAtom, std::string(8, '\0'), 0, false), 0, true);
    for (const CSlideShape& child : shape.m_Group) children += ShapeRecords(child);
    return SlideRecord(kGroupContainer, children, 0, true);
  }
  std::string textbox;
  // A list text reference wins over the slide number flag, which wins over the shape's own text.
  if (shape.m_ListText) {
    textbox = SlideRecord(kOutlineTextRefAtom, Le32Of(*shape.m_ListText));
  } else if (shape.m_SlideNumber) {
    textbox = TextAtoms("*") + SlideRecord(kSlideNumberAtom, Le32Of(0));
  } else {
    textbox = TextAtoms(shape.m_Text);
  }
  return SlideRecord(kShapeContainer,
                     SlideRecord(kShapeAtom, std::string(8, '\0')) + SlideRecord(kClientTextbox, textbox, 0, true), 0,
                     true);
}

std::string DrawingRecords(const std::vector<CSlideShape>& shapes) {
  std::string group = SlideRecord(kShapeContainer, SlideRecord(kShapeAtom, std::string(8, '\0')), 0, true);
  for (const CSlideShape& shape : shapes) group += ShapeRecords(shape);
  return SlideRecord(kDrawing, SlideRecord(kDrawingContainer, SlideRecord(kGroupContainer, group, 0, true), 0, true), 0,
                     true);
}

// 24 bytes: 12 zero, the master's id, the notes page's id (0 for none), then 4 zero.
std::string SlideAtom(uint32_t notesId) {
  std::string body(12, '\0');
  body += Le32Of(kMasterId) + Le32Of(notesId);
  body.append(4, '\0');
  return SlideRecord(kSlideAtom, body);
}

// 20 bytes: persist id, 0, the number of text header and atom pairs following in the slide list,
// the slide's id, 0.
std::string PersistAtom(uint32_t persistId, uint32_t texts, uint32_t id) {
  return SlideRecord(kSlidePersistAtom, Le32Of(persistId) + Le32Of(0) + Le32Of(texts) + Le32Of(id) + Le32Of(0));
}

// A persist directory of ids from `first` on at `offsets`, and a user
// edit of it after the edit at `lastEdit`.
std::string EditRecords(uint32_t first, const std::vector<uint32_t>& offsets, uint32_t directoryAt, uint32_t lastEdit,
                        bool encrypted) {
  // The shift binds before the bar: first 1 with 5 offsets gives 0x00500001, the count in the top
  // 12 bits.
  std::string directory = Le32Of(first | static_cast<uint32_t>(offsets.size()) << 20);
  for (const uint32_t offset : offsets) directory += Le32Of(offset);
  // Seven four-byte fields, 28 bytes without encryption; the sixth is the next free persist id,
  // first plus the count.
  std::string edit = Le32Of(kFirstSlideId) + std::string("\0\0\0\x03", 4) + Le32Of(lastEdit) + Le32Of(directoryAt) +
                     Le32Of(1) + Le32Of(first + static_cast<uint32_t>(offsets.size())) + Le32Of(1);
  if (encrypted) edit += Le32Of(first + static_cast<uint32_t>(offsets.size()));
  return SlideRecord(kPersistDirectoryAtom, directory) + SlideRecord(kUserEditAtom, edit);
}

}  // namespace

std::string SlideRecord(uint16_t type, const std::string& body, uint16_t instance, bool container) {
  std::string record;
  // Instance in the top twelve bits, version in the low four: instance 2 as a container gives
  // 0x002F.
  Put16(&record, static_cast<uint32_t>(instance) << 4 | (container ? 0xF : 0));
  Put16(&record, type);
  Put32(&record, static_cast<uint32_t>(body.size()));
  return record + body;
}

CPresentationStreams PresentationStreams(const std::vector<CSlide>& slides, const CPresentationOptions& options) {
  // Persist ids: 1 the document, 2 the master, then the slides, then the
  // notes pages.
  const uint32_t firstSlide = 3;
  // Notes pages take ids after the last slide: with 3 slides they start at 6.
  const uint32_t firstNotes = firstSlide + static_cast<uint32_t>(slides.size());
  std::string stream;
  uint32_t earlierEdit = 0;
  // The earlier edit gives the first slide's persist id 3 its own slide at offset 0; the last
  // directory maps id 3 again.
  if (!options.m_EarlierFirstSlideText.empty()) {
    const uint32_t slideAt = static_cast<uint32_t>(stream.size());
    stream +=
        SlideRecord(kSlide, SlideAtom(0) + DrawingRecords({{options.m_EarlierFirstSlideText, {}, {}, false}}), 0, true);
    const uint32_t directoryAt = static_cast<uint32_t>(stream.size());
    const std::string edit = EditRecords(firstSlide, {slideAt}, directoryAt, 0, false);
    // EditRecords returns the directory record and then the user edit of 8 header and 28 body
    // bytes, so this lands on the user edit's header.
    earlierEdit = directoryAt + static_cast<uint32_t>(edit.size()) - (8 + 28);
    stream += edit;
  }

  std::string masters = PersistAtom(2, 1, kMasterId) + TextAtoms(options.m_MasterPrompt, 0);
  std::string slideList, notesList;
  uint32_t notesCount = 0;
  for (size_t index = 0; index < slides.size(); ++index) {
    const CSlidePage& page = slides[index].m_Page;
    slideList += PersistAtom(firstSlide + static_cast<uint32_t>(index), static_cast<uint32_t>(page.m_ListTexts.size()),
                             kFirstSlideId + static_cast<uint32_t>(index));
    for (const std::string& text : page.m_ListTexts) slideList += TextAtoms(text, 1);
    // Notes ids count only slides that have notes, in slide order, the order the notes records are
    // written below.
    if (slides[index].m_Notes) {
      notesList += PersistAtom(firstNotes + notesCount, 0, kFirstNotesId + notesCount);
      ++notesCount;
    }
  }
  std::vector<uint32_t> offsets;
  // Offsets are pushed in persist id order (document, master, slides, notes), since the directory
  // maps ids from 1 consecutively.
  offsets.push_back(static_cast<uint32_t>(stream.size()));
  stream += SlideRecord(kDocument,
                        SlideRecord(kDocumentAtom, std::string(40, '\0')) +
                            SlideRecord(kSlideListWithText, masters, 1, true) +
                            SlideRecord(kSlideListWithText, slideList, 0, true) +
                            (notesCount ? SlideRecord(kSlideListWithText, notesList, 2, true) : ""),
                        0, true);
  offsets.push_back(static_cast<uint32_t>(stream.size()));
  stream += SlideRecord(kMainMaster, DrawingRecords({{options.m_MasterPrompt, {}, {}, false}}), 0, true);
  uint32_t notesId = kFirstNotesId;
  for (const CSlide& slide : slides) {
    offsets.push_back(static_cast<uint32_t>(stream.size()));
    // notesId advances like notesCount above, so each slide's atom names the id its notes page was
    // listed under.
    stream +=
        SlideRecord(kSlide, SlideAtom(slide.m_Notes ? notesId++ : 0) + DrawingRecords(slide.m_Page.m_Shapes), 0, true);
  }
  uint32_t slideId = kFirstSlideId;
  for (const CSlide& slide : slides) {
    // Advanced for every slide, so a notes page names its own slide's id even when earlier slides
    // had no notes.
    const uint32_t forSlide = slideId++;
    if (!slide.m_Notes) continue;
    offsets.push_back(static_cast<uint32_t>(stream.size()));
    stream += SlideRecord(
        kNotes,
        SlideRecord(kNotesAtom, Le32Of(forSlide) + std::string(4, '\0')) + DrawingRecords(slide.m_Notes->m_Shapes), 0,
        true);
  }
  const uint32_t directoryAt = static_cast<uint32_t>(stream.size());
  const std::string edit = EditRecords(1, offsets, directoryAt, earlierEdit, false);
  CPresentationStreams streams;
  streams.m_LastEdit = directoryAt + static_cast<uint32_t>(edit.size()) - (8 + 28);
  stream += edit;
  streams.m_Document = stream;

  // The token follows m_Encrypted; the offset leads a reader to the last user edit.
  std::string user =
      Le32Of(0x14) + Le32Of(options.m_Encrypted ? kEncryptedToken : kPlainToken) + Le32Of(streams.m_LastEdit);
  Put16(&user, 4);       // the user name's length
  Put16(&user, 0x03F4);  // the file's version
  user += std::string("\x03\x00\x00\x00", 4) + "user" + Le32Of(8);
  streams.m_CurrentUser = SlideRecord(kCurrentUserAtom, user);
  return streams;
}

std::string PresentationFile(const CPresentationStreams& streams, uint32_t sectorBytes) {
  return CompoundFile({{"PowerPoint Document", streams.m_Document}, {"Current User", streams.m_CurrentUser}},
                      sectorBytes);
}

std::string PresentationFile(const std::vector<CSlide>& slides, const CPresentationOptions& options) {
  return PresentationFile(PresentationStreams(slides, options));
}

}  // namespace lv::test
