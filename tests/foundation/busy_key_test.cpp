/*
 * Tests the per-key locks kept in a CGrowBuffer: acquiring writes an entry with 1 in the high word
 * and the key in the low word, blocking while another holder has that key, and releasing zeroes
 * the entry for reuse. CBusyKey acquires in its constructor and releases in its destructor, also
 * during stack unwinding.
 */
#include "foundation/busy_key.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The cast keeps a negative key from sign-extending into the high word, so -1 gives 0x1FFFFFFFF,
// never 0.
int64_t EntryOf(int32_t key) { return (int64_t{1} << 32) | static_cast<uint32_t>(key); }

TEST(BusyKey, ConcurrentHoldersOfOneKey_NeverOverlap) {
  CGrowBuffer keys;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int unguardedCounter = 0;  // only touched while the key is held
  constexpr int kThreads = 6;
  constexpr int kRounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Half the threads also take a key of their own, which must not block.
        CBusyKey shared(keys, 0x1234);
        CBusyKey own(keys, 100 + t);
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        // A plain int: its final count is exact only if no two threads were ever inside at once.
        ++unguardedCounter;
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(unguardedCounter, kThreads * kRounds);
  for (int32_t i = 0; i < keys.GetInt64Count(); ++i) EXPECT_EQ(keys.GetInt64(i), 0) << i;
}

TEST(BusyKey, ConcurrentAcquireWhileAnotherThreadHoldsTheKey_ReturnsOnlyAfterItsRelease) {
  CGrowBuffer keys;
  std::atomic<bool> released{false};
  std::atomic<bool> acquiredBeforeRelease{false};
  keys.AcquireKey(7);
  std::thread waiter([&] {
    keys.AcquireKey(7);
    acquiredBeforeRelease = !released.load();
    keys.ReleaseKey(7);
  });
  // Other keys stay free meanwhile.
  keys.AcquireKey(8);
  keys.ReleaseKey(8);
  // The flag is set before the release, so a waiter that got in early would read false.
  released = true;
  keys.ReleaseKey(7);
  waiter.join();
  EXPECT_FALSE(acquiredBeforeRelease.load());
}

TEST(BusyKey, ReleasedEntry_IsReusedByTheNextKey) {
  CGrowBuffer keys;
  keys.AcquireKey(1);
  keys.AcquireKey(-1);  // every int32 is a key; a live entry is never 0
  keys.ReleaseKey(1);
  EXPECT_EQ(keys.GetInt64(0), 0);
  // Key 3 takes the freed slot 0, so the buffer stays at two entries.
  keys.AcquireKey(3);
  EXPECT_EQ(keys.GetInt64Count(), 2);
  EXPECT_EQ(keys.GetInt64(0), EntryOf(3));
  EXPECT_EQ(keys.GetInt64(1), EntryOf(-1));
}

TEST(BusyKey, ExceptionInsideTheGuard_ReleasesTheKey) {
  CGrowBuffer keys;
  try {
    CBusyKey guard(keys, 42);
    throw std::runtime_error("conversion failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(keys.FindInt64(EntryOf(42)), -1);
}

}  // namespace
