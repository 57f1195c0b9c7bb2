#pragma once
// Sorting a standard list or vector by a key that an extractor computes for
// each element, and the engine's named integer containers.

#include <algorithm>
#include <cstdint>
#include <list>
#include <set>
#include <vector>

template <class T, class Index>
class IndexExtractor {
public:
  virtual Index GetItemIndex(const T& item) const = 0;

protected:
  ~IndexExtractor() = default;
};

// A position in a container with the element's key; ordered by the key.
template <class Container, class T, class Index>
struct ContainerIteratorAndIndex {
  typename Container::iterator position;
  Index index;

  bool operator<(const ContainerIteratorAndIndex& other) const { return index < other.index; }
};

enum ListOrder : int32_t {
  kAscendingOrder = 0,
  kDescendingOrder = 1,
};

// The items are sorted stably, so with order 0 equal keys keep their order,
// and order 1 is the ascending order read backwards.
template <class T, class Index, class Allocator>
void SortContainerByIndexExtractor(std::vector<T, Allocator>& container,
                                   const IndexExtractor<T, Index>& extractor, ListOrder order) {
  using Container = std::vector<T, Allocator>;
  const size_t n = container.size();
  if (n < 2) {
    return;
  }
  // Room for the sorted copies, so appending them never moves the elements
  // that the items point at.
  container.reserve(2 * n);
  std::vector<ContainerIteratorAndIndex<Container, T, Index>> items;
  items.reserve(n);
  for (auto it = container.begin(); it != container.end(); ++it) {
    items.push_back({it, extractor.GetItemIndex(*it)});
  }
  std::stable_sort(items.begin(), items.end());
  if (order == kDescendingOrder) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      container.push_back(*it->position);
    }
  } else {
    for (const auto& item : items) {
      container.push_back(*item.position);
    }
  }
  container.erase(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(n));
}

// The list form moves each node to the end in sorted order; elements are
// not copied and stay where references to them point.
template <class T, class Index, class Allocator>
void SortContainerByIndexExtractor(std::list<T, Allocator>& container,
                                   const IndexExtractor<T, Index>& extractor, ListOrder order) {
  using Container = std::list<T, Allocator>;
  if (container.size() < 2) {
    return;
  }
  std::vector<ContainerIteratorAndIndex<Container, T, Index>> items;
  items.reserve(container.size());
  for (auto it = container.begin(); it != container.end(); ++it) {
    items.push_back({it, extractor.GetItemIndex(*it)});
  }
  std::stable_sort(items.begin(), items.end());
  if (order == kDescendingOrder) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      container.splice(container.end(), container, it->position);
    }
  } else {
    for (const auto& item : items) {
      container.splice(container.end(), container, item.position);
    }
  }
}

using IntList = std::list<int>;
using IntSet = std::set<int>;
using DWordVector = std::vector<uint32_t>;
