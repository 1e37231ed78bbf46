/*
 * Builds the two texts the periodic refresh shows from a snapshot of numbers. FormatStatusLine
 * picks a format by activity and also tells the refresh what to do with the stop button.
 * FormatWindowTitle picks between a build-progress title and the indexed folder. Neither function
 * keeps state, so each result depends only on its inputs.
 */
#include "mainwindow/refresh_texts.h"

#include "foundation/status_texts.h"
#include "platform/format.h"

using lv::FormatText;

CStatusLine FormatStatusLine(const CStatusLineInputs& in) {
  const std::u16string_view activity = FormatStatusText(in.m_Activity);
  CStatusLine line;
  std::u16string text;
  // Cases that set no stop button leave it Unchanged, the default of CStatusLine; only ACT_READY
  // disables it, and only the default branch enables it.
  switch (in.m_Activity) {
    case ACT_READY:
      text = FormatText(u"%s(%I64d/%I64d)", activity, in.m_DisplayProgress, in.m_DisplayProgressTotal);
      line.m_StopButton = EStopButton::Disabled;
      break;
    case ACT_SEARCH_PARSING_KEYS:
    case ACT_SEARCH_EXPANDING_WORDS:
    case ACT_SEARCH_REGEX_INVALID:
    case ACT_SEARCH_REGEX_RUNAWAY:
    case ACT_BUILD_DONE:
      text = std::u16string(activity);
      break;
    case ACT_SEARCH_KEY_STEP:
    case ACT_KEYSTEP_BEFORE_FIRST:
    case ACT_KEYSTEP_AFTER_LAST:
      text = FormatText(u"%s(%I64d/%I64d)", activity, in.m_KeyStepDone, in.m_KeyStepTotal);
      break;
    case ACT_FILE_VIEW_OFFSET_CHANGED:
      text = FormatText(u"%s(オフセット値：%d)", activity, in.m_FileViewOffset);
      break;
    case ACT_ZOOM_ITEMS_CHANGED:
      text = FormatText(u"%s(アイテム数：%d)", activity, in.m_ZoomItemCount);
      break;
    case ACT_FOCUS_OFFSET_CHANGED:
      text = FormatText(u"%s(オフセット値：%d)", activity, in.m_FileFocusOffset);
      break;
    case ACT_BUILD_SORT_NAMES:
      // Both numbers are shown one higher than stored: with m_RunWritePos 0 and m_RunWriteCount 2
      // the text ends in "(1/3)".
      text = FormatText(u"%s(%d/%d)", activity, in.m_RunWritePos + 1, in.m_RunWriteCount + 1);
      break;
    default:
      // A dialog build phase leaves text empty and the button unchanged, so the line is just a
      // space followed by the preview state text.
      if (IsDialogBuildPhase(in.m_Activity)) break;
      // While busy, the listing file name and the reader's byte total follow the two progress
      // pairs.
      if (in.m_DisplayBusy) {
        text = FormatText(u"%s(%I64d/%I64d %I64d/%I64d) %s(%dbyte) ", activity, in.m_DisplayProgress,
                          in.m_DisplayProgressTotal, in.m_SearchProgress, in.m_SearchProgressTotal, in.m_ListFileName,
                          in.m_ListReaderTotal);
      } else {
        text = FormatText(u"%s(%I64d/%I64d %I64d/%I64d) ", activity, in.m_DisplayProgress, in.m_DisplayProgressTotal,
                          in.m_SearchProgress, in.m_SearchProgressTotal);
      }
      line.m_StopButton = in.m_Activity == ACT_CANCELLED ? EStopButton::Unchanged : EStopButton::Enabled;
      break;
  }
  line.m_Text = FormatText(u"%s %s", text, in.m_PreviewStateText);
  return line;
}

std::u16string FormatWindowTitle(const CTitleInputs& in) {
  const std::u16string_view activity = FormatStatusText(in.m_Activity);
  if (in.m_BuildRequested) {
    switch (in.m_Activity) {
      case ACT_BUILD_LIST_FILES:
        return FormatText(u"lumenvale_search（%s:0/%d）", activity, in.m_FilesListed);
      case ACT_BUILD_WORDS:
        return FormatText(u"lumenvale_search（%s:%d/%d）", activity, in.m_FilesFinished, in.m_BuildTotal);
      default:
        // Dialog build phases show the bare activity text, without the program name.
        if (IsDialogBuildPhase(in.m_Activity)) return std::u16string(activity);
        return FormatText(u"lumenvale_search（%s）", activity);
    }
  }
  // Outside a build the title is the indexed folder, with the change-search path in parentheses
  // when one is set.
  if (in.m_ChangeSearchPath.empty()) return FormatText(u"%s   [lumenvale_search]", in.m_IndexedFolder);
  return FormatText(u"%s(%s) [lumenvale_search]", in.m_IndexedFolder, in.m_ChangeSearchPath);
}
