#include "segmentation/longest_match.h"

#include <cstring>
#include <vector>

#include "segmentation/cn_numerals.h"
#include "segmentation/dict_format.h"
#include "segmentation/dictionary.h"
#include "segmentation/named_chars.h"
#include "segmentation/seg_string.h"

namespace seg::HANSEG_NS {

namespace {

// Numbers and Latin words are scanned over at most this many bytes.
constexpr int kScanLimit = 47;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool StartsWithAny(const char* text, std::initializer_list<const char*> chars) {
  for (const char* c : chars) {
    if (ch::starts(text, c)) {
      return true;
    }
  }
  return false;
}

// Classes of a leading double-byte character, looked up by its code.
enum : uint8_t { kOpener = 1, kCapital = 2, kAfterCapital = 4, kNumberAfterYi = 8 };

const std::vector<uint8_t>& CharClasses() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(65536, 0);
    const auto mark = [&t](std::initializer_list<const char*> chars, uint8_t bit) {
      for (const char* c : chars) {
        if (c[0] != '\0') {
          t[(static_cast<size_t>(static_cast<unsigned char>(c[0])) << 8) | static_cast<unsigned char>(c[1])] |= bit;
        }
      }
    };
    mark({ch::kEr, ch::kSan, ch::kSi, ch::kWu, ch::kLiu, ch::kQi, ch::kBa, ch::kJiu, ch::kShi, ch::kNian20,
          ch::kLiang, ch::kLingCircle, ch::kLing, ch::kBai, ch::kBai2, ch::kQian, ch::kQian2, ch::kWan,
          ch::kYiMarker},
         kOpener);
    mark({ch::kYiCap, ch::kErCap, ch::kSanCap, ch::kSiCap, ch::kWuCap, ch::kLiuCap, ch::kQiCap, ch::kBaCap,
          ch::kJiuCap, ch::kShi2},
         kCapital);
    mark({ch::kShi2, ch::kBai, ch::kBai2, ch::kQian, ch::kQian2, ch::kWan, ch::kWan2, ch::kYiMarker, ch::kYuan},
         kAfterCapital);
    // The numerals that may follow 一 within one number.
    mark({ch::kLingCircle, ch::kLing, ch::kYi, ch::kEr, ch::kSan, ch::kSi, ch::kWu, ch::kLiu, ch::kQi, ch::kBa,
          ch::kJiu, ch::kShi, ch::kBai, ch::kQian, ch::kWan, ch::kYiMarker, ch::kBai2, ch::kQian2},
         kNumberAfterYi);
    return t;
  }();
  return table;
}

uint8_t ClassOf(const char* p) {
  if (static_cast<unsigned char>(p[0]) < 0x81 || p[1] == '\0') {
    return 0;
  }
  return CharClasses()[(static_cast<size_t>(static_cast<unsigned char>(p[0])) << 8) |
                       static_cast<unsigned char>(p[1])];
}

// A measure word (a noun sense marked h or f) at text.
bool MeasureWordAt(const char* text) {
  return Dicts().caches->measure_words.Get(text, 0, [text] {
    std::string unused;
    int len = 0;
    return FindMostLongFitWordOf(text, kDicAll, &len, {format::kSenseMeasureWord, format::kSenseNounMarkedF}, 0, &unused, nullptr) != 0;
  });
}

uint32_t SpecSlotOf(const char* key) {
  return format::SCreateOneHash(key, format::GetSpecHashWordLen(key));
}

// True when the main dictionary has no special words in this slot (most
// slots: the special patterns are few), so matching can be skipped.
bool SpecialChainEmpty(uint32_t slot) {
  format::CDictFile* bfp = Dicts().bfp.get();
  if (bfp == nullptr || slot == format::kNone) {
    return true;
  }
  if (const format::CDictIndex* index = bfp->index(); index != nullptr) {
    return index->Chain(slot).empty();
  }
  return false;
}

// True when every pattern in the special-word chain at slot opens with a
// double-byte character other than c, so that none can match a text that
// starts with c (a pattern's leading character is compared first).
bool NoPatternOpensWith(uint32_t slot, const char* c) {
  format::CDictFile* bfp = Dicts().bfp.get();
  if (bfp == nullptr || bfp->index() == nullptr) {
    return false;
  }
  bool none = true;
  ForEachInChain(bfp, slot, [&none, c](const char* key, uint32_t key_len, int32_t) {
    none = key_len >= 2 && IsLead(key[0]) && key[1] != '\0' && !(key[0] == c[0] && key[1] == c[1]);
    return none;
  });
  return none;
}

