/*
 * Checks that work posted to the UI thread runs there even while that thread is blocked waiting,
 * that a call made on the UI thread runs at once, and that message boxes reach the recording
 * backend with the program's caption.
 */
#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/message_box.h"
#include "tests/support/recording_message_box.h"

namespace lv {
namespace {

TEST(RunOnUiThread, WorkerWaitingForTheUiThreadIsAnsweredWhileTheUiThreadWaitsForTheWorker) {
  // After SetUiThread(nullptr), this test thread is the one RunOnUiThread targets, as ranOnUi
  // checks.
  SetUiThread(nullptr);
  std::atomic<bool> ranOnUi{false};
  std::atomic<bool> workerDone{false};
  const std::thread::id uiThread = std::this_thread::get_id();
  std::thread worker([&] {
    RunOnUiThread([&] { ranOnUi = std::this_thread::get_id() == uiThread; }, true);
    workerDone = true;
  });
  // The worker blocks in RunOnUiThread until its call runs, so WaitOnUiThread must run posted
  // calls while it waits, or both threads wait out the 10 seconds.
  EXPECT_TRUE(WaitOnUiThread([&] { return workerDone.load(); }, std::chrono::seconds(10)));
  worker.join();
  EXPECT_TRUE(ranOnUi);
}

TEST(RunOnUiThread, OnTheUiThreadRunsAtOnce) {
  SetUiThread(nullptr);
  int calls = 0;
  RunOnUiThread([&] { ++calls; }, false);
  EXPECT_EQ(calls, 1);
}

TEST(ShowMessageBox, GoesToTheInstalledBackendWithTheProgramCaption) {
  test::CRecordingMessageBox boxes;
  boxes.ScriptAnswer(IDYES);
  EXPECT_EQ(ShowMessageBox(u"削除しますか？", MB_YESNO | MB_DEFBUTTON2), IDYES);
  // The one scripted answer goes to the first box; the second box returns IDNO.
  EXPECT_EQ(ShowMessageBox(u"続けますか？", MB_YESNO | MB_DEFBUTTON2), IDNO);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].m_Caption, u"lumenvale_search");
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"削除しますか？");
}

}  // namespace
}  // namespace lv
