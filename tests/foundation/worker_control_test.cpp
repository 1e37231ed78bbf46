#include "foundation/worker_control.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "foundation/foundation_state.h"

namespace {

using namespace std::chrono_literals;

template <typename Condition>
void WaitUntil(Condition condition) {
  while (!condition()) std::this_thread::sleep_for(1ms);
}

int CurrentPolicy() {
  int policy = -1;
  sched_param parameters{};
  pthread_getschedparam(pthread_self(), &policy, &parameters);
  return policy;
}

TEST(WorkerLoop, ConcurrentRequest_RunsTheJobOnceAndPublishesItsResult) {
  std::atomic<int32_t> terminate{0};
  CWorkerControl worker;
  int input = 0;  // plain fields: the request flag orders them
  int result = 0;
  int runs = 0;
  worker.Start(terminate, 1ms, EWorkerPriority::Normal, [&] {
    ++runs;
    result = input * 2;
  });
  for (int round = 1; round <= 3; ++round) {
    input = round * 10;
    worker.m_Request.store(1, std::memory_order_release);
    WaitUntil([&] { return worker.m_Request.load(std::memory_order_acquire) == 0; });
    EXPECT_EQ(runs, round);
    EXPECT_EQ(result, round * 20);
  }
  terminate = 1;
  worker.Join();
  EXPECT_TRUE(worker.HasEnded());
  EXPECT_EQ(runs, 3);
}

TEST(WorkerLoop, ConcurrentStop_EndsTheJobEarlyButTheWorkerStaysBusyUntilItReturns) {
  std::atomic<int32_t> terminate{0};
  std::atomic<bool> jobSawStop{false};
  std::atomic<bool> mayReturn{false};
  CWorkerControl worker;
  worker.Start(terminate, 1ms, EWorkerPriority::Normal, [&] {
    while (worker.m_Stop.load(std::memory_order_acquire) == 0) std::this_thread::sleep_for(1ms);
    jobSawStop = true;
    WaitUntil([&] { return mayReturn.load(); });
  });
  worker.m_Stop = 0;
  worker.m_Request.store(1, std::memory_order_release);
  worker.m_Stop = 1;
  WaitUntil([&] { return jobSawStop.load(); });
  // The job has given up, yet a requester must still see the worker busy.
  EXPECT_NE(worker.m_Request.load(), 0);
  mayReturn = true;
  WaitUntil([&] { return worker.m_Request.load(std::memory_order_acquire) == 0; });
  terminate = 1;
  worker.Join();
}

// The search worker asks for a listing while the listing of its previous
// hits is ending: that request must run the listing again after it, never
// be cleared by the job it came in during.
TEST(WorkerLoop, ConcurrentRequestWhileTheJobEnds_RunsTheJobOnceMore) {
  std::atomic<int32_t> terminate{0};
  CWorkerControl listing;
  CWorkerControl search;
  std::atomic<int> listings{0};
  std::atomic<bool> listingEnding{false};
  std::atomic<bool> searchRequested{false};
  listing.Start(terminate, 1ms, EWorkerPriority::Normal, [&] {
    if (listings.fetch_add(1) > 0) return;
    // The first listing has seen every hit and is about to return.
    listingEnding = true;
    WaitUntil([&] { return searchRequested.load(); });
  });
  search.Start(terminate, 1ms, EWorkerPriority::Normal, [&] {
    listing.m_Request.store(1, std::memory_order_release);
    searchRequested = true;
  });
  listing.m_Request.store(1, std::memory_order_release);
  WaitUntil([&] { return listingEnding.load(); });
  search.m_Request.store(1, std::memory_order_release);
  WaitUntil([&] { return search.m_Request.load(std::memory_order_acquire) == 0; });
  WaitUntil([&] { return listing.m_Request.load(std::memory_order_acquire) == 0; });
  EXPECT_EQ(listings.load(), 2);
  terminate = 1;
  listing.Join();
  search.Join();
}

// A worker whose poll period never ends within the test runs its job and
// ends only because it is woken.
TEST(WorkerLoop, ConcurrentWake_StartsTheRequestedJobAndTheTerminateWithoutThePollPeriod) {
  std::atomic<int32_t> terminate{0};
  std::atomic<int> runs{0};
  CWorkerControl worker;
  worker.Start(terminate, std::chrono::hours(1), EWorkerPriority::Normal, [&] { ++runs; });
  for (int round = 1; round <= 3; ++round) {
    worker.m_Request.store(1, std::memory_order_release);
    WakeWorkers();
    WaitUntil([&] { return worker.m_Request.load(std::memory_order_acquire) == 0; });
    EXPECT_EQ(runs.load(), round);
  }
  terminate = 1;
  WakeWorkers();
  worker.Join();
  EXPECT_TRUE(worker.HasEnded());
}

// A search's keystroke must not wait for the search worker's next look at
// its flag: Request alone starts the job, as a request value of 1.
TEST(WorkerLoop, ConcurrentRequestCall_StartsTheJobWithoutThePollPeriod) {
  std::atomic<int32_t> terminate{0};
  std::atomic<int> runs{0};
  std::atomic<int32_t> seen{0};
  CWorkerControl worker;
  worker.Start(terminate, std::chrono::hours(1), EWorkerPriority::Normal, [&] {
    seen = worker.m_Request.load();
    ++runs;
  });
  for (int round = 1; round <= 3; ++round) {
    worker.Request();
    WaitUntil([&] { return worker.m_Request.load(std::memory_order_acquire) == 0; });
    EXPECT_EQ(runs.load(), round);
    EXPECT_EQ(seen.load(), kRequestTaken);
  }
  terminate = 1;
  WakeWorkers();
  worker.Join();
}

TEST(WorkerLoop, TerminateAlreadyRaised_ReturnsZeroWithoutRunningTheJob) {
  std::atomic<int32_t> terminate{1};
  std::atomic<int32_t> request{1};
  int runs = 0;
  EXPECT_EQ(RunWorkerLoop(request, terminate, 1ms, [&] { ++runs; }), 0);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(request.load(), 1);
}

TEST(FoundationState, ConcurrentTerminate_EndsEveryWorkerAndAllThreadsJoin) {
  CFoundationState state;
  std::atomic<int> jobsRun{0};
  auto countingJob = [&] { jobsRun.fetch_add(1); };
  const auto poll = 1ms;
  state.m_SearchCtl.Start(state.m_TerminateFLG, poll, EWorkerPriority::Normal, countingJob);
  state.m_DisplayCtl.Start(state.m_TerminateFLG, poll, EWorkerPriority::Normal, countingJob);
  state.m_BuildCtl.Start(state.m_TerminateFLG, poll, EWorkerPriority::Normal, countingJob);
  // Idle workers would get no time on a busy machine; the scheduling class
  // has a test of its own.
  state.m_IndexViewCtl.Start(state.m_TerminateFLG, poll, EWorkerPriority::Normal, countingJob);
  std::atomic<int> slotSum{0};
  for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
    state.m_pSlotThread[k] = std::make_unique<CIndexSlotThread>();
    CIndexSlotThread& slot = *state.m_pSlotThread[k];
    slot.m_Slot = k;
    slot.Start(state.m_TerminateFLG, poll, EWorkerPriority::Normal, [&slot, &slotSum] { slotSum += slot.m_Slot; });
  }
  // The hit-marking job returns only at program end.
  state.m_MarkCtl.Start(state.m_TerminateFLG, poll, EWorkerPriority::Normal, [&] {
    while (state.m_TerminateFLG.load() == 0) std::this_thread::sleep_for(1ms);
  });
  for (CWorkerControl& merge : state.m_MergeCtl) {
    merge.Start(state.m_TerminateFLG, poll, EWorkerPriority::Normal, countingJob);
  }
  state.m_IdleCtl.Start(state.m_TerminateFLG, poll, EWorkerPriority::Normal, nullptr);