// Whether no special word can start with the double-byte character whose
// code (lead << 8 | trail) is given: it is not 一, opens no number, and hashes
// to an empty slot of the special-word table or to one whose patterns all
// open with another character. Worked out on first use of each character for
// the open dictionaries, so that opening them costs nothing here and every
// later test is one table load.
bool NoSpecialStart(size_t code) {
  std::vector<uint8_t>& known = Dicts().caches->no_special_start;
  if (known.empty()) {
    known.assign(65536, lookup::kStartUnknown);
  }
  uint8_t& state = known[code];
  if (state == lookup::kStartUnknown) {
    const char c[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), '\0'};
    if (ch::starts(c, ch::kYi) || (ClassOf(c) & (kOpener | kCapital)) != 0) {
      state = lookup::kStartPossible;
    } else {
      const uint32_t slot = SpecSlotOf(c);
      state = SpecialChainEmpty(slot) || NoPatternOpensWith(slot, c) ? lookup::kStartNone : lookup::kStartPossible;
    }
  }
  return state == lookup::kStartNone;
}

// True when no special word can start at text: its first character is a
// double-byte one that opens no number and hashes to an empty slot.
bool NoSpecialWordAt(const char* text) {
  if (!IsLead(text[0]) || text[1] == '\0') {
    return false;
  }
  return NoSpecialStart((static_cast<size_t>(static_cast<unsigned char>(text[0])) << 8) |
                        static_cast<unsigned char>(text[1]));
}

// Emits the first `found` bytes of text as the entry's word, cut to the word
// buffer at a character boundary; returns the number of bytes emitted.
int EmitWord(const char* text, int found, uint8_t mark, LEXICAL* entry) {
  size_t n = static_cast<size_t>(found);
  if (mark == kMarkEightBytes) {
    n = std::min<size_t>(8, std::strlen(text));
  }
  const size_t cut = CutToCharBoundary(text, n, kWordBufferBytes - 1);
  std::memcpy(entry->word, text, cut);
  entry->word[cut] = '\0';
  entry->tag = '0';
  if (mark != kMarkEightBytes) {
    return static_cast<int>(cut);
  }
  return found;
}

}  // namespace

void PrepareSpecialWordStarts() {
  Dicts().caches->no_special_start.assign(65536, lookup::kStartUnknown);
}

int IsChiNumFirstChar(const char* text) {
  if (ch::starts(text, ch::kYi)) {
    if (ch::starts(text + 2, ch::kLiang)) {
      return MeasureWordAt(text + 4) ? 1 : 0;
    }
    if ((ClassOf(text + 2) & kNumberAfterYi) != 0) {
      return 1;
    }
    return text[2] != '\0' && MeasureWordAt(text + 2) ? 1 : 0;
  }
  const uint8_t cls = ClassOf(text);
  if ((cls & kCapital) != 0) {
    return (ClassOf(text + 2) & kAfterCapital) != 0 ? 1 : 0;
  }
  return (cls & kOpener) != 0 ? 1 : 0;
}

int FindFracNumLongWord(const char* text, int* length) {
  const std::string fen_zhi = std::string(ch::kFen) + ch::kZhi;
  // Numbers are scanned over at most kScanLimit bytes, so is their 分之.
  const std::string head(text, std::min(std::strlen(text), static_cast<size_t>(kScanLimit)));
  const int p = Pstrstr(head.c_str(), fen_zhi.c_str());
  if (p <= 0 || p + 4 > kScanLimit || AllDigitCharDenom(text, p) == 0) {
    return 0;
  }
  int n = kScanLimit - (p + 4);
  if (AllDigitCharNumer(text + p + 4, &n) == 0) {
    return 0;
  }
  *length = p + 4 + n;
  return 1;
}

namespace {

int ScanSameChar(const char* text, int mode, int* length);

}  // namespace

int FindlongSameChar(const char* text, int mode, int* length) {
  const int found = Dicts().caches->same_char.Get(text, mode, [text, mode] {
    int len = 0;
    return ScanSameChar(text, mode, &len) != 0 ? len : -1;
  });
  *length = found < 0 ? 0 : found;
  return found < 0 ? 0 : 1;
}

