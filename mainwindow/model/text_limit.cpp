/*
 * Cuts text being appended to the room left under a UTF-16 limit; when nothing is held, the limit
 * is the room.
 */
#include "mainwindow/model/text_limit.h"

#include "platform/utf16.h"

std::u16string_view TextWithinLimit(std::u16string_view text, size_t held, size_t limit) {
  const size_t room = held < limit ? limit - held : 0;
  if (text.size() <= room) return text;
  size_t end = room;
  // With room 3 and text[2] a high surrogate, the cut falls at 2, so the pair goes together.
  if (end > 0 && lv::IsHighSurrogate(text[end - 1])) --end;
  return text.substr(0, end);
}
