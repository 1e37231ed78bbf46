// A per-thread pool of memory blocks that emptied word trees hand back for
// the next tree of the same thread. The indexer builds a tree for every file
// it reads; fresh memory would cost a page fault per page on first touch, and
// the allocator returns freed pages to the system after a short delay.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace lv {

class CBlockPool {
 public:
  // Blocks beyond this many bytes go back to the allocator.
  static constexpr size_t kMaxPooledBytes = 32 * 1024 * 1024;

  // A block of exactly `size` bytes (contents undefined) from the calling
  // thread's pool; null when out of memory.
  static void* TakeBlock(size_t size);
  // Hands back a block that TakeBlock gave with this size (on any thread).
  static void GiveBlock(size_t size, void* block);
  // Frees every block pooled on the calling thread: a worker whose job ended
  // keeps no memory for trees it will not build until its next job.
  static void ReleaseThreadBlocks();

 private:
  CBlockPool() = default;
  ~CBlockPool();
  void* Take(size_t size);
  void Give(size_t size, void* block);
  void Release();
  // Null once the thread's pool is gone (objects destroyed at exit after it
  // use the allocator directly).
  static CBlockPool* ForThisThread();

  // Free blocks by size; a thread uses a handful of sizes.
  std::vector<std::pair<size_t, std::vector<void*>>> m_BySize;
  size_t m_Bytes = 0;
};

// An allocator for standard containers that takes its blocks from the
// thread's pool.
template <typename T>
struct CPoolAllocator {
  using value_type = T;
  CPoolAllocator() = default;
  template <typename U>
  CPoolAllocator(const CPoolAllocator<U>&) {}
  T* allocate(size_t n);
  void deallocate(T* p, size_t n) { CBlockPool::GiveBlock(n * sizeof(T), p); }
  template <typename U>
  bool operator==(const CPoolAllocator<U>&) const {
    return true;
  }
};

}  // namespace lv

#include <new>

template <typename T>
T* lv::CPoolAllocator<T>::allocate(size_t n) {
  void* block = CBlockPool::TakeBlock(n * sizeof(T));
  if (!block) throw std::bad_alloc();
  return static_cast<T*>(block);
}