namespace {

int ScanSameChar(const char* text, int mode, int* length) {
  *length = 0;
  if (mode != 1) {
    const auto first = static_cast<unsigned char>(text[0]);
    if (first >= 0x81 || isalpha_B(first) == 0) {
      return 0;
    }
    int i = 1;
    while (i < kScanLimit && static_cast<unsigned char>(text[i]) < 0x81 && text[i] != '"' &&
           isalpha_B(static_cast<unsigned char>(text[i])) != 0) {
      ++i;
    }
    *length = i;
    return 1;
  }
  if (FindFracNumLongWord(text, length) != 0) {
    return 1;
  }
  int end = 0;
  int i = 0;
  bool accepted = false;
  bool took_dian = false;
  while (i < kScanLimit && text[i] != '\0') {
    const char* p = text + i;
    if (took_dian) {
      if (StartsWithAny(p, {ch::kLiang, ch::kLia})) {
        i += 2;
        end = i;
        continue;
      }
      break;
    }
    if (IsLead(*p)) {
      if (i + 2 <= kScanLimit && IsChiNumFirstChar(p) != 0) {
        i += 2;
        end = i;
        accepted = true;
        continue;
      }
      if (accepted && ch::starts(p, ch::kYi)) {
        i += 2;
        end = i;
        continue;
      }
      if (accepted && ch::starts(p, ch::kDian) && IsChiNumFirstChar(p + 2) != 0 &&
          !StartsWithAny(p + 2, {ch::kShi, ch::kLiang, ch::kLia}) && p[2] != '\0' && p[3] != '\0' &&
          p[4] != '\0' && !ch::starts(p + 4, ch::kShi)) {
        i += 2;
        end = i;
        took_dian = true;
        continue;
      }
      break;
    }
    if (IsDigit(*p)) {
      ++i;
      end = i;
      accepted = true;
      continue;
    }
    if (*p == '.' && IsDigit(p[1])) {
      ++i;
      end = i;
      continue;
    }
    if (*p == ',' && IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3]) && p[4] != '\0' && p[5] != '\0' &&
        !IsDigit(p[4])) {
      ++i;
      end = i;
      continue;
    }
    if (*p == '%') {
      ++i;
      end = i;
      continue;
    }
    if (std::strchr(".,;!?#()[^]:-@\"", *p) == nullptr) {
      return 0;  // a number runs into a letter or another sign: no number
    }
    break;
  }
  if (!accepted) {
    return 0;
  }
  *length = end;
  return 1;
}

}  // namespace

namespace {

enum class ERun { kNone, kNumber, kLatin };

// The leading run of a special-word key: Chinese numbers (with 一 after one)
// and ASCII digits make a number; ASCII letters start a Latin run, which goes
// on over single-byte characters. *end receives where the run stops.
ERun LeadingRun(const char* text, int* end) {
  ERun run = ERun::kNone;
  int i = 0;
  while (text[i] != '\0') {
    const char* p = text + i;
    if (IsLead(*p)) {
      if (run != ERun::kLatin && IsChiNumFirstChar(p) != 0) {
        run = ERun::kNumber;
        i += 2;
      } else if (run == ERun::kNumber && ch::starts(p, ch::kYi)) {
        i += 2;
      } else {
        break;
      }
    } else if (IsDigit(*p)) {
      if (run == ERun::kNone) {
        run = ERun::kNumber;
      }
      ++i;
    } else if (isalpha_A(static_cast<unsigned char>(*p)) != 0) {
      if (run == ERun::kNumber) {
        break;
      }
      run = ERun::kLatin;
      ++i;
    } else if (run == ERun::kLatin) {
      ++i;
    } else {
      break;
    }
  }
  *end = i;
  return run;
}

// The kind of the leading run of text alone. LeadingRun never changes a
// run's kind once its first character has set it, so that character decides
// it and the run need not be scanned to its end.
ERun LeadingRunKind(const char* text) {
  if (IsLead(text[0])) {
    return IsChiNumFirstChar(text) != 0 ? ERun::kNumber : ERun::kNone;
  }
  if (IsDigit(text[0])) {
    return ERun::kNumber;
  }
  return isalpha_A(static_cast<unsigned char>(text[0])) != 0 ? ERun::kLatin : ERun::kNone;
}

}  // namespace

