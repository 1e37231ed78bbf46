#include "indexer/doc_text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <span>
#include <vector>

#include "foundation/busy_key.h"
#include "foundation/char_tables.h"
#include "foundation/file64.h"
#include "foundation/status_texts.h"
#include "indexer/code_page.h"
#include "indexer/converted_text_cache.h"
#include "indexer/converter_run.h"
#include "indexer/date_tokens.h"
#include "indexer/doc_converter.h"
#include "indexer/file_name_db.h"
#include "indexer/file_types.h"
#include "indexer/hit_marking.h"
#include "indexer/line_index.h"
#include "platform/code_page_detector.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "storage/file_lv.h"
#include "storage/file_part_registry.h"
#include "storage/word_tree.h"

std::atomic<int64_t> g_LastStateTime{0};

CGrowBuffer& ConvertingKeys() {
  static CGrowBuffer keys;
  return keys;
}

namespace {

// A run of this many zero bytes makes a raw content binary.
constexpr int32_t kBinaryZeroRun = 3;
// The top four bits of the open flags are the reader's own, never the file's.
constexpr uint32_t kOpenFlagMask = 0x0FFFFFFF;

// Sixteen zero bytes (nothing digested) or the file list's marker of a
// missing digest record: neither names a content, nor a cache file.
bool IsNoDigest(const lv::CMD5Digest& digest) {
  const auto allAre = [&digest](uint8_t value) {
    return std::all_of(digest.begin(), digest.end(), [value](uint8_t byte) { return byte == value; });
  };
  return allAre(0) || allAre(CFileNameDB::kNoDigestByte);
}

// Whether the start of `raw` agrees with the code pages the build detected
// in the content it read. A time and size kept by a tool that rewrote the
// file in place (EUC-JP made Shift-JIS, UTF-16BE made UTF-16LE) let other
// bytes pass for that content; these fail here and are detected again, which
// costs time and never changes a text. A byte-order mark decides alone, as
// in the detection. The byte test proves EUC-JP (1) or rules it out (0);
// undecided (-1) is what EUC-JP and ASCII give, but seldom Shift-JIS, whose
// kana rule EUC-JP out at once.
bool StartAgreesWith(std::span<const uint8_t> raw, lv::CCodePageCandidates known) {
  if (const int32_t mark = lv::CodePageOfByteOrderMark(raw)) return known.m_First == mark;
  const bool namesEucJp = known.m_First == lv::kCodePageEucJp || known.m_Second == lv::kCodePageEucJp;
  switch (lv::DetectEucJp(raw)) {
    case 1:
      // EUC-JP, or a choice that the decoding leaves to the byte test.
      return namesEucJp || (lv::IsJapaneseTestCandidate(known.m_First) && known.m_Second == 0);
    case 0:
      return !namesEucJp;
    default:
      return known.m_First != lv::kCodePageShiftJis;
  }
}

// The busy key of a content: its first four digest bytes, little-endian.
int32_t DigestKey(const lv::CMD5Digest& digest) {
  return static_cast<int32_t>(static_cast<uint32_t>(digest[0]) | static_cast<uint32_t>(digest[1]) << 8 |
                              static_cast<uint32_t>(digest[2]) << 16 | static_cast<uint32_t>(digest[3]) << 24);
}

// The shuffle of RegisterWords draws from the runtime library's rand of the
// calling thread, never seeded: its sequence, kept per thread.
int32_t ThreadRand() {
  thread_local uint32_t seed = 1;
  seed = seed * 214013u + 2531011u;
  return static_cast<int32_t>(seed >> 16 & 0x7FFF);
}

int32_t ShufflePosition(int32_t count) {
  const uint32_t r1 = static_cast<uint32_t>(ThreadRand());
  const uint32_t r2 = static_cast<uint32_t>(ThreadRand());
  const uint32_t r3 = static_cast<uint32_t>(ThreadRand());
  const auto x = static_cast<int32_t>((r1 << 24) + ((r2 & 0xFFF) << 12) + (r3 & 0xFFF));
  return static_cast<int32_t>(std::llabs(static_cast<int64_t>(x)) % count);
}

// Eight bytes at a time: a 0x80 in each byte of the word that is 0 (exact,
// no carries between bytes); a run of three is a byte flagged together with
// the two before it, which may lie in the word before.
bool HasZeroRun(const uint8_t* bytes, int32_t size) {
  static_assert(kBinaryZeroRun == 3 && std::endian::native == std::endian::little);
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t previous = 0;
  int32_t i = 0;
  for (; size - i >= 8; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    const uint64_t zeros = ~(((word & kLow7) + kLow7) | word | kLow7);
    if (zeros != 0 && (zeros & ((zeros << 8) | (previous >> 56)) & ((zeros << 16) | (previous >> 48))) != 0) {
      return true;
    }
    previous = zeros;
  }
  int32_t run = previous >> 56 == 0 ? 0 : (previous >> 48 & 0xFF) == 0 ? 1 : 2;
  for (; i < size; ++i) {
    run = bytes[i] == 0 ? run + 1 : 0;
    if (run == kBinaryZeroRun) return true;
  }
  return false;
}

// The reader's text buffer as the store of a decode, which so writes each
// unit once, into the buffer it stays in.
class CTextUnits final : public lv::CUnitText {
 public:
  explicit CTextUnits(CGrowBuffer& text) : m_Text(text) {}
  void Append(const char16_t* units, size_t count) override {
    if (count != 0 && !m_Text.Append(units, ByteCount(count))) throw std::bad_alloc();
  }
  void Reserve(size_t units) override {
    if (m_Text.Reserve(ByteCount(units)) != 0) throw std::bad_alloc();
  }
  void Truncate(size_t size) override {
    if (size >= static_cast<size_t>(m_Text.GetLength())) return;
    m_Text.SetLength(static_cast<int32_t>(size));
    m_Text.GetString();
  }
  std::u16string_view View() const override { return {m_Text.GetCharPtr(0), static_cast<size_t>(m_Text.GetLength())}; }

