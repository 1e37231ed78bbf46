/*
 * Converts between m_EditerStr and the dialog's editor choice, and between the stored rewrite
 * target and the one the dialog shows.
 */
#include "mainwindow/model/editor_setting.h"

#include "mainwindow/model/editor_command.h"

CEditorChoice SplitEditorSetting(std::u16string_view editerStr) {
  CEditorChoice choice;
  // Only the first unit is tested for the mark. For example, "@kate %P" gives the desktop editor
  // plus command "kate %P", and JoinEditorSetting rebuilds "@kate %P".
  choice.m_DesktopEditor = !editerStr.empty() && editerStr.front() == kDefaultEditorMark;
  choice.m_Command = std::u16string(choice.m_DesktopEditor ? editerStr.substr(1) : editerStr);
  return choice;
}

std::u16string JoinEditorSetting(bool desktopEditor, std::u16string_view command) {
  std::u16string setting;
  if (desktopEditor) setting.push_back(kDefaultEditorMark);
  setting.append(command);
  return setting;
}

std::u16string ShownRewriteTarget(std::u16string_view changeSearchPath, std::u16string_view indexFolder) {
  return std::u16string(changeSearchPath.empty() ? indexFolder : changeSearchPath);
}

std::u16string KeptRewriteTarget(std::u16string_view changeSearchPath, std::u16string_view indexFolder) {
  // A target equal to the indexed folder is stored empty, and ShownRewriteTarget maps empty back
  // to the folder.
  if (changeSearchPath == indexFolder) return {};
  return std::u16string(changeSearchPath);
}
