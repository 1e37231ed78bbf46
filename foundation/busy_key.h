// The scoped guard of a busy-key set (CGrowBuffer::AcquireKey/ReleaseKey):
// two workers never work on the same key at once, and the key is released on
// every path out of the scope, exceptions included. The document readers use
// it so that identical content is never converted twice at the same time.
#pragma once

#include <cstdint>

#include "foundation/grow_buffer.h"

class CBusyKey {
 public:
  // Waits while another thread holds `key` in `set`, then holds it. When the
  // set cannot grow the work goes ahead unguarded and nothing is released.
  CBusyKey(CGrowBuffer& set, int32_t key) : m_Set(set), m_Key(key), m_Held(set.AcquireKey(key) == 0) {}
  ~CBusyKey() {
    if (m_Held) m_Set.ReleaseKey(m_Key);
  }
  CBusyKey(const CBusyKey&) = delete;
  CBusyKey& operator=(const CBusyKey&) = delete;

 private:
  CGrowBuffer& m_Set;
  int32_t m_Key;
  bool m_Held;
};
