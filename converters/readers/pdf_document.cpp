#include "converters/readers/pdf_document.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

namespace lv::convert {

namespace {

// Both functions of the module hand back a buffer of malloc's.
using CModuleFunction = bool (*)(const char* path, char** buffer, size_t* length);

// The module lies beside the program that loads it.
void* Module() {
  static void* const module = [] {
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<size_t>(length) >= self.size()) return static_cast<void*>(nullptr);
    self.resize(static_cast<size_t>(length));
    return dlopen((self.substr(0, self.rfind('/') + 1) + kPdfModuleName).c_str(), RTLD_LAZY | RTLD_LOCAL);
  }();
  return module;
}

std::optional<std::string> Call(const char* name, const std::string& path) {
  void* module = Module();
  const auto function = module ? reinterpret_cast<CModuleFunction>(dlsym(module, name)) : nullptr;
  char* buffer = nullptr;
  size_t length = 0;
  if (!function || !function(path.c_str(), &buffer, &length)) return std::nullopt;
  std::string bytes(buffer, length);
  std::free(buffer);
  return bytes;
}

}  // namespace

std::optional<std::string> PdfText(const std::string& path) { return Call("LvPdfText", path); }

std::optional<std::vector<std::pair<std::string, std::string>>> PdfProperties(const std::string& path) {
  const std::optional<std::string> packed = Call("LvPdfProperties", path);
  if (!packed) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> fields;
  for (size_t at = 0; at < packed->size();) {
    const size_t nameEnd = packed->find('\0', at);
    const size_t valueEnd = packed->find('\0', nameEnd + 1);
    if (nameEnd == std::string::npos || valueEnd == std::string::npos) break;
    fields.emplace_back(packed->substr(at, nameEnd - at), packed->substr(nameEnd + 1, valueEnd - nameEnd - 1));
    at = valueEnd + 1;
  }
  return fields;
}

}  // namespace lv::convert
