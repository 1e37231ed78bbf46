// Texts of single cells that the column views (mainwindow/model/column_view.h)
// and the index dialogs share: the file status word, file-list times in local
// time, the closeness of a time of day to 04:00 and the difference between a
// file's current and registered times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a current-time cell shows for a file that is not found.
inline constexpr std::u16string_view kMissingFileTimeText = u"----/--/-- --:--:--";

// The file list keeps times as the low 32 bits of the seconds since 1970;
// read back unsigned, they stay right past 2038.
inline int64_t StoredTimeSeconds(int32_t stored) { return static_cast<uint32_t>(stored); }

// "%Y/%m/%d %H:%M:%S" in local time; kMissingFileTimeText when the platform
// cannot convert the time.
std::u16string FormatLocalTime(int64_t seconds);

// The result word (low four bits) as text, framed by the one scan mark the
// word carries ("(削除)削除" for 0x47); a word with no mark or several shows
// the result alone; an unknown result is empty.
std::u16string FormatStatusText(int32_t status);

// Every text FormatStatusText gives, so that a status column can be made as
// wide as the widest.
std::vector<std::u16string> AllStatusTexts();

// How close the local time of day is to 04:00: "100.0％" at 04:00:00, "0.0％"
// at 16:00:00, one decimal truncated.
std::u16string FormatClosenessTo4am(int64_t seconds);

// A time difference in seconds as " %D日 %H:%M:%S" (days unpadded, the rest
// two digits), with '-' in place of the leading blank when negative.
std::u16string FormatTimeDifference(int64_t seconds);
