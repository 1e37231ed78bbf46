/*
 * Turns stored file times and status words into cell text. Times go through localtime_r, and a
 * failed conversion gives the missing-time text or an empty closeness. A status splits into a
 * result index into one table and a mark matched exactly against the frame table. AllStatusTexts
 * walks both tables through FormatStatusText.
 */
#include "mainwindow/model/cell_text.h"

#include <ctime>

#include "platform/format.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kHalfDay = 43200;
constexpr int kClosenessHour = 4;

// Status texts by result (low four bits) and frames by scan mark.
constexpr std::u16string_view kResultTexts[] = {
    u"登録予定",
    u"登録済み",
    u"バイナリー",
    u"ファイルが見つかりません",
    u"読み取り失敗",
    u"メモリ不足等による失敗",
    u"廃番",
    u"削除",
    u"対象外のファイル",
};
struct CStatusFrame {
  int32_t m_Mark;
  std::u16string_view m_Format;
};
constexpr CStatusFrame kStatusFrames[] = {
    {0x10, u"(処理待ち)%s"}, {0x20, u"(更新)%s"},      {0x40, u"(削除)%s"},
    {0x80, u"(新規)%s"},     {0x100, u"(更新無し)%s"}, {0x200, u"(番号削除)%s"},
};
constexpr int32_t kResultMask = 0xF;

bool ToLocalTime(int64_t seconds, std::tm& fields) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  return localtime_r(&time, &fields) != nullptr;
}

}  // namespace

std::u16string FormatLocalTime(int64_t seconds) {
  std::tm fields{};
  if (!ToLocalTime(seconds, fields)) return std::u16string(kMissingFileTimeText);
  return lv::FormatText(u"%04d/%02d/%02d %02d:%02d:%02d", fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                        fields.tm_hour, fields.tm_min, fields.tm_sec);
}

std::u16string FormatStatusText(int32_t status) {
  const int32_t result = status & kResultMask;
  // Result values 9 to 15 have no text.
  if (static_cast<size_t>(result) >= std::size(kResultTexts)) return std::u16string();
  const std::u16string_view text = kResultTexts[result];
  const int32_t marks = status & ~kResultMask;
  for (const CStatusFrame& frame : kStatusFrames) {
    // The marks must equal one frame as a whole, so 0x31 (marks 0x30) gives plain 登録済み.
    if (marks == frame.m_Mark) return lv::FormatText(frame.m_Format, text);
  }
  return std::u16string(text);
}

std::vector<std::u16string> AllStatusTexts() {
  std::vector<std::u16string> texts;
  for (int32_t result = 0; result < static_cast<int32_t>(std::size(kResultTexts)); ++result) {
    // Nine results, each in its plain form and with six frames, give 63 texts.
    texts.push_back(FormatStatusText(result));
    for (const CStatusFrame& frame : kStatusFrames) texts.push_back(FormatStatusText(result | frame.m_Mark));
  }
  return texts;
}

std::u16string FormatClosenessTo4am(int64_t seconds) {
  std::tm fields{};
  if (!ToLocalTime(seconds, fields)) return std::u16string();
  // Signed seconds from 04:00 the same day: at 06:30:00 this is ((4-6)*60-30)*60 = -9000, so the
  // distance is 9000, the closeness 34200, shown as 79.1％.
  const int64_t fromFour = ((kClosenessHour - fields.tm_hour) * 60 - fields.tm_min) * 60 - fields.tm_sec;
  int64_t distance = fromFour < 0 ? -fromFour : fromFour;
  // Past twelve hours the nearer 04:00 is on the other day: at 23:00 the distance 68400 becomes
  // 18000, giving 58.3％.
  if (distance > kHalfDay) distance = kSecondsPerDay - distance;
  const int64_t closeness = kHalfDay - distance;
  return lv::FormatText(u"%d.%d％", closeness * 100 / kHalfDay, closeness * 1000 / kHalfDay % 10);
}

std::u16string FormatTimeDifference(int64_t seconds) {
  const char16_t sign = seconds < 0 ? u'-' : u' ';
  const int64_t magnitude = seconds < 0 ? -seconds : seconds;
  // 90061 seconds gives " 1日 01:01:01".
  const int64_t inDay = magnitude % kSecondsPerDay;
  return lv::FormatText(u"%c%d日 %02d:%02d:%02d", sign, magnitude / kSecondsPerDay, inDay / 3600, inDay / 60 % 60,
                        inDay % 60);
}
