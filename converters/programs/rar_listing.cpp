// lv_rar_listing: lists a RAR archive (RAR 4 or RAR 5) through libarchive
// in the form of the Packlister wrapper's other listings, 7-Zip's bare "l"
// listing: one line per member with its date and time, attributes, size,
// packed size and name, and nothing else. Debian's 7zz is built without its
// RAR reader.
//
//   lv_rar_listing PATH
//
// Names: RAR 5 stores UTF-8, and RAR 4 a name either in the OEM code page of
// the archiver's system or, beside it, in UTF-16. Both UTF forms are written
// in UTF-8; an OEM name is written as its bytes, which lv_listing_names
// reads as code page 932 when they are not UTF-8, as it reads 7zz's.
//
// The archive is listed whole or not at all, as 7-Zip fails an archive it
// finds damaged: libarchive checks each header's CRC, and the chain of
// blocks (rar_blocks.h) must reach the archive's end within the file, since
// libarchive takes an archive cut short for one that ends there.
//
// Exit codes as 7-Zip's: 0 done; 2 fatal error (no RAR archive, damaged,
// cut short, headers encrypted, or the listing cannot be written), with the
// reason on standard error; 7 wrong arguments.
#include <archive.h>
#include <archive_entry.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "converters/readers/file_io.h"
#include "converters/readers/rar_blocks.h"

namespace {

using namespace lv::convert;

constexpr int kExitFailed = 2;
constexpr int kExitUsage = 7;

constexpr size_t kReadBlockBytes = 65536;
constexpr size_t kWriteBlockBytes = 65536;

struct CFreeArchive {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using CArchiveReader = std::unique_ptr<archive, CFreeArchive>;

// "2024-05-06 07:08:10 .....       123456       123456  name": the columns
// of 7-Zip's listing, the time in local time as 7-Zip prints it, blanks
// where a value is not known.
void AppendListingLine(archive_entry* entry, const std::optional<uint64_t>& packedSize, std::string* out) {
  char stamp[32] = "                   ";
  if (archive_entry_mtime_is_set(entry)) {
    const time_t seconds = archive_entry_mtime(entry);
    tm local{};
    if (localtime_r(&seconds, &local)) strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
  }
  const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
  char size[16] = "            ";
  if (archive_entry_size_is_set(entry)) {
    std::snprintf(size, sizeof(size), "%12lld", static_cast<long long>(archive_entry_size(entry)));
  }
  char packed[24] = "            ";
  if (packedSize) std::snprintf(packed, sizeof(packed), "%12llu", static_cast<unsigned long long>(*packedSize));
  const char* pathname = archive_entry_pathname(entry);
  std::string name = pathname ? pathname : "";
  // 7-Zip names a folder without the separator after it.
  if (folder && name.size() > 1 && name.back() == '/') name.pop_back();
  out->append(stamp).append(folder ? " D.... " : " ..... ").append(size);
  out->append(" ").append(packed).append("  ").append(name).append("\n");
}

// What libarchive said of its last failure, after `what` failed.
std::string Reason(archive* reader, const std::string& what) {
  const char* said = archive_error_string(reader);
  return said ? what + ": " + said : what;
}

int Fail(const char* path, const std::string& reason) {
  SayOnStandardError(std::string(path) + ": " + reason);
  return kExitFailed;
}

// Why the chain of blocks keeps the archive from being listed; nothing when
// it does not.
std::optional<std::string> ChainProblem(ERarChain chain) {
  switch (chain) {
    case ERarChain::Complete:
      return std::nullopt;
    case ERarChain::CutShort:
      return "unexpected end of archive";
    case ERarChain::HeadersEncrypted:
      return "cannot open an archive whose headers are encrypted";
    case ERarChain::Broken:
      return "cannot open the file as a RAR archive: headers error";
    case ERarChain::Unreadable:
      return "cannot read the file";
  }
  return "headers error";
}

int ListArchive(const char* path) {
  const CRarLayout layout = WalkRarBlocks(path);
  if (const std::optional<std::string> problem = ChainProblem(layout.m_Chain)) return Fail(path, *problem);
  const CArchiveReader reader(archive_read_new());
  if (!reader) return Fail(path, "out of memory");
  archive_read_support_format_rar(reader.get());
  archive_read_support_format_rar5(reader.get());
  if (archive_read_open_filename(reader.get(), path, kReadBlockBytes) != ARCHIVE_OK) {
    return Fail(path, Reason(reader.get(), "cannot open the file as a RAR archive"));
  }
  std::string listing;
  for (size_t member = 0;; ++member) {
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(reader.get(), &entry);
    if (read == ARCHIVE_EOF) break;
    // A warning concerns one member (a name not converted), whose line is
    // still written; anything worse leaves the rest of the archive unread.
    if (read < ARCHIVE_WARN) return Fail(path, Reason(reader.get(), "headers error"));
    // libarchive gives one member for each member's block.
    const std::optional<uint64_t> packed =
        member < layout.m_PackedSizes.size() ? std::optional(layout.m_PackedSizes[member]) : std::nullopt;
    AppendListingLine(entry, packed, &listing);
    if (listing.size() >= kWriteBlockBytes) {
      if (!WriteToStandardOutput(listing)) return Fail(path, "the listing cannot be written");
      listing.clear();
    }
  }
  if (!WriteToStandardOutput(listing)) return Fail(path, "the listing cannot be written");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return kExitUsage;
  // libarchive writes the UTF forms of names in the locale's charset.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) return Fail(argv[1], "the locale C.UTF-8 is missing");
  return RunWithinMemory([&] { return ListArchive(argv[1]); }, kExitFailed);
}
