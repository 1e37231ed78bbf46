#include "converters/readers/presentation_binary.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "converters/readers/little_endian.h"
#include "converters/readers/text_encoding.h"
#include "converters/readers/text_out.h"

namespace lv::convert {

namespace {

// A record: 4 bits of version (0xF for a container of records), 12 bits of
// instance, 16 of type, 32 of body length, then the body.
constexpr size_t kHeaderBytes = 8;
constexpr uint16_t kContainerVersion = 0xF;

// The record types read here.
constexpr uint16_t kDocument = 0x03E8;
constexpr uint16_t kSlide = 0x03EE;
constexpr uint16_t kSlideAtom = 0x03EF;
constexpr uint16_t kNotes = 0x03F0;
constexpr uint16_t kSlidePersistAtom = 0x03F3;
constexpr uint16_t kDrawing = 0x040C;
constexpr uint16_t kOutlineTextRefAtom = 0x0F9E;
constexpr uint16_t kTextHeaderAtom = 0x0F9F;
constexpr uint16_t kTextCharsAtom = 0x0FA0;
constexpr uint16_t kTextBytesAtom = 0x0FA8;
constexpr uint16_t kSlideListWithText = 0x0FF0;
constexpr uint16_t kUserEditAtom = 0x0FF5;
constexpr uint16_t kCurrentUserAtom = 0x0FF6;
constexpr uint16_t kPersistDirectoryAtom = 0x1772;
constexpr uint16_t kClientTextbox = 0xF00D;
// Characters that a shape's text holds in place of what the slide fills in
// (slide number, dates, header, footer), each named by its position.
constexpr uint16_t kFilledInAtoms[] = {0x0FD8, 0x0FF7, 0x0FF8, 0x0FF9, 0x0FFA, 0x1015};

// The slide lists of the document: slides, masters and notes pages.
constexpr uint16_t kSlidesList = 0;
constexpr uint16_t kNotesList = 2;

// Current User: after its record header, the atom's size, a token that
// tells an encrypted presentation, and where the last edit of the
// PowerPoint Document stream lies.
constexpr size_t kTokenAt = kHeaderBytes + 4;
constexpr size_t kCurrentEditAt = kHeaderBytes + 8;
constexpr uint32_t kEncryptedToken = 0xF3D1C4DF;
// A user edit: the edit before it, its persist directory, the document's
// persist id; from 32 bytes on, an encrypted document's key.
constexpr size_t kLastEditAt = 8;
constexpr size_t kPersistDirectoryAt = 12;
constexpr size_t kDocumentIdAt = 16;
constexpr size_t kUserEditBytes = 28;
constexpr size_t kEncryptedUserEditBytes = 32;
// A slide persist atom: the slide's persist id; its slide (or notes) id.
constexpr size_t kSlideIdAt = 12;
// A slide atom: the id of its notes page (0: none).
constexpr size_t kNotesIdAt = 16;

// Groups in groups, and containers in a drawing, nested deeper than any
// presentation program makes them.
constexpr size_t kMaxDepth = 64;

struct CHeader {
  uint64_t m_Offset = 0;  // of the header in the stream
  uint16_t m_Version = 0;
  uint16_t m_Instance = 0;
  uint16_t m_Type = 0;
  uint32_t m_Length = 0;
  uint64_t Body() const { return m_Offset + kHeaderBytes; }
  uint64_t End() const { return Body() + m_Length; }
  bool Container() const { return m_Version == kContainerVersion; }
};

// A slide or notes page of a slide list: its persist id, its id, and the
// placeholder texts the list holds for it.
struct CListEntry {
  uint32_t m_PersistId = 0;
  uint32_t m_Id = 0;
  std::vector<std::string> m_Texts;
};

// A text atom as UTF-8: paragraphs and soft breaks end lines, tabs stay,
// other controls and the filled-in characters at `dropped` go.
std::string AtomText(std::string_view body, bool sixteenBit, const std::set<uint32_t>& dropped) {
  std::string text;
  char16_t highSurrogate = 0;
  const size_t width = sixteenBit ? 2 : 1;
  for (size_t index = 0; (index + 1) * width <= body.size(); ++index) {
    const char16_t c = sixteenBit ? static_cast<char16_t>(Le16(body, 2 * index)) : Le8(body, index);
    if (dropped.count(static_cast<uint32_t>(index))) continue;
    if (highSurrogate && (c < 0xDC00 || c > 0xDFFF)) {
      AppendUtf8(&text, 0xFFFD);
      highSurrogate = 0;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      highSurrogate = c;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      AppendUtf8(&text, highSurrogate ? 0x10000 + ((highSurrogate - 0xD800) << 10) + (c - 0xDC00) : 0xFFFD);
      highSurrogate = 0;
    } else if (c == 0x0D || c == 0x0B) {
      text.push_back('\n');
    } else if (c == 0x09 || c >= 0x20) {
      AppendUtf8(&text, c);
    }
  }
  if (highSurrogate) AppendUtf8(&text, 0xFFFD);
  return text;
}

class CPresentationReader {
 public:
  CPresentationReader(CCompoundFile& file, const CCompoundStream& stream)
      : m_File(file), m_Cursor(stream), m_VisitsLeft(2 * (stream.Size() / kHeaderBytes) + 1024) {}

