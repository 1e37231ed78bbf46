// The texts the periodic refresh writes: the status line and the window
// title, made from a snapshot of the numbers the workers publish. Pure
// functions, so every row of their tables can be tested without a window.
#pragma once

#include <cstdint>
#include <string>

struct CStatusLineInputs {
  int32_t m_Activity = 0;
  int64_t m_DisplayProgress = 0;
  int64_t m_DisplayProgressTotal = 0;
  int64_t m_SearchProgress = 0;
  int64_t m_SearchProgressTotal = 0;
  int64_t m_KeyStepDone = 0;
  int64_t m_KeyStepTotal = 0;
  int32_t m_FileViewOffset = 0;
  int32_t m_ZoomItemCount = 0;
  int32_t m_FileFocusOffset = 0;
  int32_t m_RunWritePos = 0;
  int32_t m_RunWriteCount = 0;
  bool m_DisplayBusy = false;
  std::u16string m_ListFileName;  // the file the listing reader reads
  int64_t m_ListReaderTotal = 0;
  std::u16string m_PreviewStateText;
};

// How the refresh treats the stop button for an activity.
enum class EStopButton { Unchanged, Enabled, Disabled };

struct CStatusLine {
  std::u16string m_Text;
  EStopButton m_StopButton = EStopButton::Unchanged;
};

CStatusLine FormatStatusLine(const CStatusLineInputs& inputs);

struct CTitleInputs {
  bool m_BuildRequested = false;
  int32_t m_Activity = 0;
  int32_t m_FilesListed = 0;    // files in the file list so far (ACT_BUILD_LIST_FILES)
  int32_t m_FilesFinished = 0;  // m_BuildTotal minus what the slots still hold (ACT_BUILD_WORDS)
  int32_t m_BuildTotal = 0;
  std::u16string m_IndexedFolder;
  std::u16string m_ChangeSearchPath;
};

std::u16string FormatWindowTitle(const CTitleInputs& inputs);
