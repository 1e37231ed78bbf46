/*
 * POSIX file helpers shared by the converters. Each opener wraps its descriptor in CDescriptor so
 * that it is closed on every return, and accepts only regular files, checked by fstat on the
 * opened descriptor. Reads and writes retry on EINTR and loop until the whole count is done, the
 * file ends or an error stops them.
 */
#include "converters/readers/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "converters/readers/text_pieces.h"

namespace lv::convert {

namespace {

// O_NONBLOCK keeps a FIFO under a document's name from blocking the open;
// reads of a regular file ignore it.
class CDescriptor {
 public:
  // Holds the result of open as is: a failed open gives -1, which is never closed and which
  // RegularSize rejects.
  explicit CDescriptor(int descriptor) : m_Descriptor(descriptor) {}
  ~CDescriptor() {
    if (m_Descriptor >= 0) close(m_Descriptor);
  }
  CDescriptor(const CDescriptor&) = delete;
  CDescriptor& operator=(const CDescriptor&) = delete;
  int Get() const { return m_Descriptor; }

 private:
  int m_Descriptor;
};

std::optional<unsigned long long> RegularSize(int descriptor) {
  struct stat info {};
  // A negative descriptor, a failed fstat, or a directory, device or FIFO all give nothing, so
  // callers treat them alike as no readable file.
  if (descriptor < 0 || fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<unsigned long long>(info.st_size);
}

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin without progress.
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

std::string LowerExtension(std::string_view path) {
  const size_t slash = path.rfind('/');
  // Only the last path segment is searched, so "dir.v2/readme" has no extension, while ".profile"
  // gives "profile".
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  return LowerAscii(name.substr(dot + 1));
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const CDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const std::optional<unsigned long long> size = RegularSize(file.Get());
  if (!size) return std::nullopt;
  // The buffer is sized by fstat; a file that shrinks meanwhile is cut to what was read, one that
  // grows is read only to its earlier size.
  std::string bytes(static_cast<size_t>(*size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t read = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    done += static_cast<size_t>(read);
  }
  bytes.resize(done);
  return bytes;
}

bool FileBeginsWith(const std::string& path, std::string_view prefix) {
  const CDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!RegularSize(file.Get())) return false;
  std::string head(prefix.size(), '\0');
  size_t done = 0;
  while (done < head.size()) {
    // pread at offset `done` reads the head regardless of the file position; a file shorter than
    // the prefix reaches end of file and gives false.
    const ssize_t read = pread(file.Get(), head.data() + done, head.size() - done, static_cast<off_t>(done));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return false;
    done += static_cast<size_t>(read);
  }
  return head == prefix;
}

std::optional<unsigned long long> ReadableFileSize(const std::string& path) {
  const CDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  return RegularSize(file.Get());
}

// Written straight to the descriptor: the output is one block, and stdio's
// buffer and its look at the descriptor would cost a start more than they
// save. Nothing else of the programs writes to standard output.
bool WriteToStandardOutput(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes); }

void SayOnStandardError(std::string_view report) {
  std::string line = std::string(program_invocation_short_name) + ": ";
  // Control bytes and DEL become '?', so a newline in a file name cannot split the report into two
  // lines; bytes from 0x80 up pass unchanged.
  for (char c : report) line.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  line.push_back('\n');
  WriteAll(STDERR_FILENO, line);
}

}  // namespace lv::convert
