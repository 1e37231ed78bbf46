#include "storage/file_part_registry.h"

#include <algorithm>
#include <span>
#include <vector>

#include "foundation/file64.h"
#include "platform/code_page_detector.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/utf16.h"
#include "storage/character_boundary.h"
#include "storage/little_endian.h"
#include "storage/persist_buffer.h"

CFilePartRegistry g_FilePartRegistry;

namespace {

// The kind of text is told from the first 10 MiB of the file.
constexpr int64_t kHeadBytes = 0xA00000;
// CR and LF are counted among the first 1 MiB units (2 MiB) ...
constexpr int64_t kLineEndCountUnits = 0x100000;
// ... and 51 of them make UTF-16 text.
constexpr int32_t kUtf16LineEnds = 51;
// Three zero bytes (units) within these first bytes (units) make a binary file.
constexpr int64_t kZeroRunBytes = 0x9FFFFD;
constexpr int64_t kZeroRunUnits = 0x4FFFFD;
// The code page is detected over the first 3 MiB.
constexpr int64_t kDetectBytes = 0x300000;
// A cut point looks this far for a line end.
constexpr int64_t kLineEndSearchBytes = 0x80000;
constexpr char16_t kArchiveListSuffix[] = u"lumenvale_search_archive";

struct CStat {
  bool m_Exists = false;
  bool m_Regular = false;
  int64_t m_Size = -1;
  int64_t m_Time = 0;
};

CStat StatPath(std::u16string_view path) {
  CStat result;
  lv::CFileInfo info;
  if (path.empty() || lv::FileSystem().Stat(path, &info) != 0) return result;
  result.m_Exists = true;
  result.m_Regular = info.m_Kind == lv::EFileKind::File;
  result.m_Size = info.m_Size;
  result.m_Time = info.m_ModificationTime;
  return result;
}

std::u16string_view LastElement(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The number of a "<NNNNN>" at the end of `name`, written as "%05d" writes
// it; -1 when there is none.
int32_t PartNumberSuffix(std::u16string_view name, size_t* pSuffixStart) {
  if (name.size() < 2 || name.back() != u'>') return -1;
  const size_t open = name.rfind(u'<');
  if (open == std::u16string_view::npos) return -1;
  const std::u16string_view digits = name.substr(open + 1, name.size() - open - 2);
  if (digits.size() < size_t(lv::kPartNumberDigits) || digits.size() > 9) return -1;
  if (digits.size() > size_t(lv::kPartNumberDigits) && digits[0] == u'0') return -1;
  int32_t number = 0;
  for (char16_t unit : digits) {
    if (unit < u'0' || unit > u'9') return -1;
    number = number * 10 + (unit - u'0');
  }
  if (pSuffixStart) *pSuffixStart = open;
  return number;
}

}  // namespace

// --- Part paths ---------------------------------------------------------------

namespace lv {

bool ParsePartPath(std::u16string_view path, std::u16string* pFilePath, int32_t* pPartNumber) {
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos || slash == 0) return false;
  const std::u16string_view parent = path.substr(0, slash);
  const std::u16string_view last = path.substr(slash + 1);
  const std::u16string_view parentName = LastElement(parent);
  size_t suffixStart = 0;
  const int32_t number = PartNumberSuffix(last, &suffixStart);
  if (number < 0 || parentName.empty() || last.substr(0, suffixStart) != parentName) return false;
  if (!StatPath(parent).m_Regular) return false;
  if (pFilePath) *pFilePath = std::u16string(parent);
  if (pPartNumber) *pPartNumber = number;
  return true;
}

bool ParseContainerPath(std::u16string_view path, std::u16string* pFilePath) {
  if (path.size() < 3 || path.substr(path.size() - 2) != u"/*") return false;
  const std::u16string_view file = path.substr(0, path.size() - 2);
  if (!StatPath(file).m_Regular) return false;
  if (pFilePath) *pFilePath = std::u16string(file);
  return true;
}

std::u16string MakePartName(std::u16string_view fileName, int32_t partNumber) {
  return FormatText(u"%s<%05d>", fileName, partNumber);
}

std::u16string MakePartPath(std::u16string_view filePath, int32_t partNumber) {
  return std::u16string(filePath) + u"/" + MakePartName(LastElement(filePath), partNumber);
}

}  // namespace lv

