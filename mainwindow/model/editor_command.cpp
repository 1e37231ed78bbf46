/*
 * Turns an editor command into an argument vector. SplitCommandWords first splits the stored
 * command with shell-like quoting. FillEditorArguments then substitutes line, column and path into
 * every word but the first. Because substitution runs after splitting, substituted text is never
 * split or unquoted again.
 */
#include "mainwindow/model/editor_command.h"

#include "platform/format.h"

namespace {

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\n'; }

// Characters that a backslash escapes inside double quotes.
bool IsEscapableInDoubleQuotes(char16_t unit) {
  return unit == u'$' || unit == u'`' || unit == u'"' || unit == u'\\' || unit == u'\n';
}

// Replaces every `token` in `text`, scanning on after each inserted value,
// so that a value is never searched again.
void ReplaceEach(std::u16string* text, std::u16string_view token, std::u16string_view value) {
  // The search resumes past the inserted value. For example, with token "%P" and path "/a%P", the
  // inserted "%P" is not replaced a second time.
  for (size_t at = text->find(token); at != std::u16string::npos; at = text->find(token, at + value.size())) {
    text->replace(at, token.size(), value);
  }
}

}  // namespace

bool SplitCommandWords(std::u16string_view command, std::vector<std::u16string>* words) {
  // Cleared first; on false it keeps the words completed before the unclosed quote.
  words->clear();
  std::u16string word;
  // inWord rather than word.empty() decides that a word exists, so a quoted "" still yields an
  // empty word.
  bool inWord = false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char16_t unit = command[i];
    if (IsBlank(unit)) {
      if (inWord) words->push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    if (unit == u'\\') {
      // A trailing backslash stays literal. A backslash-newline pair is dropped and, through
      // continue, leaves inWord as it was, so "ab\<newline>c" stays the one word "abc".
      if (i + 1 >= command.size()) {
        word.push_back(unit);
      } else if (command[++i] != u'\n') {
        word.push_back(command[i]);
      } else {
        continue;
      }
    } else if (unit == u'\'') {
      // Single-quoted text is appended whole, with no escape processing.
      const size_t close = command.find(u'\'', i + 1);
      if (close == std::u16string_view::npos) return false;
      word.append(command.substr(i + 1, close - i - 1));
      i = close;
    } else if (unit == u'"') {
      for (++i;; ++i) {
        if (i >= command.size()) return false;
        if (command[i] == u'"') break;
        // Before any other character the backslash is kept as a literal; an escaped newline is
        // dropped.
        if (command[i] == u'\\' && i + 1 < command.size() && IsEscapableInDoubleQuotes(command[i + 1])) {
          if (command[++i] != u'\n') word.push_back(command[i]);
        } else {
          word.push_back(command[i]);
        }
      }
    } else {
      word.push_back(unit);
    }
    inWord = true;
  }
  if (inWord) words->push_back(std::move(word));
  return true;
}

std::vector<std::u16string> FillEditorArguments(const std::vector<std::u16string>& words, int32_t line, int32_t column,
                                                std::u16string_view path) {
  std::vector<std::u16string> arguments = words;
  const std::u16string lineText = lv::FormatText(u"%d", line);
  const std::u16string columnText = lv::FormatText(u"%d", column);
  // Starting at 1 leaves the program word exactly as written.
  for (size_t i = 1; i < arguments.size(); ++i) {
    ReplaceEach(&arguments[i], u"%L", lineText);
    ReplaceEach(&arguments[i], u"%R", columnText);
    // %P goes last, so placeholders inside the path are never replaced; line and column texts hold
    // only digits and '-'.
    ReplaceEach(&arguments[i], u"%P", path);
  }
  return arguments;
}