std::string ChangeFirstChar(const char* text, size_t max_rest) {
  int i = 0;
  const ERun run = LeadingRun(text, &i);
  const std::string rest(text + i, std::min(std::strlen(text + i), max_rest));
  if (run == ERun::kNumber) {
    return format::kNumberKey + rest;
  }
  if (run == ERun::kLatin) {
    return format::kLatinKey + rest;
  }
  return rest;
}

int IsSpecWord(const char* text, uint32_t* slot, int flags, uint8_t* number_flag) {
  (void)flags;
  *number_flag = 0;
  format::CDictFile* sfp = Dicts().sfp.get();
  if (sfp == nullptr) {
    return 0;
  }
  // The slot hashes only the start of the key: the run's stand-in or, without
  // a run, the text's own first bytes.
  static const uint32_t number_slot = SpecSlotOf(format::kNumberKey);
  static const uint32_t latin_slot = SpecSlotOf(format::kLatinKey);
  const ERun run = LeadingRunKind(text);
  *slot = run == ERun::kNumber ? number_slot : run == ERun::kLatin ? latin_slot : SpecSlotOf(text);
  if (*slot == format::kNone) {
    return 0;
  }
  if (run == ERun::kNumber) {
    uint32_t n = 0;
    int32_t position = 0;
    if (sfp->ReadU32(0, &n) &&
        biSearch(sfp, 4, static_cast<int32_t>(4 * n), static_cast<int32_t>(*slot), &position) >= 0) {
      *number_flag = 1;
    }
  }
  return 1;
}

int FindSpecAttrLongWord(const char* text, int* length, int flags, int code, std::string* replacement,
                         uint8_t* mark) {
  *length = 0;
  if (code == format::kSenseNounPair) {
    int first = 0;
    if (FindMostLongFitWord(text, flags, &first, code, 0, replacement, mark) == 0 || first <= 0) {
      return 0;
    }
    int second = 0;
    if (FindMostLongFitWord(text + first, flags, &second, code, 1, replacement, mark) == 0 || second <= 0) {
      return 0;
    }
    *length = first + second;
    return 1;
  }
  if (FindMostLongFitWord(text, flags, length, code, 0, replacement, mark) == 0 || *length <= 0) {
    return 0;
  }
  return 1;
}

namespace {

bool AddPart(SParts* parts, int start, int end, int kind, std::string replacement = {}) {
  if (parts->count >= kMaxParts) {
    return false;  // patterns with more slots than the part lists hold never match
  }
  parts->starts[parts->count] = start;
  parts->ends[parts->count] = end;
  parts->kinds[parts->count] = kind;
  parts->replacements[parts->count] = std::move(replacement);
  ++parts->count;
  return true;
}

// Matches the pattern element "1x" at text + t; advances t. Unknown "1x"
// elements match nothing.
bool Check1XSpecWord(char x, const char* text, int* t, SParts* parts, int flags, uint8_t* mark) {
  const char* p = text + *t;
  int len = 0;
  std::string replacement;
  switch (x) {
    case '1':
      if (FindlongSameChar(p, 1, &len) == 0) {
        return false;
      }
      break;
    case '2':
    case '3':
    case '4':
    case '6':
      if (FindSpecAttrLongWord(p, &len, flags, format::kSenseFromPatternDigit + (x - '0'), &replacement, mark) == 0) {
        return false;
      }
      break;
    case '5':
      if (IsWeekName(p) == 0) {
        return false;
      }
      len = 2;
      CopyWeekJPString(&replacement, p, 2);
      break;
    default:
      return true;
  }
  if (!AddPart(parts, *t, *t + len - 1, format::kSenseFromPatternDigit + (x - '0'), std::move(replacement))) {
    return false;
  }
  *t += len;
  return true;
}

}  // namespace

