#include "storage/ngram_tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/char_tables.h"
#include "foundation/grow_buffer.h"
#include "foundation/wild_matcher.h"
#include "platform/utf16.h"
#include "storage/word_tree.h"

namespace {

// The search's key parser: insertion order, so the words come back in the
// order the tokenizer adds them.
class NgramTokenizer : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Tree.SetCharTables(&m_Tables);
    m_Tree.SetCompareMode(COMPARE_INSERTION);
    m_Tree.m_pNgramMax = &m_NgramMax;
  }

  std::vector<std::u16string> Words() {
    std::vector<std::u16string> words;
    CGrowBuffer key, values;
    for (int32_t position = 0;; ++position) {
      values.Clear();
      if (m_Tree.GetGroupValues(position, &key, &values) == 0) break;
      words.emplace_back(key.GetCharPtr(0), key.GetLength());
    }
    return words;
  }

  std::vector<std::u16string> Tokenize(std::u16string_view text, int32_t ngramMax) {
    m_Tree.Clear();
    m_Tree.ResetState();
    m_NgramMax = ngramMax;
    m_Tree.AddText(0, text.data(), int32_t(text.size()), KEYTYPE_NORMALISED);
    return Words();
  }

  CWildMatcher m_Tables;
  CTree m_Tree;
  int32_t m_NgramMax = 3;
};

std::u16string Pseudo(const char16_t* hexDigits) { return std::u16string(1, lv::kPseudoWordMark) + hexDigits; }

std::string Show(const std::vector<std::u16string>& words) {
  std::string out;
  for (const auto& word : words) out += "[" + lv::Utf16ToUtf8(lv::ReplaceLoneSurrogates(word)) + "]";
  return out;
}

// Pseudo-words worked out from the hash rule: the sum of unit j shifted left
// by 8 x (j mod 4), plus unit j >> 8 when j mod 4 is 3; modulo 268,435,399;
// shifted right by 4. "A B" = 0x41 + 0x20 << 8 + 0x42 << 16 = 0x422041 gives
// 042204.
TEST_F(NgramTokenizer, Tokenize_TableOfTexts_GivesTheWordsInOrder) {
  const std::u16string fullWidthMinus(1, char16_t(0xFF0D));
  const struct {
    std::u16string m_Text;
    int32_t m_NgramMax;
    std::vector<std::u16string> m_Words;
  } cases[] = {
      {u"Hello world", 3, {u"HELLO", u" ", u"WORLD", Pseudo(u"C4C667"), Pseudo(u"24F9C8"), Pseudo(u"BE7B3E")}},
      {u"東京都", 3, {u"東", u"京", u"都", u"東京", u"京都", u"東京都"}},
      {u"東京都", 2, {u"東", u"京", u"都", u"東京", u"京都"}},
      {u"a\tb", 3, {u"A", u"B"}},
      {u"a b", 3, {u"A", u" ", u"B", Pseudo(u"000204"), Pseudo(u"000422"), Pseudo(u"042204")}},
      // Half-width katakana normalise to hiragana.
      {u"ｶﾀｶﾅ", 3, {u"か", u"た", u"か", u"な", u"かた", u"たか", u"かな", u"かたか", u"たかな"}},
      // Word characters inside Japanese text: mixed n-grams become pseudo-words.
      {u"東京abc", 3, {u"東", u"京", u"ABC", u"東京", Pseudo(u"342909"), Pseudo(u"290149")}},
      // A surrogate pair is two units of class other, each a token.
      {u"\U00020BB7野", 3, {u"\xD842", u"\xDFB7", u"野", u"\U00020BB7", u"\xDFB7野", u"\U00020BB7野"}},
      {u"ab cd", 1, {u"AB", u" ", u"CD"}},
      {u"x-y", 2, {u"X", fullWidthMinus, u"Y", Pseudo(u"0FF0D5"), Pseudo(u"001580")}},
      // Full-width letters are characters of class other: their n-grams stay text.
      {u"ＡＢ", 3, {u"Ａ", u"Ｂ", u"ＡＢ"}},
      {u"東京都", 0, {}},
      {u"", 3, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Show(Tokenize(c.m_Text, c.m_NgramMax)), Show(c.m_Words))
        << lv::Utf16ToUtf8(lv::ReplaceLoneSurrogates(c.m_Text)) << " N=" << c.m_NgramMax;
  }
}

TEST_F(NgramTokenizer, Tokenize_UpperAndLowerCase_GiveTheSameWords) {
  EXPECT_EQ(Show(Tokenize(u"Tokyo Tower-2", 3)), Show(Tokenize(u"TOKYO tower-2", 3)));
}

