#include "glyphsift/extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <string>

#include "glyphsift/char_classes.h"
#include "glyphsift/text_filters.h"
#include "platform/format.h"
#include "platform/utf16.h"

// The buffers hold UTF-16 units in memory order; the file's bytes are read as
// UTF-16LE units and the output is written as UTF-16LE straight from them.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr char16_t kReplacementCharacter = 0xFFFD;
// What code page 932 conventionally puts for a character it lacks (・).
constexpr char16_t kCp932ReplacementCharacter = 0x30FB;

bool WriteUnits(std::FILE* output, const char16_t* units, size_t count) {
  return count == 0 || std::fwrite(units, sizeof(char16_t), count, output) == count;
}

bool WriteMessage(std::FILE* output, const std::u16string& message) {
  return WriteUnits(output, message.data(), message.size()) && std::fflush(output) == 0;
}

bool WriteBuffer(std::FILE* output, CWideBuffer& buffer) {
  return WriteUnits(output, buffer.GetData(), static_cast<size_t>(buffer.GetLength()));
}

// Opens only a regular file: a FIFO or a device would block or never end.
// Returns the descriptor and its size, or -1.
int OpenRegularFile(const char* path, int64_t* size) {
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    return -1;
  }
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  *size = status.st_size;
  return descriptor;
}

// Reads up to `size` bytes into the raw buffer, which ends up holding the
// bytes actually read (a file that shrank meanwhile is shorter). False on a
// read error or when the buffer could not be had.
bool ReadWholeFile(int descriptor, int64_t size, CWideBuffer& raw) {
  if (raw.SetByteSize(static_cast<int32_t>(size)) != 0) {
    return false;
  }
  auto* bytes = reinterpret_cast<uint8_t*>(raw.GetData());
  int64_t total = 0;
  while (total < size) {
    const ssize_t count = ::read(descriptor, bytes + total, static_cast<size_t>(size - total));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      break;
    }
    total += count;
  }
  raw.SetByteSize(static_cast<int32_t>(total));
  return true;
}

}  // namespace

void ReadShiftJisAscii(CWideBuffer& raw, lv::CCodePageDetector& converter, CWideBuffer& text) {
  const int32_t length = raw.GetByteSize();
  const auto* bytes = reinterpret_cast<const uint8_t*>(raw.GetData());
  int32_t position = 0;
  while (position < length) {
    const uint8_t byte = bytes[position];
    if (position + 1 < length && IsSjisPair(byte, bytes[position + 1])) {
      if (text.Reserve(text.GetByteSize() + 2) == 0) {
        char16_t* unit = text.GetEnd();
        const size_t written = converter.ConvertToUtf16(lv::kCodePageShiftJis, std::span(bytes + position, 2), unit, 1);
        // U+FFFD is no text to the filters and would blank the stretch before it.
        if (written == 1 && *unit == kReplacementCharacter) *unit = kCp932ReplacementCharacter;
        text.SetByteSize(text.GetByteSize() + static_cast<int32_t>(2 * written));
      }
      position += 2;
    } else {
      text.AppendChar(IsPrintableByte(byte) ? char16_t{byte} : u'\r');
      position += 1;
    }
  }
  text.Terminate();
}

int RunGlyphsift(int argc, char** argv, std::FILE* output, std::FILE* errors) {
  if (argc < 2) {
    std::fputs("usage: Glyphsift FILE\n", errors);
    return 1;
  }
  const std::u16string shownPath = lv::Utf8ToUtf16(argv[1]);
  int64_t size = 0;
  const int descriptor = OpenRegularFile(argv[1], &size);
  if (descriptor < 0) {
    WriteMessage(output, lv::FormatText(u"FileOpenError(%s)", shownPath));
    return 1;
  }
  if (size > kGlyphsiftMaxFileBytes) {
    ::close(descriptor);
    WriteMessage(output, lv::FormatText(u"FileSizeError(%s) MAX 5M!", shownPath));
    return 1;
  }
  CWideBuffer raw;
  const bool read = ReadWholeFile(descriptor, size, raw);
  ::close(descriptor);
  if (!read) {
    WriteMessage(output, lv::FormatText(u"FileOpenError(%s)", shownPath));
    return 1;
  }

  lv::CCodePageDetector converter;
  CWideBuffer text;
  text.Reserve(2 * raw.GetByteSize());
  ReadShiftJisAscii(raw, converter, text);
  FilterText(text);

  CWideBuffer out;
  bool lineBroken = false;
  out.AppendChar(kByteOrderMark);
  EmitText(text, lineBroken, out);
  out.AppendChar(u'\r');
  out.AppendChar(u'\n');
  bool written = WriteBuffer(output, out);
  out.Clear();

  FilterText(raw);
  EmitText(raw, lineBroken, out);
  written = WriteBuffer(output, out) && written;
  written = std::fflush(output) == 0 && written;
  return written ? 0 : 1;
}
