// CDocText, the document reader: turns one file, or one part of a large file,
// into UTF-16 text read line by line. It reads the raw bytes with their MD5
// digest, hands documents, archives, images and executables to an outside
// converter (indexer/doc_converter.h), decodes everything else
// (indexer/code_page.h), keeps decoded texts in the converted-text cache
// (indexer/converted_text_cache.h), indexes lines lazily
// (indexer/line_index.h), feeds them to a word tree and reports its progress
// as a state code. Every thread that reads
// documents owns one: the index slots, the listing, the preview, the saved
// panes of the search tabs and the batch search.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/grow_buffer.h"
#include "foundation/md5.h"
#include "foundation/priority_lock.h"
#include "foundation/reader_states.h"
#include "indexer/doc_text_observer.h"
#include "platform/code_page_detector.h"

class CFileLV;
class CFileTypeTable;
class CTree;
class CWildMatcher;
struct CDateRegistrationHooks;

namespace lv {
struct CDecodeContext;
struct CConverterContext;
struct CFileInfo;
}  // namespace lv

// Verdicts of m_LoadResult.
enum : int32_t {
  LOADRESULT_TEXT = 0,    // text ready in m_Text
  LOADRESULT_BINARY = 1,  // binary content, no text
  LOADRESULT_FAILED = 2,  // cannot open, read error, too large, out of memory, converter failed
  LOADRESULT_NONE = 3,    // nothing loaded, a load running, or a load cut short by the cancel flag
};

// Return values of the loading calls.
enum : int {
  LOAD_DONE = 0,       // the verdict is in m_LoadResult
  LOAD_FAILED = 1,     // m_LoadResult says why
  LOAD_CANCELLED = 2,  // the cancel flag cut the load short: nothing cached, the path forgotten
  LOAD_BAD_MODE = -1,  // unknown cache mode
};

// What the index build recorded of a file's content when it read it: the
// file list's "_MD5NUMBER", "_FDate", "_FSize", "_MKDate", "_ACode" and
// "_BCode" of the file.
struct CKnownContent {
  lv::CMD5Digest m_Digest{};
  int32_t m_StoredTime = 0;   // the modification time, as CFileNameDB::StoredFileTime keeps it
  int32_t m_StoredSize = -1;  // the size, as CFileNameDB::StoredFileSize keeps it
  int32_t m_ReadTime = 0;     // time() just before the build read the file; 0 never read
  lv::CCodePageCandidates m_CodePages{};
};

// Cache modes of LoadWithDigest.
enum : int {
  CACHE_NONE = 0,             // read and convert, no cache
  CACHE_BY_KNOWN_DIGEST = 1,  // the text of the caller's content digest, from the cache or made and stored
  CACHE_BY_CONTENT = 2,       // the digest computed while reading names the cache file
};

// Read modes of ReadRaw.
enum : int {
  READ_WHOLE = 0,              // whole content, no digest (a converter's output)
  READ_WHOLE_WITH_DIGEST = 1,  // whole content with digest
  READ_DIGEST_KEEP_HEAD = 2,   // digested whole, only the first kArchiveHeadBytes kept (archives)
};

class CDocText {
 public:
  // Files above this are read in parts (or fail).
  static constexpr int64_t kMaxRawBytes = 0x7D00000;
  // Executables above this are not converted.
  static constexpr int64_t kMaxExecutableBytes = 0x3200000;
  // Raw reads go in pieces of this size, digest and cancel flag per piece.
  static constexpr int32_t kReadPieceBytes = 0x100000;
  // Of an archive, which its converter reads itself, only this many leading
  // bytes are kept; its digest covers the whole file, so that a change
  // anywhere in it gives its text a new cache file.
  static constexpr int32_t kArchiveHeadBytes = 0x100000;

  CDocText();
  ~CDocText();
  CDocText(const CDocText&) = delete;
  CDocText& operator=(const CDocText&) = delete;

  // --- Loading (LOAD_DONE, LOAD_FAILED, LOAD_CANCELLED; the verdict in m_LoadResult) ---
  // LoadWithDigest with no known digest.
  int Load(std::u16string_view path, uint32_t openFlags, int cacheMode);
  // The whole pipeline. A path already loaded (same string, a verdict other
  // than LOADRESULT_NONE) returns LOAD_DONE at once. Mode CACHE_BY_KNOWN_DIGEST
  // with a zero digest or the file list's marker of a missing one
  // (CFileNameDB::kNoDigestByte), and any zero content digest, use no cache.
  // A text is cached only under the digest of the bytes it was decoded from.
  int LoadWithDigest(std::u16string_view path, const lv::CMD5Digest& digest, uint32_t openFlags, int cacheMode);
  // Raw read and conversion without the cache.
  int LoadDirect(std::u16string_view path, uint32_t openFlags);