TEST_F(NgramTokenizer, Tokenize_LongWordRun_IsCutEvery99999Units) {
  const std::u16string text(250000, u'a');
  const auto words = Tokenize(text, 3);
  ASSERT_EQ(words.size(), 6u);
  EXPECT_EQ(words[0], std::u16string(99999, u'A'));
  EXPECT_EQ(words[1], std::u16string(99999, u'A'));
  EXPECT_EQ(words[2], std::u16string(50002, u'A'));
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(words[i].size(), 7u);
    EXPECT_EQ(words[i][0], lv::kPseudoWordMark);
  }
}

TEST_F(NgramTokenizer, AddText_WithoutCharTables_AddsNothing) {
  CTree tree;
  tree.AddText(0, u"abc", 3, KEYTYPE_NORMALISED);
  EXPECT_EQ(tree.m_NodeCount, 0);
}

TEST_F(NgramTokenizer, AddText_NeverReadsTheUnitAfterTheText) {
  // The unit behind the text is a word character: the last token still ends
  // at the text's end.
  const std::u16string text = u"abcdef";
  EXPECT_EQ(Show(Tokenize(std::u16string_view(text).substr(0, 3), 1)), Show({u"ABC"}));
}

TEST_F(NgramTokenizer, AddText_ReversedKeysWithValue_CountRepeatedWords) {
  CTree tree;
  tree.SetCharTables(&m_Tables);
  tree.SetCompareMode(COMPARE_TEXT_TAIL);
  tree.AddText(42, u"abab", 4, KEYTYPE_NORMALISED_REVERSED);
  // One token ABAB: the word alone, stored reversed.
  CGrowBuffer key, pairs;
  ASSERT_EQ(tree.GetGroup(0, &key, &pairs), 1);
  EXPECT_EQ(std::u16string(key.GetCharPtr(0), key.GetLength()), u"BABA");
  EXPECT_EQ(pairs.GetInt(0), 42);
  EXPECT_EQ(pairs.GetInt(1), 1);

  CTree kana;
  kana.SetCharTables(&m_Tables);
  kana.SetCompareMode(COMPARE_TEXT_TAIL);
  kana.AddText(7, u"ああ", 2, KEYTYPE_NORMALISED);
  // あ twice, ああ once.
  std::vector<std::pair<std::u16string, int32_t>> got;
  for (int32_t position = 0;;) {
    pairs.Clear();
    const int32_t n = kana.GetGroup(position, &key, &pairs);
    if (n == 0) break;
    got.emplace_back(std::u16string(key.GetCharPtr(0), key.GetLength()), pairs.GetInt(1));
    position += n;
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::pair<std::u16string, int32_t>(u"あ", 2)));
  EXPECT_EQ(got[1], (std::pair<std::u16string, int32_t>(u"ああ", 1)));
}

TEST_F(NgramTokenizer, AddTextWithSuffix_WrapsEveryWordInAtSigns) {
  CGrowBuffer suffix;
  suffix.SetString(u"");
  m_Tree.AddTextWithSuffix(0, u"東京", 2, KEYTYPE_NORMALISED, &suffix);
  EXPECT_EQ(Show(Words()), Show({u"@東@", u"@京@", u"@東京@"}));
}

// The words of a text as the rules give them, one rule after the other, in
// the order they are added: the yardstick of the tokenizer's faster form.
std::vector<std::u16string> ReferenceWords(std::u16string_view text, int32_t ngramMax, int32_t keyType,
                                           const std::u16string* suffix) {
  std::vector<std::u16string> words;
  if (text.empty()) return words;
  std::vector<size_t> bounds = {0};
  size_t tokenStart = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (g_CharClass[text[i - 1]] == CHARCLASS_WORD && g_CharClass[text[i]] == CHARCLASS_WORD &&
        i - tokenStart < size_t(lv::kMaxTokenUnits)) {
      continue;
    }
    bounds.push_back(i);
    tokenStart = i;
  }
  bounds.push_back(text.size());
  const size_t tokens = bounds.size() - 1;
  auto normalise = [](std::u16string word) {
    for (char16_t& unit : word) unit = g_CharNorm[unit];
    return word;
  };
  for (size_t n = 1; n <= size_t(ngramMax); ++n) {
    for (size_t k = 0; k + n <= tokens; ++k) {
      const std::u16string window(text.substr(bounds[k], bounds[k + n] - bounds[k]));
      size_t counted = 0;
      bool allOther = true;
      for (char16_t unit : window) {
        const uint8_t kind = g_CharClass[unit];
        counted += kind == CHARCLASS_WORD || kind == CHARCLASS_OTHER || unit == u' ';
        allOther &= kind == CHARCLASS_OTHER;
      }
      if (counted < window.size()) continue;
      std::u16string word = window;
      if (n > 1 && !allOther) {
        const std::u16string normalised = normalise(window);
        char16_t pseudo[lv::kPseudoWordUnits];
        lv::MakePseudoWord(normalised.data(), int32_t(normalised.size()), pseudo);
        word.assign(pseudo, lv::kPseudoWordUnits);
      }
      if (suffix) {
        word = u"@" + normalise(word) + u"@" + *suffix;
      } else if (keyType != KEYTYPE_UNCHANGED) {
        word = normalise(word);
      }
      if (keyType == KEYTYPE_NORMALISED_REVERSED) std::reverse(word.begin(), word.end());
      words.push_back(word);
    }
  }
  return words;
}