  std::optional<std::string> Text(uint32_t currentEdit) {
    const std::optional<uint32_t> documentId = ReadEdits(currentEdit);
    if (!documentId) return std::nullopt;
    const std::optional<CHeader> document = Persisted(*documentId, kDocument);
    if (!document) return std::nullopt;
    std::vector<CListEntry> slides, notes;
    const bool listsRead = EachChild(*document, [&](const CHeader& list) {
      if (list.m_Type != kSlideListWithText) return true;
      if (list.m_Instance == kSlidesList) return ReadList(list, &slides);
      if (list.m_Instance == kNotesList) return ReadList(list, &notes);
      return true;
    });
    if (!listsRead) return std::nullopt;
    CTextOut out;
    std::vector<uint32_t> notesIds;
    std::set<uint64_t> read;
    for (const CListEntry& slide : slides) {
      if (out.Full()) break;
      uint32_t notesId = 0;
      if (!ReadPage(slide, kSlide, &read, &out, &notesId)) return std::nullopt;
      if (notesId != 0) notesIds.push_back(notesId);
    }
    // Notes pages in the order of their slides, then any that no slide
    // names.
    std::map<uint32_t, const CListEntry*> notesById;
    for (const CListEntry& page : notes) notesById.emplace(page.m_Id, &page);
    std::vector<const CListEntry*> notesPages;
    std::set<const CListEntry*> listed;
    for (const uint32_t id : notesIds) {
      const auto page = notesById.find(id);
      if (page != notesById.end() && listed.insert(page->second).second) notesPages.push_back(page->second);
    }
    for (const CListEntry& page : notes) {
      if (listed.insert(&page).second) notesPages.push_back(&page);
    }
    for (const CListEntry* page : notesPages) {
      if (out.Full()) break;
      uint32_t ignored = 0;
      if (!ReadPage(*page, kNotes, &read, &out, &ignored)) return std::nullopt;
    }
    return out.Take();
  }

 private:
  bool Fail(const std::string& reason) {
    m_File.SetFailure(reason);
    return false;
  }

  std::optional<CHeader> Damaged(const std::string& why) {
    Fail("PowerPoint presentation damaged: " + why);
    return std::nullopt;
  }

  // The header of the record at `offset`, which must end by `limit`.
  std::optional<CHeader> Header(uint64_t offset, uint64_t limit) {
    if (m_VisitsLeft == 0) return Damaged("its records overlap");
    --m_VisitsLeft;
    if (offset > limit || limit - offset < kHeaderBytes) return Damaged("a record is cut short");
    const std::optional<std::string_view> bytes = m_Cursor.View(offset, kHeaderBytes);
    if (!bytes) return std::nullopt;
    CHeader header;
    header.m_Offset = offset;
    header.m_Version = Le16(*bytes, 0) & 0xF;
    header.m_Instance = Le16(*bytes, 0) >> 4;
    header.m_Type = Le16(*bytes, 2);
    header.m_Length = Le32(*bytes, 4);
    if (header.m_Length > limit - offset - kHeaderBytes) return Damaged("a record is cut short");
    return header;
  }

  std::optional<std::string> Body(const CHeader& header) {
    const std::optional<std::string_view> bytes = m_Cursor.View(header.Body(), header.m_Length);
    if (!bytes) return std::nullopt;
    return std::string(*bytes);
  }

  // Calls `visit` with the header of each record in `container`, in their
  // order, while it returns true; false when a record or `visit` failed.
  template <typename TVisit>
  bool EachChild(const CHeader& container, TVisit&& visit) {
    for (uint64_t at = container.Body(); at < container.End();) {
      const std::optional<CHeader> child = Header(at, container.End());
      if (!child || !visit(*child)) return false;
      at = child->End();
    }
    return true;
  }

