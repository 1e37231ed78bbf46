// The search history of the search box: up to 200 entries, newest first,
// each the search text padded with blanks and stamped with the local time,
// kept in the settings (m_KeyHistory). The window adds the search text when
// the search box loses the focus, lists the entries in its history lists,
// and steps through them with Shift+↑ and Shift+↓.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/settings.h"

using CSearchHistory = std::array<std::u16string, kKeyHistoryCount>;

// The first item of the search box's history list; never a search text.
inline constexpr std::u16string_view kHistorySeparator = u"------履歴は検索文字列BOXでShift+↓------";
// The stamp "   %Y/%m/%d %H:%M:%S": three blanks, the date and the time.
inline constexpr size_t kHistoryStampLength = 22;
// A text is padded towards this many characters, or this many pixels in the
// window's font, whichever comes first.
inline constexpr size_t kHistoryPaddedLength = 70;
inline constexpr int32_t kHistoryPaddedWidth = 400;

// The entry without its stamp and the white space before it; an entry that
// does not end in a stamp comes back unchanged.
std::u16string StripHistoryStamp(std::u16string_view entry);

// The text as a history entry: at least one blank when it is shorter than
// 70 characters, further blanks up to 70 characters as long as the text is
// at most 400 pixels wide (`textWidth` measures it), then the stamp of
// `localTime`.
std::u16string MakeHistoryEntry(std::u16string_view text, const std::tm& localTime,
                                const std::function<int32_t(std::u16string_view)>& textWidth);

// Puts `text` at the front of the history as a new entry: an entry whose
// text is the same moves to the front, otherwise every entry moves down
// one place and the last falls out. Nothing happens for an empty text, the
// separator, or a text equal to entry 0; false then.
bool AddSearchHistory(CSearchHistory& history, std::u16string_view text, const std::tm& localTime,
                      const std::function<int32_t(std::u16string_view)>& textWidth);

// One step through the history: KEYSTEP_UP towards newer entries,
// KEYSTEP_DOWN towards older ones, `historyPos` (-1 = not stepping) held
// within the entries and moved back one from an empty entry.
struct CHistoryStep {
  bool m_Found = false;         // the position holds an entry: search its text
  std::u16string m_SearchText;  // the entry without its stamp
  std::u16string m_Caption;     // "検索文字列（%s）" of the entry at the position
};
CHistoryStep StepSearchHistory(const CSearchHistory& history, int32_t& historyPos, int32_t keyCode);
