#include "converters/readers/zip_container.h"

namespace lv::convert {

bool CZipContainer::Open(const std::string& path) {
  int error = 0;
  m_Archive.reset(zip_open(path.c_str(), ZIP_RDONLY, &error));
  return m_Archive != nullptr;
}

std::vector<std::string> CZipContainer::MemberNames() const {
  std::vector<std::string> names;
  if (!m_Archive) return names;
  const zip_int64_t count = zip_get_num_entries(m_Archive.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    if (const char* name = zip_get_name(m_Archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS)) {
      names.emplace_back(name);
    }
  }
  return names;
}

std::optional<std::string> CZipContainer::Read(const std::string& name) const {
  if (!m_Archive) return std::nullopt;
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat(m_Archive.get(), name.c_str(), 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE) ||
      info.size > kMaxMemberSize) {
    return std::nullopt;
  }
  zip_file_t* file = zip_fopen_index(m_Archive.get(), info.index, 0);
  if (!file) return std::nullopt;
  std::string bytes(info.size, '\0');
  zip_uint64_t done = 0;
  while (done < bytes.size()) {
    const zip_int64_t read = zip_fread(file, bytes.data() + done, bytes.size() - done);
    if (read <= 0) break;
    done += static_cast<zip_uint64_t>(read);
  }
  // Reading to the end lets libzip check the member's checksum.
  char probe;
  const bool whole = done == bytes.size() && zip_fread(file, &probe, 1) == 0;
  zip_fclose(file);
  if (!whole) return std::nullopt;
  return bytes;
}

}  // namespace lv::convert
