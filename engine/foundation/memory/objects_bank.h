#pragma once
// A bank of reusable objects. Objects are made in blocks that double the
// bank's capacity, handed out in order and reset when they come back; once
// every object handed out has come back, the bank starts over from its first
// object. Nothing is freed before the bank itself.

#include "engine/foundation/memory/owning_pointers.h"

#include <cstdint>
#include <list>
#include <new>

template <class T>
class ObjectsBank {
public:
  struct SObjectsVectorNode {
    T* objects = nullptr;
    uint32_t count = 0;

    void Allocate(uint32_t n) {
      try {
        objects = new T[n];
      } catch (const std::bad_alloc&) {
        throw COutOfMemoryException();
      }
      count = n;
    }
    void FreeObjects() {
      delete[] objects;
      objects = nullptr;
      count = 0;
    }
  };

  explicit ObjectsBank(uint32_t blockSize) : m_blockSize(blockSize < 10 ? 10 : blockSize) {}
  ObjectsBank(const ObjectsBank&) = delete;
  ObjectsBank& operator=(const ObjectsBank&) = delete;
  virtual ~ObjectsBank() {
    while (!m_nodes.empty()) {
      m_nodes.front().FreeObjects();
      m_nodes.pop_front();
    }
  }

  T* TakeObject() {
    if (m_current == m_nodes.end()) {
      AddObjectsVectorNode();
    } else if (m_indexInNode >= m_current->count) {
      ++m_current;
      m_indexInNode = 0;
      if (m_current == m_nodes.end()) {
        AddObjectsVectorNode();
      }
    }
    T* object = &m_current->objects[m_indexInNode];
    ++m_outstanding;
    ++m_indexInNode;
    ++m_takenSinceRewind;
    return object;
  }

  // Every object taken comes back exactly once, to the bank it came from.
  void ReleaseObject(T* object) {
    object->Reset();
    if (--m_outstanding == 0) {
      m_current = m_nodes.begin();
      m_takenSinceRewind = 0;
      m_indexInNode = 0;
    }
  }

  // Appends a node as large as everything taken since the rewind (the block
  // size for the first), so the capacity doubles. On failure no node is
  // added and the next TakeObject tries again.
  void AddObjectsVectorNode() {
    SObjectsVectorNode node;
    node.Allocate(m_takenSinceRewind != 0 ? m_takenSinceRewind : m_blockSize);
    try {
      m_nodes.push_back(node);
    } catch (...) {
      node.FreeObjects();
      throw COutOfMemoryException();
    }
    m_current = std::prev(m_nodes.end());
    m_indexInNode = 0;
  }

  // Node sizes in order, for tests and statistics.
  std::list<uint32_t> GetNodeSizes() const {
    std::list<uint32_t> sizes;
    for (const SObjectsVectorNode& node : m_nodes) {
      sizes.push_back(node.count);
    }
    return sizes;
  }

private:
  std::list<SObjectsVectorNode> m_nodes;
  uint32_t m_blockSize;
  uint32_t m_takenSinceRewind = 0;
  uint32_t m_indexInNode = 0;
  int32_t m_outstanding = 0;
  typename std::list<SObjectsVectorNode>::iterator m_current = m_nodes.end();
};