// --- One registered large file --------------------------------------------

// The table and the shared file of one large file. Open parts hold it, so it
// outlives a reset of the registry until the last of them closes.
class CPartFile {
 public:
  explicit CPartFile(std::u16string path) : m_Path(std::move(path)) {}
  ~CPartFile() {
    // The shared file may be closed already; the table saves itself when dirty.
    CPriorityLock lock(&m_File.m_Lock);
    try {
      if (m_File.IsOpen()) m_File.Close();
    } catch (const lv::CFileError&) {
    }
  }

  int32_t EntryCount() { return m_Table.m_Data.GetByteSize() / 8; }
  int64_t Entry(int32_t i) { return lv::GetInt64LE(m_Table.m_Data.GetBytePtr(8 * i)); }
  std::vector<int64_t> Entries() {
    std::vector<int64_t> entries(static_cast<size_t>(EntryCount()));
    for (int32_t i = 0; i < EntryCount(); ++i) entries[size_t(i)] = Entry(i);
    return entries;
  }
  void AppendEntry(int64_t value) {
    uint8_t bytes[8];
    lv::PutInt64LE(bytes, value);
    m_Table.m_Data.AppendBytes(bytes, 8);
  }

  // A table that a reader can rely on: the header entries, a known kind,
  // part 0 at 0 and ascending starts.
  bool TableIsSound() {
    const int32_t n = EntryCount();
    if (n <= PARTTABLE_FIRST_START || Entry(PARTTABLE_FIRST_START) != 0) return false;
    const int64_t kind = Entry(PARTTABLE_KIND);
    if (kind != PARTKIND_TEXT8 && kind != PARTKIND_UTF16 && kind != PARTKIND_BINARY) return false;
    for (int32_t i = PARTTABLE_FIRST_START + 1; i < n; ++i) {
      if (Entry(i) < Entry(i - 1)) return false;
    }
    return true;
  }

  // Parts of the table: the starts from entry 4 on, the last entry being
  // the file size that closes the last part.
  int32_t PartCount() {
    const int32_t n = EntryCount();
    if (n <= PARTTABLE_FIRST_START) return 0;
    return std::max(1, n - PARTTABLE_FIRST_START - 1);
  }

  std::u16string m_Path;
  CPersistBuffer m_Table;
  CFile64 m_File;
  int32_t m_OpenCount = 0;  // open parts; the shared file is open while it is above 0
};

// --- Registry ---------------------------------------------------------------------

CFilePartRegistry::CFilePartRegistry() = default;

CFilePartRegistry::~CFilePartRegistry() { Reset(); }

bool CFilePartRegistry::IsPartPath(std::u16string_view path) {
  return lv::ParseContainerPath(path, nullptr) || lv::ParsePartPath(path, nullptr, nullptr);
}

bool CFilePartRegistry::IsArchiveListPath(std::u16string_view path) {
  const std::u16string_view suffix = kArchiveListSuffix;
  return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
}

std::u16string CFilePartRegistry::StripPartSuffix(std::u16string_view path) {
  if (!lv::ParsePartPath(path, nullptr, nullptr)) return std::u16string(path);
  size_t suffixStart = 0;
  PartNumberSuffix(path, &suffixStart);
  return std::u16string(path.substr(0, suffixStart));
}

std::u16string CFilePartRegistry::GetExtension(std::u16string_view path) {
  std::u16string filePath;
  std::u16string_view name = LastElement(path);
  if (lv::ParsePartPath(path, &filePath, nullptr)) name = name.substr(0, name.rfind(u'<'));
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string() : std::u16string(name.substr(dot + 1));
}