  // --- Decoding (indexer/code_page.h) ---
  // Decodes m_Raw into m_Text unless there is text already, no path, or a
  // failed read; a forced code page skips detection. Always 0.
  int Decode(int32_t forcedCodePage);
  // What the index build recorded of the content of the file the next loads
  // read: those that read and decode that very content themselves (no
  // converter, no part's code page) take the code pages it detected instead
  // of detecting again, which gives the same text, since detection depends
  // on the bytes alone (a first candidate of 0 detects). The bytes read are
  // taken for that content when their digest is the build's; a file on disk
  // also when it still has the time and size the build recorded and that
  // time lies in a second before the one the build read it in, since a
  // write after the build's read gives a later time. Within that second a
  // time proves nothing, and the digest decides. A load that knows its
  // content by time and size computes no digest and takes the build's as its
  // own, but caches no text under it, and takes the build's code pages only
  // when the start of its bytes agrees with them (the byte-order mark and
  // the EUC-JP byte test); otherwise it detects them as for a new file: tools
  // that convert a file in place may keep its time and size.
  void SetKnownContent(const CKnownContent& known);
  // Converts the first n bytes of `source` into `destination` as UTF-16;
  // the units produced (0 when cancelled, the destination then untouched).
  int32_t ConvertCodePage(CGrowBuffer& source, CGrowBuffer& destination, int32_t n, uint32_t codePage);
  // 1 EUC-JP, 0 Shift-JIS, -1 undecided.
  int32_t DetectEucJp(CGrowBuffer& bytes);

  // --- Converters (indexer/converter_run.h) ---
  int StartConverterProcess(std::u16string_view input, std::u16string_view output, bool metadata);
  int RunConverter(std::u16string_view input, std::u16string_view output, int32_t outputCodePage);

  // --- Lines and text ---
  // The start of line n inside m_Text (not terminated: it ends at the first
  // CR, LF or 0); n beyond the last line gives the end of the text. Builds
  // the line index on first use. Sets m_Pos and m_Index to the line's
  // offset, m_Count to the text length. No lock: the reader's own worker.
  char16_t* GetLine(int32_t n);
  // m_LinePtrs = every line start.
  void CollectLines();
  // Feeds every line, in shuffled order, to the tree.
  void RegisterWords(CTree* pTree, int32_t fileNumber, int32_t keyType);
  // The view text (every line followed by CR LF) into m_Raw.
  void BuildViewText();
  char16_t* GetViewText();
  char16_t* GetLinePointer(int32_t n);
  int32_t GetViewLineStart(int32_t n);
  void GetLineColumn(int32_t offset, int32_t* column, int32_t* line);
  // Hit marking of the preview until *pStop is 1 (indexer/hit_marking.h).
  void MarkHitsLoop(const std::atomic<int32_t>* pStop);
  // Releases the memory of the six text buffers.
  void FreeText();
  // Copies the text of `source` into this reader under both locks: the six
  // text buffers (the line pointers moved onto this reader's copy of the
  // text), the path and the verdict. The preview keeps the text of each
  // search tab's pane this way while another pane is current.
  void CopyTextFrom(CDocText& source);
  static int GetCharClass(char16_t unit);

  // --- Paths (safe from any thread) ---
  std::u16string GetPath() const;
  std::u16string GetFilePath() const { return GetPath(); }
  void SetPath(std::u16string_view path);
  void ClearPath();
  void ForgetPath() { ClearPath(); }
  // The text after the last '/' of the path (the whole path without one).
  std::u16string GetFileName() const;
  // The file name without the text from its last '.'.
  std::u16string GetFileTitle() const;
  static std::u16string ExtractFileName(std::u16string_view path);
  void SetPathMapping(std::u16string_view prefix, std::u16string_view replacement);
  // With a replacement set, a path that starts with the prefix (the whole
  // path, or up to a '/') gets the replacement in its place; any other path,
  // and every path without a replacement, stays as it is.
  std::u16string MapPath(std::u16string_view path) const;

  // --- Progress ---
  void SetStateCode(int32_t code);
  // The last formatted state text "%s(%d/%d)" (owner readers only).
  std::u16string GetStateText() const;
  void ClearStateText();
  void SetCharTables(CWildMatcher* pTables) { m_pCharTables = pTables; }

  // --- Date tokens (indexer/date_tokens.h), with this reader's cancel flag and second progress pair ---
  void RegisterDateTokens(CTree* pTree, CGrowBuffer* pRecords, int32_t fileNumber);
  // The context of a record is its line in `pContext` (this reader, for the
  // finer date groups), or `fixedContext` when `pContext` is null.
  void RegisterDateContext(CDocText* pContext, const char16_t* fixedContext, CTree* pTree, CGrowBuffer* pRecords,
                           int32_t fileNumber);

