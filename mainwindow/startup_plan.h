// What the main window does with its command line at start-up: open the
// index (read-write when this instance holds the lock file, read-only when
// another does), start the first-run wizard, post an index operation, or
// refuse. Kept apart from the window so that every branch can be tested.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "indexer/indexer_state.h"
#include "mainwindow/index_operations.h"

inline constexpr char16_t kLockedOptionsMessage[] =
    u"ファイルがロックされています。起動オプション-init/-renewは使用できません。";

struct CStartupPlan {
  enum EAction {
    OPEN_INDEX,            // open the index with m_OpenMode
    START_WIZARD,          // post IDC_START_WIZARD
    POST_INDEX_OPERATION,  // set m_IndexOperation and post ID_INDEX_OPERATION
    REFUSE,                // show m_Message, m_IndexOpenMode kIndexOpenFailed, close
    IGNORE_ARGUMENTS,      // an unknown option: the index stays closed
  };
  EAction m_Action = OPEN_INDEX;
  int32_t m_OpenMode = static_cast<int32_t>(kIndexOpenReadWrite);
  int32_t m_IndexOperation = 0;
  bool m_SetIndexFolder = false;
  std::u16string m_IndexFolder;
  bool m_ClearSearchStr = false;
  bool m_DeleteIndexOnExit = false;
  bool m_ExitAfterBuild = false;
  std::u16string m_Message;
};

// `arguments` without the program name; `startDirectory` resolves a relative
// folder; `indexFolderExists` tells whether "_lv_index" exists.
CStartupPlan PlanStartup(const std::vector<std::u16string>& arguments, bool lockHeld, bool indexFolderExists,
                         const std::u16string& startDirectory);

// A folder from the command line: resolved against `startDirectory` when
// relative, trailing separators removed (the root stays "/").
std::u16string NormalizeCommandLineFolder(const std::u16string& folder, const std::u16string& startDirectory);
