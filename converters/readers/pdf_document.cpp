#include "converters/readers/pdf_document.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace lv::convert {

namespace {

// Both functions of the module hand back buffers of malloc's: the result and
// a line that says what of the document was left out (or none), or when
// they return false the line that says why there is no result.
using CModuleFunction = bool (*)(const char* path, char** buffer, size_t* length, char** note);

struct CModule {
  void* m_Handle = nullptr;
  std::string m_Failure;  // why it did not load
};

// The module lies beside the program that loads it.
const CModule& Module() {
  static const CModule module = [] {
    CModule loaded;
    std::string self(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<size_t>(length) >= self.size()) {
      loaded.m_Failure = "the program's own folder is unknown";
      return loaded;
    }
    self.resize(static_cast<size_t>(length));
    loaded.m_Handle = dlopen((self.substr(0, self.rfind('/') + 1) + kPdfModuleName).c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!loaded.m_Handle) loaded.m_Failure = dlerror();
    return loaded;
  }();
  return module;
}

// The converters' standard output carries the text; what went wrong or was
// left out goes to standard error, one line behind the program's name.
void Report(const std::string& what) {
  std::fprintf(stderr, "%s: PDF: %s\n", program_invocation_short_name, what.c_str());
}

std::optional<std::string> Call(const char* name, const std::string& path) {
  const CModule& module = Module();
  if (!module.m_Handle) {
    Report(std::string(kPdfModuleName) + " cannot be loaded: " + module.m_Failure);
    return std::nullopt;
  }
  const auto function = reinterpret_cast<CModuleFunction>(dlsym(module.m_Handle, name));
  if (!function) {
    Report(std::string(kPdfModuleName) + " has no " + name);
    return std::nullopt;
  }
  char* buffer = nullptr;
  size_t length = 0;
  char* note = nullptr;
  const bool done = function(path.c_str(), &buffer, &length, &note);
  if (note) Report(note);
  std::free(note);
  std::optional<std::string> bytes;
  try {
    bytes.emplace(buffer ? buffer : "", length);
  } catch (const std::bad_alloc&) {
    Report("out of memory");
  }
  std::free(buffer);
  if (!bytes) return std::nullopt;
  if (!done) {
    Report(bytes->empty() ? "cannot be read" : *bytes);
    return std::nullopt;
  }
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
