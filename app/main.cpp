// Entry of lumenvale_search: fixes the program folder before anything else
// runs, then hands over to the wx application; "-initC FOLDER" without a
// display builds the index headless instead.
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/headless_build.h"
#include "foundation/settings_file.h"
#include "mainwindow/index_operations.h"
#include "mainwindow/startup_plan.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"

wxIMPLEMENT_APP_NO_MAIN(CLumenvale_searchApp);

namespace {

// The window program when wx can open a display; the headless build of
// `folder` when it cannot.
int RunWindowOrHeadless(int argc, char** argv, const std::u16string& folder) {
  if (!wxEntryStart(argc, argv)) return RunHeadlessInitC(folder);
  int exitCode = -1;
  if (wxTheApp->CallOnInit()) {
    exitCode = wxTheApp->OnRun();
    wxTheApp->OnExit();
  }
  wxEntryCleanup();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  std::u16string error;
  if (!lv::InitProgramFolder(argc > 0 ? argv[0] : nullptr, &error)) {
    std::fprintf(stderr, "lumenvale_search: %s\n", lv::Utf16ToUtf8(error).c_str());
    return 1;
  }
  NoteSettingsFileAtStart(lv::GetPathKind(CSettingsFile().Path()) == lv::PATH_FILE);
  if (argc < 2 || std::strcmp(argv[1], "-initC") != 0) return wxEntry(argc, argv);
  const std::u16string folder =
      NormalizeCommandLineFolder(argc > 2 ? lv::Utf8ToUtf16(argv[2]) : u"", lv::StartDirectory());
  if (!HasDisplayEnvironment()) return RunHeadlessInitC(folder);
  return RunWindowOrHeadless(argc, argv, folder);
}
