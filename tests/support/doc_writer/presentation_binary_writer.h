// PowerPoint 97-2003 presentations: the PowerPoint Document stream of
// records (the document and its slide lists, a master, the slides and
// notes pages with their drawings, the persist directory and the user
// edit) and the Current User stream that leads to the last edit. The
// converter tests make their ppt files with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv::test {

// A shape of a page's drawing: a text of its own (UTF-8, '\n' between
// paragraphs; an 8-bit text atom when every character fits), or a pointer
// at the page's slide list text of index m_ListText, or a group of shapes.
// A shape with m_SlideNumber shows the slide's number: its text is '*'
// with the mark of a filled-in slide number on it.
struct CSlideShape {
  std::string m_Text;
  std::optional<uint32_t> m_ListText;
  std::vector<CSlideShape> m_Group;
  bool m_SlideNumber = false;
};

// A slide or notes page: the texts the slide list keeps for it (as
// PowerPoint keeps its placeholders' texts) and its drawing's shapes.
struct CSlidePage {
  std::vector<std::string> m_ListTexts;
  std::vector<CSlideShape> m_Shapes;
};

struct CSlide {
  CSlidePage m_Page;
  std::optional<CSlidePage> m_Notes;
};

struct CPresentationOptions {
  bool m_Encrypted = false;  // the Current User stream's token says so
  // The master's title placeholder, which slides do not show.
  std::string m_MasterPrompt = "Click to edit the title text format";
  // An earlier edit whose own version of the first slide shows this text;
  // the last edit's persist directory replaces it. Empty: one edit only.
  std::string m_EarlierFirstSlideText;
};

struct CPresentationStreams {
  std::string m_Document;     // PowerPoint Document
  std::string m_CurrentUser;  // Current User
  uint32_t m_LastEdit = 0;    // the offset of the last user edit in m_Document
};
CPresentationStreams PresentationStreams(const std::vector<CSlide>& slides, const CPresentationOptions& options = {});

std::string PresentationFile(const CPresentationStreams& streams, uint32_t sectorBytes = 512);
std::string PresentationFile(const std::vector<CSlide>& slides, const CPresentationOptions& options = {});

// A record of the PowerPoint Document stream: version and instance, type,
// the body's length, the body. A container has version 0xF.
std::string SlideRecord(uint16_t type, const std::string& body, uint16_t instance = 0, bool container = false);

}  // namespace lv::test
