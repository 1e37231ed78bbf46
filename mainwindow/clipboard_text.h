// Reading the clipboard's text for the clipboard-linked highlight: while
// its box is checked, the window's refresh puts a changed clipboard text
// into the second highlight row. The copy commands write it.
#pragma once

#include <string>

// When the clipboard offers text and can be opened: its text into `text`
// and true. Otherwise false and `text` unchanged.
bool ReadClipboardText(std::u16string& text);
// Puts `text` on the clipboard; false when the clipboard could not take it.
bool WriteClipboardText(const std::u16string& text);