int CheckOneDicWordMeaning(const char* text, const char* pattern, SParts* parts, int* spaces, int flags,
                           uint8_t* mark) {
  parts->count = 0;
  int p = 0;
  int t = 0;
  bool after_double = false;
  if (ch::starts(pattern, ch::kYi) && ch::starts(text, ch::kYi) &&
      ((ch::starts(text + 2, ch::kDian) && ch::starts(text + 4, ch::kEr2)) || ch::starts(text + 2, ch::kYue) ||
       ch::starts(text + 2, ch::kShiHour) || ch::starts(text + 2, ch::kDian))) {
    AddPart(parts, 0, 1, kPartYi);
    p = 2;
    t = 2;
    after_double = true;
  }
  while (pattern[p] != '\0') {
    const char c = pattern[p];
    int len = 0;
    std::string replacement;
    if (IsLead(c) && pattern[p + 1] != '\0') {
      if (text[t] != c || text[t + 1] != pattern[p + 1]) {
        return 0;
      }
      p += 2;
      t += 2;
      after_double = true;
      continue;
    }
    const bool at_element_start = p == 0 || pattern[p - 1] == ' ';
    if ((c == 'e' && std::strncmp(pattern + p, format::kLatinKey, format::kIdiomKeyBytes) == 0) ||
        (c == 'n' && std::strncmp(pattern + p, format::kNumberIdiom, format::kIdiomKeyBytes) == 0)) {
      const bool latin = pattern[p] == 'e';
      if (FindlongSameChar(text + t, latin ? 2 : 1, &len) == 0 ||
          !AddPart(parts, t, t + len - 1, latin ? kPartLatin : kPartNumber)) {
        return 0;
      }
      p += static_cast<int>(format::kIdiomKeyBytes);
      t += len;
    } else if (c == '1' && pattern[p + 1] != '\0') {
      if (!Check1XSpecWord(pattern[p + 1], text, &t, parts, flags, mark)) {
        return 0;
      }
      p += 2;
    } else if (c == '2' || (c == '3' && (at_element_start || after_double)) || (c == '4' && at_element_start)) {
      if (FindSpecAttrLongWord(text + t, &len, flags, c - '0', &replacement, mark) == 0 ||
          !AddPart(parts, t, t + len - 1, c - '0', std::move(replacement))) {
        return 0;
      }
      ++p;
      t += len;
    } else if (c == ' ') {
      ++*spaces;
      ++p;
    } else {
      if (text[t] != c) {
        return 0;
      }
      ++p;
      ++t;
    }
    after_double = false;
  }
  return 1;
}

int MatchHashLongWord(const char* text, std::string* sense, int* length, uint32_t slot, int flags,
                      SParts* parts, uint8_t* mark, std::string* matched, std::string* pattern) {
  format::CDictFile* bfp = Dicts().bfp.get();
  if ((flags & kDicMain) == 0 || slot == format::kNone || bfp == nullptr || SpecialChainEmpty(slot)) {
    return 0;
  }
  struct SBest {
    bool found = false;
    std::string matched;
    std::string pattern;
    SParts parts;
    int32_t meaning = -1;
  } best;
  SParts candidate;
  int number = -1;  // bytes of the number at text once a pattern asks; -2 none
  ForEachInChain(bfp, slot, [&](const char* key, uint32_t key_len, int32_t meaning) {
    // A pattern made of a number and then a sign or character compared as it
    // is can match only where the number is followed by that sign, so the
    // others are passed over without matching them part by part.
    if (key_len >= 3 && key[0] == '1' && key[1] == '1' && std::strchr("en1234 ", key[2]) == nullptr &&
        (!IsLead(key[2]) || key[3] != '\0')) {
      if (number == -1) {
        int len = 0;
        number = FindlongSameChar(text, 1, &len) != 0 ? len : -2;
      }
      if (number < 0 || text[number] != key[2] || (IsLead(key[2]) && text[number + 1] != key[3])) {
        return true;
      }
    }
    int spaces = 0;
    uint8_t unused_mark = 0;
    if (CheckOneDicWordMeaning(text, key, &candidate, &spaces, flags, &unused_mark) == 0) {
      return true;
    }
    int n = static_cast<int>(key_len) - spaces;
    std::string covered;
    if (candidate.count > 0) {
      covered = GetInitOrigText(text, candidate.starts, candidate.ends, candidate.kinds, candidate.count - 1, &n);
    } else {
      covered.assign(text, std::min<size_t>(static_cast<size_t>(std::max(n, 0)), std::strlen(text)));
    }
    bool wins = !best.found;
    if (best.found) {
      if (covered.size() != best.matched.size()) {
        wins = covered.size() > best.matched.size();
      } else if (candidate.count != best.parts.count) {
        wins = candidate.count < best.parts.count;
      } else if (spw_cpy(key, best.pattern.c_str()) != 0) {
        wins = true;
      } else if (candidate.count == 1 && candidate.kinds[0] == format::kSenseNumber &&
                 best.parts.kinds[0] != format::kSenseNumber) {
        wins = true;
      }
    }
    if (wins) {
      best.found = true;
      best.matched = covered;
      best.pattern.assign(key, key_len);
      best.parts = candidate;
      best.meaning = meaning;
    }
    return true;
  });
  if (!best.found) {
    return 0;
  }
  sense->clear();
  GetWordAllMean(bfp, best.meaning, sense);
  *length = static_cast<int>(best.matched.size());
  *parts = best.parts;
  *matched = best.matched;
  // A number with its measure word, ending in 个, keeps no overlap mark.
  if (best.pattern == std::string(format::kNumberIdiom) + " 14" && best.matched.size() >= 2 &&
      ch::starts(best.matched.c_str() + best.matched.size() - 2, ch::kGe)) {
    *mark = 0;
    if (const size_t tilde = sense->find('~'); tilde != std::string::npos) {
      sense->erase(tilde, 1);
    }
  }
  if (pattern != nullptr) {
    *pattern += best.pattern;
  }
  return 1;
}

