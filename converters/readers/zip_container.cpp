#include "converters/readers/zip_container.h"

#include <dlfcn.h>
#include <zip.h>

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
  decltype(&zip_fopen_index) m_FopenIndex = nullptr;
  decltype(&zip_fread) m_Fread = nullptr;
  decltype(&zip_fclose) m_Fclose = nullptr;
};

template <typename TFunction>
bool Bind(void* library, const char* name, TFunction* function) {
  *function = reinterpret_cast<TFunction>(dlsym(library, name));
  return *function != nullptr;
}

// Null when libzip or one of its functions is missing.
const CLibzip* Libzip() {
  static const std::optional<CLibzip> libzip = []() -> std::optional<CLibzip> {
    void* library = dlopen(LV_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    CLibzip bound;
    const bool complete =
        Bind(library, "zip_open", &bound.m_Open) && Bind(library, "zip_discard", &bound.m_Discard) &&
        Bind(library, "zip_get_num_entries", &bound.m_GetNumEntries) &&
        Bind(library, "zip_get_name", &bound.m_GetName) && Bind(library, "zip_stat_init", &bound.m_StatInit) &&
        Bind(library, "zip_stat", &bound.m_Stat) && Bind(library, "zip_fopen_index", &bound.m_FopenIndex) &&
        Bind(library, "zip_fread", &bound.m_Fread) && Bind(library, "zip_fclose", &bound.m_Fclose);
    if (!complete) return std::nullopt;
    return bound;
  }();
  return libzip ? &*libzip : nullptr;
}

}  // namespace

// An archive exists only where libzip was loaded.
void CZipContainer::CClose::operator()(zip* archive) const { Libzip()->m_Discard(archive); }

bool CZipContainer::Open(const std::string& path) {
  const CLibzip* libzip = Libzip();
  if (!libzip) return false;
  int error = 0;
  m_Archive.reset(libzip->m_Open(path.c_str(), ZIP_RDONLY, &error));
  return m_Archive != nullptr;
}

std::vector<std::string> CZipContainer::MemberNames() const {
  std::vector<std::string> names;
  if (!m_Archive) return names;
  const CLibzip* libzip = Libzip();
  const zip_int64_t count = libzip->m_GetNumEntries(m_Archive.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    if (const char* name = libzip->m_GetName(m_Archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS)) {
      names.emplace_back(name);
    }
  }
  return names;
}

std::optional<std::string> CZipContainer::Read(const std::string& name) const {
  if (!m_Archive) return std::nullopt;
  const CLibzip* libzip = Libzip();
  zip_stat_t info;
  libzip->m_StatInit(&info);
  if (libzip->m_Stat(m_Archive.get(), name.c_str(), 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE) ||
      info.size > kMaxMemberSize) {
    return std::nullopt;
  }
  zip_file_t* file = libzip->m_FopenIndex(m_Archive.get(), info.index, 0);
  if (!file) return std::nullopt;
  std::string bytes(info.size, '\0');
  zip_uint64_t done = 0;
  while (done < bytes.size()) {
    const zip_int64_t read = libzip->m_Fread(file, bytes.data() + done, bytes.size() - done);
    if (read <= 0) break;
    done += static_cast<zip_uint64_t>(read);
  }
  // Reading to the end lets libzip check the member's checksum.
  char probe;
  const bool whole = done == bytes.size() && libzip->m_Fread(file, &probe, 1) == 0;
  libzip->m_Fclose(file);
  if (!whole) return std::nullopt;
  return bytes;
}

}  // namespace lv::convert
