// What the editor and path page of the option dialog (LumenvaleEditSetting)
// shows and stores, without widgets: the help text of the editor command,
// the editor choice folded into m_EditerStr (a leading '@' chooses the
// desktop's text editor and keeps the other editor's command behind it), and
// the rewrite target of moved documents, where an empty target or one equal
// to the indexed folder means no rewrite.
#pragma once

#include <string>
#include <string_view>

// The help text beside the editor command (edit 1093): the placeholders, then
// commands of common editors in the quoting that 編集 splits them by
// (mainwindow/model/editor_command.h). Lines end with LF, as the window
// breaks them.
inline constexpr std::u16string_view kEditorHelpText =
    u"起動時の引数は次の様に指定できます。\n"
    u"ファイルのパス:%P  行:%L  列:%R\n"
    u"例：gedit         ：　gedit +%L:%R %P\n"
    u"    Kate          ：　kate --line %L --column %R %P\n"
    u"    VS Code       ：　code --goto %P:%L:%R\n"
    u"\n"
    u"※シェルは使われません。空白を含むパスは \"/opt/my editor/editor\" +%L %P のように引用符で囲みます";

// m_EditerStr taken apart for the dialog.
struct CEditorChoice {
  bool m_DesktopEditor = false;  // メモ帳 (the desktop's text editor) is chosen
  std::u16string m_Command;      // the other editor's command, shown whole
};

CEditorChoice SplitEditorSetting(std::u16string_view editerStr);
// The m_EditerStr that OK stores.
std::u16string JoinEditorSetting(bool desktopEditor, std::u16string_view command);

// The rewrite target the dialog shows: the stored one, or the indexed folder
// when none is stored.
std::u16string ShownRewriteTarget(std::u16string_view changeSearchPath, std::u16string_view indexFolder);
// The target kept after the dialog: empty when it equals the indexed folder.
std::u16string KeptRewriteTarget(std::u16string_view changeSearchPath, std::u16string_view indexFolder);