  // The user edits from the last back to the first; a later edit's persist
  // directory overrides an earlier one's. The document's persist id.
  std::optional<uint32_t> ReadEdits(uint32_t currentEdit) {
    std::optional<uint32_t> documentId;
    std::set<uint64_t> seen;
    for (uint64_t at = currentEdit;;) {
      if (!seen.insert(at).second) {
        Damaged("its chain of edits loops");
        return std::nullopt;
      }
      const std::optional<CHeader> edit = Header(at, m_Cursor.Size());
      if (!edit) return std::nullopt;
      if (edit->m_Type != kUserEditAtom || edit->m_Length < kUserEditBytes) {
        Damaged("its last edit is missing");
        return std::nullopt;
      }
      const std::optional<std::string> body = Body(*edit);
      if (!body) return std::nullopt;
      if (!documentId) {
        if (edit->m_Length >= kEncryptedUserEditBytes) {
          Fail("the presentation is encrypted with a password");
          return std::nullopt;
        }
        documentId = Le32(*body, kDocumentIdAt);
      }
      if (!ReadPersistDirectory(Le32(*body, kPersistDirectoryAt))) return std::nullopt;
      const uint32_t last = Le32(*body, kLastEditAt);
      if (last == 0) break;
      at = last;
    }
    return documentId;
  }

  bool ReadPersistDirectory(uint32_t offset) {
    const std::optional<CHeader> directory = Header(offset, m_Cursor.Size());
    if (!directory) return false;
    if (directory->m_Type != kPersistDirectoryAtom)
      return Fail("PowerPoint presentation damaged: a persist directory is missing");
    const std::optional<std::string> body = Body(*directory);
    if (!body) return false;
    for (size_t at = 0; at + 4 <= body->size();) {
      const uint32_t entry = Le32(*body, at);
      const uint32_t first = entry & 0xFFFFF;
      const uint32_t count = entry >> 20;
      at += 4;
      if (body->size() - at < 4 * size_t{count})
        return Fail("PowerPoint presentation damaged: a persist directory is cut short");
      for (uint32_t index = 0; index < count; ++index, at += 4) m_Persisted.emplace(first + index, Le32(*body, at));
    }
    return true;
  }

  // The record that persist id `id` names, which must be of `type`.
  std::optional<CHeader> Persisted(uint32_t id, uint16_t type) {
    const auto found = m_Persisted.find(id);
    if (found == m_Persisted.end()) return Damaged("it names an object it lacks");
    std::optional<CHeader> header = Header(found->second, m_Cursor.Size());
    if (!header) return std::nullopt;
    if (header->m_Type != type || !header->Container()) return Damaged("an object is not where its directory says");
    return header;
  }

  // The entries of a slide list: each persist atom, then the text atoms
  // that belong to its page, each behind its text header.
  bool ReadList(const CHeader& list, std::vector<CListEntry>* entries) {
    return EachChild(list, [&](const CHeader& child) {
      if (child.m_Type == kSlidePersistAtom) {
        if (child.m_Length < kSlideIdAt + 4) return Fail("PowerPoint presentation damaged: a slide list is cut short");
        const std::optional<std::string> body = Body(child);
        if (!body) return false;
        entries->push_back({Le32(*body, 0), Le32(*body, kSlideIdAt), {}});
      } else if (entries->empty()) {
        return true;
      } else if (child.m_Type == kTextHeaderAtom) {
        entries->back().m_Texts.emplace_back();
      } else if (child.m_Type == kTextCharsAtom || child.m_Type == kTextBytesAtom) {
        const std::optional<std::string> body = Body(child);
        if (!body) return false;
        if (entries->back().m_Texts.empty()) entries->back().m_Texts.emplace_back();
        entries->back().m_Texts.back() = AtomText(*body, child.m_Type == kTextCharsAtom, {});
      }
      return true;
    });
  }

  // The text of one slide or notes page; `notesId` gets a slide's notes
  // page id.
  bool ReadPage(const CListEntry& entry, uint16_t type, std::set<uint64_t>* read, CTextOut* out, uint32_t* notesId) {
    const std::optional<CHeader> page = Persisted(entry.m_PersistId, type);
    if (!page) return false;
    if (!read->insert(page->m_Offset).second) return true;
    std::vector<bool> used(entry.m_Texts.size());
    std::vector<std::string> texts;
    const bool pageRead = EachChild(*page, [&](const CHeader& child) {
      if (child.m_Type == kSlideAtom && child.m_Length >= kNotesIdAt + 4) {
        const std::optional<std::string> body = Body(child);
        if (!body) return false;
        *notesId = Le32(*body, kNotesIdAt);
      } else if (child.m_Type == kDrawing && child.Container()) {
        return DrawingTexts(child, 0, entry, &used, &texts);
      }
      return true;
    });
    if (!pageRead) return false;
    const std::set<std::string> shown(texts.begin(), texts.end());
    for (size_t index = 0; index < entry.m_Texts.size(); ++index) {
      if (!used[index] && !shown.count(entry.m_Texts[index])) texts.push_back(entry.m_Texts[index]);
    }
    for (const std::string& text : texts) {
      out->Append(text);
      out->EndLine();
    }
    return true;
  }

