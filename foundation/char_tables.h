// The character tables: for every UTF-16 unit its class (space, word
// character, other), its normalised form (the form in which keys are stored
// and compared) and its flags for the code-page detector. The tokenizer, the
// wildcard matcher, the document reader and the searches read them; they are
// computed once from the ICU the program runs with, so another ICU version
// may give other tables (an index records which ones made it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Classes of g_CharClass.
enum : uint8_t {
  CHARCLASS_SPACE = 1,  // control characters (Unicode category Cc) and U+0020
  CHARCLASS_WORD = 2,   // ASCII letters and digits, '_', and units whose upper case is one of them
  CHARCLASS_OTHER = 4,  // everything else, the ideographic space and all punctuation included
};

// Flags of g_CharFlags.
enum : uint8_t {
  CHARFLAG_HALFWIDTH_KATAKANA = 1,  // U+FF66-U+FF9F
  CHARFLAG_CP932_DOUBLE_BYTE = 2,   // a character of a double-byte code of code page 932 (wins over 1)
};

inline constexpr size_t kCharTableSize = 0x10000;

// Indexed by UTF-16 unit. Filled by BuildCharTables before first use; read-only afterwards.
extern uint8_t g_CharClass[kCharTableSize];
extern char16_t g_CharNorm[kCharTableSize];
extern uint8_t g_CharFlags[kCharTableSize];
// 1 once the tables are filled.
extern std::atomic<int> g_bCharTablesBuilt;

// Fills the three tables unless that has been done; safe to call from any
// thread at any time (the first caller builds, the others wait). Every
// CWildMatcher calls it on construction, and the tables are also built during
// static initialisation of the program, so readers may rely on them.
void BuildCharTables();

// The MD5 name (32 upper-case hexadecimal digits) of the three tables: class
// bytes, normalised units as UTF-16LE, flag bytes. The tables come from the
// ICU the program runs with, and the keys of an index are cut and
// normalised with them, so the index keeps this name to tell when it was
// made with other tables.
const std::u16string& CharTablesFingerprint();

// Normalisation rule behind g_CharNorm for one unit:
// - class space: the unit itself;
// - class word: its ASCII upper case ('_' stays '_');
// - class other: half-width forms to full-width (ASCII punctuation to
//   U+FF01-U+FF5E, half-width katakana to katakana), then katakana to
//   hiragana; every unit without such a mapping stays as it is.
// Normalising is idempotent and keeps the unit's class.

// Line functions.

// CR or LF.
inline bool IsCRLF(char16_t unit) { return unit == u'\r' || unit == u'\n'; }
// CR, LF or the terminating 0.
inline bool IsLineEnd(char16_t unit) { return unit == u'\r' || unit == u'\n' || unit == 0; }

// Copies n units from source to destination with every TAB replaced by a space.
void TabsToSpaces(char16_t* destination, const char16_t* source, size_t n);

// Copies the units of `text` before its first CR, LF or 0 into `destination`
// (room for `capacity` units, terminator included) and ends them with a 0.
// Returns the number of units of the line, or -1 when `text` is empty. A line
// longer than capacity - 1 units is cut to fit (the return value is the
// number of units copied).
int CopyLine(char16_t* destination, size_t capacity, const char16_t* text);
