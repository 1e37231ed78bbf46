/*
 * Tests that turn input structs into the main window's status line and title. A table of activity
 * codes gives, for each code, a text pattern in which "%s" stands for that activity's status text,
 * plus the expected stop-button state. Then the cancelling activity with a busy display is
 * checked, and the title's indexed-folder and build-progress forms.
 */
#include "mainwindow/refresh_texts.h"

#include <gtest/gtest.h>

#include "foundation/status_texts.h"
#include "platform/utf16.h"

namespace {

// Each row changes only m_Activity, so the counts in the patterns come from the fields set below:
// 3/9 display, 4/8 search, 5/6 key steps, offsets 7 and 2.
TEST(StatusLine, EachActivityRowGivesItsTextAndStopButton) {
  CStatusLineInputs in;
  in.m_DisplayProgress = 3;
  in.m_DisplayProgressTotal = 9;
  in.m_SearchProgress = 4;
  in.m_SearchProgressTotal = 8;
  in.m_KeyStepDone = 5;
  in.m_KeyStepTotal = 6;
  in.m_FileViewOffset = 7;
  in.m_FileFocusOffset = 2;
  in.m_RunWritePos = 0;
  in.m_RunWriteCount = 4;
  in.m_PreviewStateText = u"P";
  struct {
    int32_t m_Activity;
    const char16_t* m_Pattern;  // with %s for the activity text
    EStopButton m_Stop;
  } const rows[] = {
      {0, u"%s(3/9) P", EStopButton::Disabled},
      {3, u"%s P", EStopButton::Unchanged},
      {19, u"%s P", EStopButton::Unchanged},
      {9, u"%s(5/6) P", EStopButton::Unchanged},
      {12, u"%s(オフセット値：7) P", EStopButton::Unchanged},
      {16, u"%s(オフセット値：2) P", EStopButton::Unchanged},
      {21, u" P", EStopButton::Unchanged},
      {31, u"%s(1/5) P", EStopButton::Unchanged},
      {1, u"%s(3/9 4/8)  P", EStopButton::Enabled},
      {2, u"%s(3/9 4/8)  P", EStopButton::Unchanged},
  };
  for (const auto& row : rows) {
    in.m_Activity = row.m_Activity;
    const CStatusLine line = FormatStatusLine(in);
    std::u16string expected = row.m_Pattern;
    // A pattern without "%s" (activity 21) is compared as it stands.
    const size_t at = expected.find(u"%s");
    if (at != std::u16string::npos) expected.replace(at, 2, FormatStatusText(row.m_Activity));
    EXPECT_EQ(lv::Utf16ToUtf8(line.m_Text), lv::Utf16ToUtf8(expected)) << "activity " << row.m_Activity;
    EXPECT_EQ(line.m_StopButton, row.m_Stop) << "activity " << row.m_Activity;
  }
  // With a busy display and a list file, the line also shows the file name and its reader total,
  // as in "a.txt(120byte)".
  in.m_Activity = ACT_CANCELLING;
  in.m_DisplayBusy = true;
  in.m_ListFileName = u"a.txt";
  in.m_ListReaderTotal = 120;
  EXPECT_EQ(FormatStatusLine(in).m_Text, std::u16string(FormatStatusText(1)) + u"(3/9 4/8) a.txt(120byte)  P");
}

TEST(WindowTitle, ShowsTheBuildProgressOrTheIndexedFolder) {
  CTitleInputs in;
  in.m_IndexedFolder = u"/data/docs";
  EXPECT_EQ(FormatWindowTitle(in), u"/data/docs   [lumenvale_search]");
  // A change-search path goes in parentheses after the folder, and the padding before the name
  // drops to one space.
  in.m_ChangeSearchPath = u"/mnt/docs";
  EXPECT_EQ(FormatWindowTitle(in), u"/data/docs(/mnt/docs) [lumenvale_search]");
  // Once a build is requested, the title shows the activity and its counts instead of the folder.
  in.m_BuildRequested = true;
  in.m_Activity = ACT_BUILD_LIST_FILES;
  in.m_FilesListed = 12;
  EXPECT_EQ(FormatWindowTitle(in), u"lumenvale_search（" + std::u16string(FormatStatusText(20)) + u":0/12）");
  in.m_Activity = ACT_BUILD_WORDS;
  in.m_FilesFinished = 5;
  in.m_BuildTotal = 12;
  EXPECT_EQ(FormatWindowTitle(in), u"lumenvale_search（" + std::u16string(FormatStatusText(21)) + u":5/12）");
  // The second merge step shows its status text alone.
  in.m_Activity = ACT_BUILD_MERGE2;
  EXPECT_EQ(FormatWindowTitle(in), FormatStatusText(24));
  in.m_Activity = ACT_CANCELLING;
  EXPECT_EQ(FormatWindowTitle(in), u"lumenvale_search（" + std::u16string(FormatStatusText(1)) + u"）");
}

}  // namespace
