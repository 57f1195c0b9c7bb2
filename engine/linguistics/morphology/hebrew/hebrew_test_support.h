#pragma once
// A small Hebrew morphology dictionary in memory for the analyser tests:
// words (in the analyser's letter form) with their analysis records.

#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace HebrewTesting {

// The no-suffix code every form record carries.
inline constexpr int kNoSuffix = 95;

// Hebrew letters (U+05D0 to U+05EA) of UTF-8 text in the letter form;
// other characters are kept as they are (ASCII only).
inline std::string Letters(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    if (c == 0xD7 && i + 1 < utf8.size()) {
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
      out.push_back(static_cast<char>(0x80 + (cp - 0x5D0)));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

inline std::string Cp1255(const std::string& utf8) { return FromAnalyserLetters(Letters(utf8)); }

// A record of the given kind (0 a verb root, 1 a form) with its codes.
inline std::string Record(int kind, const std::vector<int>& codes) {
  std::string bytes(1, static_cast<char>(kind));
  if (kind != 0) {
    bytes.push_back('\0');
  }
  for (int code : codes) {
    bytes.push_back(static_cast<char>(code & 0xFF));
    bytes.push_back(static_cast<char>((code >> 8) & 0xFF));
  }
  return bytes;
}

class CMemoryHebrewDictionary : public IHebrewWordSource {
public:
  // word and base form in UTF-8 Hebrew.
  void Add(const std::string& word, const std::string& baseForm, const std::string& record) {
    m_entries[Cp1255(word)].push_back({record, Cp1255(baseForm), m_next++});
  }

  int GetHebrewWordsForSearch(const char* word, CHebrewSearchTermSet& terms) override {
    ++m_lookups;
    std::string w(word);
    Collect(w, terms);
    if (!w.empty()) {
      const auto last = static_cast<uint8_t>(w.back());
      if (last == 0xEB || last == 0xEE || last == 0xF0 || last == 0xF4 || last == 0xF6) {
        w.back() = static_cast<char>(last - 1);
        Collect(w, terms);
      }
    }
    return 0;
  }

  std::atomic<int> m_lookups{0};

private:
  struct SEntry {
    std::string record;
    std::string baseForm;
    int32_t offset;
  };
  void Collect(const std::string& w, CHebrewSearchTermSet& terms) const {
    const auto found = m_entries.find(w);
    if (found == m_entries.end()) {
      return;
    }
    for (const SEntry& e : found->second) {
      CHebrewSearchTerm term;
      term.m_morphologicalData = CBufferPointer(e.record.data(), e.record.size());
      term.m_word.assign(e.baseForm.data(), e.baseForm.size());
      term.m_wordRecordOffset = e.offset;
      terms.insert(term);
    }
  }
  std::map<std::string, std::vector<SEntry>> m_entries;
  int32_t m_next = 16;
};

}  // namespace HebrewTesting
