// File types by extension: which files need an outside converter, and the two
// flags per type (run the converter; keep its text in the converted-text
// cache). The main window owns the one table; the document readers, the file
// list and the folder walk hold pointers to it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// File types, in the order of the flag arrays.
enum : int {
  TYPE_XDOC2TXT = 0,    // office documents, PDF, web pages, mail
  TYPE_XDOCITXT = 1,    // "xdw.xbd"
  TYPE_GLYPHSIFT = 2,   // "exe.dll"
  TYPE_PACKLISTER = 3,  // archives and disk images
  TYPE_OCR = 4,         // images
  TYPE_TEXT = 5,        // every other file: raw bytes decoded
};
inline constexpr int kFileTypeCount = 6;

// The extension of the last element of a path: the text after the last '.'
// of the file name (the text after the last '/'). A name without '.' has no
// extension (`hasExtension` false); a name ending in '.' has an empty one.
std::u16string_view PathExtension(std::u16string_view path, bool* hasExtension);

// A list of up to 64 extensions of up to 8 characters each, without the dot.
class CExtList {
 public:
  static constexpr int kMaxEntries = 64;
  static constexpr int kEntryUnits = 8;

  CExtList() = default;
  // Splits a dot-separated list ("png.tif.tiff") into its entries.
  explicit CExtList(std::u16string_view dottedList);

  void Fill(std::u16string_view dottedList);
  void Clear();
  // True when the extension of the path is in the list (any case).
  bool Contains(std::u16string_view path) const;
  int GetCount() const;
  std::u16string_view GetEntry(int index) const;

 private:
  // Each entry is padded with zeros; the first empty entry ends the list.
  std::array<std::array<char16_t, kEntryUnits>, kMaxEntries> m_Entries{};
};

// The list of archive and disk-image extensions (type 3); the folder walk
// builds one of its own to decide which archives are never cut into parts.
class CArchiveExtList : public CExtList {
 public:
  CArchiveExtList();
};

class CFileTypeTable {
 public:
  CFileTypeTable();
  ~CFileTypeTable();

  // Type 0-5 of a path by its extension.
  int GetFileType(std::u16string_view path) const;

  // Indexed by type; entry 5 (plain text) stays 0. Settings set entries 0-4.
  int32_t m_CacheFlag[kFileTypeCount] = {};
  int32_t m_UseFlag[kFileTypeCount] = {};
  CExtList m_DocExt;
  CExtList m_DocuWorksExt;
  CExtList m_ExeExt;
  CArchiveExtList m_ArchiveExt;
  CExtList m_ImageExt;
};

namespace lv {
// The dot-separated lists of the types that need a converter.
inline constexpr std::u16string_view kDocExtensions =
    u"rtf.docx.xlsx.pptx.doc.xls.ppt.sxw.sxc.sxi.sxd.odt.ods.odp.odg.jaw.jtw.jbw.juw.jfw.jvw.jtd.jtt.oas.oa2.oa3.bun."
    u"wj2.wj3.wk3.wk4.123.wri.pdf.mht.html.htm.eml.docm.pptm.xlsm.dot.xlt";
inline constexpr std::u16string_view kDocuWorksExtensions = u"xdw.xbd";
inline constexpr std::u16string_view kExeExtensions = u"exe.dll";
inline constexpr std::u16string_view kArchiveExtensions =
    u"7z.XZ.BZIP2.GZIP.TAR.ZIP.WIM.AR.ARJ.CAB.CHM.CPIO.CramFS.DMG.EXT.FAT.GPT.HFS.IHEX.ISO.LZH.LZMA.MBR.MSI.NSIS.NTFS."
    u"QCOW2.RAR.RPM.SquashFS.UDF.UEFI.VDI.VHD.VMDK.XAR.Z.APFS.Base64.VHDX";
inline constexpr std::u16string_view kImageExtensions = u"png.tif.tiff.gif.jpg.bmp";
}  // namespace lv