void GetJPStrFromInterResult(const char* text, std::string_view meaning_template, std::string* out,
                             const SParts& parts) {
  out->clear();
  for (size_t i = 0; i < meaning_template.size(); ++i) {
    const char c = meaning_template[i];
    const char d = i + 1 < meaning_template.size() ? meaning_template[i + 1] : '\0';
    if (c != '%' || d < '0' || d > '4' || d - '0' >= parts.count) {
      out->push_back(c);
      continue;
    }
    const int k = d - '0';
    std::string piece = parts.replacements[k];
    if (piece.empty()) {
      int len = 0;
      ReplaceNumericChar(text, &piece, &len, parts.starts[k], parts.ends[k]);
      if (piece.empty()) {
        piece.assign(text + parts.starts[k], static_cast<size_t>(parts.ends[k] - parts.starts[k] + 1));
      }
    }
    if (!out->empty() && out->back() != ' ') {
      out->push_back(' ');
    }
    *out += piece;
    ++i;
  }
}

int GetFinalResult(const char* text, const std::string& sense, const SParts& parts,
                   const std::string& matched, std::string* out) {
  out->clear();
  const std::string_view all(sense);
  std::string filled;
  size_t start = 0;
  while (start < all.size()) {
    size_t cr = all.find('\r', start);
    if (cr == std::string_view::npos) {
      cr = all.size();
    }
    std::string_view line = all.substr(start, cr - start);
    start = cr + 2;
    // A line is read as a C string: it ends at a NUL.
    line = line.substr(0, line.find('\0'));
    std::string_view fields[4];  // part of speech, word, attribute, meaning
    if (DecodeView(line, fields) <= 0) {
      continue;
    }
    GetJPStrFromInterResult(text, fields[3], &filled, parts);
    out->append(fields[0]).append(1, '\\').append(matched).append(1, '\\').append(fields[2]).append(1, '\\');
    out->append(filled).append("\r\n");
  }
  return 1;
}

namespace {

// FindSpecLongWord; with longer_than >= 0, a special word of at most that many
// bytes is not wanted, so 0 comes back before its information is built.
int SpecLongWord(const char* text, SENONEWORD* info, int* length, int flags, uint8_t* mark, int longer_than) {
  *length = 0;
  if (NoSpecialWordAt(text)) {
    return 0;
  }
  uint32_t slot = 0;
  uint8_t number_flag = 0;
  // The file tells nothing without the special-word list; a slot is always
  // computed otherwise, so there is nothing to retry.
  if (IsSpecWord(text, &slot, flags, &number_flag) == 0) {
    return 0;
  }
  const char* subject = text;
  static const uint32_t yi_slot = SpecSlotOf(ch::kYi);
  static const uint32_t number_slot = SpecSlotOf(format::kNumberIdiom);
  const bool starts_yi = ch::starts(subject, ch::kYi);
  if (number_flag != 0 ? SpecialChainEmpty(starts_yi ? yi_slot : slot) && SpecialChainEmpty(number_slot)
                       : SpecialChainEmpty(slot)) {
    return 0;
  }
  std::string sense;
  std::string matched;
  SParts parts;
  int len = 0;
  uint8_t local_mark = *mark;
  bool ok = false;
  // The slot of the first try; a number tries the number patterns after it.
  const uint32_t first = number_flag != 0 && starts_yi ? yi_slot : slot;
  if (number_flag != 0) {
    ok = MatchHashLongWord(subject, &sense, &len, first, flags, &parts, &local_mark, &matched, nullptr) != 0;
    if (!ok) {
      ok = MatchHashLongWord(subject, &sense, &len, number_slot, flags, &parts, &local_mark, &matched,
                             nullptr) != 0;
    }
  } else {
    ok = MatchHashLongWord(subject, &sense, &len, first, flags, &parts, &local_mark, &matched, nullptr) != 0;
  }
  if (!ok) {
    return 0;
  }
  std::string sense2;
  std::string matched2;
  SParts parts2;
  bool second = false;
  // A text that starts with 一 is tried in 一's slot as well, unless the first
  // try was made there: the same try finds the same word, never a longer one.
  if (starts_yi && first != yi_slot) {
    int len2 = 0;
    uint8_t mark2 = local_mark;
    if (MatchHashLongWord(subject, &sense2, &len2, yi_slot, flags, &parts2, &mark2, &matched2, nullptr) != 0 &&
        len2 > len) {
      len = len2;
      local_mark = mark2;
      second = true;
    }
  }
  if (longer_than >= 0 && len <= longer_than) {
    return 0;
  }
  std::string lines;
  if (second) {
    GetFinalResult(subject, sense2, parts2, matched2, &lines);
  } else {
    GetFinalResult(subject, sense, parts, matched, &lines);
  }
  if (MemToWordinfo(lines.c_str(), info, &local_mark) == 0) {
    return 0;
  }
  *mark = local_mark;
  *length = len;
  return len > 0 ? 1 : 0;
}

}  // namespace