 private:
  // Bytes of `units` units, refused past what a buffer holds.
  static int32_t ByteCount(size_t units) {
    if (units > static_cast<size_t>(INT32_MAX / 2 - 2)) throw std::bad_alloc();
    return static_cast<int32_t>(units * 2);
  }

  CGrowBuffer& m_Text;
};

// Only regular files are read: a FIFO would block the reader for good.
bool IsReadableKind(std::u16string_view path) {
  lv::CFileInfo info;
  if (lv::FileSystem().Stat(path, &info) != 0) return true;  // the open reports it
  return info.m_Kind == lv::EFileKind::File;
}

// Nothing was written to a file that is read: a failing close loses nothing.
void CloseQuietly(CFileLV& file) {
  try {
    file.Close();
  } catch (const lv::CFileError&) {
  }
}

}  // namespace

CDocText::CDocText() {
  try {
    m_pOwnDetector = std::make_unique<lv::CCodePageDetector>();
  } catch (const std::exception&) {
    m_pOwnDetector.reset();
  }
  m_pMultiLanguage = m_pOwnDetector.get();
  m_LinePtrs.AddPtr(m_Text.GetString());
  m_LinePtrs2.AddPtr(m_Text.GetString());
}

CDocText::~CDocText() = default;

// ------------------------------------------------------------------ loading

int CDocText::Load(std::u16string_view path, uint32_t openFlags, int cacheMode) {
  return LoadWithDigest(path, lv::CMD5Digest{}, openFlags, cacheMode);
}

int CDocText::LoadWithDigest(std::u16string_view path, const lv::CMD5Digest& digest, uint32_t openFlags,
                             int cacheMode) {
  if (m_pHighlight) m_pHighlight->ClearAllColors();
  if (cacheMode < CACHE_NONE || cacheMode > CACHE_BY_CONTENT) return LOAD_BAD_MODE;
  if (m_LoadResult != LOADRESULT_NONE && GetPath() == path) return LOAD_DONE;

  CPriorityLock lock(&m_Lock);
  m_LoadResult = LOADRESULT_NONE;
  m_Digest = lv::CMD5Digest{};
  int result = LOAD_FAILED;
  switch (cacheMode) {
    case CACHE_NONE:
      result = LoadDirect(path, openFlags);
      break;
    case CACHE_BY_KNOWN_DIGEST:
      if (IsNoDigest(digest)) {
        result = LoadDirect(path, openFlags);
      } else {
        result = ReadCache(path, CacheFileFor(digest, path), openFlags);
        if (result == LOAD_DONE && IsNoDigest(m_Digest)) m_Digest = digest;
      }
      break;
    case CACHE_BY_CONTENT:
      result = LoadByContent(path, openFlags);
      break;
  }
  SetPath(path);
  if (result == LOAD_CANCELLED || (IsCancelled() && m_LoadResult == LOADRESULT_NONE)) {
    // Nothing of a cut-short load may pass for the file's text.
    EmptyTextBuffers();
    m_LoadResult = LOADRESULT_NONE;
    result = LOAD_CANCELLED;
  }
  if (IsCancelled()) ClearPath();
  return result;
}

