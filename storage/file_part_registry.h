// Large text files read as parts of about 1 MiB each, cut at line ends (or,
// within a line too long to reach its end, after a separator or between two
// characters), so that each part is indexed, listed and previewed like a
// file of its own.
// A large file dir/big.log stands as a folder: "dir/big.log/*" (its container
// path) lists it, and "dir/big.log/big.log<00003>" (a part path) names its
// part 3. The process-wide registry g_FilePartRegistry keeps, per large
// file, the part table (kind of text, code page, size and time, part starts)
// saved in _lv_index under the MD5 name of the path, and one shared file
// through which every open part of it reads. CFileLV (storage/file_lv.h)
// opens part paths through it; the folder walk enumerates containers with it.
//
// Since '<' and '>' are legal in names here, a path is a part path only when
// its parent is an existing regular file and its last element is that file's
// name, '<', five digits and '>' (ParsePartPath). A part stays valid while it
// is open: a reset only drops the registry's own hold on the files.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/priority_lock.h"
#include "platform/code_page_detector.h"

namespace lv {

// Digits of a part number in a part name ("%s<%05d>").
inline constexpr int kPartNumberDigits = 5;
// Cut points lie at whole MiB boundaries, moved to the next line end, or
// where none follows within 512 KiB, to just after a separator that follows
// 512 KiB past the boundary closely, else to the first character that
// begins there (storage/character_boundary.h).
inline constexpr int64_t kPartUnitBytes = 0x100000;

// Splits a part path into the path of its large file and the part number.
// True only when the parent is an existing regular file and the last element
// is the parent's name followed by '<', the part number in at least five
// digits (as "%05d" writes it) and '>'.
bool ParsePartPath(std::u16string_view path, std::u16string* pFilePath, int32_t* pPartNumber);
// True when the path is an existing regular file followed by "/*"; gives the
// file's path.
bool ParseContainerPath(std::u16string_view path, std::u16string* pFilePath);
// The name of part k of a file: "%s<%05d>" of the file's name.
std::u16string MakePartName(std::u16string_view fileName, int32_t partNumber);
// The path of part k of a file: the file path, '/', the part name.
std::u16string MakePartPath(std::u16string_view filePath, int32_t partNumber);
}  // namespace lv

// Kinds of text in entry 0 of a part table (2 until a part is selected).
enum : int32_t {
  PARTKIND_UNSELECTED = 2,
  PARTKIND_TEXT8 = 3,   // 8-bit text: cut at CR or LF bytes (at units when its code page is UTF-16)
  PARTKIND_UTF16 = 4,   // UTF-16 text: cut at CR or LF units, at even offsets
  PARTKIND_BINARY = 5,  // one part, the whole file
};

// Layout of a part table: int64 little-endian entries.
enum : int32_t {
  PARTTABLE_KIND = 0,
  PARTTABLE_CODE_PAGE = 1,    // forced on the decoding of every part
  PARTTABLE_FILE_SIZE = 2,    // when built; -1 when unknown
  PARTTABLE_FILE_TIME = 3,    // modification time when built, seconds since 1970; 0 when unknown
  PARTTABLE_FIRST_START = 4,  // start of part k is entry 4 + k; the file size follows the last start
};

class CPartFile;

// One open part (or an open container, before a part is selected).
struct CFilePart {
  std::shared_ptr<CPartFile> m_pShared;  // the large file's table and shared file
  int32_t m_EnumIndex = 0;               // part cursor of a folder walk over the container
  int64_t m_PartLength = 0;              // end - start
  int64_t m_FileSize = -1;               // size at open, -1 when not available
  int64_t m_FileTime = 0;                // modification time at open, 0 when not available
  int64_t m_PartStart = 0;
  int64_t m_PartEnd = 0;
  int64_t m_Position = 0;                // read position inside the part
  int32_t m_CodePage = 0;                // table entry 1
  int32_t m_Kind = PARTKIND_UNSELECTED;  // table entry 0
  std::u16string m_FilePath;             // the large file
};

class CFilePartRegistry {
 public:
  // The code page that the document reader decodes a part's bytes with when
  // the part's table records `tableCodePage`; 0 when it cannot tell. The
  // table's code page is forced on the decoding, but the decoding still reads
  // the part's own bytes: its Japanese test reads them as EUC-JP or
  // Shift-JIS, or keeps a Chinese code page they read better in, and a
  // broken UTF-8 reading is read again (indexer/code_page.h). With
  // `tableCodePage` 0, the code page of a new file made of the bytes, or
  // when `partBytes` are a leading window of the text (a file's head, the
  // part as far as a cut), of a new file that begins with them.
  using PartDecoding = int32_t (*)(lv::CCodePageDetector& detector, std::span<const uint8_t> partBytes,
                                   int32_t tableCodePage, lv::ETextWindow partWindow);

