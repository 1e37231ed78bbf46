// The message-box service. Every box of the program is captioned
// "lumenvale_search"; any thread may ask for one, and the box is shown on the
// UI thread by the backend the window program installs. Tests install a
// recording stand-in with scripted answers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace lv {

// Box styles and answers, with the values of the Windows API they replace.
enum : unsigned {
  MB_OK = 0x0,
  MB_YESNO = 0x4,
  MB_ICONINFORMATION = 0x40,
  MB_ICONWARNING = 0x30,
  MB_ICONERROR = 0x10,
  MB_DEFBUTTON2 = 0x100,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

inline constexpr std::u16string_view kMessageCaption = u"lumenvale_search";

class IMessageBoxBackend {
 public:
  virtual ~IMessageBoxBackend() = default;
  // Shows the box and returns the answer; called on the thread that asked.
  virtual int Show(std::u16string_view text, std::u16string_view caption, unsigned style) = 0;
};

// Shows a box with the program's caption. Without a backend the text goes to
// standard error and the answer is the default button (IDNO for a Yes/No box
// whose default is the second button, IDYES for other Yes/No boxes, IDOK
// otherwise).
int ShowMessageBox(std::u16string_view text, unsigned style = MB_OK | MB_ICONINFORMATION);

// Queues a box to the UI thread and returns at once, without an answer. A
// worker that must tell the user something while it holds a lock, or must
// not stop until the user has read it, uses this instead of ShowMessageBox.
void PostMessageBox(std::u16string text, unsigned style = MB_OK | MB_ICONINFORMATION);

// Installs a backend and returns the one it replaces.
std::shared_ptr<IMessageBoxBackend> SetMessageBoxBackend(std::shared_ptr<IMessageBoxBackend> backend);

}  // namespace lv
