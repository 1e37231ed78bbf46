// The outside converters: which program turns a file of each type into text,
// with which arguments, and in which code page it writes; the start of one
// converter run into a temporary file of the cache folder; and the rewrite of
// that output into UTF-16LE with a byte-order mark. The document reader
// (indexer/doc_text.h) calls RunConverter for documents, archives, images and
// executables, then reads the output file back as raw bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/code_page.h"

class CFileTypeTable;

namespace lv {

// Programs below the program folder.
inline constexpr std::u16string_view kXDoc2txtProgram = u"lumenvale_xdoc2txt_wrapper/XDoc2txt/XDoc2txt";
inline constexpr std::u16string_view kGlyphsiftProgram = u"lumenvale_Glyphsift_wrapper/Glyphsift";
inline constexpr std::u16string_view kPacklisterProgram = u"lumenvale_Packlister_wrapper/7-Zip/7z";
inline constexpr std::u16string_view kOcrProgram = u"lumenvale_OCR_wrapper/lumenvale_OCR_wrapper";
// The metadata reader, run after XDoc2txt; its lines are appended to the text.
inline constexpr std::u16string_view kMetaReaderProgram = u"lumenvale_Fieldpluck_wrapper/Fieldpluck";

// Results of StartConverterProcess and RunConverter besides a program's own
// exit code (0 to 255; 0 alone is success).
inline constexpr int kConverterReady = 0;
inline constexpr int kConverterNotInUse = 1;       // the converter of the type is switched off
inline constexpr int kConverterNotStarted = -1;    // program or output file missing; output too large to rewrite
inline constexpr int kConverterCancelled = -2;     // the cancel flag ended the run or the rewrite
inline constexpr int kConverterStillActive = 259;  // still running at the time limit: killed
// A program ended by a signal it did not get from us: this plus the signal.
inline constexpr int kConverterSignalBase = 128;

// An output at least this long is not rewritten (kConverterNotStarted).
inline constexpr int64_t kMaxConverterOutputBytes = 0x7D00000;

// The memory each converter run may hold (CProcessRequest::m_MemoryLimit),
// so that a document made to blow a converter up ends as a failed
// conversion of that document instead of pushing the desktop out of memory:
// an even share of half the machine's memory among the converter runs that
// can be under way at once (the build's slot workers as the program chooses
// their number, and the readers of the listing and of the preview), at least
// 512 MiB so that real documents of hundreds of MB convert, at most 2 GiB.
uint64_t ConverterMemoryLimitFor(uint64_t physicalMemoryBytes);
// The limit of this machine, or the one a test set; none (0) in builds whose
// converters carry a sanitizer, whose shadow memory counts as their data.
uint64_t ConverterMemoryLimit();
// Nothing goes back to the limit of the machine.
void OverrideConverterMemoryLimitForTest(std::optional<uint64_t> bytes);

// Image recognition holds a page in several forms at once: tesseract needs
// some 790 MiB for a dense colour page of A3 scanned at 600 dpi (7016 x 9921
// pixels), more than the converter share of most machines. Its runs get a
// limit of their own, never below the other converters' one, and fewer of
// them run at once: as many as fit that limit into half the machine's
// memory, at least one.
inline constexpr uint64_t kLeastRecognitionMemory = uint64_t{896} << 20;
uint64_t RecognitionMemoryLimitFor(uint64_t physicalMemoryBytes);
int RecognitionsAtOnceFor(uint64_t physicalMemoryBytes);
// The limit of a recognition here: none (0) where ConverterMemoryLimit() is
// none, else that limit (a test's override included) raised to
// kLeastRecognitionMemory.
uint64_t RecognitionMemoryLimit();
// The recognitions of this machine, or the number a test set; nothing goes
// back to the machine's.
int RecognitionsAtOnce();
void OverrideRecognitionsAtOnceForTest(std::optional<int> count);

// The program of a file type, relative to the program folder; empty for
// plain text.
std::u16string_view GetConverterExe(int fileType);
// The arguments a type's program gets before the path, one element each.
std::vector<std::u16string> GetConverterArgs(int fileType);
std::u16string_view GetMetaReaderExe();
std::vector<std::u16string> GetMetaReaderArgs();
// The code page the type's program writes: 1200 documents, 65001 archive
// listings, 932 images, 0 executables and plain text (kept as written).
int32_t GetConverterOutputCodePage(int fileType);

// The temporary files of the calling thread in the cache folder: the
// converter's output, and the copy of a part of a large file handed to a
// converter in place of the large file (with the part's extension).
std::u16string ConverterOutputPath();
std::u16string PartCopyPath(std::u16string_view extension);

// What a converter run borrows from its reader: the file types (the use flag
// and the type of the input), the detector for the rewrite, the cancel flag
// and the state setter (states 16 and 17).
struct CConverterContext {
  const CFileTypeTable* m_pFileTypes = nullptr;
  CDecodeContext m_Decode;
};

// Runs the converter of `input`'s type (metadata: the metadata reader) with
// the input as its last argument, standard output into `output` (emptied
// first; the metadata reader appends). Every path the program gets is
// absolute. Returns kConverterNotInUse when the type's converter is switched
// off, kConverterNotStarted, kConverterCancelled, kConverterStillActive, or
// the program's exit code. A recognition first waits for its turn among
// RecognitionsAtOnce(), giving kConverterCancelled when the cancel flag is
// raised meanwhile.
int StartConverterProcess(const CConverterContext& context, std::u16string_view input, std::u16string_view output,
                          bool metadata);

// The whole conversion of `input` into `output`: the converter; after
// XDoc2txt the metadata reader, whose failure keeps the document's text
// without a partial metadata tail; then, unless `outputCodePage` is 0, the
// output rewritten from that code page into UTF-16LE with a byte-order mark.
// 0 when the output is ready, else the failing result of
// StartConverterProcess, kConverterNotStarted for an output too large to
// rewrite, or kConverterCancelled.
int RunConverter(const CConverterContext& context, std::u16string_view input, std::u16string_view output,
                 int32_t outputCodePage);

// The last step of RunConverter alone: the output read as `codePage` and
// written again as UTF-16LE with a byte-order mark. kConverterReady (also
// when the output cannot be opened: the reader's own open then fails),
// kConverterNotStarted for an output too large or without a detector, or
// kConverterCancelled, which leaves the output as it was.
int RewriteConverterOutput(const CConverterContext& context, std::u16string_view output, int32_t codePage);

}  // namespace lv