int CDocText::LoadByContent(std::u16string_view path, uint32_t openFlags) {
  int32_t partCodePage = 0;
  int result = LoadRaw(path, openFlags, &partCodePage);
  if (result != LOAD_DONE) return result;
  if (IsNoDigest(m_Digest)) {
    // A binary part has no content digest, and no cache file.
    return Convert(path, openFlags, &partCodePage);
  }

  CBusyKey busy(ConvertingKeys(), DigestKey(m_Digest));
  const std::u16string cacheFile = CacheFileFor(m_Digest, path);
  if (lv::GetPathKind(cacheFile) == lv::PATH_FILE) {
    return ReadCache(path, cacheFile, openFlags);
  }
  result = Convert(path, openFlags, &partCodePage);
  if (result == LOAD_DONE && m_LoadResult == LOADRESULT_TEXT && HasDigestOfBytesRead()) {
    // The text is decoded: a cache file that cannot be written only costs a
    // conversion next time.
    WriteCache(cacheFile);
  }
  return result;
}

int CDocText::LoadDirect(std::u16string_view path, uint32_t openFlags) {
  CPriorityLock lock(&m_Lock);
  int32_t partCodePage = 0;
  const int result = LoadRaw(path, openFlags, &partCodePage);
  if (result != LOAD_DONE) return result;
  return Convert(path, openFlags, &partCodePage);
}

int CDocText::LoadRaw(std::u16string_view path, uint32_t openFlags, int32_t* pPartCodePage) {
  CPriorityLock lock(&m_Lock);
  m_LoadResult = LOADRESULT_NONE;
  m_DigestTakenFromBuild = false;
  EmptyTextBuffers();

  CFileLV file;
  const bool isPart = CFilePartRegistry::IsPartPath(path) != 0;
  if ((!isPart && !IsReadableKind(path)) || !file.Open(path, openFlags & kOpenFlagMask)) {
    SetStateCode(DOCSTATE_IDLE);
    m_LoadResult = LOADRESULT_FAILED;
    return LOAD_FAILED;
  }
  lv::CFileInfo info;
  const bool known = FileType(path) != TYPE_PACKLISTER && HoldsKnownContent(file, info);
  try {
    if (known) {
      ReadRaw(file, READ_WHOLE, info.m_Size);
      // A file cut short while it was read holds another content: without a
      // digest, it is neither cached nor decoded with the known code pages.
      if (m_LoadResult != LOADRESULT_FAILED && m_Raw.GetByteSize() == info.m_Size) {
        m_Digest = m_KnownContent.m_Digest;
        m_DigestTakenFromBuild = true;
      }
    } else {
      ReadRaw(file, FileType(path) == TYPE_PACKLISTER ? READ_DIGEST_KEEP_HEAD : READ_WHOLE_WITH_DIGEST);
    }
  } catch (const lv::CFileError&) {
    m_LoadResult = LOADRESULT_FAILED;
  }
  if (pPartCodePage && file.GetPart()) *pPartCodePage = file.GetPart()->m_CodePage;
  CloseQuietly(file);
  SetPath(path);

  if (m_LoadResult == LOADRESULT_FAILED) return LOAD_FAILED;
  if (m_LoadResult == LOADRESULT_NONE && IsCancelled()) return LOAD_CANCELLED;
  if (FileType(path) == TYPE_GLYPHSIFT && m_Raw.GetByteSize() > kMaxExecutableBytes) {
    m_LoadResult = LOADRESULT_FAILED;
    return LOAD_FAILED;
  }
  return LOAD_DONE;
}

bool CDocText::HasDigestOfBytesRead() const { return !m_DigestTakenFromBuild && !IsNoDigest(m_Digest); }

bool CDocText::HoldsKnownContent(const CFileLV& file, lv::CFileInfo& info) const {
  const CKnownContent& known = m_KnownContent;
  // A file read within the second of its date may hold other bytes now
  // under the same date and size (the scan reads such a file again).
  if (IsNoDigest(known.m_Digest) || !CFileNameDB::ReadAfterItsDate(known.m_StoredTime, known.m_ReadTime)) {
    return false;
  }
  return file.GetInfo(&info) && CFileNameDB::StoredFileTime(info.m_ModificationTime) == known.m_StoredTime &&
         CFileNameDB::StoredFileSize(info.m_Size) == known.m_StoredSize;
}

