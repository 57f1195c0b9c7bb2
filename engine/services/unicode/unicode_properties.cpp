#include "engine/services/unicode/unicode_properties.h"

#include "engine/foundation/threads/crash_guard.h"

#include <cstdint>

namespace {

uint32_t CodeOf(const STvoUnicodeCharacterEntry& entry) { return entry.code; }

// Interpolation search over a table sorted by key: most code points are
// found in a few probes because they are dense in most of the table.
template <typename Entry, typename KeyOf>
const Entry* SortedArrayFindLinearGuess(const Entry* entries, int count, uint32_t key, KeyOf keyOf) {
  if (count <= 0) {
    return nullptr;
  }
  uint32_t firstKey = keyOf(entries[0]);
  if (key == firstKey) {
    return entries;
  }
  if (key < firstKey || count <= 1) {
    return nullptr;
  }
  uint32_t lastKey = keyOf(entries[count - 1]);
  if (key == lastKey) {
    return entries + count - 1;
  }
  if (key > lastKey) {
    return nullptr;
  }
  while (count > 2) {
    double guess = static_cast<double>(count - 1) * static_cast<double>(key - firstKey) /
                       static_cast<double>(lastKey - firstKey) +
                   0.5;
    int d = static_cast<int>(guess);
    if (d < 1) {
      d = 1;
    } else if (d > count - 2) {
      d = count - 2;
    }
    uint32_t probe = keyOf(entries[d]);
    if (probe == key) {
      return entries + d;
    }
    if (key > probe) {
      entries += d;
      firstKey = probe;
      count -= d;
    } else {
      lastKey = probe;
      count = d + 1;
    }
  }
  return nullptr;
}

// The table's entries per block of 256 code points. Over the whole table
// the interpolation guess is thrown far off by the sparse upper planes and
// the large ranges kept as their two ends (hundreds of probes for some code
// points); inside one block code points are dense and it needs a few.
class CTablePages {
public:
  static constexpr uint32_t kPageBits = 8;
  static constexpr uint32_t kPages = (0x10FFFFu >> kPageBits) + 1;

  CTablePages() {
    int entry = 0;
    for (uint32_t page = 0; page <= kPages; ++page) {
      while (entry < g_iTvoUnicodeCharactersCount && (g_uctTvoUnicodeCharactersTable[entry].code >> kPageBits) < page) {
        ++entry;
      }
      m_first[page] = entry;
    }
  }

  static const CTablePages& Get() {
    static const CTablePages pages;
    return pages;
  }

  const STvoUnicodeCharacterEntry* Find(uint32_t code) const {
    if (code > 0x10FFFFu) {
      return nullptr;
    }
    uint32_t page = code >> kPageBits;
    int first = m_first[page];
    const STvoUnicodeCharacterEntry* entry = SortedArrayFindLinearGuess(
        g_uctTvoUnicodeCharactersTable + first, m_first[page + 1] - first, code, CodeOf);
    if (entry != nullptr) {
      return entry;
    }
    // Inside a range kept as its two ends: the range's properties.
    for (int i = 0; i < g_iTvoUnicodeRangesCount; ++i) {
      const STvoUnicodeRange& range = g_TvoUnicodeRanges[i];
      if (code > range.first && code < range.last) {
        return g_uctTvoUnicodeCharactersTable + range.entry;
      }
    }
    return nullptr;
  }

private:
  int32_t m_first[kPages + 1];
};

}  // namespace

const STvoUnicodeCharacterEntry* CUnicodeCharacterProperties::FindUnicodeCharEntry(wchar_t ch) {
  TVO_CRASH_GUARD(guard, L"UCP::FUCE ch=0x%04X", static_cast<unsigned>(ch));
  return CTablePages::Get().Find(static_cast<uint32_t>(ch));
}

bool CUnicodeCharacterProperties::IsWordBreakingCharacter(wchar_t ch) {
  const STvoUnicodeCharacterEntry* entry = FindUnicodeCharEntry(ch);
  return entry != nullptr && entry->cls == kUcWordBreaking;
}

