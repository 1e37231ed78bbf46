/*
 * Runs the outside converters as child processes and prepares their output for the reader.
 * StartConverterProcess picks the type's program and arguments, makes every path absolute and runs
 * the program with a memory limit; a recognition first takes a turn from one process-wide counter.
 * RunConverter follows XDoc2txt with the metadata reader and cuts a failed metadata run's tail
 * back off. RewriteConverterOutput then reads the output, converts it from the type's code page
 * and writes it again as UTF-16LE after a byte-order mark. The memory limits and the number of
 * recognitions at once come from physical memory, computed once per process unless a test override
 * is set.
 */
#include "indexer/converter_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>

#include "foundation/file64.h"
#include "foundation/settings_file.h"
#include "indexer/doc_text.h"
#include "indexer/file_types.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/physical_memory.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"

namespace lv {
namespace {

constexpr std::u16string_view kCacheFolder = u"_lv_cache";

// Converter runs that can be under way besides the build's slot workers: the
// listing worker, its read-ahead threads (at most four) and the preview.
constexpr uint64_t kReadersBesideTheBuild = 6;
constexpr uint64_t kLeastConverterMemory = uint64_t{512} << 20;
constexpr uint64_t kMostConverterMemory = uint64_t{2} << 30;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set in builds compiled with AddressSanitizer or ThreadSanitizer; ConverterMemoryLimit then gives
// 0, no limit.
constexpr bool kConvertersCarrySanitizers = true;
#else
constexpr bool kConvertersCarrySanitizers = false;
#endif

// A test's memory limit; negative: the machine's.
std::atomic<int64_t> g_MemoryLimitOverride{-1};
// A test's number of recognitions at once; 0: the machine's.
std::atomic<int> g_RecognitionsAtOnceOverride{0};

// While a recognition waits for its turn, the cancel flag is looked at this
// often.
constexpr std::chrono::milliseconds kTurnCancelPollInterval{20};

// UTF-16LE byte-order mark, the first two bytes of a rewritten output.
constexpr uint8_t kByteOrderMark[2] = {0xFF, 0xFE};

// The kernel thread id gives each thread of the process its own temporary file names; the paths
// print it as at least four hex digits.
uint32_t CurrentThreadNumber() { return static_cast<uint32_t>(gettid()); }

// Converters get absolute paths only, so that no path can ever start with '-'
// and be taken for an option.
std::u16string AbsolutePath(std::u16string_view path) {
  if (!path.empty() && path.front() == u'/') return std::u16string(path);
  // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 4096 bytes
  // until the path fits. Any other error falls back to the path below the program folder.
  std::string current(4096, '\0');
  while (getcwd(current.data(), current.size()) == nullptr) {
    if (errno != ERANGE) return ProgramPath(path);
    current.resize(current.size() * 2);
  }
  current.resize(current.find('\0'));
  std::u16string absolute = Utf8ToUtf16(current);
  // A separator is added only when the working folder lacks one: "/home/a" and "x.doc" give
  // "/home/a/x.doc".
  if (absolute.empty() || absolute.back() != u'/') absolute.push_back(u'/');
  absolute.append(path);
  return absolute;
}

int FileTypeOf(const CConverterContext& context, std::u16string_view path) {
  // Without a type table every path counts as TYPE_TEXT.
  return context.m_pFileTypes ? context.m_pFileTypes->GetFileType(path) : TYPE_TEXT;
}

void SetState(const CConverterContext& context, int32_t code) {
  if (context.m_Decode.m_SetStateCode) context.m_Decode.m_SetStateCode(code);
}

int ResultOfProcess(const CProcessResult& result) {
  switch (result.m_End) {
    case EProcessEnd::Exited:
      return result.m_ExitCode;
    case EProcessEnd::Signalled:
      // A signal is reported as 128 plus its number, so signal 9 gives 137.
      return kConverterSignalBase + result.m_Signal;
    case EProcessEnd::TimedOut:
      return kConverterStillActive;
    case EProcessEnd::Cancelled:
      return kConverterCancelled;
    case EProcessEnd::StartFailed:
      break;
  }
  // StartFailed, and any end not listed above, gives kConverterNotStarted.
  return kConverterNotStarted;
}

int64_t FileSize(const std::u16string& path) {
  CFileInfo info;
  // -1 when the file cannot be examined; CutBackTo then leaves it alone.
  if (FileSystem().Stat(path, &info) != 0) return -1;
  return info.m_Size;
}

// A failed metadata run may have appended part of its output: the document's
// text is kept as the converter wrote it.
void CutBackTo(const std::u16string& path, int64_t size) {
  // Nothing to cut when the size before the metadata run is unknown (negative) or still the same.
  if (size < 0 || FileSize(path) == size) return;
  IFileSystem& fileSystem = FileSystem();
  int fd = -1;
  if (fileSystem.Open(path, O_WRONLY, 0, &fd) != 0) return;
  // Truncates to the size the document's text had before the metadata run. A failed open leaves
  // the file as it is.
  fileSystem.Truncate(fd, size);
  fileSystem.Close(fd);
}

// The recognitions under way in this process, kept within
// RecognitionsAtOnce() so that their larger limits add up to no more than
// half the machine's memory.
class CRecognitionTurns {
 public:
  // Waits for a free turn; false when the cancel flag is raised first.
  bool Take(const std::atomic<int32_t>* cancel) {
    std::unique_lock lock(m_Lock);
    for (;;) {
      // The flag is looked at before each wait, so a cancel is seen within one 20 ms interval even
      // when no turn is freed.
      if (cancel && cancel->load() != 0) return false;
      if (m_Running < RecognitionsAtOnce()) break;
      // Wakes on Give's notification or after the interval, then looks again at the flag and the
      // count. RecognitionsAtOnce is read every round, so a test's override also holds for threads
      // already waiting.
      m_Freed.wait_for(lock, kTurnCancelPollInterval);
    }
    ++m_Running;
    return true;
  }
  void Give() {
    {
      std::lock_guard lock(m_Lock);
      // The count drops under the lock before the notification, so the thread that wakes sees the
      // freed turn.
      --m_Running;
    }
    m_Freed.notify_one();
  }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Freed;
  int m_Running = 0;
};

// One counter for the whole process, shared by every reader thread.
CRecognitionTurns g_RecognitionTurns;

// One recognition's turn, given back when it goes out of scope.
class CRecognitionTurn {
 public:
  // The turn is taken in the constructor. A wait ended by the cancel flag leaves m_Taken false, so
  // the destructor gives nothing back.
  explicit CRecognitionTurn(const std::atomic<int32_t>* cancel) : m_Taken(g_RecognitionTurns.Take(cancel)) {}
  ~CRecognitionTurn() {
    if (m_Taken) g_RecognitionTurns.Give();
  }
  CRecognitionTurn(const CRecognitionTurn&) = delete;
  CRecognitionTurn& operator=(const CRecognitionTurn&) = delete;
  bool Taken() const { return m_Taken; }