int CDocText::ReadRaw(CFileLV& file, int readMode, int64_t size) {
  CPriorityLock lock(&m_Lock);
  EmptyTextBuffers();
  m_Pos = 0;
  m_Total = 0;
  SetStateCode(DOCSTATE_LOAD_STARTED);
  m_CodePage1 = 0;
  m_CodePage2 = 0;
  const bool withDigest = readMode != READ_WHOLE;
  if (withDigest) m_Digest = lv::CMD5Digest{};

  const CFilePart* part = file.GetPart();
  if (part && part->m_Kind == PARTKIND_BINARY) {
    m_LoadResult = LOADRESULT_BINARY;
    return 0;
  }
  if (!file.IsOpen() || m_LoadResult == LOADRESULT_FAILED) return 0;

  if (size < 0) size = file.GetLength();
  const int64_t kept = readMode == READ_DIGEST_KEEP_HEAD ? std::min<int64_t>(size, kArchiveHeadBytes) : size;
  m_Total = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  SetStateCode(DOCSTATE_READING);
  if (kept > kMaxRawBytes) {
    m_LoadResult = LOADRESULT_FAILED;
    return 0;
  }
  if (m_Raw.Reserve(static_cast<int32_t>(kept)) != 0) {
    m_Raw.FreeData();
    m_LoadResult = LOADRESULT_FAILED;
    return 0;
  }

  lv::CMD5 md5;
  file.Seek(0, 0);
  // Pieces of a file that shrank while it was read come back short: only the
  // bytes actually read count, and the read ends there. A piece that m_Raw
  // keeps whole is read into its reserved room (AppendBytes then only counts
  // it in); the bytes an archive does not keep pass through a piece of
  // their own, for the digest.
  std::vector<uint8_t> piece;
  auto readPiece = [&](int32_t want) {
    const int64_t room = kept - m_Raw.GetByteSize();
    uint8_t* target = nullptr;
    if (room >= want) {
      target = m_Raw.GetBytePtr(m_Raw.GetByteSize());
    } else {
      piece.resize(static_cast<size_t>(want));
      target = piece.data();
    }
    const auto got = static_cast<int32_t>(file.Read(target, static_cast<uint32_t>(want)));
    if (withDigest) md5.Update(target, static_cast<size_t>(got));
    if (room > 0) m_Raw.AppendBytes(target, static_cast<int32_t>(std::min<int64_t>(got, room)));
    return got == want;
  };
  bool complete = true;
  const int64_t wholePieces = size / kReadPieceBytes;
  for (int64_t i = 0; i < wholePieces && complete; ++i) {
    m_Pos = static_cast<int32_t>(std::min<int64_t>((i + 1) * kReadPieceBytes, INT32_MAX));
    complete = readPiece(kReadPieceBytes);
    if (IsCancelled()) break;
  }
  SetStateCode(DOCSTATE_READ_DONE);
  if (IsCancelled()) {
    m_Raw.Clear();
    return 0;
  }
  const auto rest = static_cast<int32_t>(size % kReadPieceBytes);
  if (complete && rest > 0) readPiece(rest);

  if (withDigest) m_Digest = md5.Finish();
  m_Pos = m_Raw.GetByteSize();
  m_LoadResult = LOADRESULT_TEXT;
  if (m_Raw.GetByteSize() > kBinaryZeroRun && HasZeroRun(m_Raw.GetBytePtr(0), m_Raw.GetByteSize())) {
    m_LoadResult = LOADRESULT_BINARY;
  }
  return 0;
}

int CDocText::Convert(std::u16string_view path, uint32_t openFlags, int32_t* pPartCodePage) {
  CPriorityLock lock(&m_Lock);
  const bool converted = ConverterType(path) != TYPE_TEXT;
  if (converted) {
    const int result = RunConverterFor(path, openFlags);
    if (result != LOAD_DONE) return result;
  }
  SetStateCode(DOCSTATE_NONE);
  if (m_LoadResult != LOADRESULT_BINARY) {
    DecodeRaw(pPartCodePage ? *pPartCodePage : 0, !converted);
    if (m_LoadResult == LOADRESULT_NONE) return LOAD_CANCELLED;
    // A converter's text is never binary, whatever its zero units.
    if (converted && m_LoadResult == LOADRESULT_BINARY) m_LoadResult = LOADRESULT_TEXT;
    SetStateCode(DOCSTATE_NONE);
  }
  return LOAD_DONE;
}

int CDocText::RunConverterFor(std::u16string_view path, uint32_t openFlags) {
  CConvertedTextCache::EnsureFolder();
  std::u16string output;
  const int exitCode = RunDocumentConverter(
      ConverterContext(), path, FileType(path),
      std::string_view(reinterpret_cast<const char*>(m_Raw.GetBytePtr(0)), static_cast<size_t>(m_Raw.GetByteSize())),
      &output);
  if (exitCode == lv::kConverterCancelled) {
    m_LoadResult = LOADRESULT_NONE;
    return LOAD_CANCELLED;
  }
  if (exitCode != lv::kConverterReady) {
    m_LoadResult = LOADRESULT_FAILED;
    return LOAD_FAILED;
  }

  CFileLV file;
  if (!file.Open(output, openFlags & kOpenFlagMask)) {
    SetStateCode(DOCSTATE_IDLE);
    m_LoadResult = LOADRESULT_FAILED;
    return LOAD_FAILED;
  }
  try {
    ReadRaw(file, READ_WHOLE);
  } catch (const lv::CFileError&) {
    m_LoadResult = LOADRESULT_FAILED;
  }
  CloseQuietly(file);
  SetPath(path);
  if (m_LoadResult == LOADRESULT_FAILED) return LOAD_FAILED;
  if (m_LoadResult == LOADRESULT_NONE && IsCancelled()) return LOAD_CANCELLED;
  m_LoadResult = LOADRESULT_TEXT;
  return LOAD_DONE;
}

