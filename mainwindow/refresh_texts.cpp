#include "mainwindow/refresh_texts.h"

#include "foundation/status_texts.h"
#include "platform/format.h"

using lv::FormatText;

CStatusLine FormatStatusLine(const CStatusLineInputs& in) {
  const std::u16string_view activity = FormatStatusText(in.m_Activity);
  CStatusLine line;
  std::u16string text;
  switch (in.m_Activity) {
    case 0:
      text = FormatText(u"%s(%I64d/%I64d)", activity, in.m_DisplayProgress, in.m_DisplayProgressTotal);
      line.m_StopButton = EStopButton::Disabled;
      break;
    case 3: case 4: case 14: case 15: case 19:
      text = std::u16string(activity);
      break;
    case 9: case 10: case 11:
      text = FormatText(u"%s(%I64d/%I64d)", activity, in.m_KeyStepDone, in.m_KeyStepTotal);
      break;
    case 12:
      text = FormatText(u"%s(オフセット値：%d)", activity, in.m_FileViewOffset);
      break;
    case 13:
      text = FormatText(u"%s(アイテム数：%d)", activity, in.m_ZoomItemCount);
      break;
    case 16:
      text = FormatText(u"%s(オフセット値：%d)", activity, in.m_FileFocusOffset);
      break;
    case 20: case 21: case 22: case 23: case 24: case 25: case 27: case 28:
      break;
    case 31:
      text = FormatText(u"%s(%d/%d)", activity, in.m_RunWritePos + 1, in.m_RunWriteCount + 1);
      break;
    default:
      if (in.m_DisplayBusy) {
        text = FormatText(u"%s(%I64d/%I64d %I64d/%I64d) %s(%dbyte) ", activity, in.m_DisplayProgress,
                          in.m_DisplayProgressTotal, in.m_SearchProgress, in.m_SearchProgressTotal, in.m_ListFileName,
                          in.m_ListReaderTotal);
      } else {
        text = FormatText(u"%s(%I64d/%I64d %I64d/%I64d) ", activity, in.m_DisplayProgress, in.m_DisplayProgressTotal,
                          in.m_SearchProgress, in.m_SearchProgressTotal);
      }
      line.m_StopButton = in.m_Activity == 2 ? EStopButton::Unchanged : EStopButton::Enabled;
      break;
  }
  line.m_Text = FormatText(u"%s %s", text, in.m_PreviewStateText);
  return line;
}

std::u16string FormatWindowTitle(const CTitleInputs& in) {
  const std::u16string_view activity = FormatStatusText(in.m_Activity);
  if (in.m_BuildRequested) {
    switch (in.m_Activity) {
      case 20:
        return FormatText(u"lumenvale_search（%s:0/%d）", activity, in.m_FilesListed);
      case 21:
        return FormatText(u"lumenvale_search（%s:%d/%d）", activity, in.m_FilesFinished, in.m_BuildTotal);
      case 22: case 23: case 24: case 25: case 27: case 28:
        return std::u16string(activity);
      default:
        return FormatText(u"lumenvale_search（%s）", activity);
    }
  }
  if (in.m_ChangeSearchPath.empty()) return FormatText(u"%s   [lumenvale_search]", in.m_IndexedFolder);
  return FormatText(u"%s(%s) [lumenvale_search]", in.m_IndexedFolder, in.m_ChangeSearchPath);
}
