// Formatting and splitting of date tokens and date-context keys.
#include "indexer/date_tokens.h"

#include "foundation/grow_buffer.h"
#include "indexer/date_extraction.h"
#include "platform/format.h"
#include "storage/word_tree.h"

namespace {

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// `count` digits from `units`, or false when one of them is not a digit.
bool ReadDigits(const char16_t* units, int32_t count, int64_t* pValue) {
  // Up to ten digits accumulate in int64, so 9,999,999,999 cannot overflow here.
  int64_t value = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!IsDigit(units[i])) return false;
    value = value * 10 + (units[i] - u'0');
  }
  *pValue = value;
  return true;
}

// Only the kind-and-value field can pass INT32_MAX: kind 2 with value 150060090 gives
// 2,150,060,090, which is clamped to 2,147,483,647.
int32_t Saturate(int64_t value) { return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value); }

}  // namespace

std::u16string FormatDateToken(const int32_t* record, int32_t fileNo) {
  // Kind 1 and value 20240131 print as "1020240131", which is one ten-digit field for the split.
  return lv::FormatText(u"LVTIME_%01d%09u_%08d_%08d_%04d%04d", record[DATEREC_KIND],
                        static_cast<uint32_t>(record[DATEREC_VALUE]), fileNo, record[DATEREC_LINE],
                        record[DATEREC_LENGTH], record[DATEREC_START]);
}

int32_t SplitDateContextKey(const char16_t* key, int32_t length, int32_t group[kDateGroupInts]) {
  // The shortest date key is "@@" plus the 44-unit token (46 units); "@◉@" plus a token is 47
  // units, so cut is 3.
  if (length < 2 + kDateTokenLength || key[0] != kDateKeyFrame) return 0;
  int32_t cut = length - kDateTokenLength;
  // The unit just before the token must close the frame, so cut is the length of '@word@'.
  if (key[cut - 1] != kDateKeyFrame) return 0;
  // The context word holds no at sign: the second one is the one before the token.
  for (int32_t i = 1; i < cut - 1; ++i) {
    if (key[i] == kDateKeyFrame) return 0;
  }
  const char16_t* token = key + cut;
  if (std::u16string_view(token, kDateTokenPrefix.size()) != kDateTokenPrefix) return 0;
  // The separators sit at units 17, 26 and 35 of the token.
  if (token[kTokenFilePos - 1] != u'_' || token[kTokenLinePos - 1] != u'_' || token[kTokenLengthStartPos - 1] != u'_') {
    return 0;
  }
  int64_t kindValue = 0;
  int64_t file = 0;
  int64_t line = 0;
  int64_t lengthStart = 0;
  // Every field must be all digits; any other unit rejects the key before `group` is touched.
  if (!ReadDigits(token + kTokenKindValuePos, 10, &kindValue) || !ReadDigits(token + kTokenFilePos, 8, &file) ||
      !ReadDigits(token + kTokenLinePos, 8, &line) || !ReadDigits(token + kTokenLengthStartPos, 8, &lengthStart)) {
    return 0;
  }
  group[DATEGROUP_KIND_VALUE] = Saturate(kindValue);
  group[DATEGROUP_FILE] = static_cast<int32_t>(file);
  group[DATEGROUP_LINE] = static_cast<int32_t>(line);
  // Length and start share eight digits: "00120045" gives 120045, so start 45 and length 12.
  group[DATEGROUP_START] = static_cast<int32_t>(lengthStart % 10000);
  group[DATEGROUP_LENGTH] = static_cast<int32_t>(lengthStart / 10000);
  return cut;
}

int32_t SplitDateContextKey(CGrowBuffer& key, CGrowBuffer* groups) {
  int32_t group[kDateGroupInts];
  int32_t cut = SplitDateContextKey(key.GetCharPtr(0), key.GetLength(), group);
  if (cut == 0) return 0;
  // The key is cut only after a successful split, so a key that is not a date key keeps all of its
  // units.
  key.SetLength(cut);
  key.GetString();
  for (int32_t field : group) groups->AddInt(field);
  return cut;
}

namespace {

// Integer division drops trailing ints that do not make a full five-int record.
int32_t RecordCount(const CGrowBuffer& records) { return records.GetIntCount() / kDateRecordInts; }

// The five int32 of record i.
void ReadRecord(const CGrowBuffer& records, int32_t i, int32_t record[kDateRecordInts]) {
  for (int32_t f = 0; f < kDateRecordInts; ++f) record[f] = records.GetInt(i * kDateRecordInts + f);
}

bool Cancelled(const CDateRegistrationHooks& hooks) {
  return hooks.m_pCancel != nullptr && hooks.m_pCancel->load(std::memory_order_relaxed) != 0;
}

}  // namespace

void RegisterDateTokens(CTree* tree, const CGrowBuffer& records, int32_t fileNo, const CDateRegistrationHooks& hooks) {
  const int32_t count = RecordCount(records);
  for (int32_t i = 0; i < count; ++i) {
    // Cancellation is checked before each record, so the tokens added so far stay in the tree.
    if (Cancelled(hooks)) break;
    if (hooks.m_Progress) hooks.m_Progress(i, count);
    int32_t record[kDateRecordInts];
    ReadRecord(records, i, record);
    const std::u16string token = FormatDateToken(record, fileNo);
    tree->AddText(fileNo, token.c_str(), static_cast<int32_t>(token.size()), KEYTYPE_NORMALISED_REVERSED);
  }
}

void RegisterDateContext(const CLineSource* contextLines, std::u16string_view fixedText, CTree* tree,
                         const CGrowBuffer& records, int32_t fileNo, const CDateRegistrationHooks& hooks) {
  const int32_t count = RecordCount(records);
  CGrowBuffer token;
  CGrowBuffer context;
  token.DeleteLock();
  context.DeleteLock();
  for (int32_t i = 0; i < count; ++i) {
    if (hooks.m_Progress) hooks.m_Progress(i, count);
    if (Cancelled(hooks)) break;
    int32_t record[kDateRecordInts];
    ReadRecord(records, i, record);
    token.SetCString(FormatDateToken(record, fileNo));
    if (contextLines != nullptr) {
      // The buffer is reused from one record to the next, so a failed copy empties it instead of
      // keeping what it held before.
      if (context.CopyLine((*contextLines)(record[DATEREC_LINE])) < 0) context.SetLength(0);
    } else {
      context.SetCString(fixedText);
    }
    // The record's token is attached as the suffix of each word of the context, which gives keys
    // of the form "@word@LVTIME_...".
    tree->AddTextWithSuffix(fileNo, context.GetCharPtr(0), context.GetLength(), KEYTYPE_NORMALISED_REVERSED, &token);
  }
}
