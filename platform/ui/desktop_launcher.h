// The launcher of the window program: the desktop launcher of
// platform/launcher.h, whose "Open with" is GTK's application chooser. The
// window installs it with lv::SetLauncher once its frame exists.
#pragma once

#include <wx/window.h>

#include "platform/launcher.h"

namespace lv {

class CDesktopLauncher : public CSystemLauncher {
 public:
  // `parent`: the window the chooser stays above (null: none); the window
  // installs the launcher and removes it again before it is destroyed.
  explicit CDesktopLauncher(wxWindow* parent, std::string busAddress = {});

  // Shows the application chooser for the file and returns at once; the file
  // opens with the application the user confirms, and a start that fails is
  // told in a message box. Cancelling opens nothing.
  CLaunchResult ChooseApplication(std::u16string_view path) override;

 private:
  wxWindow* m_pParent;
};

}  // namespace lv
