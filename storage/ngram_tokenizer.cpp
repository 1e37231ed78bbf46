#include "storage/ngram_tokenizer.h"

#include "foundation/char_tables.h"
#include "foundation/grow_buffer.h"
#include "storage/word_tree.h"

namespace lv {

uint32_t NgramHash(const char16_t* units, int32_t length) {
  uint32_t hash = 0;
  for (int32_t j = 0; j < length; ++j) {
    const uint32_t unit = units[j];
    hash += unit << (8 * (j % 4));
    if (j % 4 == 3) hash += unit >> 8;
  }
  return hash;
}

void MakePseudoWord(const char16_t* normalised, int32_t length, char16_t* out) {
  static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  const uint32_t number = (NgramHash(normalised, length) % kPseudoWordModulus) >> 4;
  out[0] = kPseudoWordMark;
  for (int i = 0; i < 6; ++i) out[6 - i] = kHexDigits[(number >> (4 * i)) & 0xF];
}

}  // namespace lv

namespace {

// What a token is made of; a window is judged from the kinds of its tokens.
enum ETokenKind : uint8_t {
  TOKEN_WORD = 0,     // a run of word characters
  TOKEN_OTHER = 1,    // one character of class other
  TOKEN_BLANK = 2,    // U+0020
  TOKEN_CONTROL = 3,  // a control character: every window over it is skipped
};

ETokenKind KindOfUnit(char16_t unit) {
  switch (g_CharClass[unit]) {
    case CHARCLASS_WORD:
      return TOKEN_WORD;
    case CHARCLASS_OTHER:
      return TOKEN_OTHER;
    default:
      return unit == u' ' ? TOKEN_BLANK : TOKEN_CONTROL;
  }
}

}  // namespace

void CTree::AddText(int32_t value, const char16_t* text, int32_t length, int32_t keyType) {
  AddTextWithSuffix(value, text, length, keyType, nullptr);
}

void CTree::AddTextWithSuffix(int32_t value, const char16_t* text, int32_t length, int32_t keyType,
                              CGrowBuffer* pSuffix) {
  if (length <= 0 || !m_pTables) return;
  {
    // One lock for the whole text: the words of a text arrive together.
    CPriorityLock lock(&m_Lock);
    if (pSuffix) {
      AddTextLocked(value, text, length, keyType, pSuffix->GetCharPtr(0), pSuffix->GetLength());
    } else {
      AddTextLocked(value, text, length, keyType, nullptr, 0);
    }
  }
  ShowPendingMessages();
}

void CTree::AddTextLocked(int32_t value, const char16_t* text, int32_t length, int32_t keyType, const char16_t* suffix,
                          int32_t suffixLength) {
  const int32_t ngramMax = m_pNgramMax ? *m_pNgramMax : 0;
  if (ngramMax <= 0) return;

  // Token boundaries: a word character that follows a word character
  // continues the token until it reaches the maximum length; every other
  // unit starts a token. The end of the text closes the last one.
  std::vector<int32_t>& bounds = m_Boundaries;
  std::vector<uint8_t>& kinds = m_TokenKinds;
  bounds.clear();
  kinds.clear();
  bounds.push_back(0);
  kinds.push_back(KindOfUnit(text[0]));
  int32_t tokenStart = 0;
  for (int32_t i = 1; i < length; ++i) {
    const bool continues = g_CharClass[text[i - 1]] == CHARCLASS_WORD && g_CharClass[text[i]] == CHARCLASS_WORD &&
                           i - tokenStart < lv::kMaxTokenUnits;
    if (continues) continue;
    bounds.push_back(i);
    kinds.push_back(KindOfUnit(text[i]));
    tokenStart = i;
  }
  bounds.push_back(length);
  const int32_t tokens = int32_t(kinds.size());

  // Every window is cut from the text normalised once; only words of key
  // type 2 without a suffix keep the units as they are.
  if (m_Scratch.size() < size_t(length)) m_Scratch.resize(size_t(length));
  char16_t* normalised = m_Scratch.data();
  for (int32_t i = 0; i < length; ++i) normalised[i] = g_CharNorm[text[i]];
  const bool keepUnits = keyType == KEYTYPE_UNCHANGED && suffix == nullptr;
  const char16_t* words = keepUnits ? text : normalised;

  char16_t pseudoWord[lv::kPseudoWordUnits];
  for (int32_t n = 1; n <= ngramMax && n <= tokens; ++n) {
    for (int32_t k = 0; k + n <= tokens; ++k) {
      bool control = false;
      bool allOther = true;
      for (int32_t t = k; t < k + n; ++t) {
        control |= kinds[t] == TOKEN_CONTROL;
        allOther &= kinds[t] == TOKEN_OTHER;
      }
      if (control) continue;
      const int32_t start = bounds[k];
      const int32_t windowLength = bounds[k + n] - start;
      if (n == 1 || allOther) {
        if (!suffix && AddShortKeyLocked(words + start, windowLength, value, keyType)) continue;
        AddKeyLocked(words + start, windowLength, value, 1, keyType, suffix, suffixLength);
        continue;
      }
      lv::MakePseudoWord(normalised + start, windowLength, pseudoWord);
      if (!keepUnits) {
        for (char16_t& unit : pseudoWord) unit = g_CharNorm[unit];
      }
      AddKeyLocked(pseudoWord, lv::kPseudoWordUnits, value, 1, keyType, suffix, suffixLength);
    }
  }
}
