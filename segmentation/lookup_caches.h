// Results of dictionary lookups kept between calls. They belong to the open
// dictionaries (the record of dictionary.h holds them) and are emptied
// whenever the dictionaries are opened, closed or replaced, so nothing kept
// outlives the files it was computed from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace seg::lookup {

// The last few results of a dictionary-backed test, keyed by the text they
// were computed for and a mode: the special patterns of one position test the
// same text again and again.
template <typename Value>
class CTextMemo {
 public:
  static constexpr size_t kKeyBytes = 256;
  template <typename Compute>
  Value Get(const char* text, int mode, Compute compute) {
    const size_t length = std::strlen(text);
    if (length >= kKeyBytes) {
      return compute();
    }
    for (const SEntry& e : entries_) {
      if (e.used && e.mode == mode && e.length == length && std::memcmp(e.text, text, length) == 0) {
        return e.value;
      }
    }
    const Value value = compute();
    SEntry& e = entries_[next_++ % kEntries];
    e.used = true;
    e.mode = mode;
    e.length = length;
    std::memcpy(e.text, text, length);
    e.value = value;
    return value;
  }

 private:
  static constexpr unsigned kEntries = 4;
  struct SEntry {
    bool used = false;
    int mode = 0;
    size_t length = 0;
    char text[kKeyBytes] = {};
    Value value{};
  };
  SEntry entries_[kEntries];
  unsigned next_ = 0;
};

// The dictionary lookups of one attempt of FindMostLongFitWordOf (the first
// four units, three, two or one): whether it found a word, the length it
// reports, the attribute byte and the word's lines.
struct SFitLookup {
  bool done = false;
  int found = 0;
  int length = 0;
  uint8_t attribute = 0;
  std::string lines;
};

// Those lookups for the last few texts, keyed by the text and the dictionary
// flags: they do not depend on the codes asked for, and the same text is
// asked about for several codes in a row (measure words, then units).
class CFitLookups {
 public:
  static constexpr size_t kAttempts = 4;
  // The lookups kept for text (made empty when it is new), or null when the
  // text is too long to keep. user1 and user2 are the user dictionaries
  // searched, which tests may set without reopening.
  SFitLookup* For(const char* text, int flags, const void* user1, const void* user2) {
    const size_t length = std::strlen(text);
    if (length >= kKeyBytes) {
      return nullptr;
    }
    const SKey key{user1, user2, flags, length};
    for (SEntry& e : entries_) {
      if (e.used && e.key == key && std::memcmp(e.text, text, length) == 0) {
        return e.lookups;
      }
    }
    SEntry& e = entries_[next_++ % kEntries];
    e.used = true;
    e.key = key;
    std::memcpy(e.text, text, length);
    for (SFitLookup& l : e.lookups) {
      l.done = false;
    }
    return e.lookups;
  }

 private:
  static constexpr size_t kKeyBytes = 256;
  static constexpr unsigned kEntries = 4;
  struct SKey {
    const void* user1 = nullptr;
    const void* user2 = nullptr;
    int flags = 0;
    size_t length = 0;
    bool operator==(const SKey&) const = default;
  };
  struct SEntry {
    bool used = false;
    SKey key;
    char text[kKeyBytes] = {};
    SFitLookup lookups[kAttempts];
  };
  SEntry entries_[kEntries];
  unsigned next_ = 0;
};

// States of a character in SLookupCaches::no_special_start.
inline constexpr uint8_t kStartUnknown = 0;
inline constexpr uint8_t kStartNone = 1;      // its special slot is empty
inline constexpr uint8_t kStartPossible = 2;

// States of a kept table lookup (SLookupCaches::one_unit and two_units);
// smaller values are record numbers of the main dictionary's index.
inline constexpr uint32_t kKeptUnknown = 0xFFFFFFFFu;
inline constexpr uint32_t kKeptWalk = 0xFFFFFFFEu;  // the text after the units decides: walk the chain
inline constexpr uint32_t kKeptNone = 0xFFFFFFFDu;  // nothing found
inline constexpr uint32_t kKeptFirstState = kKeptNone;

// Everything kept for the open dictionaries.
struct SLookupCaches {
  CTextMemo<bool> measure_words;  // a measure word starts the text
  CTextMemo<int> same_char;       // FindlongSameChar: length found, -1 none
  CFitLookups fit;
  // For every double-byte character (lead byte << 8 | trail byte): whether a
  // special word can start with it, worked out on first use.
  std::vector<uint8_t> no_special_start;
  // For every double-byte character: what looking it up alone in the main
  // dictionary's one-unit table finds (a record number of the index, or one
  // of the kKept states above), worked out on first use.
  std::vector<uint32_t> one_unit;
  // The same for pairs of double-byte characters in the two-unit table, for
  // the pairs met last: a pair's four bytes and what the lookup found, in a
  // slot chosen by the bytes (an outcome kKeptUnknown marks a free slot).
  struct STwoUnits {
    uint32_t bytes = 0;
    uint32_t outcome = kKeptUnknown;
  };
  static constexpr unsigned kTwoUnitsLog2 = 14;
  std::vector<STwoUnits> two_units;
};

}  // namespace seg::lookup