  // The texts of the shapes below `container`, in their order.
  bool DrawingTexts(const CHeader& container, size_t depth, const CListEntry& entry, std::vector<bool>* used,
                    std::vector<std::string>* texts) {
    if (depth > kMaxDepth) return Fail("PowerPoint presentation damaged: its drawing is nested too deep");
    return EachChild(container, [&](const CHeader& child) {
      if (child.m_Type == kClientTextbox) return ShapeText(child, entry, used, texts);
      if (child.Container()) return DrawingTexts(child, depth + 1, entry, used, texts);
      return true;
    });
  }

  // A shape's text: its own text atom, or the slide list's text it points
  // at, without the characters the slide fills in.
  bool ShapeText(const CHeader& textbox, const CListEntry& entry, std::vector<bool>* used,
                 std::vector<std::string>* texts) {
    std::set<uint32_t> dropped;
    std::optional<CHeader> atom;
    const bool shapeRead = EachChild(textbox, [&](const CHeader& child) {
      const bool filledIn =
          std::find(std::begin(kFilledInAtoms), std::end(kFilledInAtoms), child.m_Type) != std::end(kFilledInAtoms);
      if (child.m_Type == kTextCharsAtom || child.m_Type == kTextBytesAtom) {
        atom = child;
      } else if ((child.m_Type == kOutlineTextRefAtom || filledIn) && child.m_Length >= 4) {
        const std::optional<std::string> body = Body(child);
        if (!body) return false;
        const uint32_t index = Le32(*body, 0);
        if (filledIn) {
          dropped.insert(index);
        } else if (index < entry.m_Texts.size() && !(*used)[index]) {
          (*used)[index] = true;
          texts->push_back(entry.m_Texts[index]);
        }
      }
      return true;
    });
    if (!shapeRead) return false;
    if (atom) {
      const std::optional<std::string> body = Body(*atom);
      if (!body) return false;
      texts->push_back(AtomText(*body, atom->m_Type == kTextCharsAtom, dropped));
    }
    return true;
  }

  CCompoundFile& m_File;
  CStreamCursor m_Cursor;
  uint64_t m_VisitsLeft;                     // records that may yet be read; more than the stream holds overlap
  std::map<uint32_t, uint32_t> m_Persisted;  // persist id to the offset of its record
};

}  // namespace

std::optional<std::string> PresentationBinaryText(CCompoundFile& file) {
  if (!file.HasStream("PowerPoint Document")) {
    if (file.Failure().empty()) {
      file.SetFailure(file.HasStream("EncryptedPackage")
                          ? "the presentation is encrypted with a password"
                          : "no PowerPoint presentation: the file has no PowerPoint Document stream");
    }
    return std::nullopt;
  }
  if (!file.HasStream("Current User")) {
    if (file.Failure().empty()) file.SetFailure("PowerPoint presentation damaged: its Current User stream is missing");
    return std::nullopt;
  }
  const std::optional<CCompoundStream> user = file.Stream("Current User");
  if (!user) return std::nullopt;
  const std::optional<std::string> head =
      user->Read(0, static_cast<size_t>(std::min<uint64_t>(user->Size(), kCurrentEditAt + 4)));
  if (!head) return std::nullopt;
  if (head->size() < kCurrentEditAt + 4 || Le16(*head, 2) != kCurrentUserAtom) {
    file.SetFailure("PowerPoint presentation damaged: its Current User stream is cut short");
    return std::nullopt;
  }
  if (Le32(*head, kTokenAt) == kEncryptedToken) {
    file.SetFailure("the presentation is encrypted with a password");
    return std::nullopt;
  }
  const std::optional<CCompoundStream> stream = file.Stream("PowerPoint Document");
  if (!stream) return std::nullopt;
  CPresentationReader reader(file, *stream);
  std::optional<std::string> text = reader.Text(Le32(*head, kCurrentEditAt));
  if (!file.Failure().empty()) return std::nullopt;
  return text;
}

}  // namespace lv::convert
