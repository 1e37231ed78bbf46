/*
 * Decides what the window does at start-up from the command line, the lock and whether the index
 * folder exists. NormalizeCommandLineFolder turns the folder argument into an absolute path
 * without trailing slashes.
 */
#include "mainwindow/startup_plan.h"

#include "platform/program_folder.h"

std::u16string NormalizeCommandLineFolder(const std::u16string& folder, const std::u16string& startDirectory) {
  if (folder.empty()) return folder;
  std::u16string path = folder;
  // A relative folder is joined to the start directory: "data/" with "/home/u" becomes
  // "/home/u/data/", then "/home/u/data" once the trailing slash is removed.
  if (path.front() != u'/') {
    path = startDirectory;
    if (path.empty() || path.back() != u'/') path.push_back(u'/');
    path += folder;
  }
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  return path;
}

CStartupPlan PlanStartup(const std::vector<std::u16string>& arguments, bool lockHeld, bool indexFolderExists,
                         const std::u16string& startDirectory) {
  CStartupPlan plan;
  if (arguments.empty()) {
    if (!indexFolderExists) {
      plan.m_Action = CStartupPlan::START_WIZARD;
      plan.m_DeleteIndexOnExit = true;
      return plan;
    }
    plan.m_Action = CStartupPlan::OPEN_INDEX;
    plan.m_OpenMode = static_cast<int32_t>(lockHeld ? kIndexOpenReadWrite : kIndexOpenReadOnly);
    return plan;
  }
  // Any argument without the lock refuses, whatever the option.
  if (!lockHeld) {
    plan.m_Action = CStartupPlan::REFUSE;
    plan.m_OpenMode = kIndexOpenFailed;
    plan.m_Message = kLockedOptionsMessage;
    return plan;
  }
  // These are set before the option is looked at, so an unknown option also clears the search
  // string and sets the folder; a missing second argument gives an empty folder.
  plan.m_ClearSearchStr = true;
  plan.m_SetIndexFolder = true;
  plan.m_IndexFolder = NormalizeCommandLineFolder(arguments.size() > 1 ? arguments[1] : u"", startDirectory);
  const std::u16string& option = arguments[0];
  if (option == u"-init" || option == u"-initC") {
    plan.m_DeleteIndexOnExit = true;
    plan.m_ExitAfterBuild = option == u"-initC";
    // The plan rebuilds only when the argument names an existing folder; otherwise the wizard asks
    // for one.
    if (!plan.m_IndexFolder.empty() && lv::GetPathKind(plan.m_IndexFolder) == lv::PATH_FOLDER) {
      plan.m_Action = CStartupPlan::POST_INDEX_OPERATION;
      plan.m_IndexOperation = IDXOP_REBUILD;
    } else {
      plan.m_Action = CStartupPlan::START_WIZARD;
    }
    return plan;
  }
  if (option == u"-renew") {
    plan.m_Action = CStartupPlan::POST_INDEX_OPERATION;
    plan.m_IndexOperation = IDXOP_UPDATE;
    return plan;
  }
  plan.m_Action = CStartupPlan::IGNORE_ARGUMENTS;
  return plan;
}