int CDocText::ReadCache(std::u16string_view path, std::u16string_view cacheFile, uint32_t openFlags) {
  CPriorityLock lock(&m_Lock);
  if (ReadCacheFile(cacheFile) == 0) return LOAD_DONE;

  const int result = LoadDirect(path, openFlags);
  if (result == LOAD_CANCELLED) return result;
  if (result != LOAD_DONE || m_LoadResult != LOADRESULT_TEXT) return LOAD_FAILED;
  // Stored under the digest of the content just read: the caller's digest
  // may name an older content of the file.
  if (HasDigestOfBytesRead()) WriteCache(CacheFileFor(m_Digest, path));
  return LOAD_DONE;
}

int CDocText::ReadCacheFile(std::u16string_view cacheFile) {
  CFile64 file;
  try {
    int64_t length = 0;
    // Cache files hold the text of raw content that fitted in memory.
    if (!CConvertedTextCache::OpenForReading(cacheFile, 2 * kMaxRawBytes, file, &length)) return 1;
    m_LoadResult = LOADRESULT_TEXT;
    EmptyTextBuffers();
    m_Pos = 0;
    m_Total = 0;
    m_CodePage1 = 0;
    m_CodePage2 = 0;
    SetStateCode(DOCSTATE_LOAD_STARTED);
    m_Total = static_cast<int32_t>(length);
    if (m_Text.Reserve(static_cast<int32_t>(length)) != 0) {
      m_Text.FreeData();
      m_LoadResult = LOADRESULT_FAILED;
      return 0;
    }
    SetStateCode(DOCSTATE_READING_CACHE);
    CConvertedTextCache::ReadInto(file, length, kReadPieceBytes, m_Text);
    m_Text.GetString();
    file.Close();
  } catch (const lv::CFileError&) {
    EmptyTextBuffers();
    m_LoadResult = LOADRESULT_NONE;
    return 1;
  }
  return 0;
}

int CDocText::WriteCache(std::u16string_view cacheFile) {
  m_Total = m_Text.GetByteSize();
  m_Pos = 0;
  CConvertedTextCache::EnsureFolder();
  SetStateCode(DOCSTATE_WRITING_CACHE);
  const std::string_view text(reinterpret_cast<const char*>(m_Text.GetBytePtr(0)),
                              static_cast<size_t>(m_Text.GetByteSize()));
  return CConvertedTextCache::Write(cacheFile, text);
}

// ------------------------------------------------------------------ decoding

lv::CDecodeContext CDocText::DecodeContext() {
  lv::CDecodeContext context;
  context.m_pDetector = m_pMultiLanguage;
  context.m_pCancel = m_pCancel;
  context.m_SetStateCode = [this](int32_t code) { SetStateCode(code); };
  return context;
}

int CDocText::Decode(int32_t forcedCodePage) { return DecodeRaw(forcedCodePage, false); }

void CDocText::SetKnownContent(const CKnownContent& known) { m_KnownContent = known; }

int CDocText::DecodeRaw(int32_t forcedCodePage, bool mayUseKnownCodePages) {
  if (m_Text.GetLength() != 0 || GetPath().empty() || m_LoadResult == LOADRESULT_FAILED) return 0;
  m_Pos = 0;
  const std::span<const uint8_t> raw(m_Raw.GetBytePtr(0), static_cast<size_t>(m_Raw.GetByteSize()));
  const bool known = mayUseKnownCodePages && forcedCodePage == 0 && m_KnownContent.m_CodePages.m_First != 0 &&
                     !IsNoDigest(m_Digest) && m_Digest == m_KnownContent.m_Digest &&
                     StartAgreesWith(raw, m_KnownContent.m_CodePages);
  CTextUnits text(m_Text);
  const lv::CDecodedText decoded =
      known ? lv::DecodeWithCandidates(DecodeContext(), raw, m_KnownContent.m_CodePages, text)
            : lv::DecodeText(DecodeContext(), raw, forcedCodePage, text);
  switch (decoded.m_Result) {
    case lv::DECODE_CANCELLED:
      m_Text.Clear();
      m_LoadResult = LOADRESULT_NONE;
      return 0;
    case lv::DECODE_NO_MEMORY:
      m_Text.Clear();
      m_LoadResult = LOADRESULT_FAILED;
      return 0;
    case lv::DECODE_TEXT:
    case lv::DECODE_BINARY:
      break;
  }
  m_CodePage1 = decoded.m_CodePage1;
  m_CodePage2 = decoded.m_CodePage2;
  // Lines end at a 0 unit, which a decoded text may hold (a 0 before a blank
  // passes the binary test, and a converter's text is never binary): as a
  // blank it keeps the rest of its line, and every later line, for the
  // words, the lines, the listing and the preview. The binary verdict was
  // taken on the 0 units.
  char16_t* const units = m_Text.GetString();
  if (!units) {
    m_LoadResult = LOADRESULT_FAILED;
    return 0;
  }
  std::replace(units, units + m_Text.GetLength(), u'\0', u' ');
  m_LoadResult = decoded.m_Result == lv::DECODE_BINARY ? LOADRESULT_BINARY : LOADRESULT_TEXT;
  return 0;
}

