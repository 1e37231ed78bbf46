// The program's language at start: its own texts are Japanese, and so are
// the toolkit's (the buttons of a question, the titles of its dialogs),
// whatever the desktop's language, from the toolkit's Japanese catalog; the
// system's dialogs (folder, font and application choosers) follow the
// desktop's language. Numbers keep the C form, in which the settings and the
// stored files are read and written.
#pragma once

namespace lv {

// Takes the desktop's locale for everything but numbers and loads the
// toolkit's Japanese catalog. Called once on the UI thread, after wx has
// started and before the first window. A desktop locale the system does not
// have leaves the C locale; a missing catalog, the toolkit's English texts.
void UseDesktopLocale();

}  // namespace lv
