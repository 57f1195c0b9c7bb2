/*
 * Builds the two binary dictionary images in memory and turns hunspell lines or a plain word list
 * into entries for the second. Text lines go through SpellEntriesFromHunspell or
 * SpellEntriesFromList to BuildSpellImage, while BuildEnglishWordImage takes bare words. Both
 * builders collect the words in one ordered map per length and write the maps from short to long,
 * so the map keys decide the order in the image. No state is kept between calls; the counts go to
 * the caller's stats, which may be null.
 */
#include "ocr/alpharec/english_dict_builder.h"

#include "platform/files/byte_order.h"

#include <algorithm>
#include <map>

namespace {

constexpr size_t kMinWord = 2;
constexpr size_t kMaxWord = 25;

// An empty string passes, so the image builders test the length as well.
bool LettersOnly(const std::string& w) {
  return std::all_of(w.begin(), w.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

std::string Folded(std::string w) {
  for (char& c : w) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return w;
}

}  // namespace

std::vector<uint8_t> BuildEnglishWordImage(const std::vector<std::string>& words, SEnglishDictStats* stats) {
  SEnglishDictStats local;
  SEnglishDictStats& s = stats != nullptr ? *stats : local;
  s = SEnglishDictStats{};
  std::vector<std::map<std::string, std::string>> groups(kMaxWord + 1);
  for (const std::string& word : words) {
    if (word.size() < kMinWord || word.size() > kMaxWord || !LettersOnly(word)) {
      ++s.rejected;
      continue;
    }
    // The first spelling stays: after "Polish", a later "polish" folds to the same key and counts
    // as a duplicate.
    if (!groups[word.size()].emplace(Folded(word), word).second) ++s.duplicates;
  }
  constexpr uint32_t kHeaderBytes = 4 * 32;
  std::vector<uint8_t> image(kHeaderBytes, 0);
  PutLeU32(image.data() + 4, kHeaderBytes);
  uint32_t offset = 0;
  for (size_t length = kMinWord; length <= 31; ++length) {
    PutLeU32(image.data() + 4 * length, offset);
    // Lengths above 25 have no map, but their header words still get the final offset, so that
    // word 26 closes the 25-letter group.
    if (length > kMaxWord) continue;
    for (const auto& [folded, word] : groups[length]) {
      image.insert(image.end(), word.begin(), word.end());
      offset += static_cast<uint32_t>(length);
      ++s.kept;
    }
  }
  return image;
}

uint16_t SpellAttributes(const std::string& flags) {
  // Flags add up in any order: "DRS" gives 8 + 4 + 2 + 1 = 15.
  uint16_t a = 8;
  for (char f : flags) {
    if (f == 'S') a |= 1;
    if (f == 'D' || f == 'G') a |= 4;
    if (f == 'R' || f == 'T') a |= 2;
  }
  return a;
}

std::vector<SSpellEntry> SpellEntriesFromHunspell(const std::vector<std::string>& lines) {
  std::vector<SSpellEntry> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;
    const size_t slash = line.find('/');
    const std::string word = line.substr(0, slash);
    // A number is taken for the count line at the top only; further down LettersOnly drops it.
    if (i == 0 && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (!LettersOnly(word)) continue;
    out.push_back(SSpellEntry{word, SpellAttributes(slash == std::string::npos ? "" : line.substr(slash + 1))});
  }
  return out;
}

std::vector<SSpellEntry> SpellEntriesFromList(const std::vector<std::string>& lines) {
  std::vector<SSpellEntry> out;
  for (std::string word : lines) {
    while (!word.empty() && (word.back() == '\r' || word.back() == ' ' || word.back() == '\t')) word.pop_back();
    if (!word.empty() && LettersOnly(word)) out.push_back(SSpellEntry{word, SpellAttributes("")});
  }
  return out;
}

std::vector<uint8_t> BuildSpellImage(const std::vector<SSpellEntry>& entries, SEnglishDictStats* stats) {
  SEnglishDictStats local;
  SEnglishDictStats& s = stats != nullptr ? *stats : local;
  s = SEnglishDictStats{};
  // Per length, ordered by the folded word and then bytewise, which puts a
  // small-letter word before its capitalised twin; equal spellings merge.
  std::vector<std::map<std::pair<std::string, std::string>, uint16_t>> groups(kMaxWord + 1);
  for (const SSpellEntry& e : entries) {
    if (e.word.size() < kMinWord || e.word.size() > kMaxWord || !LettersOnly(e.word)) {
      ++s.rejected;
      continue;
    }
    // Bytewise, a capital sorts before its small letter: invert the case
    // for the tie-break so that the small-letter twin comes first.
    std::string tie = e.word;
    // For ASCII letters, flipping bit 0x20 swaps the case: "polish" becomes "POLISH" and sorts
    // before "pOLISH", which stands for "Polish". The same flip restores the spelling when the
    // words are written.
    for (char& c : tie) c = static_cast<char>(c ^ 0x20);
    auto [it, added] = groups[e.word.size()].emplace(std::make_pair(Folded(e.word), tie), e.attributes);
    if (!added) {
      // A repeated spelling keeps the flags of both entries: 9 and 12 give 13.
      it->second = static_cast<uint16_t>(it->second | e.attributes);
      ++s.duplicates;
    }
  }
  constexpr uint32_t kHeader = 120;
  std::vector<uint8_t> image(kHeader, 0);
  std::vector<uint16_t> attributes;
  uint32_t firsts[30] = {};
  uint32_t offset = 0;
  for (size_t length = kMinWord; length <= kMaxWord; ++length) {
    PutLeU32(image.data() + 4 * (length - 1), offset);
    // Offsets count bytes and firsts counts words. With two 2-letter words and one 3-letter word,
    // header words 1 to 3 are 0, 4 and 7, and the first-index words 1 to 3 are 0, 2 and 3.
    firsts[length - 1] = static_cast<uint32_t>(attributes.size());
    for (const auto& [key, attr] : groups[length]) {
      std::string word = key.second;
      for (char& c : word) c = static_cast<char>(c ^ 0x20);
      image.insert(image.end(), word.begin(), word.end());
      attributes.push_back(attr);
      offset += static_cast<uint32_t>(length);
      ++s.kept;
    }
  }
  // The loop wrote only the starts, so the end of the 25-letter group is added here.
  PutLeU32(image.data() + 4 * kMaxWord, offset);
  PutLeU32(image.data() + 4 * 29, offset);
  // The first-index table, then the attribute words.
  const size_t table = image.size();
  image.resize(table + kHeader + 2 * attributes.size(), 0);
  for (size_t i = 0; i < 30; ++i) PutLeU32(image.data() + table + 4 * i, firsts[i]);
  for (size_t i = 0; i < attributes.size(); ++i) PutLeU16(image.data() + table + kHeader + 2 * i, attributes[i]);
  return image;
}
