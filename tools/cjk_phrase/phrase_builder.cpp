/*
 * Turns dictionary words into phrase tables that list, for a character, its neighbours inside
 * words, heaviest first. DictionaryWord and MecabEntry decode single dictionary lines; the three
 * builders then map characters to class codes, sum a weight per pair, sort, and write two-byte
 * codes low byte first. The Korean table is an offset table followed by lists of varying length,
 * while the Japanese and Chinese ones are fixed-size rows, filled up with zeros. The functions
 * share no state, and a builder that cannot load its character set returns false with the output
 * file untouched.
 */
#include "tools/cjk_phrase/phrase_builder.h"

#include "ocr/hangulrec/hangulrec.h"
#include "ocr/kanjirec/kanjirec.h"
#include "tools/cjk_train/chinese_set.h"
#include "tools/cjk_train/code_page.h"
#include "tools/cjk_train/jis_set.h"
#include "tools/cjk_train/ksc_set.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace cjk_phrase {

// Joins a leading consonant and a vowel, and a trailing consonant if one follows, into one
// syllable by the Unicode formula; other characters are copied. U+1112 U+1161 U+11AB gives 0xAC00
// + (18 * 21 + 0) * 28 + 4 = U+D55C.
std::u32string ComposeHangul(std::u32string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t l = text[i];
    if (l >= 0x1100 && l <= 0x1112 && i + 1 < text.size() && text[i + 1] >= 0x1161 && text[i + 1] <= 0x1175) {
      char32_t s = 0xAC00 + ((l - 0x1100) * 21 + (text[i + 1] - 0x1161)) * 28;
      i += 1;
      // 0x11A7 lies one below the first trailing consonant, so the offset is 1 to 27 and 0 remains
      // for a syllable without one.
      if (i + 1 < text.size() && text[i + 1] >= 0x11A8 && text[i + 1] <= 0x11C2) s += text[++i] - 0x11A7;
      out.push_back(s);
    } else {
      out.push_back(l);
    }
  }
  return out;
}

// Takes the text before the first slash, or the whole line when there is none, and returns an
// empty string for malformed UTF-8.
std::u32string DictionaryWord(std::string_view line) {
  const size_t slash = line.find('/');
  std::string_view word = line.substr(0, slash);
  while (!word.empty() && (word.back() == '\r' || word.back() == '\n' || word.back() == ' ' || word.back() == '\t'))
    word.remove_suffix(1);
  // UTF-8 to code points; a malformed word is no word.
  std::u32string out;
  for (size_t i = 0; i < word.size();) {
    const uint8_t b = static_cast<uint8_t>(word[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > word.size()) return std::u32string();
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) {
      const uint8_t t = static_cast<uint8_t>(word[i + k]);
      if ((t >> 6) != 2) return std::u32string();
      c = (c << 6) | (t & 0x3F);
    }
    out.push_back(c);
    i += n;
  }
  return ComposeHangul(out);
}

bool BuildKoreanPhraseFile(const std::vector<std::u32string>& words, std::vector<uint8_t>* file, std::string* error) {
  std::vector<char32_t> unicode;
  if (!cjk_train::KoreanClassCharacters(&unicode, error)) return false;
  // Hangul and Hanja by Unicode: their class numbers.
  std::unordered_map<char32_t, int32_t> classOf;
  for (int32_t c = 0; c < kFullSymbolBase; ++c) classOf[unicode[c]] = c;
  // Pair (preceding class, following syllable class) -> words holding it.
  std::map<std::pair<int32_t, int32_t>, int32_t> pairs;
  for (const std::u32string& word : words) {
    // A pair counts once per word however often it recurs: in ABAB both AB and BA add 1.
    std::set<std::pair<int32_t, int32_t>> seen;
    for (size_t i = 0; i + 1 < word.size(); ++i) {
      const auto a = classOf.find(word[i]), b = classOf.find(word[i + 1]);
      if (a == classOf.end() || b == classOf.end() || b->second >= kHangulClasses) continue;
      seen.insert({a->second, b->second});
    }
    for (const auto& p : seen) ++pairs[p];
  }
  std::vector<std::vector<std::pair<int32_t, int32_t>>> lists(kPhraseOffsets - 1);  // (count, follower)
  for (const auto& [p, count] : pairs) {
    // The second form of the sequence number: the 0xC9 row is not skipped.
    const uint16_t code = hangulrec::ClassCode(p.first);
    // 16705 is 0xB0 * 94 + 0xA1, so a code with low byte 0xB0 and high byte 0xA1 gets 0, and each
    // step of the low byte moves on by 94.
    const int32_t seq = (code & 0xFF) * 94 + (code >> 8) - 16705;
    lists[seq].push_back({count, p.second});
  }
  file->assign(static_cast<size_t>(kPhraseOffsets) * 4, 0);
  for (int32_t s = 0; s < kPhraseOffsets - 1; ++s) {
    // The list starts where the file now ends. An empty list gets the same offset as the next one,
    // and the closing offset written after the loop gives the last list its end.
    const uint32_t at = static_cast<uint32_t>(file->size());
    std::memcpy(file->data() + 4 * s, &at, 4);
    std::sort(lists[s].begin(), lists[s].end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first > y.first : x.second < y.second;
    });
    for (const auto& [count, follower] : lists[s]) {
      const uint16_t code = hangulrec::ClassCode(follower);
      file->push_back(static_cast<uint8_t>(code & 0xFF));
      file->push_back(static_cast<uint8_t>(code >> 8));
    }
  }
  const uint32_t end = static_cast<uint32_t>(file->size());
  std::memcpy(file->data() + 4 * (kPhraseOffsets - 1), &end, 4);
  return true;
}