  // --- Internal steps, public for the tests that drive them one by one ---
  int LoadRaw(std::u16string_view path, uint32_t openFlags, int32_t* pPartCodePage);
  int Convert(std::u16string_view path, uint32_t openFlags, int32_t* pPartCodePage);
  int ReadCache(std::u16string_view path, std::u16string_view cacheFile, uint32_t openFlags);
  // Writes m_Text under `cacheFile` (through a temporary name); 0 or 1.
  int WriteCache(std::u16string_view cacheFile);
  bool IsCancelled() const { return m_pCancel && m_pCancel->load(std::memory_order_relaxed) != 0; }

  // The reader's own code-page detector (the index open lends the list
  // reader's to the part registry); null when it could not be made.
  lv::CCodePageDetector* m_pMultiLanguage = nullptr;
  // File types and converter flags; not owned. Null: every file is plain text.
  const CFileTypeTable* m_pFileTypes = nullptr;
  // Caret selection of the preview in view-text offsets (hit marking).
  std::atomic<int32_t> m_SelStart{0};
  std::atomic<int32_t> m_SelEnd{0};
  std::atomic<int32_t> m_LoadResult{LOADRESULT_NONE};
  // Progress shown with the state code, and the second progress pair.
  std::atomic<int32_t> m_Pos{0};
  std::atomic<int32_t> m_Total{0};
  std::atomic<int32_t> m_StateCode{DOCSTATE_IDLE};
  std::atomic<int32_t> m_Index{0};
  std::atomic<int32_t> m_Count{0};
  // MD5 of the raw content as read (zero until a read with digest completes);
  // names the cache file and becomes the file's stored digest.
  lv::CMD5Digest m_Digest{};
  CGrowBuffer m_PathPrefix;
  CGrowBuffer m_PathReplace;
  IDocTextHighlight* m_pHighlight = nullptr;
  IDocTextHitGrid* m_pHitGrid = nullptr;
  CGrowBuffer m_LinePtrs;        // char16_t* of every line start of m_Text
  CGrowBuffer m_LinePtrs2;       // a copy of m_LinePtrs, shuffled by RegisterWords
  CGrowBuffer m_LineStarts;      // int32 line index of m_Text
  CGrowBuffer m_ViewLineStarts;  // int32 line index of the view text
  CGrowBuffer m_Text;            // the decoded text, UTF-16, no byte-order mark
  CGrowBuffer m_Raw;             // the raw bytes while loading; the view text after BuildViewText
  CPriorityCriticalSection m_Lock;
  int32_t m_CodePage1 = 0;
  int32_t m_CodePage2 = 0;
  // Polled by every loop of the reader; non-zero = stop; null = never.
  const std::atomic<int32_t>* m_pCancel = nullptr;
  CWildMatcher* m_pCharTables = nullptr;
  IDocTextOwner* m_pOwner = nullptr;

 private:
  int LoadByContent(std::u16string_view path, uint32_t openFlags);
  // Whether m_Digest is the digest of the bytes read, which alone may name
  // the cache file a text is written to.
  bool HasDigestOfBytesRead() const;
  // `size`: the file's size when the caller has it (-1: asks the file).
  int ReadRaw(CFileLV& file, int readMode, int64_t size = -1);
  // Whether the file just opened holds the known content by its time and
  // size; `info` receives its information.
  bool HoldsKnownContent(const CFileLV& file, lv::CFileInfo& info) const;
  int ReadCacheFile(std::u16string_view cacheFile);
  int RunConverterFor(std::u16string_view path, uint32_t openFlags);
  void EmptyTextBuffers();
  int FileType(std::u16string_view path) const;
  // The type whose converter makes the path's text: its file type when that
  // converter is in use, TYPE_TEXT when the bytes are decoded.
  int ConverterType(std::u16string_view path) const;
  std::u16string CacheFileFor(const lv::CMD5Digest& digest, std::u16string_view path) const;
  lv::CDecodeContext DecodeContext();
  lv::CConverterContext ConverterContext();
  CDateRegistrationHooks DateHooks();

  // Decode with the known candidates when they are those of m_Raw.
  int DecodeRaw(int32_t forcedCodePage, bool mayUseKnownCodePages);

  std::unique_ptr<lv::CCodePageDetector> m_pOwnDetector;
  CKnownContent m_KnownContent{};
  // m_Digest is the build's, taken for the file's by its time and size.
  bool m_DigestTakenFromBuild = false;
  // Guards m_Path and m_StateText, which other threads read.
  mutable std::mutex m_TextLock;
  std::u16string m_Path;
  std::u16string m_StateText;
};

// The busy-key set of the contents being converted right now.
CGrowBuffer& ConvertingKeys();
// time() of the last state report of any reader.
extern std::atomic<int64_t> g_LastStateTime;
