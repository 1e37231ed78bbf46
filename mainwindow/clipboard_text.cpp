#include "mainwindow/clipboard_text.h"

#include <wx/clipbrd.h>

#include "platform/ui/wx_text.h"

bool ReadClipboardText(std::u16string& text) {
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) return false;
  wxTextDataObject data;
  const bool offered =
      (clipboard->IsSupported(wxDF_UNICODETEXT) || clipboard->IsSupported(wxDF_TEXT)) && clipboard->GetData(data);
  clipboard->Close();
  if (!offered) return false;
  text = lv::FromWx(data.GetText());
  return true;
}

bool WriteClipboardText(const std::u16string& text) {
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) return false;
  const bool stored = clipboard->SetData(new wxTextDataObject(lv::ToWx(text)));
  clipboard->Close();
  return stored;
}