// Reads the surface from the first comma-separated field and the cost from the fourth:
// "ab,1,2,-50,x" gives ab and -50. The line needs at least four commas. On false the outputs may
// already have been changed, so they must not be used.
bool MecabEntry(std::string_view line, std::u32string* surface, int32_t* cost) {
  size_t commas[4], at = 0;
  for (size_t k = 0; k < 4; ++k) {
    at = line.find(',', k == 0 ? 0 : commas[k - 1] + 1);
    if (at == std::string_view::npos) return false;
    commas[k] = at;
  }
  const std::string_view costText = line.substr(commas[2] + 1, commas[3] - commas[2] - 1);
  // Seven characters at most keep value below 10,000,000, so the int32_t cannot overflow.
  if (costText.empty() || costText.size() > 7) return false;
  int32_t value = 0;
  size_t i = costText[0] == '-' ? 1 : 0;
  if (i == costText.size()) return false;
  for (; i < costText.size(); ++i) {
    if (costText[i] < '0' || costText[i] > '9') return false;
    value = value * 10 + (costText[i] - '0');
  }
  *cost = costText[0] == '-' ? -value : value;
  // The surface is UTF-8: decode it.
  surface->clear();
  const std::string_view text = line.substr(0, commas[0]);
  for (size_t j = 0; j < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[j]);
    const int32_t more = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0) return false;
    char32_t u = more == 0 ? b : b & (0x3F >> more);
    for (int32_t k = 1; k <= more; ++k) {
      if (j + k >= text.size()) return false;
      const uint8_t c = static_cast<uint8_t>(text[j + k]);
      if ((c & 0xC0) != 0x80) return false;
      u = u << 6 | (c & 0x3F);
    }
    surface->push_back(u);
    j += static_cast<size_t>(more) + 1;
  }
  return !surface->empty();
}

// A low cost marks a common word and becomes a high weight: 4000 gives 12000, while 16000 and
// above give 1, so even the rarest word still counts.
int32_t CostWeight(int32_t cost) { return std::clamp(16000 - cost, 1, 32000); }

bool BuildJapanesePhraseFile(const std::vector<std::pair<std::u32string, int32_t>>& words, std::vector<uint8_t>* file,
                             std::string* error) {
  std::vector<char32_t> unicode;
  if (!cjk_train::JapaneseClassCharacters(&unicode, error)) return false;
  // Kana and kanji by Unicode: their codes.
  std::unordered_map<char32_t, uint16_t> codeOf;
  for (int32_t c = 0; c < kanjirec::kLevel2End; ++c)
    if (unicode[c] != 0) codeOf[unicode[c]] = kanjirec::ClassCode(c);
  std::vector<std::map<uint16_t, int64_t>> rows(kanjirec::kPhraseRows);
  for (const auto& [word, cost] : words) {
    const int64_t weight = CostWeight(cost);
    for (size_t i = 0; i + 1 < word.size(); ++i) {
      const auto a = codeOf.find(word[i]), b = codeOf.find(word[i + 1]);
      if (a == codeOf.end() || b == codeOf.end()) continue;
      const int32_t row = kanjirec::PhraseRowOfCode(a->second);
      if (row < 0 || row >= kanjirec::kPhraseRows) continue;
      // Unlike the Korean count, each occurrence adds the weight, whether the pair recurs within
      // one word or in another entry.
      rows[row][b->second] += weight;
    }
  }
  file->assign(static_cast<size_t>(kanjirec::kPhraseRows) * kanjirec::kPhraseRowBytes, 0);
  for (int32_t r = 0; r < kanjirec::kPhraseRows; ++r) {
    std::vector<std::pair<int64_t, uint16_t>> ranked;
    for (const auto& [code, weight] : rows[r]) ranked.push_back({weight, code});
    std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first > y.first : kanjirec::J(x.second) < kanjirec::J(y.second);
    });
    uint8_t* out = file->data() + static_cast<size_t>(r) * kanjirec::kPhraseRowBytes;
    // Followers beyond the row's capacity are left out, the lightest ones; a shorter row keeps its
    // zeros from assign.
    for (size_t k = 0; k < ranked.size() && k < kanjirec::kPhraseRowBytes / 2; ++k) {
      out[2 * k] = static_cast<uint8_t>(ranked[k].second & 0xFF);
      out[2 * k + 1] = static_cast<uint8_t>(ranked[k].second >> 8);
    }
  }
  return true;
}