// Random texts of every kind of character the tokenizer tells apart (ASCII
// letters of both cases, digits, '_', blanks and tabs, kana, kanji,
// half-width katakana, full-width letters, punctuation, surrogate halves)
// give the words of the rules, for every key type, with and without a suffix.
TEST_F(NgramTokenizer, AddText_RandomTexts_GiveTheWordsOfTheRules) {
  const std::u16string units = u"aZk_09 \tあかｶﾞﾀ東京都ＡＢ、。-!\r\xD842\xDFB7";
  std::mt19937 random(3);
  const std::u16string suffix = u"LVTIME_1";
  for (int i = 0; i < 400; ++i) {
    std::u16string text;
    const int length = 1 + int(random() % 40);
    for (int j = 0; j < length; ++j) {
      text += units[random() % units.size()];
      if (random() % 20 == 0) text.append(random() % 12, u'x');
    }
    const int32_t ngramMax = int32_t(random() % 4);
    for (int32_t keyType : {KEYTYPE_NORMALISED, KEYTYPE_NORMALISED_REVERSED, KEYTYPE_UNCHANGED}) {
      for (bool withSuffix : {false, true}) {
        m_Tree.Clear();
        m_Tree.ResetState();
        m_NgramMax = ngramMax;
        CGrowBuffer suffixBuffer;
        suffixBuffer.SetString(suffix.c_str());
        m_Tree.AddTextWithSuffix(0, text.data(), int32_t(text.size()), keyType, withSuffix ? &suffixBuffer : nullptr);
        ASSERT_EQ(Show(Words()), Show(ReferenceWords(text, ngramMax, keyType, withSuffix ? &suffix : nullptr)))
            << lv::Utf16ToUtf8(lv::ReplaceLoneSurrogates(text)) << " key type " << keyType << " suffix " << withSuffix;
      }
    }
  }
}

// The words of a text as a tree of compare mode 2 (a file's word collector)
// keeps them: the text's words counted twice, once by the tokenizer and
// once word by word, come out as the rules' words added twice one by one.
TEST_F(NgramTokenizer, AddText_IntoAWordCollector_CountsAsWordByWordAdditions) {
  const std::u16string units = u"aAZk_09 \tあかｶﾞﾀ東京都ＡＢ、。-!";
  std::mt19937 random(9);
  auto flush = [](CTree& tree) {
    std::vector<std::pair<std::u16string, std::vector<int32_t>>> out;
    CGrowBuffer key, pairs;
    for (int32_t position = 0;;) {
      pairs.Clear();
      const int32_t n = tree.GetGroup(position, &key, &pairs);
      if (n == 0) break;
      std::vector<int32_t> values;
      for (int32_t i = 0; i < pairs.GetIntCount(); ++i) values.push_back(pairs.GetInt(i));
      out.emplace_back(std::u16string(key.GetCharPtr(0), key.GetLength()), values);
      position += n;
    }
    return out;
  };
  for (int i = 0; i < 200; ++i) {
    std::u16string text;
    for (int j = 1 + int(random() % 30); j > 0; --j) text += units[random() % units.size()];
    for (int32_t keyType : {KEYTYPE_NORMALISED, KEYTYPE_NORMALISED_REVERSED, KEYTYPE_UNCHANGED}) {
      const std::vector<std::u16string> words = ReferenceWords(text, 3, keyType, nullptr);
      CTree tokenized, wordByWord;
      for (CTree* tree : {&tokenized, &wordByWord}) {
        tree->SetCharTables(&m_Tables);
        tree->SetCompareMode(COMPARE_TEXT_TAIL);
      }
      tokenized.AddText(5, text.data(), int32_t(text.size()), keyType);
      for (const std::u16string& word : words) {
        tokenized.AddWord(word.data(), int32_t(word.size()), 5, 1, KEYTYPE_UNCHANGED);
        for (int twice = 0; twice < 2; ++twice) {
          wordByWord.AddWord(word.data(), int32_t(word.size()), 5, 1, KEYTYPE_UNCHANGED);
        }
      }
      ASSERT_EQ(flush(tokenized), flush(wordByWord)) << lv::Utf16ToUtf8(text) << " key type " << keyType;
    }
  }
}

TEST(NgramHash, PseudoWordOfAnEmptyishWindow_HasSixDigits) {
  char16_t out[lv::kPseudoWordUnits];
  const char16_t units[] = {u'A', u' '};
  lv::MakePseudoWord(units, 2, out);
  EXPECT_EQ(std::u16string(out, 7), Pseudo(u"000204"));
  // The largest number below the modulus still fits six digits.
  EXPECT_LT((lv::kPseudoWordModulus - 1) >> 4, 0x1000000u);
}

}  // namespace
