#pragma once
// Searches over arrays sorted strictly ascending by a key that an extractor
// gives for each element. Keys are compared as unsigned 64-bit numbers. Both
// return the matching element, or first + count when no element has the key.

#include <cmath>
#include <cstdint>

// The offset a connection of the old-to-new definition map is keyed by, and
// the element itself as its key.
struct SOldDefinitionOffsetKeyExtractor {
  template <class T>
  uint64_t operator()(const T& element) const {
    return element.oldDefinitionOffset;
  }
};
template <class T>
struct STrivialKeyExtractor {
  uint64_t operator()(const T& element) const { return static_cast<uint64_t>(element); }
};

// A halving search.
template <class T, class Extractor>
const T* SortedArrayFind(const T* first, int64_t count, uint64_t key, Extractor extractor) {
  const T* notFound = first + (count > 0 ? count : 0);
  if (count <= 0) {
    return notFound;
  }
  const uint64_t firstKey = extractor(first[0]);
  if (firstKey == key) {
    return first;
  }
  if (key < firstKey || count == 1) {
    return notFound;
  }
  const uint64_t lastKey = extractor(first[count - 1]);
  if (lastKey == key) {
    return first + count - 1;
  }
  if (key > lastKey) {
    return notFound;
  }
  // The key lies strictly between the keys at lo and lo + n - 1.
  const T* lo = first;
  int64_t n = count;
  while (n > 2) {
    const int64_t half = n / 2;
    const T* probe = lo + half;
    const uint64_t probeKey = extractor(*probe);
    if (probeKey == key) {
      return probe;
    }
    if (probeKey < key) {
      lo = probe;
      n -= half;
    } else {
      n = half + 1;
    }
  }
  return notFound;
}

// The same with a probe interpolated between the keys at both ends of the
// range, which finds evenly spread keys in a few probes.
template <class T, class Extractor>
const T* SortedArrayFindLinearGuess(const T* first, int64_t count, uint64_t key, Extractor extractor) {
  const T* notFound = first + (count > 0 ? count : 0);
  if (count <= 0) {
    return notFound;
  }
  uint64_t klo = extractor(first[0]);
  if (klo == key) {
    return first;
  }
  if (key < klo || count == 1) {
    return notFound;
  }
  uint64_t khi = extractor(first[count - 1]);
  if (khi == key) {
    return first + count - 1;
  }
  if (key > khi) {
    return notFound;
  }
  const T* lo = first;
  int64_t n = count;
  while (n > 2) {
    // klo < key < khi, so the quotient lies strictly between 0 and 1.
    const double guess = static_cast<double>(n - 1) * (static_cast<double>(key - klo) / static_cast<double>(khi - klo));
    int64_t index = static_cast<int64_t>(std::floor(guess + 0.5));
    if (index > n - 2) {
      index = n - 2;
    }
    if (index < 1) {
      index = 1;
    }
    const T* probe = lo + index;
    const uint64_t probeKey = extractor(*probe);
    if (probeKey == key) {
      return probe;
    }
    if (probeKey < key) {
      lo = probe;
      klo = probeKey;
      n -= index;
    } else {
      n = index + 1;
      khi = probeKey;
    }
  }
  return notFound;
}
