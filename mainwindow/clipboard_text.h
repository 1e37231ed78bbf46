// The clipboard's text: the copy commands (Ctrl+C of the line list and of
// the file list, the copy-column chooser of both lists) write it and tell
// the user when the clipboard refuses it; while its box is checked, the
// window's refresh puts a changed clipboard text into the second highlight
// row.
#pragma once

#include <functional>
#include <string>

// Told when the clipboard does not take a copy.
inline constexpr char16_t kClipboardWriteFailedMessage[] = u"GlobalAlloc Error メモリが足りません";

// When the clipboard offers text and can be opened: its text into `text`
// and true. Otherwise false and `text` unchanged.
bool ReadClipboardText(std::u16string& text);
// Puts `text` on the clipboard; false when the clipboard could not take it.
bool WriteClipboardText(const std::u16string& text);
// A copy the user asked for: WriteClipboardText, and when the clipboard
// does not take the text, kClipboardWriteFailedMessage in a message box.
void CopyTextToClipboard(const std::u16string& text);

// Tests: the hook takes every write in place of the clipboard and returns
// whether it took the text; an empty function removes it.
void SetClipboardWriteHook(std::function<bool(const std::u16string& text)> hook);