 private:
  bool m_Taken;
};

}  // namespace

int RewriteConverterOutput(const CConverterContext& context, std::u16string_view output, int32_t codePage) {
  // Without a detector nothing is converted: the output stays as the converter wrote it, and the
  // result is kConverterNotStarted.
  if (!context.m_Decode.m_pDetector) return kConverterNotStarted;
  std::u16string text;
  try {
    std::string bytes;
    {
      CFile64 file;
      // An output that cannot be opened is left for the reader, whose own
      // open then fails.
      if (!file.OpenWithFlags(output, CFile64::modeRead | CFile64::shareDenyNone)) return kConverterReady;
      const int64_t length = file.GetLength();
      // Outputs of 0x7D00000 bytes or more are never read into memory.
      if (length >= kMaxConverterOutputBytes) return kConverterNotStarted;
      bytes.resize(static_cast<size_t>(length));
      // Reads in a loop because one Read may give fewer bytes than asked. A read of 0 ends it, and
      // the buffer is cut to what arrived.
      uint32_t done = 0;
      while (done < bytes.size()) {
        const uint32_t read = file.Read(bytes.data() + done, static_cast<uint32_t>(bytes.size() - done));
        if (read == 0) break;
        done += read;
      }
      bytes.resize(done);
      file.Close();
    }
    const auto* first = reinterpret_cast<const uint8_t*>(bytes.data());
    ConvertCodePage(context.m_Decode, std::span<const uint8_t>(first, bytes.size()), text,
                    static_cast<uint32_t>(codePage));
    // A cancelled conversion returns before the output is reopened for writing, so the file keeps
    // the converter's bytes.
    if (context.m_Decode.IsCancelled()) return kConverterCancelled;

    // Each unit is written low byte first after the mark, 2 + 2n bytes in all: the text "A"
    // (0x0041) gives FF FE 41 00.
    std::string rewritten(sizeof(kByteOrderMark) + 2 * text.size(), '\0');
    rewritten[0] = static_cast<char>(kByteOrderMark[0]);
    rewritten[1] = static_cast<char>(kByteOrderMark[1]);
    for (size_t i = 0; i < text.size(); ++i) {
      rewritten[2 + 2 * i] = static_cast<char>(text[i] & 0xFF);
      rewritten[3 + 2 * i] = static_cast<char>(text[i] >> 8);
    }
    CFile64 file;
    // createAlways replaces the output. The new bytes come from memory because the reading handle
    // was closed above.
    if (!file.Open(output, CFile64::genericWrite, 0, CFile64::createAlways)) return kConverterNotStarted;
    file.Write(rewritten.data(), static_cast<uint32_t>(rewritten.size()));
    file.Close();
  } catch (const std::bad_alloc&) {
    return kConverterNotStarted;
  } catch (const CFileError&) {
    return kConverterNotStarted;
  }
  return kConverterReady;
}

uint64_t ConverterMemoryLimitFor(uint64_t physicalMemoryBytes) {
  // The runs that can be under way at once are the slot workers for this memory plus the six
  // readers beside the build. With 4 slot workers and 16 GiB this is 8 GiB / 10 = 819 MiB, inside
  // the clamp.
  const uint64_t concurrentRuns =
      static_cast<uint64_t>(AutomaticSlotWorkerCount(physicalMemoryBytes)) + kReadersBesideTheBuild;
  return std::clamp(physicalMemoryBytes / 2 / concurrentRuns, kLeastConverterMemory, kMostConverterMemory);
}

uint64_t ConverterMemoryLimit() {
  if (const int64_t limit = g_MemoryLimitOverride.load(); limit >= 0) return static_cast<uint64_t>(limit);
  // An override is looked at first and wins; without one, sanitizer builds get no limit.
  if (kConvertersCarrySanitizers) return 0;
  // Computed on the first call and kept for the rest of the process.
  static const uint64_t machineLimit = ConverterMemoryLimitFor(TotalPhysicalMemory());
  return machineLimit;
}

void OverrideConverterMemoryLimitForTest(std::optional<uint64_t> bytes) {
  g_MemoryLimitOverride.store(bytes ? static_cast<int64_t>(*bytes) : -1);
}

uint64_t RecognitionMemoryLimitFor(uint64_t physicalMemoryBytes) {
  // Never below 896 MiB, and never below the converter limit for the same memory.
  return std::max(ConverterMemoryLimitFor(physicalMemoryBytes), kLeastRecognitionMemory);
}

int RecognitionsAtOnceFor(uint64_t physicalMemoryBytes) {
  // Counts as many recognition limits as fit into half the memory, at least one. When the limit
  // stays at 896 MiB, 8 GiB gives 4096 / 896 = 4 turns.
  const uint64_t fitting = physicalMemoryBytes / 2 / RecognitionMemoryLimitFor(physicalMemoryBytes);
  return static_cast<int>(std::clamp<uint64_t>(fitting, 1, std::numeric_limits<int>::max()));
}

uint64_t RecognitionMemoryLimit() {
  const uint64_t converterLimit = ConverterMemoryLimit();
  // 0 stays 0, so sanitizer builds run recognitions without a limit too.
  return converterLimit == 0 ? 0 : std::max(converterLimit, kLeastRecognitionMemory);
}

int RecognitionsAtOnce() {
  // Only a positive override counts; 0 means the machine's count.
  if (const int count = g_RecognitionsAtOnceOverride.load(); count > 0) return count;
  static const int machineCount = RecognitionsAtOnceFor(TotalPhysicalMemory());
  return machineCount;
}

void OverrideRecognitionsAtOnceForTest(std::optional<int> count) {
  // A count below 1 is raised to 1, because 0 is kept for "no override".
  g_RecognitionsAtOnceOverride.store(count ? std::max(*count, 1) : 0);
}

std::u16string_view GetConverterExe(int fileType) {
  switch (fileType) {
    case TYPE_XDOC2TXT:
    case TYPE_XDOCITXT:
      return kXDoc2txtProgram;
    case TYPE_GLYPHSIFT:
      return kGlyphsiftProgram;
    case TYPE_PACKLISTER:
      return kPacklisterProgram;
    case TYPE_OCR:
      return kOcrProgram;
    default:
      return {};
  }
}

std::vector<std::u16string> GetConverterArgs(int fileType) {
  switch (fileType) {
    case TYPE_XDOC2TXT:
      return {u"-u", u"-z=256000000"};
    case TYPE_XDOCITXT:
      return {u"-u", u"-i", u"-z=256000000"};
    case TYPE_PACKLISTER:
      // "-p" with an empty password: an encrypted archive fails at once
      // instead of asking on a terminal.
      return {u"l", u"-p", u"-sccUTF-8"};
    default:
      return {};
  }
}

std::u16string_view GetMetaReaderExe() { return kMetaReaderProgram; }

std::vector<std::u16string> GetMetaReaderArgs() { return {u"-h", u"LVMETA:"}; }

int32_t GetConverterOutputCodePage(int fileType) {
  switch (fileType) {
    case TYPE_OCR:
      return kCodePageShiftJis;
    case TYPE_XDOC2TXT:
    case TYPE_XDOCITXT:
      return kCodePageUtf16Le;
    case TYPE_PACKLISTER:
      return kCodePageUtf8;
    default:
      return 0;
  }
}

std::u16string ConverterOutputPath() {
  // The file name carries the thread number, so concurrent readers never share an output; a thread
  // reuses its own file for every run.
  return FormatText(u"%s/%s/lumenvale_search_tmp_%04x.txt", ProgramFolder(), kCacheFolder, CurrentThreadNumber());
}

std::u16string PartCopyPath(std::u16string_view extension) {
  return FormatText(u"%s/%s/lumenvale_search_tmp_tmp_%04x.%s", ProgramFolder(), kCacheFolder, CurrentThreadNumber(),
                    extension);
}

int StartConverterProcess(const CConverterContext& context, std::u16string_view input, std::u16string_view output,
                          bool metadata) {
  // Both states are set before the use flag is checked, so a switched-off type passes through them
  // too.
  SetState(context, DOCSTATE_CONVERTER_STARTING);
  SetState(context, DOCSTATE_CONVERTER_RUNNING);
  const int type = FileTypeOf(context, input);
  // With no type table, or with the type's use flag cleared, nothing is run.
  if (!context.m_pFileTypes || context.m_pFileTypes->m_UseFlag[type] == 0) return kConverterNotInUse;
  const std::u16string_view program = metadata ? GetMetaReaderExe() : GetConverterExe(type);
  if (program.empty()) return kConverterNotInUse;

  CProcessRequest request;
  request.m_Arguments.push_back(ProgramPath(program));
  // Options go between the program and the input, which is always the last argument.
  for (std::u16string& option : metadata ? GetMetaReaderArgs() : GetConverterArgs(type)) {
    request.m_Arguments.push_back(std::move(option));
  }
  request.m_Arguments.push_back(AbsolutePath(input));
  request.m_OutputPath = AbsolutePath(output);
  // Only the metadata reader appends; a converter's run replaces the output.
  request.m_AppendOutput = metadata;
  request.m_pCancel = context.m_Decode.m_pCancel;
  // Everything but an image recognition runs at once, with the common limit.
  if (metadata || type != TYPE_OCR) {
    request.m_MemoryLimit = ConverterMemoryLimit();
    return ResultOfProcess(RunProcess(request));
  }
  // Recognitions take their larger limit in turns.
  const CRecognitionTurn turn(request.m_pCancel);
  if (!turn.Taken()) return kConverterCancelled;
  request.m_MemoryLimit = RecognitionMemoryLimit();
  return ResultOfProcess(RunProcess(request));
}

int RunConverter(const CConverterContext& context, std::u16string_view input, std::u16string_view output,
                 int32_t outputCodePage) {
  int result = StartConverterProcess(context, input, output, false);
  if (result != kConverterReady) return result;

  const std::u16string outputPath = AbsolutePath(output);
  // The metadata step runs only for types whose program path contains "XDoc2txt". The output's
  // size is taken first, so that a failed metadata run can be cut back to it.
  if (GetConverterExe(FileTypeOf(context, input)).find(u"XDoc2txt") != std::u16string_view::npos) {
    const int64_t documentSize = FileSize(outputPath);
    result = StartConverterProcess(context, input, output, true);
    // A cancelled metadata run returns at once, with no cut-back and no rewrite.
    if (result == kConverterCancelled) return result;
    if (result != kConverterReady) CutBackTo(outputPath, documentSize);
  }
  // Code page 0 leaves the output as the converter wrote it.
  if (outputCodePage == 0) return kConverterReady;
  return RewriteConverterOutput(context, outputPath, outputCodePage);
}

}  // namespace lv
