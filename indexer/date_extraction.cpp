// The date and body-measurement scan: per line, the ten patterns in their
// fixed order, each on a copy of the line as earlier patterns left it, with
// the year context and the remembered figures carried from line to line.
#include "indexer/date_extraction.h"

#include <unicode/uchar.h>

#include <boost/regex/icu.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/char_tables.h"
#include "foundation/grow_buffer.h"
#include "indexer/era_table.h"
#include "platform/utf16.h"

namespace {

// Perl syntax, case-insensitive. The blank right after "\]" in the brackets of
// patterns 1 and 4 is U+3000; "：" is U+FF1A.
constexpr int kPatternCount = 10;
const char16_t* const kPatterns[kPatternCount] = {
    // 1 date with an era or other two-character prefix: prefix, year, month, day
    u"([^\\]\u30000-9：]{2})[\\]\u3000 ：]*([0-9元]{1,4})年[）\\[\\]\u3000 ]*([0-9]{1,3})月([0-9]{1,3})日?",
    // 2 text that must not yield dates: bracketed text, other calendars, year words
    u"(（[^（）]{0,22}）|\\{{1,2}0\\}{1,2}|\\([^\\(\\)]{0,22}\\)|ラ暦.{1,30}[年月日]|紀元|旧暦.{1,8}[0-9]{1,2}月|["
    u"皇宇宙世光緒清李氏朝鮮高宗朝鮮王高宗開檀君阮朝嗣阮朝仏滅].{0,8}年|年[代前後来間でにをはの]|年まで|年ぶり)",
    // 3 numeric date: year, separator, month, separator, day
    u"(\\d{4,8})([./\\-年])[）\\[\\] ]*([0-9]{1,10})([./\\-月])([0-9]{1,8})",
    // 4 era year alone: prefix, year
    u"([^\\]\u30000-9：]{2})[\\]\u3000 ：]*([0-9元]{1,8})年",
    // 5 month and day without a year: month, optional "{{0}}", day
    u"([0-9]{1,3})月(\\{\\{0\\}\\}){0,1}([0-9]{1,3})日",
    // 6 holiday list
    u"祝祭日",
    // 7 body height
    u"身長.{0,2}[0-9]{2,4}",
    // 8 B/W/H notation: "B", blank, bust, filler, waist, filler, hip
    u"(B)([ :]{0,2})([0-9]{2,4})([^a-zA-Z]{0,6})W[ :]{0,2}([0-9]{2,4})([^a-zA-Z]{0,7})H[ :]{0,2}([0-9]{2,4})",
    // 9 three numbers after a label: label, filler, number, separator, number, separator, number, trailing text
    u"(3サイズ|３サイズ|スリーサイズ|身長|[^a-z]kg|㎏)+([^0-9ad-gi-vx-zさサイズ直径高重後人式肘折尾花沢弘前競走名を×x]*"
    u")([0-9]{2,4})([^0-9kgBRtsupvさリサイズ錠本枚型直径高重距離門砲全長間第式肘折尾花沢弘前競走名単位年月時定員→×x!:]{"
    u"1,10})([0-9]{2,4})([^0-"
    u"9kgWBRtsupvさスリサイズ錠本枚型直径高重距離門砲全長間第式肘折尾花沢弘前競走名単位年月時定員→×x!:]{1,6})([0-9]{2,"
    u"4})(.{0,2})",
    // 10 bust, waist or hip word with a number: word, number
    u"(バスト|ウエスト|ヒップ)[^0-9]{0,4}([0-9]{2,4})",
};

enum EPattern {
  PATTERN_ERA_DATE = 0,
  PATTERN_EXCLUSION,
  PATTERN_NUMERIC_DATE,
  PATTERN_ERA_YEAR,
  PATTERN_MONTH_DAY,
  PATTERN_HOLIDAYS,
  PATTERN_HEIGHT,
  PATTERN_BWH,
  PATTERN_LABELLED_FIGURES,
  PATTERN_FIGURE_WORD,
};

using CMatch = boost::match_results<const char16_t*>;

// The compiled patterns of the calling thread, built on first use (a regex
// object is not shared between threads while it matches); null when they
// cannot be compiled.
const boost::u32regex* ThreadPatterns() {
  thread_local std::unique_ptr<boost::u32regex[]> patterns;
  if (!patterns) {
    try {
      auto compiled = std::make_unique<boost::u32regex[]>(kPatternCount);
      for (int i = 0; i < kPatternCount; ++i) {
        compiled[i] = boost::make_u32regex(reinterpret_cast<const UChar*>(kPatterns[i]),
                                           boost::regex_constants::perl | boost::regex_constants::icase);
      }
      patterns = std::move(compiled);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  return patterns.get();
}

std::u16string_view GroupText(const CMatch& match, int group) {
  if (!match[group].matched) return {};
  return std::u16string_view(match[group].first, match[group].second - match[group].first);
}

// The group read as a decimal number, as _wtoi reads it. The patterns' \d
// takes every decimal digit (２０２０ in full width among them), each read as
// its value.
int32_t GroupNumber(const CMatch& match, int group) {
  std::u16string text(GroupText(match, group));
  for (char16_t& unit : text) {
    const int32_t digit = u_charDigitValue(unit);
    if (digit >= 0 && unit >= 0x80) unit = static_cast<char16_t>(u'0' + digit);
  }
  long long value = lv::ParseInt16(text);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

bool InchesApply(int32_t matchEnd, const int32_t inchPositions[10]) {
  for (int i = 0; i < 10; ++i) {
    if (inchPositions[i] - 10 < matchEnd && matchEnd <= inchPositions[i]) return true;
  }
  return false;
}

int32_t InchesToCm(int32_t figure) { return figure * 254 / 100; }

constexpr int32_t kBodyLow = 10;
constexpr int32_t kBodyHigh = 500;
constexpr int32_t kBodyMaxDigits = 3;

// One text's scan: the year context and remembered figures live as long as
// the text.
class CDateScanner {
 public:
  CDateScanner(const boost::u32regex* patterns, CGrowBuffer* records) : m_Patterns(patterns), m_Records(records) {}

  // Runs the patterns over line `lineNo`, held in `line` (length units),
  // which the scan blanks where matches were taken.
  void ScanLine(int32_t lineNo, char16_t* line, int32_t length);

 private:
  void PrepareLine(char16_t* line, int32_t* pLength);
  void FindInchWords();
  bool MayMatch(int pattern) const;
  void RunPattern(int pattern);
  void HandleMatch(int pattern, const CMatch& match);

  void HandleEraDate(const CMatch& match);
  void HandleExclusion(const CMatch& match);
  void HandleNumericDate(const CMatch& match);
  void HandleEraYear(const CMatch& match);
  void HandleMonthDay(const CMatch& match);
  void HandleLabelledFigures(const CMatch& match);
  void HandleFigureWord(const CMatch& match);
  // Patterns 8 and 9: the three figures of groups 3, 5 and 7.
  void RecordFigureGroups(const CMatch& match);

  void RecordDate(int32_t value, const CMatch& match);
  // Converts inch figures, checks the centimetres and records; false when a
  // figure is out of range (nothing recorded).
  bool RecordFigures(int32_t bust, int32_t waist, int32_t hip, const CMatch& match);
  void AppendRecord(int32_t kind, int32_t value, const CMatch& match);
  void Blank(const CMatch& match);
  int32_t MatchStart(const CMatch& match) const { return static_cast<int32_t>(match[0].first - m_Copy.data()); }
  int32_t MatchLength(const CMatch& match) const { return static_cast<int32_t>(match[0].second - match[0].first); }

  const boost::u32regex* m_Patterns;
  CGrowBuffer* m_Records;

  // Year of the last date recorded or era year read; 0 = none.
  int32_t m_YearContext = 0;
  // Last figures read by the bust, waist and hip words, and the bust's line.
  int32_t m_Bust = 0;
  int32_t m_Waist = 0;
  int32_t m_Hip = 0;
  int32_t m_BustLine = 0;

  // The line being scanned.
  int32_t m_LineNo = 0;
  char16_t* m_Line = nullptr;
  int32_t m_Length = 0;
  int32_t m_InchPositions[10] = {};
  bool m_HasDigit = false;
  bool m_HasYear = false;
  bool m_HasExclusionMark = false;
  bool m_HasHolidays = false;
  // The copy of the line that the running pattern searches.
  std::u16string m_Copy;
};

void CDateScanner::ScanLine(int32_t lineNo, char16_t* line, int32_t length) {
  m_LineNo = lineNo;
  PrepareLine(line, &length);
  m_Line = line;
  m_Length = length;
  FindInchWords();
  std::u16string_view text(line, length);
  m_HasDigit = text.find_first_of(u"0123456789") != std::u16string_view::npos;
  m_HasYear = Contains(text, u"年");
  m_HasExclusionMark = text.find_first_of(u"（{(ラ紀旧年") != std::u16string_view::npos;
  m_HasHolidays = Contains(text, u"祝祭日");
  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    if (MayMatch(pattern)) RunPattern(pattern);
  }
}

// Cuts a long line at a word boundary after unit 1,024, turns the Japanese
// commas into ",", and makes lone surrogates U+FFFD (the patterns read code
// points, and a lone surrogate would end the search; positions stay).
void CDateScanner::PrepareLine(char16_t* line, int32_t* pLength) {
  int32_t length = *pLength;
  if (length > kDateLineMaxUnits) {
    length = 1150;
    for (int32_t i = kDateLineCutFrom; i <= 1149; ++i) {
      if (g_CharClass[line[i]] != CHARCLASS_WORD) {
        length = i;
        break;
      }
    }
    line[length] = 0;
  }
  for (int32_t i = 0; i < length; ++i) {
    char16_t unit = line[i];
    if (unit == u'、' || unit == u'，') {
      line[i] = u',';
    } else if (lv::IsHighSurrogate(unit)) {
      if (i + 1 < length && lv::IsLowSurrogate(line[i + 1])) {
        ++i;
      } else {
        line[i] = 0xFFFD;
      }
    } else if (lv::IsLowSurrogate(unit)) {
      line[i] = 0xFFFD;
    }
  }
  *pLength = length;
}

void CDateScanner::FindInchWords() {
  for (int32_t& position : m_InchPositions) position = 0;
  std::u16string_view text(m_Line, m_Length);
  size_t from = 0;
  for (int i = 0; i < 9; ++i) {
    size_t found = text.find(u"インチ", from);
    if (found == std::u16string_view::npos) break;
    m_InchPositions[i] = static_cast<int32_t>(found) + 1;
    from = found + 1;
  }
}

// A pattern that cannot match the line is not run: every pattern but 2, 4 and
// 6 needs an ASCII digit, 4 needs "年", 6 its own text, and 2 one of its
// opening characters. (Blanking only removes characters, so what the line
// lacks no later copy has.)
bool CDateScanner::MayMatch(int pattern) const {
  switch (pattern) {
    case PATTERN_EXCLUSION:
      return m_HasExclusionMark;
    case PATTERN_ERA_YEAR:
      return m_HasYear;
    case PATTERN_HOLIDAYS:
      return m_HasHolidays;
    default:
      return m_HasDigit;
  }
}

// Searches the copy from its start and again from the end of every match. A
// regex error (a lone surrogate, or a pathological line that exceeds the
// matcher's state or stack bound) ends this pattern on this line only, so one
// such line does not cost the dates of the rest of the text.
void CDateScanner::RunPattern(int pattern) {
  m_Copy.assign(m_Line, m_Length);
  const char16_t* end = m_Copy.data() + m_Copy.size();
  const char16_t* from = m_Copy.data();
  try {
    CMatch match;
    while (from < end && boost::u32regex_search(from, end, match, m_Patterns[pattern])) {
      if (match.length(0) == 0) break;
      HandleMatch(pattern, match);
      from = match[0].second;
    }
  } catch (const std::exception&) {
  }
}

void CDateScanner::HandleMatch(int pattern, const CMatch& match) {
  switch (pattern) {
    case PATTERN_ERA_DATE:
      HandleEraDate(match);
      break;
    case PATTERN_EXCLUSION:
      HandleExclusion(match);
      break;
    case PATTERN_NUMERIC_DATE:
      HandleNumericDate(match);
      break;
    case PATTERN_ERA_YEAR:
      HandleEraYear(match);
      break;
    case PATTERN_MONTH_DAY:
      HandleMonthDay(match);
      break;
    case PATTERN_HOLIDAYS:
      m_YearContext = 0;
      break;
    case PATTERN_HEIGHT:
      Blank(match);
      break;
    case PATTERN_BWH:
      RecordFigureGroups(match);
      break;
    case PATTERN_LABELLED_FIGURES:
      HandleLabelledFigures(match);
      break;
    case PATTERN_FIGURE_WORD:
      HandleFigureWord(match);
      break;
  }
}

// The era of a two-character prefix (groups of patterns 1 and 4).
int32_t LookupPrefix(const CMatch& match) {
  std::u16string prefix(GroupText(match, 1));
  return LookupEraYear(prefix.c_str());
}

bool ValidMonthDay(const CMatch& match, int monthGroup, int dayGroup, int32_t* pMonth, int32_t* pDay) {
  if (GroupText(match, monthGroup).size() > 2 || GroupText(match, dayGroup).size() > 2) return false;
  *pMonth = GroupNumber(match, monthGroup);
  *pDay = GroupNumber(match, dayGroup);
  return InRange(*pMonth, 1, 12) && InRange(*pDay, 1, 31);
}

// The year of an era year text: "元" is year 1 of the calendar in force (an
// era, the Western calendar, the years before the reference point; a
// calendar whose dates are not taken still drops it); otherwise 1 to 4,000.
// False drops it.
bool ReadEraYear(const CMatch& match, int32_t* pYear) {
  if (GroupText(match, 2) == u"元") {
    *pYear = 1;
    return true;
  }
  *pYear = GroupNumber(match, 2);
  return InRange(*pYear, 1, 4000);
}

void CDateScanner::HandleEraDate(const CMatch& match) {
  const int32_t era = LookupPrefix(match);
  if (era == kEraUnknown) m_YearContext = 0;
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  if (!ReadEraYear(match, &year)) return;
  if (!ValidMonthDay(match, 3, 4, &month, &day)) return;
  int32_t value = 0;
  switch (era) {
    case kEraCalendarMarker:
      return;
    case kEraBeforeMarker:
      value = 100000000 - year * 10000 + month * 100 + day;
      break;
    case kEraAsciiPrefix:
      value = year * 10000 + month * 100 + day;
      break;
    default:
      value = (year + era) * 10000 + month * 100 + day;
      break;
  }
  RecordDate(value, match);
  Blank(match);
}

void CDateScanner::HandleExclusion(const CMatch& match) {
  Blank(match);
  if (Contains(GroupText(match, 0), u"年")) m_YearContext = 0;
}

void CDateScanner::HandleNumericDate(const CMatch& match) {
  if (GroupText(match, 1).size() > 4) return;
  int32_t year = GroupNumber(match, 1);
  int32_t lowestYear = GroupText(match, 2) == u"年" ? 1 : 1000;
  if (!InRange(year, lowestYear, 4000)) return;
  int32_t month = 0;
  int32_t day = 0;
  if (!ValidMonthDay(match, 3, 5, &month, &day)) return;
  RecordDate(year * 10000 + month * 100 + day, match);
  Blank(match);
}

void CDateScanner::HandleEraYear(const CMatch& match) {
  const int32_t era = LookupPrefix(match);
  int32_t year = 0;
  if (!ReadEraYear(match, &year)) return;
  switch (era) {
    case kEraUnknown:
    case kEraCalendarMarker:
      m_YearContext = 0;
      break;
    case kEraBeforeMarker:
      m_YearContext = 10000 - year;
      break;
    case kEraAsciiPrefix:
      m_YearContext = year;
      break;
    default:
      m_YearContext = era + year;
      break;
  }
}

void CDateScanner::HandleMonthDay(const CMatch& match) {
  if (m_YearContext == 0) return;
  int32_t month = 0;
  int32_t day = 0;
  if (!ValidMonthDay(match, 1, 3, &month, &day)) return;
  RecordDate(m_YearContext * 10000 + month * 100 + day, match);
  Blank(match);
}

void CDateScanner::HandleLabelledFigures(const CMatch& match) {
  std::u16string_view label = GroupText(match, 1);
  std::u16string_view filler = GroupText(match, 2);
  std::u16string_view separator1 = GroupText(match, 4);
  std::u16string_view separator2 = GroupText(match, 6);
  std::u16string_view trailing = GroupText(match, 8);
  if (separator1 == separator2 && separator2 == trailing) return;
  if ((Contains(label, u"kg") || Contains(label, u"KG")) && !filler.empty() && u_isalpha(filler[0])) return;
  if (!Contains(label, u"サイズ") && separator1 != separator2) return;
  if (filler.size() >= 5 && Contains(filler, u"-")) return;
  // A one-character separator must not be "m" and must occur in the other one.
  if (separator1.size() == 1 && (separator1 == u"m" || !Contains(separator2, separator1))) return;
  if (separator2.size() == 1 && (separator2 == u"m" || !Contains(separator1, separator2))) return;
  if (!Contains(trailing, u"c") && !Contains(trailing, u"m") && !trailing.empty() &&
      Contains(separator2, trailing.substr(0, 1))) {
    return;
  }
  if (trailing == u"in") m_InchPositions[9] = MatchStart(match) + MatchLength(match) + 1;
  RecordFigureGroups(match);
}

void CDateScanner::RecordFigureGroups(const CMatch& match) {
  for (int group : {3, 5, 7}) {
    if (GroupText(match, group).size() > kBodyMaxDigits) return;
  }
  if (RecordFigures(GroupNumber(match, 3), GroupNumber(match, 5), GroupNumber(match, 7), match)) Blank(match);
}

void CDateScanner::HandleFigureWord(const CMatch& match) {
  std::u16string_view word = GroupText(match, 1);
  int32_t figure = GroupNumber(match, 2);
  if (word == u"バスト") {
    m_Bust = figure;
    m_BustLine = m_LineNo;
  } else if (word == u"ウエスト") {
    m_Waist = figure;
  } else if (word == u"ヒップ") {
    m_Hip = figure;
    if (m_LineNo == m_BustLine + 2 && RecordFigures(m_Bust, m_Waist, m_Hip, match)) Blank(match);
  }
}

void CDateScanner::RecordDate(int32_t value, const CMatch& match) {
  AppendRecord(DATEKIND_DATE, value, match);
  m_YearContext = value / 10000;
}

// The range check runs on the centimetres, after any inch conversion, so that
// every recorded figure fits its three digits.
bool CDateScanner::RecordFigures(int32_t bust, int32_t waist, int32_t hip, const CMatch& match) {
  if (InchesApply(MatchStart(match) + MatchLength(match), m_InchPositions)) {
    bust = InchesToCm(bust);
    waist = InchesToCm(waist);
    hip = InchesToCm(hip);
  }
  for (int32_t figure : {bust, waist, hip}) {
    if (!InRange(figure, kBodyLow, kBodyHigh)) return false;
  }
  AppendRecord(DATEKIND_BODY, bust * 1000000 + waist * 1000 + hip, match);
  return true;
}

void CDateScanner::AppendRecord(int32_t kind, int32_t value, const CMatch& match) {
  const int32_t record[kDateRecordInts] = {kind, value, m_LineNo, MatchStart(match), MatchLength(match)};
  for (int32_t field : record) m_Records->AddInt(field);
}

void CDateScanner::Blank(const CMatch& match) {
  int32_t start = MatchStart(match);
  int32_t end = start + MatchLength(match);
  for (int32_t i = start; i < end; ++i) m_Line[i] = u' ';
}

}  // namespace

int ExtractDatesFromLines(const CLineSource& getLine, CGrowBuffer* records, const std::atomic<int32_t>* pStop) {
  const boost::u32regex* patterns = ThreadPatterns();
  if (patterns == nullptr) return -1;
  CDateScanner scanner(patterns, records);
  CGrowBuffer line;
  line.DeleteLock();
  for (int32_t lineNo = 0;; ++lineNo) {
    if (pStop != nullptr && pStop->load(std::memory_order_relaxed) != 0) break;
    int32_t length = line.CopyLine(getLine(lineNo));
    if (length < 0) break;
    scanner.ScanLine(lineNo, line.GetCharPtr(0), length);
  }
  return -1;
}

int32_t InchToCmFigures(int32_t value, int32_t matchEnd, const int32_t inchPositions[10]) {
  if (!InchesApply(matchEnd, inchPositions)) return value;
  int32_t bust = value / 1000000;
  int32_t waist = value / 1000 % 1000;
  int32_t hip = value % 1000;
  return InchesToCm(bust) * 1000000 + InchesToCm(waist) * 1000 + InchesToCm(hip);
}

int32_t CountDatePatternFailures(std::u16string_view line) {
  const boost::u32regex* patterns = ThreadPatterns();
  if (patterns == nullptr) return kPatternCount;
  int32_t failures = 0;
  const char16_t* end = line.data() + line.size();
  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    try {
      CMatch match;
      const char16_t* from = line.data();
      while (from < end && boost::u32regex_search(from, end, match, patterns[pattern])) {
        if (match.length(0) == 0) break;
        from = match[0].second;
      }
    } catch (const std::exception&) {
      ++failures;
    }
  }
  return failures;
}
