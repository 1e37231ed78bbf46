/*
 * Sends every box through one installed backend, held in a shared pointer guarded by a mutex.
 * Without a backend, the text goes to standard error and the call returns the default answer.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/ui_thread.h"
#include "platform/utf16.h"

namespace lv {

namespace {

std::mutex g_BackendMutex;
std::shared_ptr<IMessageBoxBackend> g_Backend;

int DefaultAnswer(unsigned style) {
  // Only the low four bits choose the button set. For example,
  // MB_YESNO|MB_ICONWARNING|MB_DEFBUTTON2 is 0x134: the low nibble is 4 and the second-button bit
  // is set, so the answer is IDNO.
  if ((style & 0xF) == MB_YESNO) return (style & MB_DEFBUTTON2) ? IDNO : IDYES;
  return IDOK;
}

}  // namespace

int ShowMessageBox(std::u16string_view text, unsigned style) {
  std::shared_ptr<IMessageBoxBackend> backend;
  {
    std::lock_guard lock(g_BackendMutex);
    // The copy keeps the backend alive through Show even if SetMessageBoxBackend replaces it
    // meanwhile, and Show runs outside the lock.
    backend = g_Backend;
  }
  if (backend) return backend->Show(text, kMessageCaption, style);
  std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(kMessageCaption).c_str(), Utf16ToUtf8(text).c_str());
  return DefaultAnswer(style);
}

void PostMessageBox(std::u16string text, unsigned style) {
  RunOnUiThread([text = std::move(text), style] { ShowMessageBox(text, style); }, false);
}

std::shared_ptr<IMessageBoxBackend> SetMessageBoxBackend(std::shared_ptr<IMessageBoxBackend> backend) {
  std::lock_guard lock(g_BackendMutex);
  std::swap(g_Backend, backend);
  return backend;
}

}  // namespace lv