void CFilePartRegistry::SetPartDecoding(PartDecoding decoding) { m_PartDecoding.store(decoding); }

void CFilePartRegistry::SetAsciiRunShortcut(bool enabled) { m_AsciiRunShortcut.store(enabled); }

int32_t CFilePartRegistry::DecodingCodePage(std::span<const uint8_t> partBytes, int32_t tableCodePage,
                                            lv::ETextWindow partWindow) {
  const PartDecoding decoding = m_PartDecoding.load();
  if (!decoding) return tableCodePage;
  std::lock_guard detectorGuard(m_DetectorLock);
  const int32_t codePage = decoding(Detector(), partBytes, tableCodePage, partWindow);
  return codePage != 0 ? codePage : tableCodePage;
}

lv::CCodePageDetector& CFilePartRegistry::Detector() {
  if (!m_pDetector) m_pDetector = std::make_unique<lv::CCodePageDetector>();
  return *m_pDetector;
}

std::shared_ptr<CPartFile> CFilePartRegistry::FindOrRegister(const std::u16string& filePath) {
  auto it = m_Files.find(filePath);
  if (it != m_Files.end()) return it->second;
  auto shared = std::make_shared<CPartFile>(filePath);
  shared->m_Table.Load(filePath, 0, 0, CPersistBuffer::FOLDER_INDEX);
  m_Files.emplace(filePath, shared);
  return shared;
}

std::unique_ptr<CFilePart> CFilePartRegistry::OpenPart(std::u16string_view path, int tableOnly) {
  std::u16string filePath;
  int32_t partNumber = -1;
  const bool container = lv::ParseContainerPath(path, &filePath);
  if (!container && !lv::ParsePartPath(path, &filePath, &partNumber)) return nullptr;

  auto part = std::make_unique<CFilePart>();
  part->m_FilePath = filePath;
  const CStat stat = StatPath(filePath);
  part->m_FileSize = stat.m_Exists ? stat.m_Size : -1;
  part->m_FileTime = stat.m_Exists ? stat.m_Time : 0;

  bool rebuild = false;
  {
    CPriorityLock lock(&m_Lock);
    std::shared_ptr<CPartFile> shared = FindOrRegister(filePath);
    {
      CPriorityLock fileLock(&shared->m_File.m_Lock);
      if (!shared->m_File.IsOpen() &&
          !shared->m_File.Open(filePath, CFile64::genericRead, CFile64::fileShareRead | CFile64::fileShareWrite,
                               CFile64::openExisting)) {
        if (shared->m_OpenCount == 0) m_Files.erase(filePath);
        return nullptr;
      }
      shared->m_OpenCount += 1;
    }
    part->m_pShared = shared;
    rebuild = !shared->TableIsSound();
    if (container && !rebuild) {
      rebuild = shared->Entry(PARTTABLE_FILE_SIZE) != part->m_FileSize ||
                shared->Entry(PARTTABLE_FILE_TIME) != part->m_FileTime;
    }
  }
  // The part holds the shared file open, so the table is built without the
  // registry's lock.
  if ((rebuild && !BuildPartTable(part.get())) ||
      (!tableOnly && !container && !SelectPartNumber(part.get(), partNumber))) {
    ClosePart(std::move(part));
    return nullptr;
  }
  return part;
}

bool CFilePartRegistry::SelectPartNumber(CFilePart* pPart, int32_t partNumber) {
  if (!pPart || !pPart->m_pShared) return false;
  CPriorityLock lock(&m_Lock);
  CPartFile& shared = *pPart->m_pShared;
  if (partNumber < 0 || partNumber >= shared.PartCount()) return false;
  const int32_t n = shared.EntryCount();
  const int64_t start = shared.Entry(PARTTABLE_FIRST_START + partNumber);
  int64_t end = PARTTABLE_FIRST_START + 1 + partNumber < n ? shared.Entry(PARTTABLE_FIRST_START + 1 + partNumber) : 0;
  if (end == 0) end = StatPath(pPart->m_FilePath).m_Size;
  pPart->m_Kind = int32_t(shared.Entry(PARTTABLE_KIND));
  pPart->m_CodePage = int32_t(shared.Entry(PARTTABLE_CODE_PAGE));
  pPart->m_PartStart = start;
  pPart->m_PartEnd = end;
  pPart->m_PartLength = std::max<int64_t>(0, end - start);
  pPart->m_Position = 0;
  return true;
}