bool CUnicodeCharacterProperties::HasRTLCharacters(const wchar_t* text, int length) {
  TVO_CRASH_GUARD(guard, L"UCP::HasRTL tx=\"%.*ls\"", length, text);
  if (text == nullptr) {
    return false;
  }
  for (int i = 0; i < length; ++i) {
    const STvoUnicodeCharacterEntry* entry = FindUnicodeCharEntry(text[i]);
    if (entry == nullptr) {
      continue;
    }
    switch (entry->bidi) {
      case BidiClass::R:
      case BidiClass::AL:
      case BidiClass::RLE:
      case BidiClass::RLO:
        return true;
      default:
        break;
    }
  }
  return false;
}

TextCharacterDirection CUnicodeCharacterProperties::FindParagraphDirection(const wchar_t* text, int length) {
  TVO_CRASH_GUARD(guard, L"UCP::FindPD tx=\"%.*ls\"", length, text);
  if (text == nullptr) {
    return kTextNoDirection;
  }
  for (int i = 0; i < length; ++i) {
    const STvoUnicodeCharacterEntry* entry = FindUnicodeCharEntry(text[i]);
    if (entry == nullptr) {
      continue;
    }
    if (entry->bidi == BidiClass::L) {
      return kTextLeftToRight;
    }
    if (entry->bidi == BidiClass::R || entry->bidi == BidiClass::AL) {
      return kTextRightToLeft;
    }
  }
  return kTextNoDirection;
}

int CUnicodeCharacterProperties::ExtractBaseComposition(const wchar_t* text, int length, bool keepCase, int capacity,
                                                        wchar_t* output, int* map) {
  TVO_CRASH_GUARD(guard, L"UCP::ExtractBC tx=\"%.*ls\"; case=%d; olen=%d", length, text, keepCase ? 1 : 0,
                  capacity);
  if (text == nullptr) {
    return 0;
  }
  int count = 0;
  int remaining = output == nullptr || capacity < 0 ? 0 : capacity;
  // Writes happen only while capacity remains, so the next free output slot
  // is always the running count.
  auto put = [&](wchar_t ch) {
    if (remaining > 0) {
      output[count] = ch;
      --remaining;
    }
    ++count;
  };
  for (int i = 0; i < length; ++i) {
    wchar_t ch = text[i];
    if (map != nullptr) {
      map[i] = count;
    }
    if (IsChineseOrJapaneseCharacter(ch) || IsBasicLanguageCharacter(ch)) {
      put(ch);
      continue;
    }
    const STvoUnicodeCharacterEntry* entry = FindUnicodeCharEntry(ch);
    if (entry == nullptr) {
      put(ch);
      continue;
    }
    if (entry->composition != nullptr) {
      int n = 0;
      while (entry->composition[n] != 0) {
        ++n;
      }
      if (remaining < n) {
        remaining = 0;
        count += n;
      } else {
        for (int k = 0; k < n; ++k) {
          put(entry->composition[k]);
        }
      }
      continue;
    }
    if (entry->cls == kUcModifierOrMark) {
      continue;
    }
    // A range's entry stands for all of its code points: its upper case is
    // its own code, which means "none" for every one of them.
    const bool hasUpper = entry->upper != entry->code;
    put(keepCase || !hasUpper ? ch : static_cast<wchar_t>(entry->upper));
  }
  return count;
}

bool IsChineseOrJapaneseCharacter(wchar_t ch) { return ch >= 0x3000 && ch <= 0x9FFF; }

bool IsBasicLanguageCharacter(wchar_t ch) {
  int32_t code = static_cast<int32_t>(ch);
  return code <= 0x1CFF || (code >= 0x1E00 && code <= 0x1FFF);
}

IBUnicodeCharacterProperties* GetUCPImpl() {
  static CUnicodeCharacterProperties service;
  return &service;
}

IBUnicodeCharacterProperties* GetUCP() { return GetUCPImpl(); }
