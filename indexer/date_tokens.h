// Date tokens: the one place that defines how a date or body-measurement
// record is spelt as a word of the index ("LVTIME_" and fixed-width decimal
// fields), how the words of a record's line carry that token as a suffix
// (date-context keys "@word@LVTIME_..."), and how the run writer takes such a
// key apart again into the word "@word@" and one date group.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "indexer/date_extraction.h"

class CGrowBuffer;
class CTree;

// "LVTIME_%01d%09u_%08d_%08d_%04d%04d": kind, value, file number, line,
// length, start. 44 units while no field outgrows its width:
//   0-6 "LVTIME_", 7 kind, 8-16 value, 17 '_', 18-25 file number, 26 '_',
//   27-34 line, 35 '_', 36-39 length, 40-43 start.
inline constexpr std::u16string_view kDateTokenPrefix = u"LVTIME_";
inline constexpr int32_t kDateTokenLength = 44;
inline constexpr int32_t kTokenKindValuePos = 7;  // 10 digits: kind and value read as one number
inline constexpr int32_t kTokenFilePos = 18;
inline constexpr int32_t kTokenLinePos = 27;
inline constexpr int32_t kTokenLengthStartPos = 36;  // 8 digits: length x 10,000 + start

// A date-context key is '@', the context word, '@', then a date token.
inline constexpr char16_t kDateKeyFrame = u'@';
// The fixed context text of the index build: every record gets the key
// "@◉@" + token, so the word "@◉@" holds all date groups of the index.
inline constexpr std::u16string_view kDateContextMark = u"\u25C9";
inline constexpr std::u16string_view kDateContextWord = u"@\u25C9@";

// A date group, the postings of a date-context word: five int32.
enum : int32_t {
  DATEGROUP_KIND_VALUE = 0,  // kind x 1,000,000,000 + value (saturated at INT32_MAX)
  DATEGROUP_FILE = 1,
  DATEGROUP_LINE = 2,
  DATEGROUP_START = 3,
  DATEGROUP_LENGTH = 4,
  kDateGroupInts = 5,
};

// The token of a record (five int32 as written by the date extraction) of
// file `fileNo`.
std::u16string FormatDateToken(const int32_t* record, int32_t fileNo);

// For a date-context key of `length` units: writes its date group to
// `group` and returns the length of the key cut after its second at sign
// ('@', word, '@'). A key that is not exactly '@', a word without '@', '@'
// and a token of 44 units with digits in all its fields is no date key: 0,
// and `group` is not written. The first field is read as a saturating int32,
// so a measurement whose kind and value exceed INT32_MAX carries INT32_MAX.
int32_t SplitDateContextKey(const char16_t* key, int32_t length, int32_t group[kDateGroupInts]);

// The buffer form: for a date-context key cuts `key` to '@', word, '@',
// appends the group to `groups` (int32 array) and returns the cut length;
// for any other key returns 0 and changes nothing.
int32_t SplitDateContextKey(CGrowBuffer& key, CGrowBuffer* groups);

// What a registration reads and updates of the reader that runs it: its
// cancel flag (non-zero ends the registration between records; the records
// added so far stay) and its second progress pair (record index, count).
struct CDateRegistrationHooks {
  const std::atomic<int32_t>* m_pCancel = nullptr;
  std::function<void(int32_t index, int32_t count)> m_Progress;
};

// Adds the token of every record (five int32 each) to the file's word tree
// as one word (value = file number, key type 1, as the text's words).
void RegisterDateTokens(CTree* tree, const CGrowBuffer& records, int32_t fileNo, const CDateRegistrationHooks& hooks);

// Adds, for every record, the words of a context text with the record's
// token as suffix (keys "@word@LVTIME_..."; value = file number, key type
// 1). The context is the record's line from `contextLines` when given, else
// `fixedText` (the index build uses kDateContextMark, which gives every
// record the key "@◉@" + token).
void RegisterDateContext(const CLineSource* contextLines, std::u16string_view fixedText, CTree* tree,
                         const CGrowBuffer& records, int32_t fileNo, const CDateRegistrationHooks& hooks);
