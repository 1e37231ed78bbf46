// Opening the previewed file outside the program: 編集 starts the editor of
// the settings at the hit's line and column, 関連 opens the file with its
// associated application (with Shift: shows it in the file manager), and
// the help menu opens the ReadMe beside the program. A part of a large file
// is first copied out (mainwindow/model/part_copy.h). Every start goes
// through the launcher given; every failure is told in a message box and
// nothing else is started. The main window calls these on the UI thread with
// the path the preview reader opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lv {
class ILauncher;
}

// Messages of a failed start: the command (or path), then the reason.
inline constexpr char16_t kEditorStartFailedMessage[] =
    u"エディターを起動できませんでした。\r\nコマンド：%s\r\n理由：%s";
inline constexpr char16_t kEmptyEditorCommandReason[] = u"エディターのコマンドが設定されていません。";
inline constexpr char16_t kUnclosedQuoteReason[] = u"引用符が閉じられていません。";
inline constexpr char16_t kNoTextEditorReason[] =
    u"テキストファイル（text/plain）を開くアプリケーションが設定されていません。";
inline constexpr char16_t kReadMeMissingMessage[] =
    u"ReadMe.txtファイルが見つかりませんでした。\r\nlumenvale_searchを再インストールをして下さい。";
inline constexpr char16_t kReadMeFileName[] = u"ReadMe.txt";

// 編集: opens `path` in the editor of `editorCommand` (m_EditerStr) at the
// 1-based `line` and `column`. A command that begins with '@' opens the file
// with the desktop's default application for text/plain; any other command
// is split into words (mainwindow/model/editor_command.h) and started as an
// argument vector.
void OpenInEditor(std::u16string_view editorCommand, std::u16string_view path, int32_t line, int32_t column,
                  lv::ILauncher& launcher);

// 関連: opens `path` with the default application of its type, or with
// `showInFileManager` (Shift held) shows it selected in the file manager
// (or opens its folder). When no application is associated with the type,
// the Open-with chooser lets the user pick one.
void OpenWithAssociatedApplication(std::u16string_view path, bool showInFileManager, lv::ILauncher& launcher);

// Opens the file `name` of the program folder with its default application
// (or the chooser, as 関連 does); a missing file gives kReadMeMissingMessage.
void OpenReadMe(std::u16string_view name, lv::ILauncher& launcher);