int CFilePartRegistry::ClosePart(std::unique_ptr<CFilePart> pPart) {
  if (!pPart || !pPart->m_pShared) return 0;
  CPriorityLock lock(&m_Lock);
  CPartFile& shared = *pPart->m_pShared;
  CPriorityLock fileLock(&shared.m_File.m_Lock);
  shared.m_OpenCount -= 1;
  if (shared.m_OpenCount == 0) {
    try {
      shared.m_File.Close();
    } catch (const lv::CFileError&) {
      // Nothing was written through the shared file; a failing close loses nothing.
    }
  }
  return shared.m_OpenCount;
}

int32_t CFilePartRegistry::GetPartCount(const CFilePart* pPart) {
  if (!pPart || !pPart->m_pShared) return 0;
  CPriorityLock lock(&m_Lock);
  return pPart->m_pShared->PartCount();
}

std::vector<int64_t> CFilePartRegistry::GetTable(const CFilePart* pPart) {
  if (!pPart || !pPart->m_pShared) return {};
  CPriorityLock lock(&m_Lock);
  return pPart->m_pShared->Entries();
}

uint32_t CFilePartRegistry::ReadPart(CFilePart* pPart, void* buffer, uint32_t count) {
  if (!pPart || !pPart->m_pShared) return 0;
  if (pPart->m_Position < 0 || pPart->m_Position >= pPart->m_PartLength) return 0;
  const uint32_t wanted = uint32_t(std::min<int64_t>(count, pPart->m_PartLength - pPart->m_Position));
  CFile64& file = pPart->m_pShared->m_File;
  CPriorityLock fileLock(&file.m_Lock);
  const uint32_t got = file.ReadAt(pPart->m_PartStart + pPart->m_Position, buffer, wanted);
  pPart->m_Position += got;
  return got;
}

void CFilePartRegistry::Reset() {
  CPriorityLock lock(&m_Lock);
  for (auto& [path, shared] : m_Files) shared->m_Table.Save();
  m_Files.clear();
}

// --- Building a part table -----------------------------------------------------