bool BuildChinesePhraseFile(hanzirec::ESet set, bool fore, const std::vector<std::pair<std::u32string, int64_t>>& words,
                            std::vector<uint8_t>* file, int64_t* dropped, std::string* error) {
  const bool gb = set == hanzirec::ESet::kGb;
  cjk_train::CCodePageDecoder decoder;
  if (!decoder.Open(gb ? "GB2312" : "BIG5-HKSCS", error)) return false;
  const hanzirec::SLayout& l = hanzirec::Layout(set);
  // The hanzi of both levels by Unicode: their codes.
  std::unordered_map<char32_t, uint16_t> codeOf;
  for (int32_t c = 0; c < l.additionalStart; ++c) {
    const uint16_t code = hanzirec::FixedClassCode(set, c);
    char32_t u = 0;
    // emplace keeps the first code if two classes decode to the same character, so the lower class
    // wins.
    if (decoder.Decode(code, &u)) codeOf.emplace(u, code);
  }
  const int32_t rowCount = gb ? hanzirec::kGbPhraseRows : hanzirec::kBig5PhraseRows;
  std::vector<std::unordered_map<uint16_t, int64_t>> rows(static_cast<size_t>(rowCount));
  *dropped = 0;
  std::vector<uint16_t> codes;
  for (const auto& [word, frequency] : words) {
    codes.clear();
    for (const char32_t c : word) {
      const auto found = codeOf.find(c);
      if (found == codeOf.end()) break;
      codes.push_back(found->second);
    }
    // One character outside the map drops the whole word, its other pairs included, because codes
    // is then shorter. An empty word passes with 0 == 0 and adds nothing.
    if (codes.size() != word.size()) {
      ++*dropped;
      continue;
    }
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
      // For a word AB the back file lists B in A's row, and the fore file lists A in B's row.
      const uint16_t owner = fore ? codes[i + 1] : codes[i], listed = fore ? codes[i] : codes[i + 1];
      const int32_t row = hanzirec::PhraseIndex(set, owner);
      // The listed character must have a class below level2Start; the owner only needs a row of
      // its own.
      if (row < 0 || row >= rowCount || hanzirec::HanziClass(set, listed) >= l.level2Start) continue;
      rows[static_cast<size_t>(row)][listed] += frequency;
    }
  }
  file->assign(static_cast<size_t>(rowCount) * hanzirec::kPhraseRowBytes, 0);
  for (int32_t r = 0; r < rowCount; ++r) {
    std::vector<std::pair<int64_t, uint16_t>> ranked;
    for (const auto& [code, weight] : rows[static_cast<size_t>(r)]) ranked.push_back({weight, code});
    // The map's iteration order is unspecified, so equal weights are ordered by B to keep the file
    // from depending on it.
    std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first > y.first : hanzirec::B(x.second) < hanzirec::B(y.second);
    });
    uint8_t* out = file->data() + static_cast<size_t>(r) * hanzirec::kPhraseRowBytes;
    for (size_t k = 0; k < ranked.size() && k < hanzirec::kPhraseRowBytes / 2; ++k) {
      out[2 * k] = static_cast<uint8_t>(ranked[k].second & 0xFF);
      out[2 * k + 1] = static_cast<uint8_t>(ranked[k].second >> 8);
    }
  }
  return true;
}

}  // namespace cjk_phrase