int32_t CDocText::ConvertCodePage(CGrowBuffer& source, CGrowBuffer& destination, int32_t n, uint32_t codePage) {
  const int32_t count = std::clamp(n, 0, source.GetByteSize());
  std::u16string units;
  const size_t produced = lv::ConvertCodePage(
      DecodeContext(), std::span<const uint8_t>(source.GetBytePtr(0), static_cast<size_t>(count)), units, codePage);
  if (IsCancelled()) return 0;
  if (!destination.SetBytes(units.data(), static_cast<int32_t>(units.size() * 2))) return 0;
  return static_cast<int32_t>(produced);
}

int32_t CDocText::DetectEucJp(CGrowBuffer& bytes) {
  return lv::DetectEucJp(std::span<const uint8_t>(bytes.GetBytePtr(0), static_cast<size_t>(bytes.GetByteSize())));
}

int CDocText::StartConverterProcess(std::u16string_view input, std::u16string_view output, bool metadata) {
  return lv::StartConverterProcess(ConverterContext(), input, output, metadata);
}

int CDocText::RunConverter(std::u16string_view input, std::u16string_view output, int32_t outputCodePage) {
  return lv::RunConverter(ConverterContext(), input, output, outputCodePage);
}

lv::CConverterContext CDocText::ConverterContext() {
  lv::CConverterContext context;
  context.m_pFileTypes = m_pFileTypes;
  context.m_Decode = DecodeContext();
  return context;
}

// A part of a large file has the type of the large file.
int CDocText::FileType(std::u16string_view path) const {
  return m_pFileTypes ? m_pFileTypes->GetFileType(CFilePartRegistry::StripPartSuffix(path)) : TYPE_TEXT;
}

int CDocText::ConverterType(std::u16string_view path) const {
  const int type = FileType(path);
  return m_pFileTypes && m_pFileTypes->m_UseFlag[type] != 0 ? type : TYPE_TEXT;
}

std::u16string CDocText::CacheFileFor(const lv::CMD5Digest& digest, std::u16string_view path) const {
  return CConvertedTextCache::FileFor(digest, ConverterType(path));
}

// ------------------------------------------------------------------ lines

void CDocText::EmptyTextBuffers() {
  m_LinePtrs.Clear();
  m_LinePtrs2.Clear();
  m_LineStarts.Clear();
  m_ViewLineStarts.Clear();
  m_Text.Clear();
  m_Raw.Clear();
}

char16_t* CDocText::GetLine(int32_t n) {
  const int32_t length = m_Text.GetLength();
  if (length == 0) return m_Text.GetString();
  if (m_LineStarts.GetIntCount() == 0) BuildLineIndex(m_LineStarts, m_Text.GetCharPtr(0), length);
  const int32_t start = LineStartAt(m_LineStarts, n);
  m_Pos = start;
  m_Index = start;
  m_Count = length;
  return m_Text.GetCharPtr(start);
}

void CDocText::CollectLines() {
  m_LinePtrs.Clear();
  for (int32_t n = 0;; ++n) {
    char16_t* line = GetLine(n);
    if (*line == 0 || IsCancelled()) break;
    m_LinePtrs.AddPtr(line);
  }
}