namespace {

struct CTextShape {
  int32_t m_Kind = PARTKIND_TEXT8;
  bool m_BigEndian = false;
};

uint16_t UnitAt(const std::vector<uint8_t>& bytes, int64_t unit, bool bigEndian) {
  const uint8_t* p = bytes.data() + 2 * unit;
  return bigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
}

// 8-bit text, UTF-16 (in either byte order: a file without a byte-order mark
// may be big-endian, and its cut points must fall on whole units) or binary.
CTextShape ShapeOfText(const std::vector<uint8_t>& head) {
  const int64_t units = std::min<int64_t>(int64_t(head.size()) / 2, kLineEndCountUnits);
  int32_t littleEndian = 0;
  int32_t bigEndian = 0;
  for (int64_t i = 0; i < units; ++i) {
    const uint16_t le = UnitAt(head, i, false);
    if (le == u'\r' || le == u'\n') ++littleEndian;
    const uint16_t be = UnitAt(head, i, true);
    if (be == u'\r' || be == u'\n') ++bigEndian;
  }
  CTextShape shape;
  if (std::max(littleEndian, bigEndian) < kUtf16LineEnds) {
    const int64_t limit = std::min<int64_t>(kZeroRunBytes, int64_t(head.size()) - 2);
    for (int64_t i = 0; i < limit; ++i) {
      if (head[i] == 0 && head[i + 1] == 0 && head[i + 2] == 0) {
        shape.m_Kind = PARTKIND_BINARY;
        break;
      }
    }
    return shape;
  }
  shape.m_Kind = PARTKIND_UTF16;
  shape.m_BigEndian = bigEndian > littleEndian;
  const int64_t limit = std::min<int64_t>(kZeroRunUnits, int64_t(head.size()) / 2 - 2);
  for (int64_t i = 0; i < limit; ++i) {
    if (UnitAt(head, i, false) == 0 && UnitAt(head, i + 1, false) == 0 && UnitAt(head, i + 2, false) == 0) {
      shape.m_Kind = PARTKIND_BINARY;
      break;
    }
  }
  return shape;
}

// Reads `count` bytes at `offset` of a shared file under its lock, which
// every reader of the file holds around its reads.
uint32_t ReadShared(CFile64& file, int64_t offset, void* buffer, uint32_t count) {
  CPriorityLock fileLock(&file.m_Lock);
  return file.ReadAt(offset, buffer, count);
}

// How the parts of a text are cut: between the bytes, or, for a text decoded
// as UTF-16, between its units in the byte order it is decoded in, counted
// from the start of the file (a byte-order mark is one unit). A text is
// decoded as UTF-16 when its line ends tell so, or when its code page says
// so: a text whose lines are too long for 51 line ends in its first 2 MiB,
// an export on one line, is UTF-16 all the same.
struct CCutting {
  bool m_ByUnits = false;
  bool m_BigEndian = false;
};

CCutting CuttingOf(const CTextShape& shape, int32_t codePage) {
  if (codePage == lv::kCodePageUtf16Le || codePage == lv::kCodePageUtf16Be) {
    return {true, codePage == lv::kCodePageUtf16Be};
  }
  return {shape.m_Kind == PARTKIND_UTF16, shape.m_BigEndian};
}

// Offset of the first line end in `window` (bytes from a MiB boundary), or
// the length searched when there is none. UTF-16 is searched by whole units,
// so the offset stays even. Only the first kLineEndSearchBytes are searched.
int64_t FirstLineEnd(const std::vector<uint8_t>& window, const CCutting& cutting) {
  const size_t searched = std::min(window.size(), size_t(kLineEndSearchBytes));
  if (cutting.m_ByUnits) {
    const int64_t units = int64_t(searched) / 2;
    for (int64_t i = 0; i < units; ++i) {
      const uint16_t unit = UnitAt(window, i, cutting.m_BigEndian);
      if (unit == u'\r' || unit == u'\n') return 2 * i;
    }
    return kLineEndSearchBytes;
  }
  for (size_t i = 0; i < searched; ++i) {
    if (window[i] == '\r' || window[i] == '\n') return int64_t(i);
  }
  return kLineEndSearchBytes;
}

// Where a part starts that no line end within reach can start
// (lv::PartStartWithoutALineEnd), in the characters of the decoding that
// the part ending there gets: its bytes, read from its start (a
// character's) to past the reach, tell both. `formOfPart` gives the form for
// the part's bytes as far as the fixed offset. Outside a text cut by UTF-16
// units, bytes below 0x80 are characters of their own in every form, and
// only the ASCII separators stand among them, so a run of them is cut as
// single bytes without asking the decoding (a file of zeros or of one
// English line would decode and walk a MiB at every cut), when
// `asciiRunShortcut` allows.
template <class FormOfPart>
int64_t StartWithoutALineEnd(CFile64& file, int64_t boundary, int64_t previousStart, const CCutting& cutting,
                             bool asciiRunShortcut, FormOfPart formOfPart) {
  const int64_t offset = boundary + kLineEndSearchBytes;
  std::vector<uint8_t> run(size_t(offset - previousStart) + lv::kSeparatorReachBytes + lv::kMaxCharacterBytes - 1);
  run.resize(ReadShared(file, previousStart, run.data(), uint32_t(run.size())));
  const size_t cut = size_t(offset - previousStart);
  const lv::ECharacterForm form = asciiRunShortcut && !cutting.m_ByUnits && lv::FirstByteAboveAscii(run) == run.size()
                                      ? lv::CHARFORM_SINGLE_BYTE
                                      : formOfPart(std::span<const uint8_t>(run).first(std::min(cut, run.size())));
  return previousStart + int64_t(lv::PartStartWithoutALineEnd(run, cut, form));
}

}  // namespace

