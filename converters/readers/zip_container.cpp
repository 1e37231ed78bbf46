/*
 * Reads members of a zip archive through libzip functions that are looked up at run time. Libzip()
 * loads the library once and keeps either a full set of function pointers or the reason loading
 * failed. Open checks that reason first, then opens the archive and records the archive file's
 * size. Read looks a member up, streams it in pieces and checks each piece against the member
 * bound and the container bound. m_UnpackedBytes carries the second check across every Read on the
 * object, and a passed bound sets m_Failure, which refuses all later reads.
 */
#include "converters/readers/zip_container.h"

#include <dlfcn.h>
#include <zip.h>

#include <algorithm>

#include "converters/readers/file_io.h"

namespace lv::convert {

namespace {

// libzip is opened by its soname at the first container instead of being
// linked: linked, it brought libcrypto, libbz2 and libz into every start of
// a converter, web pages and mail included, and loading and relocating them
// took most of a start. Once loaded it stays for the life of the program.
struct CLibzip {
  decltype(&zip_open) m_Open = nullptr;
  decltype(&zip_discard) m_Discard = nullptr;
  decltype(&zip_get_num_entries) m_GetNumEntries = nullptr;
  decltype(&zip_get_name) m_GetName = nullptr;
  decltype(&zip_stat_init) m_StatInit = nullptr;
  decltype(&zip_stat) m_Stat = nullptr;
  decltype(&zip_strerror) m_StrError = nullptr;
  decltype(&zip_fopen_index) m_FopenIndex = nullptr;
  decltype(&zip_fread) m_Fread = nullptr;
  decltype(&zip_file_strerror) m_FileStrError = nullptr;
  decltype(&zip_fclose) m_Fclose = nullptr;
  decltype(&zip_error_init_with_code) m_ErrorInitWithCode = nullptr;
  decltype(&zip_error_strerror) m_ErrorStrError = nullptr;
  decltype(&zip_error_fini) m_ErrorFini = nullptr;
  // Why libzip cannot be used; empty when every function was found.
  std::string m_LoadFailure;
};

// Stores the looked-up symbol even when it is null and records only the first missing name, so one
// report names the earliest gap in the list.
template <typename TFunction>
bool Bind(void* library, const char* name, TFunction* function, std::string* failure) {
  *function = reinterpret_cast<TFunction>(dlsym(library, name));
  if (!*function && failure->empty()) *failure = std::string(LibzipSoname()) + " has no " + name;
  return *function != nullptr;
}

const CLibzip& Libzip() {
  // A function-local static is initialized once even when several threads open their first
  // container together; every later call returns the same bindings.
  static const CLibzip libzip = [] {
    CLibzip bound;
    // RTLD_NOW resolves every symbol of the library at load time, so unresolved symbols show up
    // here as a load failure rather than at a later call.
    void* library = dlopen(LV_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      bound.m_LoadFailure = std::string(LibzipSoname()) + " could not be loaded: " + (why ? why : "unknown reason");
      return bound;
    }
    // Every name is bound even after one is missing, and the failure keeps the first of them. A
    // non-empty failure is the one signal Open checks.
    std::string* failure = &bound.m_LoadFailure;
    Bind(library, "zip_open", &bound.m_Open, failure);
    Bind(library, "zip_discard", &bound.m_Discard, failure);
    Bind(library, "zip_get_num_entries", &bound.m_GetNumEntries, failure);
    Bind(library, "zip_get_name", &bound.m_GetName, failure);
    Bind(library, "zip_stat_init", &bound.m_StatInit, failure);
    Bind(library, "zip_stat", &bound.m_Stat, failure);
    Bind(library, "zip_strerror", &bound.m_StrError, failure);
    Bind(library, "zip_fopen_index", &bound.m_FopenIndex, failure);
    Bind(library, "zip_fread", &bound.m_Fread, failure);
    Bind(library, "zip_file_strerror", &bound.m_FileStrError, failure);
    Bind(library, "zip_fclose", &bound.m_Fclose, failure);
    Bind(library, "zip_error_init_with_code", &bound.m_ErrorInitWithCode, failure);
    Bind(library, "zip_error_strerror", &bound.m_ErrorStrError, failure);
    Bind(library, "zip_error_fini", &bound.m_ErrorFini, failure);
    return bound;
  }();
  return libzip;
}

// What may be unpacked from `packed` bytes.
uint64_t Allowed(uint64_t packed, uint64_t grace, uint64_t absolute, uint64_t ratio) {
  // Comparing packed with absolute / ratio keeps packed * ratio from overflowing. With the office
  // member limits (256 MiB, grace 1 MiB, ratio 100), 10000 packed bytes give 1000000, which is
  // raised to the 1048576 grace. 5000000 packed bytes exceed 2684354, so they give the absolute
  // 268435456.
  const uint64_t byRatio = packed > absolute / ratio ? absolute : packed * ratio;
  return std::min(absolute, std::max(grace, byRatio));
}

// Pieces of a member are read into its buffer as it grows: a directory may
// declare any size, and only the data decides.
constexpr size_t kReadPiece = 1 << 16;

}  // namespace

std::string_view LibzipSoname() { return LV_LIBZIP_SONAME; }

// An archive exists only where libzip was loaded.
void CZipContainer::CClose::operator()(zip* archive) const { Libzip().m_Discard(archive); }

// A library that failed to load is reported through SetFailure, so Failure() explains the false
// result.
bool CZipContainer::Open(const std::string& path) {
  const CLibzip& libzip = Libzip();
  if (!libzip.m_LoadFailure.empty()) {
    SetFailure(libzip.m_LoadFailure);
    return false;
  }
  int error = 0;
  // On failure zip_open leaves a libzip error code in error, and the null result leaves m_Archive
  // empty.
  m_Archive.reset(libzip.m_Open(path.c_str(), ZIP_RDONLY, &error));
  if (!m_Archive) {
    zip_error_t reason;
    // Turns the bare code into libzip's message, and m_ErrorFini releases what the message needed.
    libzip.m_ErrorInitWithCode(&reason, error);
    SetFailure(std::string("no readable zip archive: ") + libzip.m_ErrorStrError(&reason));
    libzip.m_ErrorFini(&reason);
    return false;
  }
  // An unreadable size counts as 0, so the container bound falls back to its grace (32 MiB with
  // the office limits). A 1 MB file allows 100 MB.
  m_ArchiveBytes = ReadableFileSize(path).value_or(0);
  return true;
}

std::vector<std::string> CZipContainer::MemberNames() const {
  std::vector<std::string> names;
  if (!m_Archive) return names;
  const CLibzip& libzip = Libzip();
  const zip_int64_t count = libzip.m_GetNumEntries(m_Archive.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    // Entries whose names libzip cannot give are skipped, so positions in the list need not match
    // archive indexes. A negative count leaves the list empty.
    if (const char* name = libzip.m_GetName(m_Archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS)) {
      names.emplace_back(name);
    }
  }
  return names;
}

bool CZipContainer::Has(const std::string& name) const {
  if (!m_Archive) return false;
  zip_stat_t info;
  Libzip().m_StatInit(&info);
  // Flags 0 make the lookup exact and case-sensitive.
  return Libzip().m_Stat(m_Archive.get(), name.c_str(), 0, &info) == 0;
}

std::optional<std::string> CZipContainer::Read(const std::string& name, std::string* problem) {
  std::string ignored;
  // Falls back to a local string so the code below can write the reason without null checks.
  if (!problem) problem = &ignored;
  if (!m_Archive || !m_Failure.empty()) {
    *problem = "not read";
    return std::nullopt;
  }
  const CLibzip& libzip = Libzip();
  zip_stat_t info;
  libzip.m_StatInit(&info);
  if (libzip.m_Stat(m_Archive.get(), name.c_str(), 0, &info) != 0) {
    *problem = "missing";
    return std::nullopt;
  }
  // Opens by the index that the stat returned, so the name is not looked up a second time.
  zip_file_t* file = libzip.m_FopenIndex(m_Archive.get(), info.index, 0);
  if (!file) {
    *problem = std::string("cannot be read: ") + libzip.m_StrError(m_Archive.get());
    return std::nullopt;
  }
  // A compressed size libzip does not know counts as 0, which leaves only the member grace.
  const uint64_t packed = (info.valid & ZIP_STAT_COMP_SIZE) ? info.comp_size : 0;
  const uint64_t memberAllowed = Allowed(packed, m_Limits.m_MemberGraceBytes, m_Limits.m_MemberBytes, m_Limits.m_Ratio);
  const uint64_t containerAllowed =
      Allowed(m_ArchiveBytes, m_Limits.m_ContainerGraceBytes, m_Limits.m_ContainerBytes, m_Limits.m_Ratio);
  std::string bytes;
  std::string failure;
  bool damaged = false;
  // The buffer grows by one piece per pass and is trimmed to what was read, so the declared size
  // never drives an allocation.
  for (;;) {
    const size_t done = bytes.size();
    bytes.resize(done + kReadPiece);
    const zip_int64_t read = libzip.m_Fread(file, bytes.data() + done, kReadPiece);
    bytes.resize(done + static_cast<size_t>(std::max<zip_int64_t>(read, 0)));
    // Reading to the end lets libzip check the member's checksum.
    if (read < 0) {
      *problem = std::string("damaged: ") + libzip.m_FileStrError(file);
      damaged = true;
    }
    if (read <= 0) break;
    // Both bounds are checked after each piece, so a read stops at most one piece past a bound.
    // With a 1048576 bound, it stops after the 17th piece at 1114112 bytes.
    if (bytes.size() > memberAllowed) {
      failure = name + ": unpacks to more than " + std::to_string(memberAllowed) +
                " bytes, the bound for a member of " + std::to_string(packed) + " packed bytes";
      break;
    }
    if (m_UnpackedBytes + bytes.size() > containerAllowed) {
      failure = "the parts read unpack to more than " + std::to_string(containerAllowed) +
                " bytes, the bound for a file of " + std::to_string(m_ArchiveBytes) + " bytes";
      break;
    }
  }
  libzip.m_Fclose(file);
  // The size is compared only after a clean end and only when the directory declares one.
  if (!damaged && failure.empty() && (info.valid & ZIP_STAT_SIZE) && bytes.size() != info.size) {
    *problem = "damaged: holds " + std::to_string(bytes.size()) + " bytes, not the " + std::to_string(info.size) +
               " its directory declares";
    damaged = true;
  }
  // Every attempt counts toward the container, including damaged reads and reads that passed a
  // bound.
  m_UnpackedBytes += bytes.size();
  if (!failure.empty()) {
    *problem = failure;
    // The reason is copied into problem before it is moved into m_Failure. A damaged member
    // returns nothing but leaves the container usable.
    SetFailure(std::move(failure));
    return std::nullopt;
  }
  if (damaged) return std::nullopt;
  return bytes;
}

void CZipContainer::SetFailure(std::string reason) {
  if (m_Failure.empty()) m_Failure = std::move(reason);
}

}  // namespace lv::convert
