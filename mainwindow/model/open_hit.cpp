/*
 * Starts the editor, the associated application or the ReadMe through the given launcher, and
 * shows each failure in a warning box built from the command and a reason. Paths first pass
 * through MakePathOpenable; when that returns false, the call ends without starting anything here.
 */
#include "mainwindow/model/open_hit.h"

#include <vector>

#include "mainwindow/model/editor_command.h"
#include "mainwindow/model/part_copy.h"
#include "platform/format.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"

namespace {

constexpr unsigned kFailureStyle = lv::MB_OK | lv::MB_ICONWARNING;

void ShowEditorFailure(std::u16string_view command, std::u16string_view reason) {
  lv::ShowMessageBox(lv::FormatText(kEditorStartFailedMessage, command, reason), kFailureStyle);
}

}  // namespace

void OpenInEditor(std::u16string_view editorCommand, std::u16string_view path, int32_t line, int32_t column,
                  lv::ILauncher& launcher) {
  std::u16string openable;
  if (!MakePathOpenable(path, &openable)) return;
  // A leading default-editor mark skips word splitting. Only the no-application and failed ends
  // are reported; any other end counts as done.
  if (!editorCommand.empty() && editorCommand.front() == kDefaultEditorMark) {
    const lv::CLaunchResult result = launcher.OpenFileAs(openable, lv::kTextContentType);
    if (result.m_End == lv::ELaunchEnd::NoApplication) ShowEditorFailure(editorCommand, kNoTextEditorReason);
    if (result.m_End == lv::ELaunchEnd::Failed) ShowEditorFailure(editorCommand, result.m_Reason);
    return;
  }
  std::vector<std::u16string> words;
  if (!SplitCommandWords(editorCommand, &words)) {
    ShowEditorFailure(editorCommand, kUnclosedQuoteReason);
    return;
  }
  // An empty word list or an empty first word leaves no program to start.
  if (words.empty() || words[0].empty()) {
    ShowEditorFailure(editorCommand, kEmptyEditorCommandReason);
    return;
  }
  // FillEditorArguments builds the argument vector from the split words, the line, the column and
  // the openable path.
  const lv::CLaunchResult result = launcher.StartProgram(FillEditorArguments(words, line, column, openable));
  if (!result.Started()) ShowEditorFailure(editorCommand, result.m_Reason);
}

void OpenWithAssociatedApplication(std::u16string_view path, bool showInFileManager, lv::ILauncher& launcher) {
  std::u16string openable;
  if (!MakePathOpenable(path, &openable)) return;
  // Shift chooses ShowInFileManager over OpenFile, and FinishOpen gets either result together with
  // the path.
  lv::FinishOpen(launcher, openable,
                 showInFileManager ? launcher.ShowInFileManager(openable) : launcher.OpenFile(openable));
}

void OpenReadMe(std::u16string_view name, lv::ILauncher& launcher) {
  const std::u16string path = lv::ProgramPath(name);
  // Anything other than a plain file at the program path, a folder included, counts as missing.
  if (lv::GetPathKind(path) != lv::PATH_FILE) {
    lv::ShowMessageBox(kReadMeMissingMessage, kFailureStyle);
    return;
  }
  lv::FinishOpen(launcher, path, launcher.OpenFile(path));
}