  CFilePartRegistry();
  ~CFilePartRegistry();
  CFilePartRegistry(const CFilePartRegistry&) = delete;
  CFilePartRegistry& operator=(const CFilePartRegistry&) = delete;

  // True for a container path of an existing regular file or a part path
  // (lv::ParsePartPath).
  static bool IsPartPath(std::u16string_view path);
  // True when the path ends with "lumenvale_search_archive".
  static bool IsArchiveListPath(std::u16string_view path);
  // A part path without its "<NNNNN>" suffix; any other path unchanged.
  static std::u16string StripPartSuffix(std::u16string_view path);
  // The extension of the last path element (after its last '.'); for a part
  // path that of the large file. Empty when there is none.
  static std::u16string GetExtension(std::u16string_view path);

  // Opens a container path (the part is not selected) or a part path (the
  // part is selected unless `tableOnly`). The table is built when it is
  // missing or damaged, and on a container open also when the file's size
  // or time changed. Null when the path names no part, the file cannot be
  // opened or read, or the part number is past the table.
  std::unique_ptr<CFilePart> OpenPart(std::u16string_view path, int tableOnly);
  // Selects part `partNumber` of the part's file: kind, code page, start,
  // end, length, position 0. False when the number is past the table.
  bool SelectPartNumber(CFilePart* pPart, int32_t partNumber);
  // Releases the part's hold on its file (the shared file closes with the
  // last open part) and frees the record. Returns the number of parts of the
  // file still open.
  int ClosePart(std::unique_ptr<CFilePart> pPart);
  // Scans the file and rewrites and saves its table. The table records the
  // code page forced on the decoding of every part, so that the parts are
  // decoded as the file is, and cut so: the detector's first candidate for
  // the file's first 3 MiB, unless that, forced, decodes them otherwise than
  // the decoding of a new file made of them does; then the new file's code
  // page (a second candidate that the decoding prefers). False when the file
  // could not be read (the table is then left empty). The scan reads 10 MiB
  // and a window at every MiB of a file that may be many GiB long, so it
  // runs without the registry's lock (the part holds the file open); only
  // the finished table is published under it, and parts of other files open
  // and close meanwhile.
  bool BuildPartTable(CFilePart* pPart);

  // Number of parts in the table of an open part's file (0 when none).
  int32_t GetPartCount(const CFilePart* pPart);
  // A copy of the table entries of an open part's file.
  std::vector<int64_t> GetTable(const CFilePart* pPart);
  // Reads from the part's position and advances it; bytes read (0 at the end).
  uint32_t ReadPart(CFilePart* pPart, void* buffer, uint32_t count);

  // A line too long for a part is cut between the characters of the
  // decoding that the part before the cut gets. The indexer, which decodes,
  // lends its decoding when it opens an index; until then a part is cut as
  // its table's code page reads (lv::CharacterFormOf).
  void SetPartDecoding(PartDecoding decoding);

  // A cut that no line end can start, within a run of ASCII bytes, is found
  // without decoding the part: on by default. Off, every such cut decodes
  // and walks its part, which gives the same cuts; the tests compare.
  void SetAsciiRunShortcut(bool enabled);

  // Writes back changed tables and lets go of every registered file; files
  // with open parts stay open until their last part closes. Done when an
  // index is opened, by each index build and when the main window closes.
  void Reset();

  CPriorityCriticalSection m_Lock;

 private:
  std::shared_ptr<CPartFile> FindOrRegister(const std::u16string& filePath);
  // The table entries of the part's file, read without the registry's lock;
  // throws lv::CFileError when the file cannot be read.
  std::vector<int64_t> ScanPartTable(const CFilePart& part);
  // The code page a part's bytes are decoded with (PartDecoding), the
  // table's own when no decoding was lent or it cannot tell.
  int32_t DecodingCodePage(std::span<const uint8_t> partBytes, int32_t tableCodePage, lv::ETextWindow partWindow);
  // The code page a table records for a file that begins with `head`
  // (BuildPartTable), the whole file or a window of it; the detector's
  // first candidate when no decoding was lent and for a binary file.
  int32_t FileCodePage(std::span<const uint8_t> head, lv::ETextWindow headWindow, bool binary);
  // Called under m_DetectorLock.
  lv::CCodePageDetector& Detector();

  std::map<std::u16string, std::shared_ptr<CPartFile>> m_Files;
  // Guards the detector, which table builds on several threads share.
  std::mutex m_DetectorLock;
  std::unique_ptr<lv::CCodePageDetector> m_pDetector;
  std::atomic<PartDecoding> m_PartDecoding{nullptr};
  std::atomic<bool> m_AsciiRunShortcut{true};
};

extern CFilePartRegistry g_FilePartRegistry;
