// A number that one thread writes while another reads it, and that can still
// be copied with the struct that holds it (std::atomic cannot). Used for the
// published numbers of the program state, such as the start times of the
// build phases that the build writes while the progress dialog reads them.
#pragma once

#include <atomic>

namespace lv {

// Loads and stores are relaxed: each value stands alone and guards no other
// data, so a reader may see numbers of slightly different moments.
template <typename T>
class CAtomicValue {
 public:
  CAtomicValue(T value = T()) noexcept : m_Value(value) {}
  CAtomicValue(const CAtomicValue& other) noexcept : m_Value(other.Load()) {}
  CAtomicValue& operator=(const CAtomicValue& other) noexcept {
    Store(other.Load());
    return *this;
  }
  CAtomicValue& operator=(T value) noexcept {
    Store(value);
    return *this;
  }
  operator T() const noexcept { return Load(); }

  T Load() const noexcept { return m_Value.load(std::memory_order_relaxed); }
  void Store(T value) noexcept { m_Value.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> m_Value;
};

}  // namespace lv
