/*
 * Checks how CFileTypeTable sorts a path into a type by its extension, with letters compared
 * without case and only the text after a dot in the last path part counted. It also checks which
 * types the constructor turns on for use and caching, how many built-in extensions each list
 * holds, and that CExtList matches only a path with a real extension. Each test builds its own
 * table, so nothing is shared between them.
 */
#include "indexer/file_types.h"

#include <gtest/gtest.h>

#include "platform/utf16.h"

namespace {

// One path and the type GetFileType must give it.
struct CTypeCase {
  const char16_t* m_Path;
  int m_Type;
};

TEST(FileTypes, GetFileType_ByExtensionInAnyCase) {
  const CTypeCase cases[] = {
      {u"/a/REPORT.DOCX", TYPE_XDOC2TXT}, {u"/a/report.docx", TYPE_XDOC2TXT},
      {u"/a/x.Pdf", TYPE_XDOC2TXT},       {u"/a/x.xlt", TYPE_XDOC2TXT},
      {u"/a/b.tar.gz", TYPE_TEXT},  // gz is not GZIP
      {u"/a.b/readme", TYPE_TEXT},  // the dot belongs to the folder
      {u"/a/name.", TYPE_TEXT},     // empty extension
      {u"noextension", TYPE_TEXT},        {u"/a/doc.xdw", TYPE_XDOCITXT},
      {u"/a/DOC.XBD", TYPE_XDOCITXT},     {u"/a/setup.exe", TYPE_GLYPHSIFT},
      {u"/a/lib.DLL", TYPE_GLYPHSIFT},    {u"/a/x.ZIP", TYPE_PACKLISTER},
      {u"/a/x.zip", TYPE_PACKLISTER},     {u"/a/x.Zip", TYPE_PACKLISTER},
      {u"/a/x.7z", TYPE_PACKLISTER},      {u"/a/x.squashfs", TYPE_PACKLISTER},  // an entry of the full 8 characters
      {u"/a/x.squashfsx", TYPE_TEXT},                                           // longer than the entry
      {u"/a/x.squash", TYPE_TEXT},                                              // shorter than the entry
      {u"/a/x.base64", TYPE_PACKLISTER},  {u"/a/x.z", TYPE_PACKLISTER},
      {u"/a/photo.JPG", TYPE_OCR},        {u"/a/photo.tiff", TYPE_OCR},
      {u"/a/x.txt", TYPE_TEXT},           {u"/a/big.log/big.log<00003>", TYPE_TEXT},
  };
  // One table serves every case: GetFileType only reads it.
  CFileTypeTable table;
  for (const auto& c : cases) {
    EXPECT_EQ(table.GetFileType(c.m_Path), c.m_Type) << lv::Utf16ToUtf8(c.m_Path);
  }
}

TEST(FileTypes, Constructor_FlagsOfDocumentDocuWorksAndExecutableOn) {
  CFileTypeTable table;
  // The first three type numbers are on and the rest off, by index, so this row must follow any
  // change in the order or count of types.
  const int expected[kFileTypeCount] = {1, 1, 1, 0, 0, 0};
  for (int type = 0; type < kFileTypeCount; ++type) {
    EXPECT_EQ(table.m_UseFlag[type], expected[type]) << type;
    // The cache flags start equal to the use flags for every type.
    EXPECT_EQ(table.m_CacheFlag[type], expected[type]) << type;
  }
}

TEST(FileTypes, ExtLists_HoldEveryBuiltInExtensionOfTheirType) {
  CFileTypeTable table;
  EXPECT_EQ(table.m_DocExt.GetCount(), 43);
  EXPECT_EQ(table.m_ArchiveExt.GetCount(), 40);
  EXPECT_EQ(table.m_ImageExt.GetCount(), 6);
  EXPECT_EQ(table.m_ExeExt.GetCount(), 2);
  EXPECT_EQ(table.m_DocuWorksExt.GetCount(), 2);
  // The entry keeps the case it was written in, while lookups such as x.squashfs above still match
  // it without case.
  EXPECT_EQ(table.m_ArchiveExt.GetEntry(29), u"SquashFS");
  // Index 42 is the last of the 43 document extensions, so the list keeps its built-in order.
  EXPECT_EQ(table.m_DocExt.GetEntry(42), u"xlt");
}

TEST(FileTypes, ExtList_ContainsNeedsAnExtension) {
  CExtList list(u"txt.log");
  EXPECT_TRUE(list.Contains(u"/x/a.TXT"));
  // A match needs a dot in the last path part with letters after it; a bare name, a dot only in a
  // folder name, or a trailing dot all fail.
  EXPECT_FALSE(list.Contains(u"/x/txt"));
  EXPECT_FALSE(list.Contains(u"/x.txt/a"));
  EXPECT_FALSE(list.Contains(u"/x/a."));
  // An empty list matches nothing.
  EXPECT_FALSE(CExtList().Contains(u"a.txt"));
}

}  // namespace
