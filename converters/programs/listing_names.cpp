// lv_listing_names: runs the archive lister of the Packlister wrapper and
// passes its listing on with every member name that is not UTF-8 read as
// code page 932 and written in UTF-8. Archivers on Japanese Windows store
// names in that code page without marking them so, and 7-Zip there reads
// unmarked names through it; 7zz here prints their bytes as they are, save
// the trail byte 0x5C, which it prints as '/' in LZH and CAB names (as
// libarchive does in RAR 4 names) and which is put back.
//
//   lv_listing_names PROGRAM [ARGUMENT...]
//
// PROGRAM is found on PATH and started without a shell; its standard output
// comes through a pipe, one line per member. The rest of a line (date,
// time, attributes, sizes) is ASCII, which reads the same in both, so a line
// stands for its name: a valid UTF-8 line passes byte for byte, and so does
// a line that is valid in neither, whose bytes the reader of the listing
// shows as replacement characters.
//
// Exit codes: PROGRAM's own; 128 plus the number of the signal that ended
// it, as a shell reports it; 2 (7-Zip's fatal error) when the listing cannot
// be read or written; 127 when PROGRAM cannot be started; 64 usage.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "converters/readers/file_io.h"
#include "converters/readers/text_encoding.h"

extern char** environ;

namespace {

using namespace lv::convert;

constexpr int kExitFailed = 2;
constexpr int kExitNotStarted = 127;
constexpr int kExitBySignal = 128;
constexpr int kExitUsage = 64;

// Output is written in blocks of about this size.
constexpr size_t kWriteBlockBytes = 65536;

// The first byte of a two-byte character of code page 932.
bool IsCodePage932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

class CListingFilter {
 public:
  // Takes the next bytes of the listing; false when the output cannot be
  // written.
  bool Take(std::string_view bytes) {
    m_Line.append(bytes);
    size_t start = 0;
    for (size_t end; (end = m_Line.find('\n', start)) != std::string::npos; start = end + 1) {
      PassLine(std::string_view(m_Line).substr(start, end + 1 - start));
    }
    m_Line.erase(0, start);
    return m_Output.size() < kWriteBlockBytes || Flush();
  }

  // Passes a last line without its line end and writes what is left.
  bool Finish() {
    PassLine(m_Line);
    m_Line.clear();
    return Flush();
  }

 private:
  void PassLine(std::string_view line) {
    if (!IsValidUtf8(line)) {
      if (std::optional<std::string> decoded = m_CodePage932.Decode(WithTrailBytesRestored(line))) {
        m_Output.append(*decoded);
        return;
      }
    }
    m_Output.append(line);
  }

  // `line` with each '/' that follows a lead byte of code page 932 put
  // back as the trail byte 0x5C it was. Listers that read names as paths
  // take that byte for '\\', the separator of Windows paths, and print it
  // as '/' (申 ソ 表 能 予 十 and many more end in it); '/' is never a trail
  // byte, so a line valid in code page 932 is left as it is.
  const std::string& WithTrailBytesRestored(std::string_view line) {
    m_Restored.assign(line);
    for (size_t at = 0; at + 1 < m_Restored.size(); ++at) {
      if (!IsCodePage932LeadByte(static_cast<unsigned char>(m_Restored[at]))) continue;
      ++at;
      if (m_Restored[at] == '/') m_Restored[at] = '\\';
    }
    return m_Restored;
  }

  bool Flush() {
    const bool written = WriteToStandardOutput(m_Output);
    m_Output.clear();
    return written;
  }

  std::string m_Line;  // the line not yet ended
  std::string m_Restored;
  std::string m_Output;
  CCodePage932Decoder m_CodePage932;
};

// Reads the listing from `fd` to its end through `filter`; false when it
// cannot be read or written.
bool PassListing(int fd, CListingFilter& filter) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return filter.Finish();
    if (!filter.Take(std::string_view(buffer, static_cast<size_t>(got)))) return false;
  }
}

int RunLister(char** argv) {
  int listingPipe[2];
  if (pipe2(listingPipe, O_CLOEXEC) != 0) return kExitFailed;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, listingPipe[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(listingPipe[1]);
  if (started != 0) {
    close(listingPipe[0]);
    SayOnStandardError(std::string(argv[0]) + " cannot be started");
    return kExitNotStarted;
  }
  CListingFilter filter;
  const bool passed = PassListing(listingPipe[0], filter);
  // A lister that still writes gets a broken pipe instead of blocking.
  close(listingPipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kExitFailed;
  }
  if (!passed) return kExitFailed;
  if (WIFSIGNALED(status)) return kExitBySignal + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return kExitUsage;
  return RunWithinMemory([&] { return RunLister(argv + 1); }, kExitFailed);
}
