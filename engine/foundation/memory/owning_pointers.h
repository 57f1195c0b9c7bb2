#pragma once
// The engine's exception for exhausted memory, the standard allocator that
// throws it, and the owners of arrays, single objects and C-heap blocks.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

// Thrown by value when memory cannot be had. Where memory actually runs out
// both counts are 0; the glossary compiler fills them with its estimate.
class COutOfMemoryException {
public:
  COutOfMemoryException() = default;
  COutOfMemoryException(uint64_t recommendedMemory, uint64_t minimalMemory)
      : m_recommendedMemory(recommendedMemory), m_minimalMemory(minimalMemory) {}

  // The recommended available memory in bytes (0 when not known).
  uint64_t GetRecommendedMemory() const { return m_recommendedMemory; }
  // The minimal memory requirement in bytes (0 when not known).
  uint64_t GetMinimalMemory() const { return m_minimalMemory; }

private:
  uint64_t m_recommendedMemory = 0;
  uint64_t m_minimalMemory = 0;
};

template <class T>
class ThrowingAllocator : public std::allocator<T> {
public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other = ThrowingAllocator<U>;
  };

  ThrowingAllocator() = default;
  ThrowingAllocator(const ThrowingAllocator&) = default;
  template <class U>
  ThrowingAllocator(const ThrowingAllocator<U>&) {}
  ThrowingAllocator& operator=(const ThrowingAllocator&) = default;
  ~ThrowingAllocator() = default;

  // No storage for a count of 0; COutOfMemoryException when the heap gives
  // none.
  T* allocate(size_t count, const void* /*hint*/ = nullptr) {
    if (count == 0) {
      return nullptr;
    }
    try {
      return std::allocator<T>::allocate(count);
    } catch (const std::bad_alloc&) {
      throw COutOfMemoryException();
    }
  }
  void deallocate(T* p, size_t count) {
    if (p != nullptr) {
      std::allocator<T>::deallocate(p, count);
    }
  }
};

template <class T, class U>
bool operator==(const ThrowingAllocator<T>&, const ThrowingAllocator<U>&) {
  return true;
}

// Owns an array made with new[].
template <class T>
class ObjPtr {
public:
  ObjPtr() = default;
  explicit ObjPtr(T* array) : m_array(array) {}
  explicit ObjPtr(int count) : m_array(new T[static_cast<size_t>(count > 0 ? count : 0)]) {}
  ObjPtr(const ObjPtr&) = delete;
  ObjPtr& operator=(const ObjPtr&) = delete;
  virtual ~ObjPtr() { delete[] m_array; }

  // Releases the array held and owns a new one of count elements.
  T* Allocate(int count) {
    delete[] m_array;
    m_array = nullptr;
    m_array = new T[static_cast<size_t>(count > 0 ? count : 0)];
    return m_array;
  }

  operator T*() const { return m_array; }

private:
  T* m_array = nullptr;
};

// Owns a single object made with new (null allowed).
template <class T>
class SnglObjPtr {
public:
  explicit SnglObjPtr(T* object) : m_object(object) {}
  SnglObjPtr(const SnglObjPtr&) = delete;
  SnglObjPtr& operator=(const SnglObjPtr&) = delete;
  ~SnglObjPtr() { delete m_object; }

  T* operator->() const { return m_object; }

private:
  T* m_object;
};

// Owns a block from the C heap.
class MemPtr {
public:
  explicit MemPtr(void* block = nullptr) : m_block(block) {}
  MemPtr(const MemPtr&) = delete;
  MemPtr& operator=(const MemPtr&) = delete;
  virtual ~MemPtr() { free(m_block); }

private:
  void* m_block;
};