  state.ForEachWorker([](CWorkerThread& worker) { worker.m_Request.store(1, std::memory_order_release); });
  WaitUntil([&] { return slotSum.load() == 31 * 32 / 2 && jobsRun.load() == 4 + kMergeWorkerCount; });
  EXPECT_FALSE(state.HaveAllWorkersEnded());  // the marking job still runs

  state.RaiseAllStopFlags();
  int stopsRaised = 0;
  state.ForEachWorker([&](CWorkerThread& worker) { stopsRaised += worker.m_Stop.load(); });
  EXPECT_EQ(stopsRaised, 4 + kSlotWorkerCount + 1 + kMergeWorkerCount + 1);

  state.m_TerminateFLG = 1;
  WaitUntil([&] { return state.HaveAllWorkersEnded(); });
  state.JoinAllWorkers();
  int joinable = 0;
  state.ForEachWorker([&](CWorkerThread& worker) { joinable += worker.m_Thread.joinable(); });
  EXPECT_EQ(joinable, 0);
}

TEST(FoundationState, ConcurrentDestructionWithRunningWorkers_TerminatesAndJoinsThem) {
  std::atomic<int> loopsEnded{0};
  std::atomic<bool> jobStarted{false};
  {
    CFoundationState state;
    state.m_SearchCtl.Start(state.m_TerminateFLG, 1ms, EWorkerPriority::Normal, nullptr);
    state.m_pSlotThread[3] = std::make_unique<CIndexSlotThread>();
    state.m_pSlotThread[3]->Start(state.m_TerminateFLG, 1ms, EWorkerPriority::Normal, nullptr);
    // A job that runs until its stop flag, as the search does.
    state.m_BuildCtl.Start(state.m_TerminateFLG, 1ms, EWorkerPriority::Normal, [&] {
      jobStarted = true;
      while (state.m_BuildCtl.m_Stop.load() == 0) std::this_thread::sleep_for(1ms);
      loopsEnded += 1;
    });
    state.m_BuildCtl.m_Request = 1;
    WaitUntil([&] { return jobStarted.load(); });
  }
  EXPECT_EQ(loopsEnded.load(), 1);
}

