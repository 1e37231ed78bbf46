// The editor command of the settings (m_EditerStr) turned into the argument
// vector of the editor, for 編集 of the main window. The command is split
// once into words by the quoting rules of the shell, and never run through a
// shell: the first word is the program, and in every later word "%L" becomes
// the hit's line, then "%R" its column, then "%P" the file path. The path is
// put in as it is, unquoted, and nothing in it is ever substituted, so a
// name holding '"', '$(x)', ';', a newline or "%L" stays one argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A command that begins with this character opens the desktop's text
// editor; the rest of it is the remembered command of another editor.
inline constexpr char16_t kDefaultEditorMark = u'@';

// Splits a command into words as the shell quotes them: blanks (space, tab,
// newline) separate words; inside single quotes every character stands for
// itself; inside double quotes a backslash keeps its meaning only before
// '$', '`', '"', '\' and a newline; elsewhere a backslash takes the next
// character as it is; a backslash before a newline joins the lines. Quotes
// end nowhere but at their mate, and "" is an empty word. Nothing else is
// special: no expansion, no operators, no comments, since no shell runs.
// False when a quote is not closed.
bool SplitCommandWords(std::u16string_view command, std::vector<std::u16string>* words);

// The words with the placeholders of every word after the first replaced:
// "%L" by `line`, then "%R" by `column` (both decimal), then "%P" by `path`.
std::vector<std::u16string> FillEditorArguments(const std::vector<std::u16string>& words, int32_t line, int32_t column,
                                                std::u16string_view path);