int32_t CFilePartRegistry::FileCodePage(std::span<const uint8_t> head, lv::ETextWindow headWindow, bool binary) {
  int32_t detected = 0;
  {
    std::lock_guard detectorGuard(m_DetectorLock);
    detected = Detector().Detect(head, headWindow).m_First;
  }
  if (binary || !m_PartDecoding.load()) return detected;
  const int32_t decoded = DecodingCodePage(head, 0, headWindow);
  if (decoded == 0 || decoded == detected || DecodingCodePage(head, detected, headWindow) == decoded) return detected;
  return decoded;
}

std::vector<int64_t> CFilePartRegistry::ScanPartTable(const CFilePart& part) {
  CFile64& file = part.m_pShared->m_File;
  int64_t size = part.m_FileSize;
  if (size < 0) {
    CPriorityLock fileLock(&file.m_Lock);
    size = file.GetLength();
  }
  std::vector<uint8_t> head(size_t(std::min(size, kHeadBytes)));
  head.resize(ReadShared(file, 0, head.data(), uint32_t(head.size())));
  const CTextShape shape = ShapeOfText(head);
  const size_t detectBytes = size_t(std::min<int64_t>(int64_t(head.size()), kDetectBytes));
  const int32_t codePage =
      FileCodePage(std::span<const uint8_t>(head.data(), detectBytes),
                   detectBytes < head.size() ? lv::ETextWindow::LeadingWindow : lv::ETextWindow::WholeText,
                   shape.m_Kind == PARTKIND_BINARY);
  std::vector<int64_t> entries = {shape.m_Kind, codePage, part.m_FileSize, part.m_FileTime, 0};
  if (shape.m_Kind != PARTKIND_BINARY) {
    const CCutting cutting = CuttingOf(shape, codePage);
    auto formOfPart = [&](std::span<const uint8_t> partBytes) {
      return lv::CharacterFormOf(
          cutting.m_ByUnits ? codePage : DecodingCodePage(partBytes, codePage, lv::ETextWindow::LeadingWindow),
          cutting.m_ByUnits, cutting.m_BigEndian);
    };
    const bool asciiRunShortcut = m_AsciiRunShortcut.load();
    std::vector<uint8_t> window;
    for (int64_t j = 1; j < size / lv::kPartUnitBytes; ++j) {
      const int64_t boundary = j * lv::kPartUnitBytes;
      window.resize(size_t(kLineEndSearchBytes));
      window.resize(ReadShared(file, boundary, window.data(), uint32_t(window.size())));
      const int64_t lineEnd = FirstLineEnd(window, cutting);
      entries.push_back(lineEnd < kLineEndSearchBytes ? boundary + lineEnd
                                                      : StartWithoutALineEnd(file, boundary, entries.back(), cutting,
                                                                             asciiRunShortcut, formOfPart));
    }
  }
  if (entries.back() != size) entries.push_back(size);
  return entries;
}

bool CFilePartRegistry::BuildPartTable(CFilePart* pPart) {
  if (!pPart || !pPart->m_pShared) return false;
  std::vector<int64_t> entries;
  try {
    entries = ScanPartTable(*pPart);
  } catch (const lv::CFileError&) {
    entries.clear();
  }
  CPriorityLock lock(&m_Lock);
  CPartFile& shared = *pPart->m_pShared;
  shared.m_Table.m_Data.Clear();
  if (entries.empty()) {
    shared.m_Table.m_Dirty = 0;
    return false;
  }
  for (int64_t entry : entries) shared.AppendEntry(entry);
  shared.m_Table.m_Dirty = 1;
  // A table that cannot be saved still serves this run; the next one builds it again.
  shared.m_Table.Save();
  return true;
}
