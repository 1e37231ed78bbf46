// The index build without a display: "lumenvale_search -initC FOLDER" on a
// machine without a window system runs the same operation as the window's
// -initC (delete the index, open it again, build FOLDER) and shows the
// build's status texts on standard error instead of the progress dialog.
// main() chooses it before wx starts, or when wx cannot open a display.
#pragma once

#include <string>

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY set
// and not empty).
bool HasDisplayEnvironment();

// Runs -initC for `folder` (already resolved against the start directory;
// empty when the command line named none): takes the lock file, checks the
// folder, deletes and reopens the index and builds it, printing each new
// status text. SIGINT and SIGTERM stop the build (it keeps a consistent
// index). Returns the exit code: 0 when the build completed, 1 after a
// message otherwise.
int RunHeadlessInitC(const std::u16string& folder);
