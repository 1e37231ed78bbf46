// The program's icon (resource 128): a page under a magnifying glass, in the
// sizes the desktop asks for. The main window carries it; the About box and
// the file drag show it.
#pragma once

#include <wx/iconbndl.h>

wxIconBundle ProgramIcons();