void CDocText::RegisterWords(CTree* pTree, int32_t fileNumber, int32_t keyType) {
  SetStateCode(DOCSTATE_COLLECTING_LINES);
  CollectLines();
  SetStateCode(DOCSTATE_SHUFFLING);
  const int32_t count = m_LinePtrs.GetPtrCount();
  m_LinePtrs2.SetBytes(m_LinePtrs.GetData(), m_LinePtrs.GetByteSize());
  auto* lines = static_cast<char16_t**>(m_LinePtrs2.GetData());
  // Lines in random order keep a word tree from growing in the order of the
  // file, which may be sorted.
  for (int32_t i = 0; i < count && !IsCancelled(); ++i) {
    const int32_t a = ShufflePosition(count);
    const int32_t b = ShufflePosition(count);
    std::swap(lines[a], lines[b]);
  }
  SetStateCode(DOCSTATE_SPLITTING_WORDS);
  m_Count = count;
  for (int32_t i = 0; i < count; ++i) {
    if (IsCancelled()) break;
    m_Index = i;
    const char16_t* line = lines[i];
    pTree->AddText(fileNumber, line, LineLength(line), keyType);
  }
  m_Pos = 0;
}

void CDocText::BuildViewText() {
  CPriorityLock lock(&m_Lock);
  SetStateCode(DOCSTATE_VIEW_TEXT);
  m_LinePtrs.Clear();
  m_LinePtrs2.Clear();
  m_Raw.Clear();
  m_ViewLineStarts.Clear();
  const int32_t textLength = m_Text.GetLength();
  static constexpr char16_t kLineEnd[2] = {u'\r', u'\n'};
  for (int32_t n = 0; !IsCancelled(); ++n) {
    char16_t* line = GetLine(n);
    m_LinePtrs.AddPtr(line);
    m_LinePtrs2.AddPtr(line);
    if (*line == 0) break;
    // Every line end becomes CR LF: at most one unit more per line.
    if (m_Raw.Reserve((textLength + n + 2) * 2) != 0) break;
    m_Raw.Append(line, LineLength(line) * 2);
    m_Raw.Append(kLineEnd, sizeof(kLineEnd));
  }
  SetStateCode(DOCSTATE_NONE);
}

void CDocText::MarkHitsLoop(const std::atomic<int32_t>* pStop) { ::MarkHitsLoop(*this, *pStop); }

char16_t* CDocText::GetViewText() { return m_Raw.GetString(); }

char16_t* CDocText::GetLinePointer(int32_t n) { return static_cast<char16_t*>(m_LinePtrs2.GetPtr(n)); }

int32_t CDocText::GetViewLineStart(int32_t n) {
  CPriorityLock lock(&m_Lock);
  const int32_t length = m_Raw.GetLength();
  if (length == 0) return 0;
  if (m_ViewLineStarts.GetIntCount() == 0) BuildLineIndex(m_ViewLineStarts, m_Raw.GetCharPtr(0), length);
  return LineStartAt(m_ViewLineStarts, n);
}

void CDocText::GetLineColumn(int32_t offset, int32_t* column, int32_t* line) {
  CPriorityLock lock(&m_Lock);
  *column = 0;
  *line = 0;
  if (m_LinePtrs.GetPtrCount() == 0) return;
  LineColumnAt(m_Raw.GetCharPtr(0), m_Raw.GetLength(), offset, column, line);
}

void CDocText::FreeText() {
  CPriorityLock lock(&m_Lock);
  m_LinePtrs.FreeData();
  m_LinePtrs2.FreeData();
  m_LineStarts.FreeData();
  m_ViewLineStarts.FreeData();
  m_Text.FreeData();
  m_Raw.FreeData();
}

namespace {
// Pointers into the text block `from` as pointers into the copy `to`.
void RebaseLinePointers(CGrowBuffer& target, CGrowBuffer& source, const char16_t* from, char16_t* to) {
  target.SetBuffer(source);
  const int32_t count = target.GetPtrCount();
  for (int32_t i = 0; i < count; ++i) {
    const auto* line = static_cast<const char16_t*>(target.GetPtr(i));
    target.SetPtr(i, line ? to + (line - from) : nullptr);
  }
}
}  // namespace

void CDocText::CopyTextFrom(CDocText& source) {
  if (&source == this) return;
  // Two readers are always locked in the same order, whichever is copied.
  const bool ownFirst = std::less<const CPriorityCriticalSection*>()(&m_Lock, &source.m_Lock);
  CPriorityLock first(ownFirst ? &m_Lock : &source.m_Lock);
  CPriorityLock second(ownFirst ? &source.m_Lock : &m_Lock);
  m_Text.SetBuffer(source.m_Text);
  m_Raw.SetBuffer(source.m_Raw);
  m_LineStarts.SetBuffer(source.m_LineStarts);
  m_ViewLineStarts.SetBuffer(source.m_ViewLineStarts);
  const char16_t* from = source.m_Text.GetCharPtr(0);
  char16_t* to = m_Text.GetCharPtr(0);
  RebaseLinePointers(m_LinePtrs, source.m_LinePtrs, from, to);
  RebaseLinePointers(m_LinePtrs2, source.m_LinePtrs2, from, to);
  m_LoadResult = source.m_LoadResult.load();
  m_Digest = source.m_Digest;
  m_CodePage1 = source.m_CodePage1;
  m_CodePage2 = source.m_CodePage2;
  SetPath(source.GetPath());
}

