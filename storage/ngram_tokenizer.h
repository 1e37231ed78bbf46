// The n-gram tokenizer: cuts a UTF-16 text into the words that the index
// stores and the search looks up, and adds them to a word tree. Its entries
// are CTree::AddText and CTree::AddTextWithSuffix (storage/word_tree.h); this
// header gives the pieces of the algorithm that tests and other code check
// against. Index and search cut texts in exactly the same way, which is why a
// search key matches the index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lv {

// A run of word characters is one token, cut after this many units.
inline constexpr int32_t kMaxTokenUnits = 99999;
// The pseudo-word of an n-gram that holds word characters or spaces: this
// unit followed by six upper-case hexadecimal digits.
inline constexpr char16_t kPseudoWordMark = 0x25C9;
inline constexpr int32_t kPseudoWordUnits = 7;
// 2^28 - 57, the largest prime below 2^28.
inline constexpr uint32_t kPseudoWordModulus = 268435399;

// The hash of normalised units behind a pseudo-word.
uint32_t NgramHash(const char16_t* units, int32_t length);

// Writes the seven units of the pseudo-word of the normalised units.
void MakePseudoWord(const char16_t* normalised, int32_t length, char16_t* out);

}  // namespace lv
