/*
 * Keeps the search box's history in a fixed-size array of stamped entries. MakeHistoryEntry pads a
 * text and appends a local-time stamp. StripHistoryStamp gets the text back by checking the
 * stamp's fixed characters. AddSearchHistory frees slot 0 by shifting entries down over the
 * matching or last entry, then writes the new entry there. StepSearchHistory moves a caller-held
 * position through the entries.
 */
#include "search/search_history.h"

#include <algorithm>

#include "platform/format.h"
#include "search/keyword_search.h"
#include "search/search_state.h"

namespace {

// Where the stamp's fixed characters stand within its 22.
bool EndsInStamp(std::u16string_view entry) {
  if (entry.size() < kHistoryStampLength) return false;
  const std::u16string_view stamp = entry.substr(entry.size() - kHistoryStampLength);
  // Only the first blank and a year starting with "20" are checked, so an entry stamped with a
  // year outside 2000 to 2099 is not taken for a stamped one.
  return stamp[0] == u' ' && stamp[3] == u'2' && stamp[4] == u'0' && stamp[7] == u'/' && stamp[10] == u'/' &&
         stamp[13] == u' ' && stamp[16] == u':' && stamp[19] == u':';
}

// A blank, tab to carriage return, and the ideographic space count as white space.
bool IsWhiteSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r') || unit == u'\u3000'; }

}  // namespace

std::u16string StripHistoryStamp(std::u16string_view entry) {
  if (!EndsInStamp(entry)) return std::u16string(entry);
  std::u16string_view text = entry.substr(0, entry.size() - kHistoryStampLength);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

std::u16string MakeHistoryEntry(std::u16string_view text, const std::tm& localTime,
                                const std::function<int32_t(std::u16string_view)>& textWidth) {
  std::u16string entry(text);
  // A text shorter than 70 units always gets at least one blank, because the width is checked
  // after each push. For example, a 65-unit text that stays within 400 pixels gets 5 blanks, and
  // then the stamp adds its three.
  const size_t wanted = text.size() < kHistoryPaddedLength ? kHistoryPaddedLength - text.size() : 0;
  for (size_t added = 0; added < wanted;) {
    entry.push_back(u' ');
    ++added;
    if (textWidth(entry) > kHistoryPaddedWidth) break;
  }
  entry += lv::FormatText(u"   %04d/%02d/%02d %02d:%02d:%02d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                          localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
  return entry;
}

bool AddSearchHistory(CSearchHistory& history, std::u16string_view text, const std::tm& localTime,
                      const std::function<int32_t(std::u16string_view)>& textWidth) {
  if (text.empty() || text == kHistorySeparator || text == history[0]) return false;
  auto same = std::find_if(history.begin(), history.end(),
                           [text](const std::u16string& entry) { return StripHistoryStamp(entry) == text; });
  // Without a match the last entry falls out.
  if (same == history.end()) same = history.end() - 1;
  // Entries [0, same) move down one place and overwrite the matching or last entry, which frees
  // slot 0. For example, a match at 5 moves entries 0 to 4 into 1 to 5.
  std::move_backward(history.begin(), same, same + 1);
  history[0] = MakeHistoryEntry(text, localTime, textWidth);
  return true;
}

CHistoryStep StepSearchHistory(const CSearchHistory& history, int32_t& historyPos, int32_t keyCode) {
  const int32_t last = static_cast<int32_t>(history.size()) - 1;
  // Starting from -1, a down step reaches 0, and an up step is clamped to 0.
  historyPos = std::clamp(historyPos + (keyCode == KEYSTEP_UP ? -1 : 1), 0, last);
  // Only one step back is taken, so stepping down past the last filled entry stays on it.
  if (history[historyPos].empty()) historyPos = std::max(historyPos - 1, 0);
  CHistoryStep step;
  const std::u16string text = StripHistoryStamp(history[historyPos]);
  step.m_Found = !history[historyPos].empty();
  if (step.m_Found) step.m_SearchText = text;
  // The caption is built even for an empty entry, and then shows an empty text.
  step.m_Caption = lv::FormatText(kSearchCaptionFormat, text);
  return step;
}
