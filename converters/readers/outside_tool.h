// Running a Debian tool from the converters for the kinds no reader here
// reads (catdoc for RTF and Write, exiftool): from an argument vector, never
// through a shell, standard input from /dev/null, standard output and error
// captured whole. The tool stays in the converter's process group, so that
// the document reader's time limit, which kills the group, ends it too.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lv::convert {

struct CToolRun {
  int m_ExitCode = -1;  // -1 when a signal ended the tool
  std::string m_Output;
  std::string m_Errors;
};

// `arguments[0]` is the tool's absolute path. Runs it with LC_ALL=C.UTF-8
// and PATH=/usr/bin:/bin as its whole environment; nothing when it could
// not be started or its output could not be read.
std::optional<CToolRun> RunTool(const std::vector<std::string>& arguments);

}  // namespace lv::convert