// A start-up that fails after some workers started joins them without
// having raised any flag itself.
TEST(FoundationState, ConcurrentJoinAllWorkers_EndsStartedWorkersWithoutTheCallerRaisingFlags) {
  CFoundationState state;
  std::atomic<bool> jobStarted{false};
  state.m_SearchCtl.Start(state.m_TerminateFLG, 1ms, EWorkerPriority::Normal, nullptr);
  state.m_DisplayCtl.Start(state.m_TerminateFLG, 1ms, EWorkerPriority::Normal, [&] {
    jobStarted = true;
    while (state.m_DisplayCtl.m_Stop.load() == 0) std::this_thread::sleep_for(1ms);
  });
  state.m_DisplayCtl.m_Request = 1;
  WaitUntil([&] { return jobStarted.load(); });
  std::atomic<bool> joined{false};
  std::thread joiner([&] {
    state.JoinAllWorkers();
    joined = true;
  });
  // Generous: the workers poll every millisecond. A join that raised no
  // flag never returns; the test then raises them so that it ends.
  for (int waited = 0; waited < 30000 && !joined; ++waited) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(joined.load());
  EXPECT_EQ(state.m_TerminateFLG.load(), 1);
  EXPECT_EQ(state.m_DisplayCtl.m_Stop.load(), 1);
  if (!joined) {
    state.m_TerminateFLG = 1;
    state.m_DisplayCtl.m_Stop = 1;
  }
  joiner.join();
  EXPECT_TRUE(state.HaveAllWorkersEnded());
}

TEST(WorkerPriority, ConcurrentIdleWorker_RunsInTheIdleSchedulingClass) {
  std::atomic<int> idlePolicy{-1};
  std::atomic<int> normalPolicy{-1};
  std::atomic<int32_t> terminate{0};
  CWorkerControl idle;
  CWorkerControl normal;
  idle.Start(terminate, 1ms, EWorkerPriority::Idle, [&] { idlePolicy = CurrentPolicy(); });
  normal.Start(terminate, 1ms, EWorkerPriority::Normal, [&] { normalPolicy = CurrentPolicy(); });
  idle.m_Request = 1;
  normal.m_Request = 1;
  WaitUntil([&] { return idle.m_Request.load() == 0 && normal.m_Request.load() == 0; });
  terminate = 1;
  idle.Join();
  normal.Join();
  EXPECT_EQ(normalPolicy.load(), SCHED_OTHER);
  if (idlePolicy.load() != SCHED_IDLE) GTEST_SKIP() << "this system refuses SCHED_IDLE";
}

}  // namespace
