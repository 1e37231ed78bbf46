// CChunkedArray: an array that grows in fixed chunks instead of moving its
// elements to a larger block. The word tree keeps millions of entries per
// slot in such arrays, where doubling a vector would copy and newly touch
// hundreds of megabytes at every step.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include "storage/block_pool.h"

namespace lv {

// Elements are plain data: chunks come from the thread's block pool
// uninitialised, so a new chunk costs no clearing.
template <typename T, size_t kChunkBits = 12>
class CChunkedArray {
 public:
  static constexpr size_t kChunkSize = size_t(1) << kChunkBits;

  CChunkedArray() = default;
  ~CChunkedArray() { Clear(); }
  CChunkedArray(const CChunkedArray&) = delete;
  CChunkedArray& operator=(const CChunkedArray&) = delete;

  size_t size() const { return m_Size; }
  bool empty() const { return m_Size == 0; }
  T& operator[](size_t i) { return m_Chunks[i >> kChunkBits][i & (kChunkSize - 1)]; }
  const T& operator[](size_t i) const { return m_Chunks[i >> kChunkBits][i & (kChunkSize - 1)]; }
  T& back() { return (*this)[m_Size - 1]; }

  void push_back(const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if ((m_Size >> kChunkBits) == m_Chunks.size()) {
      void* chunk = CBlockPool::TakeBlock(kChunkSize * sizeof(T));
      if (!chunk) throw std::bad_alloc();
      m_Chunks.push_back(static_cast<T*>(chunk));
    }
    (*this)[m_Size++] = value;
  }

  // Keeps the first `count` elements (count <= size()) and frees unused chunks.
  void Shrink(size_t count) {
    m_Size = count;
    const size_t keep = (count + kChunkSize - 1) >> kChunkBits;
    for (size_t i = keep; i < m_Chunks.size(); ++i) CBlockPool::GiveBlock(kChunkSize * sizeof(T), m_Chunks[i]);
    m_Chunks.resize(keep);
  }

  // Removes every element and frees every chunk.
  void Clear() {
    for (T* chunk : m_Chunks) CBlockPool::GiveBlock(kChunkSize * sizeof(T), chunk);
    m_Chunks.clear();
    m_Chunks.shrink_to_fit();
    m_Size = 0;
  }

  template <typename Array, typename Value>
  class CIterator {
   public:
    CIterator(Array* pArray, size_t index) : m_pArray(pArray), m_Index(index) {}
    Value& operator*() const { return (*m_pArray)[m_Index]; }
    CIterator& operator++() {
      ++m_Index;
      return *this;
    }
    bool operator!=(const CIterator& other) const { return m_Index != other.m_Index; }

   private:
    Array* m_pArray;
    size_t m_Index;
  };
  CIterator<CChunkedArray, T> begin() { return {this, 0}; }
  CIterator<CChunkedArray, T> end() { return {this, m_Size}; }
  CIterator<const CChunkedArray, const T> begin() const { return {this, 0}; }
  CIterator<const CChunkedArray, const T> end() const { return {this, m_Size}; }

 private:
  std::vector<T*> m_Chunks;
  size_t m_Size = 0;
};

}  // namespace lv
