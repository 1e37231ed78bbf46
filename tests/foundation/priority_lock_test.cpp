#include "foundation/priority_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Spins (yielding) until `condition` holds; the test's own time limit ends a
// hang.
template <typename Condition>
void WaitUntil(Condition condition) {
  while (!condition()) std::this_thread::yield();
}

TEST(PriorityLock, ConcurrentThreadsWithoutPriorityThread_ExcludeEachOtherAndNest) {
  CPriorityCriticalSection section;
  int counter = 0;  // guarded by the section only
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  constexpr int kThreads = 8;
  constexpr int kRounds = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        CPriorityLock outer(&section);
        CPriorityLock inner(&section);
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        EXPECT_EQ(section.GetLockCount(), 2);
        ++counter;
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, kThreads * kRounds);
  EXPECT_EQ(section.GetLockCount(), 0);
}

TEST(PriorityLock, ConcurrentPriorityThread_GetsTheLockBeforeALaterArrival) {
  CPriorityCriticalSection section;
  std::mutex orderMutex;
  std::vector<char> order;
  std::atomic<bool> lateStarted{false};

  auto holder = std::make_unique<CPriorityLock>(&section);
  std::thread priority([&] {
    section.SetPriorityThread();
    CPriorityLock lock(&section);
    std::lock_guard guard(orderMutex);
    order.push_back('P');
  });
  WaitUntil([&] { return section.GetPriorityWaiting() == 1; });
  // Arrives after the priority thread announced itself: it must stand aside
  // even though it asks before the holder lets go.
  std::thread late([&] {
    lateStarted = true;
    CPriorityLock lock(&section);
    std::lock_guard guard(orderMutex);
    order.push_back('L');
  });
  WaitUntil([&] { return lateStarted.load(); });
  holder.reset();
  priority.join();
  late.join();
  EXPECT_EQ(order, (std::vector<char>{'P', 'L'}));
  EXPECT_EQ(section.GetPriorityWaiting(), 0);
}

TEST(PriorityLock, ConcurrentHolderNestsWhileThePriorityThreadWaits_WithoutDeadlock) {
  CPriorityCriticalSection section;
  std::atomic<bool> priorityGotIt{false};
  std::optional<CPriorityLock> outer(std::in_place, &section);
  std::thread priority([&] {
    section.SetPriorityThread();
    CPriorityLock lock(&section);
    priorityGotIt = true;
  });
  WaitUntil([&] { return section.GetPriorityWaiting() == 1; });
  {
    CPriorityLock second(&section);
    CPriorityLock third(&section);
    EXPECT_EQ(section.GetLockCount(), 3);
  }
  // Inner releases keep the section: only the outermost hands it over.
  EXPECT_EQ(section.GetLockCount(), 1);
  EXPECT_FALSE(priorityGotIt.load());
  outer.reset();
  priority.join();
  EXPECT_TRUE(priorityGotIt.load());
}

// The flag raised by a priority thread that another thread then replaced
// must not hold later takers back: the new priority thread may never take
// the lock, and they would wait on a free lock for ever.
TEST(PriorityLock, ConcurrentReplacedPriorityThread_NoLongerHoldsOthersBack) {
  CPriorityCriticalSection section;
  std::atomic<int> step{0};
  std::thread first([&] {
    section.SetPriorityThread();
    CPriorityLock lock(&section);
    step = 1;
    WaitUntil([&] { return step.load() == 2; });
  });
  WaitUntil([&] { return step.load() == 1; });
  EXPECT_EQ(section.GetPriorityWaiting(), 1);
  section.SetPriorityThread();
  EXPECT_EQ(section.GetPriorityWaiting(), 0);
  step = 2;
  first.join();
  ASSERT_EQ(section.GetPriorityWaiting(), 0);
  std::thread later([&] {
    CPriorityLock lock(&section);
    EXPECT_EQ(section.GetLockCount(), 1);
  });
  later.join();
  // The new priority thread raises and lowers the flag as the first did.
  {
    CPriorityLock lock(&section);
    EXPECT_EQ(section.GetPriorityWaiting(), 1);
  }
  EXPECT_EQ(section.GetPriorityWaiting(), 0);
}

TEST(PriorityLock, NullPointerGuard_DoesNothing) {
  CPriorityLock guard(nullptr);
  CPriorityLock nested(nullptr);
  SUCCEED();
}

}  // namespace
