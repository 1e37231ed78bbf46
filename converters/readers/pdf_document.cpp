#include "converters/readers/pdf_document.h"

#include <dlfcn.h>
#include <unistd.h>

namespace lv::convert {

namespace {

using CTextFunction = bool (*)(const std::string&, std::string*);
using CPropertiesFunction = bool (*)(const std::string&, std::vector<std::pair<std::string, std::string>>*);

// The module lies beside the program that loads it.
void* Module() {
  static void* const module = [] {
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<size_t>(length) >= self.size()) return static_cast<void*>(nullptr);
    self.resize(static_cast<size_t>(length));
    return dlopen((self.substr(0, self.rfind('/') + 1) + kPdfModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
  }();
  return module;
}

template <typename TFunction>
TFunction Function(const char* name) {
  void* module = Module();
  return module ? reinterpret_cast<TFunction>(dlsym(module, name)) : nullptr;
}

}  // namespace

std::optional<std::string> PdfText(const std::string& path) {
  const auto function = Function<CTextFunction>("LvPdfText");
  std::string text;
  if (!function || !function(path, &text)) return std::nullopt;
  return text;
}

std::optional<std::vector<std::pair<std::string, std::string>>> PdfProperties(const std::string& path) {
  const auto function = Function<CPropertiesFunction>("LvPdfProperties");
  std::vector<std::pair<std::string, std::string>> fields;
  if (!function || !function(path, &fields)) return std::nullopt;
  return fields;
}
}  // namespace lv::convert
