// The text of workbook sheets: which elements of a worksheet part give
// cells and rows, what each kind of cell shows, which items of the shared
// strings part the cells point at, and what becomes of parts that end early
// or hold markup where cells are not. Both parts are read as a stream, an
// item at a time; these fix the text a workbook gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "converters/readers/office_text.h"
#include "converters/readers/zip_container.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

// The shared strings 甲 (0), 乙 (1) and "x " (2, whose blank a value loses).
const std::string kSharedStrings =
    "<?xml version=\"1.0\"?><sst><si><t>甲</t></si><si><r><t>乙</t></r><rPh><t>オツ</t></rPh></si>"
    "<si><t>x </t></si></sst>";

// The text of a workbook of one sheet "S" whose part is `sheet`, with
// `sharedStrings` as its shared strings part.
std::optional<std::string> TextOfSheet(const std::string& sheet, const std::string& sharedStrings = kSharedStrings) {
  CTempProgramFolder folder;
  WriteFile(folder / "book.xlsx", XlsxOfParts(sharedStrings, sheet));
  convert::CZipContainer container;
  if (!container.Open(folder / "book.xlsx")) return std::nullopt;
  return convert::SpreadsheetText(container);
}

std::string Sheet(const std::string& sheetData) {
  return "<?xml version=\"1.0\"?><worksheet><sheetData>" + sheetData + "</sheetData></worksheet>";
}

TEST(SheetText, CellsOfEachKind_ShowTheirTextRowByRow) {
  const struct {
    std::string m_Name;
    std::string m_Sheet;
    std::string m_Text;
  } cases[] = {
      {"shared strings and numbers",
       Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>12</v></c></row>"
             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>"),
       "S\n甲\t12\n乙\n"},
      {"inline strings without their phonetic guides",
       Sheet("<row><c t=\"inlineStr\"><is><r><t>前</t></r><r><t>後</t></r><rPh><t>ヨミ</t></rPh></is></c>"
             "<c t=\"inlineStr\"><is><t>y </t></is></c><c><v>3</v></c></row>"),
       "S\n前後\ty\t3\n"},
      {"booleans", Sheet("<row><c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c t=\"b\"/></row>"),
       "S\nTRUE\tFALSE\tFALSE\n"},
      {"cells that show nothing take no tab",
       Sheet("<row><c/><c t=\"s\"><v>9</v></c><c t=\"s\"><v/></c><c><v></v></c><c t=\"s\"><v>2</v></c>"
             "<c><v>5</v></c></row><row><c/></row><row/><row><c><v>6</v></c></row>"),
       "S\nx\t5\n6\n"},
      {"values below other elements, with references, CDATA, comments and instructions",
       Sheet("<row><c><x><v>7</v></x></c><c t=\"str\"><v>a&amp;b<![CDATA[<c>]]>c<!--注-->d<?pi x?>e</v></c>"
             "<c t=\"str\"><v>f&#x5b57;&nbsp;g</v></c></row>"),
       "S\n7\ta&b<c>cde\tf字g\n"},
      {"the first sheetData alone, its rows and their cells",
       "<?xml version=\"1.0\"?><worksheet><x><c><v>1</v></c><row><c><v>2</v></c></row></x><wrap><sheetData>"
       "<row><y><c><v>3</v></c></y><c><v>4</v></c><q:c xmlns:q=\"q\"><v>5</v></q:c><n:c><v>6</v></n:c></row>"
       "<z><row><c><v>7</v></c></row></z><sheetData><row><c><v>8</v></c></row></sheetData></sheetData></wrap>"
       "<sheetData><row><c><v>9</v></c></row></sheetData></worksheet>",
       "S\n4\t5\n"},
      {"a root named sheetData holds no rows",
       "<?xml version=\"1.0\"?><sheetData><row><c><v>1</v></c></row><b><sheetData><row><c><v>2</v></c></row>"
       "</sheetData></b></sheetData>",
       "S\n2\n"},
      {"a part that ends inside a cell",
       "<?xml version=\"1.0\"?><worksheet><sheetData><row><c><v>1</v></c><c t=\"str\"><v>2</v><v>3", "S\n1\t2\n"},
      {"a part that ends inside a row", "<?xml version=\"1.0\"?><worksheet><sheetData><row><c><v>1</v></c><c>",
       "S\n1\n"},
      {"an end tag of another name closes the cell", Sheet("<row><c><v>1</v></x><c><v>2</v></c></row>"), "S\n1\t2\n"},
      {"an xml:id given twice", Sheet("<row xml:id=\"r\"><c><v>1</v></c></row><row xml:id=\"r\"><c><v>2</v></c></row>"),
       "S\n1\n2\n"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    EXPECT_EQ(TextOfSheet(item.m_Sheet), item.m_Text);
  }
}

TEST(SheetText, SharedStrings_AreTheItemsOfTheRootInTheirOrder) {
  std::string cells;
  for (int index = 0; index < 4; ++index) cells += "<c t=\"s\"><v>" + std::to_string(index) + "</v></c>";
  const std::string sheet = Sheet("<row>" + cells + "</row>");
  const struct {
    std::string m_Name;
    std::string m_SharedStrings;
    std::string m_Text;
  } cases[] = {
      {"runs, tabs and breaks without phonetic guides",
       "<?xml version=\"1.0\"?><sst count=\"2\">\n <si><r><t>前</t></r><rPh><t>ヨミ</t></rPh><r><t> 後</t></r></si>\n"
       " <si><t>a</t><tab/><t>b</t><br/><t>c </t></si></sst>",
       "S\n前 後\ta\tb\nc\n"},
      {"items below other elements are none",
       "<?xml version=\"1.0\"?><sst><si><t>甲</t></si><x><si><t>入れ子</t></si></x><si><t>乙</t><si><t>内</t></si>"
       "</si><!--注--><si/><si><t>丁</t></si></sst>",
       "S\n甲\t乙内\t丁\n"},
      {"a part that ends inside an item", "<?xml version=\"1.0\"?><sst><si><t>甲</t></si><si><t>途中", "S\n甲\t途中\n"},
      {"a part that is no XML", "共有文字列ではない", "S\n"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    EXPECT_EQ(TextOfSheet(sheet, item.m_SharedStrings), item.m_Text);
  }
}

}  // namespace
}  // namespace lv::test
