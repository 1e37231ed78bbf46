// Every dialog the main window opens as the user sees it: wide enough for
// the window manager to show its title whole, and no larger than the
// screen's work area. A dialog whose controls need more than the screen
// gives keeps them at their sizes in a body that scrolls.
#pragma once

class wxDialog;
class wxScrolledWindow;
class wxTopLevelWindow;

// The width a title bar needs to show `window`'s title whole beside the
// window manager's buttons.
int TitleBarWidth(const wxTopLevelWindow& window);

// Widens `dialog` to its title and, when it is larger than the screen's
// work area, shrinks it to that area, its laid-out controls scrolling.
// Called before the dialog is shown.
void FitDialogToScreen(wxDialog& dialog);

// The scrolled window that holds every control of `dialog`: made at the
// first call, when the controls move into it (with the dialog's sizer, if
// it has one), and the same one afterwards.
wxScrolledWindow* ScrollingBodyOf(wxDialog& dialog);
bool HasScrollingBody(const wxDialog& dialog);
