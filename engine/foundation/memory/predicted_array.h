#pragma once
// Scratch arrays that keep their usual size inline: a pool of K buffers of N
// elements held inside its owner (BuffersStock), the allocator interface over
// one pool (PredictedAllocator), and an array of one allocation with one
// inline buffer (PredictedArray). Larger requests, or requests while every
// buffer is taken, go to the heap.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <class T, unsigned N, unsigned K>
class BuffersStock {
  // Buffers are copied byte by byte and their elements never destroyed.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "pooled elements are plain records or arithmetic types");
  static_assert(N > 0 && K > 0);

public:
  BuffersStock() {
    for (unsigned i = 0; i < K; ++i) {
      m_free[i] = true;
      m_counts[i] = 0;
    }
  }
  BuffersStock(const BuffersStock& other) { CopyFrom(other); }
  BuffersStock& operator=(const BuffersStock&) = delete;
  virtual ~BuffersStock() = default;

  // Takes the state of another pool: flags and counts, and a byte copy of
  // every buffer that holds elements.
  void CopyFrom(const BuffersStock& other) {
    m_inUse = 0;
    for (unsigned i = 0; i < K; ++i) {
      m_free[i] = other.m_free[i];
      m_counts[i] = other.m_counts[i];
      if (m_counts[i] != 0) {
        ++m_inUse;
        memcpy(static_cast<void*>(m_storage[i]), static_cast<const void*>(other.m_storage[i]),
               static_cast<size_t>(m_counts[i]) * sizeof(T));
      }
    }
  }

  // First fit over the free inline buffers for at most N elements; the heap
  // otherwise (which throws on failure, never returns null).
  T* allocate(size_t count, const void* /*hint*/ = nullptr) {
    if (count <= N && m_inUse != K) {
      for (unsigned i = 0; i < K; ++i) {
        if (m_free[i]) {
          m_free[i] = false;
          m_counts[i] = static_cast<int32_t>(count);
          ++m_inUse;
          return m_storage[i];
        }
      }
    }
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }

  // Finds the buffer by address; a pointer that is none of them goes back
  // to the heap.
  void deallocate(void* p, size_t /*count*/ = 0) {
    for (unsigned i = 0; i < K; ++i) {
      if (p == static_cast<void*>(m_storage[i])) {
        m_free[i] = true;
        m_counts[i] = 0;
        --m_inUse;
        return;
      }
    }
    ::operator delete(p);
  }

  // For tests and callers that want to know where storage came from.
  bool IsInline(const void* p) const {
    for (unsigned i = 0; i < K; ++i) {
      if (p == static_cast<const void*>(m_storage[i])) {
        return true;
      }
    }
    return false;
  }
  uint32_t GetBuffersInUse() const { return m_inUse; }

private:
  T m_storage[K][N];
  bool m_free[K];
  int32_t m_counts[K];
  uint32_t m_inUse = 0;
};

// A standard container that uses this allocator keeps its elements inline
// while it is small. The pool lives inside the allocator, so such a
// container must not be moved or swapped (its storage would stay behind in
// the source); copying is fine: the copy allocates from its own pool.
template <class T, unsigned N, unsigned K>
class PredictedAllocator {
public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other = PredictedAllocator<U, N, K>;
  };

  PredictedAllocator() = default;
  PredictedAllocator(const PredictedAllocator& other) : m_stock(other.m_stock) {}
  PredictedAllocator& operator=(const PredictedAllocator&) = delete;
  ~PredictedAllocator() = default;

  T* allocate(size_t count, const void* hint = nullptr) { return m_stock.allocate(count, hint); }
  void deallocate(T* p, size_t count) { m_stock.deallocate(p, count); }
  template <class... Args>
  void construct(T* p, Args&&... args) {
    ::new (static_cast<void*>(p)) T(static_cast<Args&&>(args)...);
  }
  void destroy(T* p) { p->~T(); }

  const BuffersStock<T, N, K>& GetStock() const { return m_stock; }

  // Storage from one pool can only be released to that pool.
  bool operator==(const PredictedAllocator& other) const { return this == &other; }

private:
  BuffersStock<T, N, K> m_stock;
};

template <class T, unsigned N>
class PredictedArray {
public:
  explicit PredictedArray(int length)
      : m_length(length > 0 ? length : 0), m_data(m_allocator.allocate(static_cast<size_t>(m_length))) {}
  PredictedArray(const PredictedArray&) = delete;
  PredictedArray& operator=(const PredictedArray&) = delete;
  virtual ~PredictedArray() { m_allocator.deallocate(m_data, static_cast<size_t>(m_length)); }

  T* Get() const { return m_data; }
  int GetLength() const { return m_length; }
  bool IsInline() const { return m_allocator.GetStock().IsInline(m_data); }

  // New storage for the length; the old contents are not carried over.
  T* Reallocate(int length) {
    m_allocator.deallocate(m_data, static_cast<size_t>(m_length));
    m_data = nullptr;
    m_length = 0;
    const int wanted = length > 0 ? length : 0;
    m_data = m_allocator.allocate(static_cast<size_t>(wanted));
    m_length = wanted;
    return m_data;
  }

  // Grows only: a length at or below the current one changes nothing.
  T* ReallocateIfNecessary(int length) {
    return m_length < length ? Reallocate(length) : m_data;
  }

private:
  PredictedAllocator<T, N, 1> m_allocator;
  int32_t m_length;
  T* m_data;
};
