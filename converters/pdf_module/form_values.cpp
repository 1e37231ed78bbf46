#include "converters/pdf_module/form_values.h"

#include <Catalog.h>
#include <Form.h>
#include <PDFDoc.h>
#include <UTF.h>
#include <goo/gmem.h>

#include <utility>

namespace lv::pdf {

namespace {

// `character` in UTF-8 (U+FFFD for no character).
void AppendUtf8(Unicode character, std::string* text) {
  if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) character = 0xFFFD;
  if (character < 0x80) {
    text->push_back(static_cast<char>(character));
  } else if (character < 0x800) {
    text->push_back(static_cast<char>(0xC0 | (character >> 6)));
    text->push_back(static_cast<char>(0x80 | (character & 0x3F)));
  } else if (character < 0x10000) {
    text->push_back(static_cast<char>(0xE0 | (character >> 12)));
    text->push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | (character & 0x3F)));
  } else {
    text->push_back(static_cast<char>(0xF0 | (character >> 18)));
    text->push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | (character & 0x3F)));
  }
}

// A blank of any script: a space, a line break, the ideographic space.
bool IsUnicodeBlank(Unicode character) {
  return character <= 0x20 || character == 0x85 || character == 0xA0 || character == 0x1680 ||
         (character >= 0x2000 && character <= 0x200B) || character == 0x2028 || character == 0x2029 ||
         character == 0x202F || character == 0x205F || character == 0x3000 || character == 0xFEFF;
}

// The field flag (Ff) of a text field whose value is never shown.
constexpr int kPasswordFlag = 1 << 13;

// A PDF text string (UTF-16 with a byte-order mark, or PDFDocEncoding) as
// UTF-8 lines, each ended by '\n'; control characters become spaces.
void AppendTextString(const GooString& string, std::string* text) {
  Unicode* characters = nullptr;
  const int count = TextStringToUCS4(string.toStr(), &characters);
  for (int index = 0; index < count; ++index) {
    const Unicode character = characters[index];
    if (character == '\r' && index + 1 < count && characters[index + 1] == '\n') continue;
    if (character == '\r' || character == '\n') {
      text->push_back('\n');
    } else if (character == 0) {
      continue;
    } else {
      AppendUtf8(character < 0x20 ? ' ' : character, text);
    }
  }
  gfree(characters);
  if (!text->empty() && text->back() != '\n') text->push_back('\n');
}

// The text of the value of `field` (an entry that a field may take from
// the fields above it): a string, or the strings of an array (the choices
// of a list box). Buttons hold a name, the state they are in, and no text;
// a password field's value is never shown.
std::string ValueOf(FormField* field) {
  Object* dictionary = field->getObj();
  if (!dictionary->isDict()) return "";
  const Object flags = Form::fieldLookup(dictionary->getDict(), "Ff");
  if (field->getType() == formText && flags.isInt() && (flags.getInt() & kPasswordFlag) != 0) return "";
  const Object value = Form::fieldLookup(dictionary->getDict(), "V");
  std::string text;
  if (value.isString()) {
    AppendTextString(*value.getString(), &text);
  } else if (value.isArray()) {
    for (int index = 0; index < value.arrayGetLength(); ++index) {
      const Object choice = value.arrayGet(index);
      if (choice.isString()) AppendTextString(*choice.getString(), &text);
    }
  }
  return text;
}

std::vector<Unicode> LettersOf(const std::string& utf8) {
  Unicode* characters = nullptr;
  const int count = utf8ToUCS4(utf8.c_str(), &characters);
  std::vector<Unicode> letters;
  for (int index = 0; index < count; ++index) {
    if (!IsUnicodeBlank(characters[index])) letters.push_back(characters[index]);
  }
  gfree(characters);
  return letters;
}

}  // namespace

CFormValues::CFormValues(PDFDoc& document) {
  Form* form = document.getCatalog()->getForm();
  if (!form) return;
  m_NeedAppearances = form->getNeedAppearances();
  // A field is a node of the tree that has a name (/T); poppler makes a node
  // also of each widget below it, which holds no name and takes the field's
  // value. The tree is walked without recursion: poppler builds it as deep
  // as a file makes it.
  struct CNode {
    FormField* m_Node;
    FormField* m_Field;  // the nearest node with a name, this one or above
  };
  std::vector<CNode> pending;
  for (int index = form->getNumFields(); index-- > 0;) pending.push_back({form->getRootField(index), nullptr});
  std::unordered_map<FormField*, int> numberOfField;
  while (!pending.empty()) {
    const CNode node = pending.back();
    pending.pop_back();
    if (!node.m_Node) continue;
    FormField* field = (node.m_Node->getPartialName() || !node.m_Field) ? node.m_Node : node.m_Field;
    for (int index = node.m_Node->getNumChildren(); index-- > 0;) {
      pending.push_back({node.m_Node->getChildren(index), field});
    }
    if (node.m_Node->getNumChildren() > 0) continue;  // a node of fields, not a field or its widget
    auto [number, added] = numberOfField.emplace(field, -1);
    if (added) number->second = Add(node.m_Node);
    if (number->second < 0) continue;
    for (int index = 0; index < node.m_Node->getNumWidgets(); ++index) {
      if (FormWidget* widget = node.m_Node->getWidget(index)) {
        m_FieldOfWidget.emplace(widget->getRef(), number->second);
      }
    }
  }
}

int CFormValues::Add(FormField* node) {
  CField read;
  read.m_Value = ValueOf(node);
  read.m_Letters = LettersOf(read.m_Value);
  if (read.m_Letters.empty()) return -1;
  m_Fields.push_back(std::move(read));
  return static_cast<int>(m_Fields.size()) - 1;
}

int CFormValues::FieldOf(const Annot* annot) const {
  if (annot->getType() != Annot::typeWidget) return -1;
  const auto found = m_FieldOfWidget.find(annot->getRef());
  return found == m_FieldOfWidget.end() ? -1 : found->second;
}

bool CFormValues::AppearanceMadeFromValue(const Annot* annot) const {
  return m_NeedAppearances || annot->getAppearance().isNull();
}

void CFormValues::StandsOn(int field, int page, const std::vector<Unicode>& drawn) {
  CField& read = m_Fields[field];
  if (read.m_Page == 0) {
    read.m_Page = page;
    m_MetOnPage.push_back(field);
  }
  if (read.m_Page != page || read.m_Shown) return;
  std::vector<Unicode> letters;
  for (Unicode character : drawn) {
    if (!IsUnicodeBlank(character)) letters.push_back(character);
  }
  read.m_Shown = letters == read.m_Letters;
}

std::string CFormValues::ValuesOf(int page) {
  std::string values;
  for (int field : m_MetOnPage) {
    if (m_Fields[field].m_Page == page && !m_Fields[field].m_Shown) values += m_Fields[field].m_Value;
  }
  m_MetOnPage.clear();
  return values;
}

std::string CFormValues::ValuesOnNoPage() const {
  std::string values;
  for (const CField& read : m_Fields) {
    if (read.m_Page == 0) values += read.m_Value;
  }
  return values;
}

}  // namespace lv::pdf
