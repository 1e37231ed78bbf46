// Entry of lumenvale_search: fixes the program folder before anything else
// runs, then hands over to the wx application.
#include <wx/app.h>

#include <cstdio>

#include "app/app.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"

wxIMPLEMENT_APP_NO_MAIN(CLumenvale_searchApp);

int main(int argc, char** argv) {
  std::u16string error;
  if (!lv::InitProgramFolder(argc > 0 ? argv[0] : nullptr, &error)) {
    std::fprintf(stderr, "lumenvale_search: %s\n", lv::Utf16ToUtf8(error).c_str());
    return 1;
  }
  return wxEntry(argc, argv);
}
