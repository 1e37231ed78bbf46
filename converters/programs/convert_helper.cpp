// lv_convert_helper: the pieces of the OCR wrapper that Debian has no tool
// for. Each mode writes its result to standard output:
//   image PATH                  no output; exit 0 when the file starts like a
//                               PNG, TIFF, GIF, JPEG or BMP image
//   recognise PATH LANGUAGES    tesseract's text of the image, in code page
//                               932
// Exit codes: 0 done, 1 the input cannot be read, recognised or converted,
// 64 usage.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>

#include "converters/readers/file_io.h"
#include "converters/readers/text_encoding.h"

extern char** environ;

namespace {

using namespace lv::convert;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;

bool LooksLikeImage(std::string_view head) {
  constexpr std::string_view kSignatures[] = {
      std::string_view("\x89PNG\r\n\x1A\n", 8),
      std::string_view("II*\0", 4),
      std::string_view("MM\0*", 4),
      "GIF87a",
      "GIF89a",
      "\xFF\xD8\xFF",
      "BM",
  };
  for (std::string_view signature : kSignatures) {
    if (head.starts_with(signature)) return true;
  }
  return false;
}

// Watches tesseract's standard error for an allocation that failed. Under a
// memory limit, the image library that tesseract reads and prepares the page
// with says so ("Error in pixCreateNoInit: pixdata_malloc fail for data"),
// goes on without the image it could not make, and tesseract may then exit 0
// with part of the page's text or none: such a run has not recognised the
// page. Lines can come by the hundred thousand; only their beginnings are
// kept.
class CAllocationFailureWatch {
 public:
  void Take(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\n') {
        EndLine();
      } else if (m_Line.size() < kKeptLineBytes) {
        m_Line.push_back(c);
      }
    }
  }
  void EndLine() {
    const std::string_view line = m_Line;
    const bool message = line.starts_with("Error in ") || line.starts_with("Warning in ");
    if (message && line.find("alloc") != std::string_view::npos) m_Seen = true;
    m_Line.clear();
  }
  bool Seen() const { return m_Seen; }

 private:
  static constexpr size_t kKeptLineBytes = 256;
  std::string m_Line;
  bool m_Seen = false;
};

// Appends what is ready on `fd` to `sink`; false at its end or on an error.
template <typename Sink>
bool ReadAvailable(int fd, Sink&& sink) {
  char buffer[65536];
  ssize_t got;
  do {
    got = read(fd, buffer, sizeof(buffer));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  sink(std::string_view(buffer, static_cast<size_t>(got)));
  return true;
}

// Runs tesseract on the image with its standard output and error through
// pipes, which vanish with the process group when the runner kills it at its
// time limit: nothing of the run is left in a file. The text counts only
// when tesseract exited 0 and no allocation failed on the way.
int Recognise(const char* path, const char* languages) {
  int textPipe[2], errorPipe[2];
  if (pipe2(textPipe, O_CLOEXEC) != 0) return kExitFailed;
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return kExitFailed;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, textPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
  char program[] = "tesseract", output[] = "stdout", languageOption[] = "-l";
  char* argv[] = {program, const_cast<char*>(path), output, languageOption, const_cast<char*>(languages), nullptr};
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(textPipe[1]);
  close(errorPipe[1]);
  std::string text;
  CAllocationFailureWatch watch;
  pollfd streams[2] = {{textPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
  while (started == 0 && (streams[0].fd >= 0 || streams[1].fd >= 0)) {
    if (poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (streams[0].revents != 0 && !ReadAvailable(streams[0].fd, [&](std::string_view bytes) { text.append(bytes); })) {
      streams[0].fd = -1;
    }
    if (streams[1].revents != 0 && !ReadAvailable(streams[1].fd, [&](std::string_view bytes) { watch.Take(bytes); })) {
      streams[1].fd = -1;
    }
  }
  close(textPipe[0]);
  close(errorPipe[0]);
  if (started != 0) {
    SayOnStandardError("tesseract cannot be started");
    return kExitFailed;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kExitFailed;
  }
  watch.EndLine();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    SayOnStandardError("tesseract failed");
    return kExitFailed;
  }
  if (watch.Seen()) {
    SayOnStandardError("out of memory while recognising the image");
    return kExitFailed;
  }
  return WriteToStandardOutput(Utf8ToCodePage932(text)) ? kExitDone : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc >= 2 ? argv[1] : "";
  if (mode == "recognise" && argc == 4) {
    return RunWithinMemory([&] { return Recognise(argv[2], argv[3]); }, kExitFailed);
  }
  if (mode == "image" && argc == 3) {
    std::ifstream file(argv[2], std::ios::binary);
    char head[8] = {};
    file.read(head, sizeof(head));
    return LooksLikeImage(std::string_view(head, static_cast<size_t>(file.gcount()))) ? kExitDone : kExitFailed;
  }
  return kExitUsage;
}