int FindSpecLongWord(const char* text, SENONEWORD* info, int* length, int flags, uint8_t* mark) {
  return SpecLongWord(text, info, length, flags, mark, -1);
}

int FindLongWord(const char* text, LEXICAL* entry, SENONEWORD* info, int* length, uint8_t* mark, int flags) {
  int found = 0;
  *mark = 0;
  int l1 = 0;
  int l2 = 0;
  int l3 = 0;
  int l4 = 0;
  format::GetHashWordLen(text, &l1, &l2, &l3, &l4);
  // A table whose keys cannot start the text is not searched at all.
  const uint64_t text8 = format::BytePrefix(text);
  const format::CDictIndex* filter = TableFilter();
  const auto lookup = [&](int table, int n, SENONEWORD* into, int* len, uint8_t* attribute) {
    return FindInTable(table, text, n, text8, filter, flags, into, len, attribute);
  };
  // A table's fingerprints are read only when its lookup is due: a word
  // found in a table of longer keys makes the later tests needless.
  const bool three = (l4 > 0 || l3 > 0) && TableMayMatch(filter, 3, text8);
  for (const int n : {l4, l3}) {
    if (found > 0 || n <= 0 || !three) {
      continue;
    }
    int len = 0;
    lookup(3, n, info, &len, mark);
    if (len > 0) {
      found = len;
      SENONEWORD scratch;
      int spec_len = 0;
      uint8_t spec_mark = 0;
      // Only a longer special word replaces the word found.
      if (SpecLongWord(text, &scratch, &spec_len, flags, &spec_mark, found) != 0 && spec_len > found) {
        *info = std::move(scratch);
        found = spec_len;
        *mark = spec_mark;
      }
    }
  }
  if (found == 0 && flags != 1 && !NoSpecialWordAt(text)) {
    int spec_len = 0;
    if (FindSpecLongWord(text, info, &spec_len, flags, mark) != 0 && spec_len > 0) {
      found = spec_len;
      if (l2 > 0 && spec_len <= l2 && TableMayMatch(filter, 2, text8)) {
        SENONEWORD scratch;
        int len = 0;
        uint8_t word_mark = 0;
        lookup(2, l2, &scratch, &len, &word_mark);
        if (len > 0) {
          *info = std::move(scratch);
          found = len;
          *mark = word_mark;
        }
      }
    }
  }
  if (found == 0 && l2 > 0 && TableMayMatch(filter, 2, text8)) {
    lookup(2, l2, info, &found, mark);
  }
  if (found == 0 && l1 > 0 && TableMayMatch(filter, 1, text8)) {
    lookup(1, l1, info, &found, mark);
  }
  if (found > 0) {
    found = EmitWord(text, found, *mark, entry);
    if (info->headword_count > 0) {
      info->headword.flag = '0';
    }
    *length = found;
    return found;
  }
  *length = 0;
  return -2;
}

}  // namespace seg::HANSEG_NS
