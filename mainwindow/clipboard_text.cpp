/*
 * Reads and writes plain text through wxWidgets' global clipboard, converting between
 * std::u16string and wxString. Every successful Open is matched by a Close. When a test hook is
 * set, writes go only to the hook.
 */
#include "mainwindow/clipboard_text.h"

#include <wx/clipbrd.h>

#include <utility>

#include "platform/message_box.h"
#include "platform/ui/wx_text.h"

namespace {

// Empty until a test sets it; while set, writes never open the clipboard.
std::function<bool(const std::u16string&)> g_ClipboardWriteHook;

}  // namespace

bool ReadClipboardText(std::u16string& text) {
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) return false;
  wxTextDataObject data;
  const bool offered =
      (clipboard->IsSupported(wxDF_UNICODETEXT) || clipboard->IsSupported(wxDF_TEXT)) && clipboard->GetData(data);
  // Closed before the text is converted, so the clipboard is released whether or not text was
  // offered.
  clipboard->Close();
  if (!offered) return false;
  text = lv::FromWx(data.GetText());
  return true;
}

bool WriteClipboardText(const std::u16string& text) {
  if (g_ClipboardWriteHook) return g_ClipboardWriteHook(text);
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) return false;
  // wxClipboard takes ownership of the new data object.
  const bool stored = clipboard->SetData(new wxTextDataObject(lv::ToWx(text)));
  clipboard->Close();
  return stored;
}

void CopyTextToClipboard(const std::u16string& text) {
  if (!WriteClipboardText(text)) lv::ShowMessageBox(kClipboardWriteFailedMessage, lv::MB_OK | lv::MB_ICONWARNING);
}

void SetClipboardWriteHook(std::function<bool(const std::u16string& text)> hook) {
  g_ClipboardWriteHook = std::move(hook);
}
