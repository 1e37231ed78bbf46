/*
 * Checks that a worker thread's RunOnUiThread call runs on the UI thread while that thread keeps
 * its event loop turning, and that a message box a worker asks for is shown there.
 */
#include <gtest/gtest.h>
#include <wx/app.h>

#include <atomic>
#include <thread>

#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/ui/ui_test.h"

namespace {

TEST(UiThreadCall, WorkerCallAnsweredThroughTheEventLoopWhileTheUiThreadWaits) {
  std::atomic<bool> ranOnUi{false};
  std::atomic<bool> workerDone{false};
  const std::thread::id uiThread = std::this_thread::get_id();
  std::thread worker([&] {
    lv::RunOnUiThread([&] { ranOnUi = std::this_thread::get_id() == uiThread; }, true);
    workerDone = true;
  });
  // The worker is joined only after this wait, since the queued call can run only while the UI
  // thread turns its loop.
  EXPECT_TRUE(lv::WaitOnUiThread([&] { return workerDone.load(); }, std::chrono::seconds(10)));
  worker.join();
  EXPECT_TRUE(ranOnUi);
}

TEST(UiThreadCall, WorkerMessageBoxIsShownOnTheUiThreadThroughTheEventLoop) {
  lv::test::CRecordingMessageBox boxes;
  std::atomic<int> answer{0};
  std::thread worker([&] {
    lv::RunOnUiThread([&] { answer = lv::ShowMessageBox(u"テスト", lv::MB_YESNO | lv::MB_DEFBUTTON2); }, true);
  });
  EXPECT_TRUE(lv::test::PumpUntil([&] { return answer.load() != 0; }, "the worker's message box"));
  worker.join();
  // The recording box answers with the default button, the second of MB_YESNO, which gives IDNO.
  EXPECT_EQ(answer.load(), lv::IDNO);
  ASSERT_EQ(boxes.Shown().size(), 1u);
}

}  // namespace
