// The wx side of the platform services: message boxes shown on the UI thread
// and the wake-up of the UI event loop for calls handed over by workers.
// The application installs them once its wx application object exists.
#pragma once

#include <wx/window.h>

namespace lv {

// Makes the calling thread the UI thread, routes queued UI calls through the
// wx event loop and shows message boxes with wxMessageDialog.
void InstallWxServices();

// The window that message boxes are shown over (may be null).
void SetMessageBoxParent(wxWindow* parent);

}  // namespace lv
