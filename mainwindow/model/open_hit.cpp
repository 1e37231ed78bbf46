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

// Tells a failed open of `path`; a start that worked tells nothing.
void ShowOpenFailure(std::u16string_view path, const lv::CLaunchResult& result) {
  if (result.m_End == lv::ELaunchEnd::Failed) {
    lv::ShowMessageBox(lv::FormatText(lv::kOpenFailedMessage, path, result.m_Reason), kFailureStyle);
  }
}

// The end of an open: when no application is associated with the type, the
// user chooses one for `path`.
void ChooseWhenUnassociated(std::u16string_view path, lv::CLaunchResult result, lv::ILauncher& launcher) {
  if (result.m_End == lv::ELaunchEnd::NoApplication) result = launcher.ChooseApplication(path);
  ShowOpenFailure(path, result);
}

}  // namespace

void OpenInEditor(std::u16string_view editorCommand, std::u16string_view path, int32_t line, int32_t column,
                  lv::ILauncher& launcher) {
  std::u16string openable;
  if (!MakePathOpenable(path, &openable)) return;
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
  if (words.empty() || words[0].empty()) {
    ShowEditorFailure(editorCommand, kEmptyEditorCommandReason);
    return;
  }
  const lv::CLaunchResult result = launcher.StartProgram(FillEditorArguments(words, line, column, openable));
  if (!result.Started()) ShowEditorFailure(editorCommand, result.m_Reason);
}

void OpenWithAssociatedApplication(std::u16string_view path, bool showInFileManager, lv::ILauncher& launcher) {
  std::u16string openable;
  if (!MakePathOpenable(path, &openable)) return;
  ChooseWhenUnassociated(
      openable, showInFileManager ? launcher.ShowInFileManager(openable) : launcher.OpenFile(openable), launcher);
}

void OpenReadMe(std::u16string_view name, lv::ILauncher& launcher) {
  const std::u16string path = lv::ProgramPath(name);
  if (lv::GetPathKind(path) != lv::PATH_FILE) {
    lv::ShowMessageBox(kReadMeMissingMessage, kFailureStyle);
    return;
  }
  ChooseWhenUnassociated(path, launcher.OpenFile(path), launcher);
}