int CDocText::GetCharClass(char16_t unit) { return g_CharClass[unit]; }

// ------------------------------------------------------------------ date tokens

CDateRegistrationHooks CDocText::DateHooks() {
  CDateRegistrationHooks hooks;
  hooks.m_pCancel = m_pCancel;
  hooks.m_Progress = [this](int32_t index, int32_t count) {
    m_Index = index;
    m_Count = count;
  };
  return hooks;
}

void CDocText::RegisterDateTokens(CTree* pTree, CGrowBuffer* pRecords, int32_t fileNumber) {
  ::RegisterDateTokens(pTree, *pRecords, fileNumber, DateHooks());
}

void CDocText::RegisterDateContext(CDocText* pContext, const char16_t* fixedContext, CTree* pTree,
                                   CGrowBuffer* pRecords, int32_t fileNumber) {
  const CLineSource lines = [pContext](int32_t line) -> const char16_t* { return pContext->GetLine(line); };
  ::RegisterDateContext(pContext ? &lines : nullptr, fixedContext ? std::u16string_view(fixedContext) : u"", pTree,
                        *pRecords, fileNumber, DateHooks());
}

// ------------------------------------------------------------------ paths

std::u16string CDocText::GetPath() const {
  std::lock_guard<std::mutex> lock(m_TextLock);
  return m_Path;
}

void CDocText::SetPath(std::u16string_view path) {
  std::lock_guard<std::mutex> lock(m_TextLock);
  m_Path.assign(path);
}

void CDocText::ClearPath() {
  std::lock_guard<std::mutex> lock(m_TextLock);
  m_Path.clear();
}

std::u16string CDocText::ExtractFileName(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::u16string CDocText::GetFileName() const { return ExtractFileName(GetPath()); }

std::u16string CDocText::GetFileTitle() const {
  std::u16string name = GetFileName();
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

void CDocText::SetPathMapping(std::u16string_view prefix, std::u16string_view replacement) {
  CPriorityLock prefixLock(m_PathPrefix.m_pLock);
  CPriorityLock replaceLock(m_PathReplace.m_pLock);
  m_PathPrefix.SetCString(prefix);
  m_PathReplace.SetCString(replacement);
}

std::u16string CDocText::MapPath(std::u16string_view path) const {
  auto& prefixBuffer = const_cast<CGrowBuffer&>(m_PathPrefix);
  auto& replaceBuffer = const_cast<CGrowBuffer&>(m_PathReplace);
  CPriorityLock prefixLock(prefixBuffer.m_pLock);
  CPriorityLock replaceLock(replaceBuffer.m_pLock);
  if (replaceBuffer.GetLength() == 0) return std::u16string(path);
  const std::u16string_view prefix(prefixBuffer.GetCharPtr(0), static_cast<size_t>(prefixBuffer.GetLength()));
  const std::u16string_view replacement(replaceBuffer.GetCharPtr(0), static_cast<size_t>(replaceBuffer.GetLength()));
  // Only the indexed folder itself, or a path inside it, is rewritten:
  // "/data" never rewrites "/database/x".
  const bool inside = path.starts_with(prefix) && (path.size() == prefix.size() || prefix.empty() ||
                                                   prefix.back() == u'/' || path[prefix.size()] == u'/');
  if (!inside) return std::u16string(path);
  std::u16string mapped(replacement);
  mapped.append(path.substr(prefix.size()));
  return mapped;
}

// ------------------------------------------------------------------ progress

void CDocText::SetStateCode(int32_t code) {
  if (code != m_StateCode.load(std::memory_order_relaxed)) {
    m_StateCode = code;
    g_LastStateTime = 0;
  }
  if (!m_pOwner) return;
  const int64_t now = time(nullptr);
  if (now != g_LastStateTime.load(std::memory_order_relaxed)) {
    std::u16string text;
    if (code != DOCSTATE_NONE) {
      text = lv::FormatText(u"%s(%d/%d)", FormatReaderStateText(code), m_Pos.load(), m_Total.load());
    }
    {
      std::lock_guard<std::mutex> lock(m_TextLock);
      m_StateText = std::move(text);
    }
    g_LastStateTime = now;
    m_pOwner->OnReaderRefresh();
  }
  if (code == DOCSTATE_DRAWN || code == DOCSTATE_NONE) ClearStateText();
}

std::u16string CDocText::GetStateText() const {
  std::lock_guard<std::mutex> lock(m_TextLock);
  return m_StateText;
}

void CDocText::ClearStateText() {
  std::lock_guard<std::mutex> lock(m_TextLock);
  m_StateText.clear();
}
