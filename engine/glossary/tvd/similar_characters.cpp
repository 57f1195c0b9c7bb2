/*
 * Folds text so that spellings differing in case, accents or quote style come out equal, both for
 * byte strings in a given charset and for wide strings. Objects point to a table set shared by
 * charset and language, or to a private copy once a single setter has been called. Byte folding
 * uses the charset's upper half and a sorted index of multi-byte keys, while wide folding uses the
 * Western table up to U+00FF whatever the charset. The UTF-8 key list is itself made by running
 * the wide folding. Output is never longer than its source, and the buffers rely on that.
 */
#include "engine/glossary/tvd/similar_characters.h"

#include "engine/foundation/strings/code_page.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace {

using Half = std::array<uint8_t, 128>;

// One run of an upper-half switch: bytes from..to fold to target, or, when
// ranged, element by element onto target..target + (to - from).
struct SRun {
  uint8_t from;
  uint8_t to;
  uint8_t target;
  bool ranged;
};

// Starts from the identity, so bytes that no run names fold to themselves. Runs must lie within
// 0x80 to 0xFF, because the index is the byte less 0x80. Where runs overlap, the later one wins. A
// target of 0 makes the byte folding drop the character.
template <size_t N>
Half MakeHalf(const SRun (&runs)[N]) {
  Half half{};
  for (int i = 0; i < 128; ++i) {
    half[static_cast<size_t>(i)] = static_cast<uint8_t>(0x80 + i);
  }
  for (const SRun& r : runs) {
    // b is an int because some runs end at 0xFF; a uint8_t would wrap to 0 and the loop would not
    // end.
    for (int b = r.from; b <= r.to; ++b) {
      // With the ranged run 0xE1..0xE9 onto 0xC1, byte 0xE5 gives 0xC1 + 4 = 0xC5. Without ranged
      // the whole run would give 0xC1.
      half[static_cast<size_t>(b - 0x80)] = static_cast<uint8_t>(r.ranged ? r.target + (b - r.from) : r.target);
    }
  }
  return half;
}

// MakeHalf needs an array of at least one run, so a single run that maps 0x80 to itself stands for
// no change.
Half IdentityHalf() {
  const SRun none[] = {{0x80, 0x80, 0x80, false}};
  return MakeHalf(none);
}

// Serves charset 0 and also the basic switch, so a change here reaches the wide folding of every
// charset. 0xC0..0xC5 and 0xE0..0xE5 share the target 0x41, which makes both ranges compare equal.
// 0xE6 goes to 0xC6 instead, the byte that the language lists use as the replacement for AE.
const Half& WesternHalf() {
  static const SRun runs[] = {
      {0x91, 0x92, 0x27, false}, {0x93, 0x94, 0x22, false}, {0xB4, 0xB4, 0x27, false}, {0xC0, 0xC5, 0x41, false},
      {0xC7, 0xC7, 0x43, false}, {0xC8, 0xCB, 0x45, false}, {0xCC, 0xCF, 0x49, false}, {0xD1, 0xD1, 0x4E, false},
      {0xD2, 0xD6, 0x4F, false}, {0xD8, 0xD8, 0x4F, false}, {0xD9, 0xDC, 0x55, false}, {0xDD, 0xDD, 0x59, false},
      {0xE0, 0xE5, 0x41, false}, {0xE6, 0xE6, 0xC6, false}, {0xE7, 0xE7, 0x43, false}, {0xE8, 0xEB, 0x45, false},
      {0xEC, 0xEF, 0x49, false}, {0xF1, 0xF1, 0x4E, false}, {0xF2, 0xF6, 0x4F, false}, {0xF8, 0xF8, 0x4F, false},
      {0xF9, 0xFC, 0x55, false}, {0xFD, 0xFD, 0x59, false}, {0xFE, 0xFE, 0xDE, false}, {0xFF, 0xFF, 0x59, false}};
  static const Half half = MakeHalf(runs);
  return half;
}

// Several bytes meet in one target: 0xB8, 0xDD and 0xE5 all become 0xC5. The targets have to be
// final values, since each byte is looked up only once.
const Half& GreekHalf() {
  static const SRun runs[] = {
      {0x91, 0x92, 0x27, false}, {0x93, 0x94, 0x22, false}, {0xA2, 0xA2, 0xC1, false}, {0xB8, 0xB8, 0xC5, false},
      {0xB9, 0xB9, 0xC7, false}, {0xBA, 0xBA, 0xC9, false}, {0xBC, 0xBC, 0xCF, false}, {0xBE, 0xBE, 0xD5, false},
      {0xBF, 0xBF, 0xD9, false}, {0xC0, 0xC0, 0xC9, false}, {0xDA, 0xDA, 0xC9, false}, {0xDB, 0xDB, 0xD5, false},
      {0xDC, 0xDC, 0xC1, false}, {0xDD, 0xDD, 0xC5, false}, {0xDE, 0xDE, 0xC7, false}, {0xE0, 0xE0, 0xD5, false},
      {0xE1, 0xE9, 0xC1, true},  {0xF1, 0xF9, 0xD1, true},  {0xFA, 0xFA, 0xC9, false}, {0xFB, 0xFB, 0xD5, false},
      {0xFC, 0xFC, 0xCF, false}, {0xFE, 0xFE, 0xD9, false}};
  static const Half half = MakeHalf(runs);
  return half;
}

// Departs from the Western half at 0xD0, 0xDD and 0xDE and at 0xF0, 0xFD and 0xFE: 0xDD and 0xFD,
// for example, give 0x49 here and 0x59 there.
const Half& TurkishHalf() {
  static const SRun runs[] = {
      {0x91, 0x92, 0x27, false}, {0x93, 0x94, 0x22, false}, {0xB4, 0xB4, 0x27, false}, {0xC0, 0xC5, 0x41, false},
      {0xC7, 0xC7, 0x43, false}, {0xC8, 0xCB, 0x45, false}, {0xCC, 0xCF, 0x49, false}, {0xD0, 0xD0, 0x47, false},
      {0xD1, 0xD1, 0x4E, false}, {0xD2, 0xD6, 0x4F, false}, {0xD8, 0xD8, 0x4F, false}, {0xD9, 0xDC, 0x55, false},
      {0xDD, 0xDD, 0x49, false}, {0xDE, 0xDE, 0x53, false}, {0xE0, 0xE5, 0x41, false}, {0xE6, 0xE6, 0xC6, false},
      {0xE7, 0xE7, 0x43, false}, {0xE8, 0xEB, 0x45, false}, {0xEC, 0xEF, 0x49, false}, {0xF0, 0xF0, 0x47, false},
      {0xF1, 0xF1, 0x4E, false}, {0xF2, 0xF6, 0x4F, false}, {0xF8, 0xF8, 0x4F, false}, {0xF9, 0xFC, 0x55, false},
      {0xFD, 0xFD, 0x49, false}, {0xFE, 0xFE, 0x53, false}, {0xFF, 0xFF, 0x59, false}};
  static const Half half = MakeHalf(runs);
  return half;
}

// The gaps in the runs matter: 0xCC, 0xD2, 0xEC and 0xF2 lie inside Western runs but keep their
// own value here, while 0xDD and 0xFD join the run that gives 0x55.
const Half& VietnameseHalf() {
  static const SRun runs[] = {
      {0x91, 0x92, 0x27, false}, {0x93, 0x94, 0x22, false}, {0xB4, 0xB4, 0x27, false}, {0xC0, 0xC5, 0x41, false},
      {0xC7, 0xC7, 0x43, false}, {0xC8, 0xCB, 0x45, false}, {0xCD, 0xCF, 0x49, false}, {0xD0, 0xD0, 0x44, false},
      {0xD1, 0xD1, 0x4E, false}, {0xD3, 0xD6, 0x4F, false}, {0xD8, 0xD8, 0x4F, false}, {0xD9, 0xDD, 0x55, false},
      {0xE0, 0xE5, 0x41, false}, {0xE6, 0xE6, 0xC6, false}, {0xE7, 0xE7, 0x43, false}, {0xE8, 0xEB, 0x45, false},
      {0xED, 0xEF, 0x49, false}, {0xF0, 0xF0, 0x44, false}, {0xF1, 0xF1, 0x4E, false}, {0xF3, 0xF6, 0x4F, false},
      {0xF8, 0xF8, 0x4F, false}, {0xF9, 0xFD, 0x55, false}, {0xFF, 0xFF, 0x59, false}};
  static const Half half = MakeHalf(runs);
  return half;
}

// All of 0xC0..0xD3 gets target 0 and so vanishes from the byte output. Everything else stays,
// including 0x91 to 0x94, which the other language halves fold.
const Half& HebrewHalf() {
  static const SRun runs[] = {{0xC0, 0xD3, 0x00, false}};
  static const Half half = MakeHalf(runs);
  return half;
}

// Mixes three kinds of target: other bytes of the upper half, such as 0xC2 to 0xC7, letters of the
// lower half, such as 0xE0 to 0x41, and 0 for bytes to be dropped.
const Half& ArabicHalf() {
  static const SRun runs[] = {
      {0x91, 0x92, 0x27, false}, {0x93, 0x94, 0x22, false}, {0xC2, 0xC3, 0xC7, false}, {0xC4, 0xC4, 0xE6, false},
      {0xC5, 0xC5, 0xC7, false}, {0xC6, 0xC6, 0xED, false}, {0xDC, 0xDC, 0x00, false}, {0xE0, 0xE0, 0x41, false},
      {0xE2, 0xE2, 0x41, false}, {0xE7, 0xE7, 0x43, false}, {0xE8, 0xEB, 0x45, false}, {0xEE, 0xEF, 0x49, false},
      {0xF0, 0xF3, 0x00, false}, {0xF4, 0xF4, 0x4F, false}, {0xF5, 0xF6, 0x00, false}, {0xF8, 0xF8, 0x00, false},
      {0xF9, 0xF9, 0x55, false}, {0xFA, 0xFA, 0x00, false}, {0xFB, 0xFC, 0x55, false}};
  static const Half half = MakeHalf(runs);
  return half;
}

// The ranged run at the end moves 0xE0..0xFF down by 0x20 onto 0xC0..0xDF. Bytes outside that
// pattern have runs of their own: 0xA5 and 0xB4 both give 0xC3, as 0xE3 does.
const Half& CyrillicHalf() {
  static const SRun runs[] = {
      {0x83, 0x83, 0x81, false}, {0x90, 0x90, 0x80, false}, {0x91, 0x92, 0x27, false}, {0x93, 0x94, 0x22, false},
      {0x9A, 0x9A, 0x8A, false}, {0x9C, 0x9F, 0x8C, true},  {0xA2, 0xA2, 0xA1, false}, {0xA5, 0xA5, 0xC3, false},
      {0xB2, 0xB3, 0x49, false}, {0xB4, 0xB4, 0xC3, false}, {0xB8, 0xB8, 0xA8, false}, {0xBA, 0xBA, 0xAA, false},
      {0xBC, 0xBC, 0xA3, false}, {0xBE, 0xBE, 0xBD, false}, {0xE0, 0xFF, 0xC0, true}};
  static const Half half = MakeHalf(runs);
  return half;
}

// Sources of one target are scattered over the half, so they need many short runs: 0xA3, 0xB3,
// 0xBC, 0xBE, 0xC5 and 0xE5 all give 0x4C.
const Half& EastEuropeanHalf() {
  static const SRun runs[] = {
      {0x8A, 0x8A, 0x53, false}, {0x8C, 0x8C, 0x53, false}, {0x8D, 0x8D, 0x54, false}, {0x8E, 0x8F, 0x5A, false},
      {0x91, 0x92, 0x27, false}, {0x93, 0x94, 0x22, false}, {0x9A, 0x9A, 0x53, false}, {0x9C, 0x9C, 0x53, false},
      {0x9D, 0x9D, 0x54, false}, {0x9E, 0x9F, 0x5A, false}, {0xA3, 0xA3, 0x4C, false}, {0xA5, 0xA5, 0x41, false},
      {0xAA, 0xAA, 0x53, false}, {0xAF, 0xAF, 0x5A, false}, {0xB3, 0xB3, 0x4C, false}, {0xB9, 0xB9, 0x41, false},
      {0xBA, 0xBA, 0x53, false}, {0xBC, 0xBC, 0x4C, false}, {0xBE, 0xBE, 0x4C, false}, {0xBF, 0xBF, 0x5A, false},
      {0xC0, 0xC0, 0x52, false}, {0xC1, 0xC4, 0x41, false}, {0xC5, 0xC5, 0x4C, false}, {0xC6, 0xC8, 0x43, false},
      {0xC9, 0xCC, 0x45, false}, {0xCD, 0xCE, 0x49, false}, {0xCF, 0xD0, 0x44, false}, {0xD1, 0xD2, 0x4E, false},
      {0xD3, 0xD6, 0x4F, false}, {0xD8, 0xD8, 0x52, false}, {0xD9, 0xDC, 0x55, false}, {0xDD, 0xDD, 0x59, false},
      {0xDE, 0xDE, 0x54, false}, {0xE0, 0xE0, 0x52, false}, {0xE1, 0xE4, 0x41, false}, {0xE5, 0xE5, 0x4C, false},
      {0xE6, 0xE8, 0x43, false}, {0xE9, 0xEC, 0x45, false}, {0xED, 0xEE, 0x49, false}, {0xEF, 0xF0, 0x44, false},
      {0xF1, 0xF2, 0x4E, false}, {0xF3, 0xF6, 0x4F, false}, {0xF8, 0xF8, 0x52, false}, {0xF9, 0xFC, 0x55, false},
      {0xFD, 0xFD, 0x59, false}, {0xFE, 0xFE, 0x54, false}};
  static const Half half = MakeHalf(runs);
  return half;
}

// A charset without a case, 253 among them, leaves the upper half alone. For 253 this is needed:
// the index of UTF-8 keys is searched with folded bytes, so lead and trail bytes must fold to
// themselves. The references returned refer to static tables and stay valid.
const Half& SwitchOf(uint8_t charset) {
  static const Half identity = IdentityHalf();
  switch (charset) {
    case 0:
      return WesternHalf();
    case 161:
      return GreekHalf();
    case 162:
      return TurkishHalf();
    case 163:
      return VietnameseHalf();
    case 177:
      return HebrewHalf();
    case 178:
      return ArabicHalf();
    case 204:
      return CyrillicHalf();
    case 238:
      return EastEuropeanHalf();
    default:
      return identity;
  }
}

// The basic switch: a lower half that upper-cases a to z and turns the
// grave accent into an apostrophe, and the Western upper half.
const std::array<uint8_t, 256>& BasicSwitch() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 128; ++i) {
      t[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    // The same target that the Western half gives 0x91, 0x92 and 0xB4, so these all compare equal.
    t[0x60] = 0x27;
    for (int c = 'a'; c <= 'z'; ++c) {
      t[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 0x20);
    }
    const Half& upper = WesternHalf();
    std::copy(upper.begin(), upper.end(), t.begin() + 128);
    return t;
  }();
  return table;
}

// Pairs (source, target) of the wide folding of characters above U+00FF.
const std::vector<std::pair<wchar_t, wchar_t>>& TrivialUnicodeReplacements() {
  // Sources are matched before any upper-casing, so both cases of a letter have to be listed. A
  // source in a new block of 256 characters also needs its block in HasReplacementBlock, or it
  // will not be looked up.
  static const std::vector<std::pair<wchar_t, wchar_t>> pairs = [] {
    std::vector<std::pair<wchar_t, wchar_t>> p;
    auto add = [&p](std::initializer_list<wchar_t> sources, wchar_t target) {
      for (wchar_t s : sources) {
        p.emplace_back(s, target);
      }
    };
    add({0x0102, 0x0103, 0x0104, 0x0105}, 0x41);
    add({0x0106, 0x0107, 0x010C, 0x010D}, 0x43);
    add({0x010E, 0x010F, 0x0110, 0x0111}, 0x44);
    add({0x0118, 0x0119, 0x011A, 0x011B}, 0x45);
    add({0x011E, 0x011F}, 0x47);
    add({0x0130, 0x0131, 0x0406, 0x0456}, 0x49);
    add({0x0139, 0x013A, 0x013D, 0x013E, 0x0141, 0x0142}, 0x4C);
    add({0x0143, 0x0144, 0x0147, 0x0148}, 0x4E);
    add({0x0150, 0x0151, 0x01A0, 0x01A1}, 0x4F);
    add({0x0154, 0x0155, 0x0158, 0x0159}, 0x52);
    add({0x015A, 0x015B, 0x015E, 0x015F, 0x0160, 0x0161}, 0x53);
    add({0x0162, 0x0163, 0x0164, 0x0165}, 0x54);
    add({0x016E, 0x016F, 0x0170, 0x0171, 0x01AF, 0x01B0}, 0x55);
    add({0x0178}, 0x59);
    add({0x0179, 0x017A, 0x017B, 0x017C, 0x017D, 0x017E}, 0x5A);
    add({0x2018, 0x2019}, 0x27);
    add({0x201C, 0x201D}, 0x22);
    // These lie above the range 0x430..0x44F that my_towupper handles, and their distance is 0x50
    // instead of 0x20: 0x0451 becomes 0x0401. 0x0456 is absent because it is folded to 0x49 above.
    for (wchar_t c : {0x0451, 0x0452, 0x0453, 0x0454, 0x0455, 0x0458, 0x0459, 0x045A, 0x045B, 0x045C, 0x045E,
                      0x045F}) {
      p.emplace_back(c, static_cast<wchar_t>(c - 0x50));
    }
    add({0x0490, 0x0491}, 0x0413);
    add({0x0386, 0x03AC}, 0x0391);
    add({0x0388, 0x03AD}, 0x0395);
    add({0x0389, 0x03AE}, 0x0397);
    add({0x038A, 0x0390, 0x03AA, 0x03AF, 0x03CA}, 0x0399);
    add({0x038C, 0x03CC}, 0x039F);
    add({0x038E, 0x03AB, 0x03B0, 0x03CB, 0x03CD}, 0x03A5);
    add({0x038F, 0x03CE}, 0x03A9);
    add({0x0622, 0x0623, 0x0625}, 0x0627);
    add({0x0624}, 0x0648);
    add({0x0626, 0x06CC}, 0x064A);
    return p;
  }();
  return pairs;
}

// Only the wide folding asks this. None of these characters is a source in the replacement pairs,
// so dropping and replacing do not compete.
bool IsDroppedCharacter(wchar_t c) {
  return (c >= 0x05B0 && c <= 0x05C3) || c == 0x0640 || (c >= 0x064B && c <= 0x0652);
}

// Spares the map search for blocks without pairs. The numbers are the high bytes of the sources in
// TrivialUnicodeReplacements; 32 is 0x20, the block of 0x2018 to 0x201D.
bool HasReplacementBlock(wchar_t c) {
  const uint32_t block = static_cast<uint32_t>(c) >> 8;
  return block == 1 || block == 3 || block == 4 || block == 6 || block == 32;
}

// Language lists, keys and replacements in code page 1252.
struct SLanguageEntry {
  const char* key;
  const char* replacement;
};
struct SLanguageList {
  int32_t language;
  std::vector<SLanguageEntry> entries;
};
// Keys must be in upper case, since they are compared with folded or upper-cased text, and a
// replacement may not be longer than its key, since output buffers are only as long as the source.
// A replacement is what the single character folds to: in language 6 SS gives 0xDF, which the
// Western half leaves as it is, so both spellings meet.
const std::vector<SLanguageList>& LanguageLists() {
  static const std::vector<SLanguageList> lists = {
      {1, {{"AE", "\xC6"}, {"OE", "\x8C"}}},
      {6, {{"AE", "A"}, {"EE", "E"}, {"OE", "O"}, {"UE", "U"}, {"SS", "\xDF"}}},
      {4, {{"EE", "E"}}},
      {3, {{"NI", "N"}}},
  };
  return lists;
}

// Encodes values up to 0xFFFF in one to three bytes. 0x0416 gives 0xC0 | 0x10 = 0xD0 and 0x80 |
// 0x16 = 0x96.
std::string Utf8Of(wchar_t c) {
  std::string out;
  const uint32_t u = static_cast<uint32_t>(c);
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
  return out;
}

// The wide keys and replacements need Unicode values, which differ from the bytes in part of the
// code page: byte 0x8C becomes U+0152.
TVO::BaseString<wchar_t> Widen1252(const char* text) {
  TVO::BaseString<wchar_t> out;
  ConvertTextFormat(text, static_cast<uint32_t>(std::strlen(text)), 1252, out);
  return out;
}

}  // namespace

// Works on fixed ranges and so does not depend on the C locale. In each of the four ranges the
// upper-case form lies 32 below: 0x44F gives 0x42F. Other characters come back unchanged.
wchar_t my_towupper(wchar_t c) {
  if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xFE) || (c >= 0x430 && c <= 0x44F) ||
      (c >= 0x3B1 && c <= 0x3C9)) {
    return static_cast<wchar_t>(c - 32);
  }
  return c;
}

// The wide folding changes or drops each of these, but they get no UTF-8 key, so the byte folding
// for charset 253 passes them through as they are.
const std::vector<wchar_t>& CSimilarCharactersMatch::Utf8ListExclusions() {
  static const std::vector<wchar_t> exclusions = {0x0091, 0x0092, 0x0093, 0x0094, 0x00B4,
                                                  0x00D8, 0x00E6, 0x00F8, 0x00FE, 0x05C3};
  return exclusions;
}

// Derives the UTF-8 keys from the wide folding, so a change to the wide tables carries over. It
// can run while SharedTables holds its mutex, so nothing in here may call SharedTables: the mutex
// is not recursive. A default-constructed object keeps to that, as it uses the plain tables.
const std::vector<std::pair<std::string, std::string>>& CSimilarCharactersMatch::Utf8Replacements() {
  static const std::vector<std::pair<std::string, std::string>> list = [] {
    // The wide folding of one character without language replacements.
    const CSimilarCharactersMatch plain;
    std::vector<std::pair<std::string, std::string>> out;
    const auto& excluded = Utf8ListExclusions();
    // These are the code points that take two bytes in UTF-8. Their targets lie below 0x800 too,
    // so a replacement never outgrows its key.
    for (wchar_t c = 0x80; c <= 0x7FF; ++c) {
      TVO::BaseString<wchar_t> one;
      one.assign(1, c);
      TVO::BaseString<wchar_t> folded;
      plain.TranslateSimilarCharacters(one, folded);
      if (folded == one || std::find(excluded.begin(), excluded.end(), c) != excluded.end()) {
        continue;
      }
      // U+00E9 folds to 0x45, so the pair is the bytes 0xC3 0xA9 and the letter E. A dropped
      // character folds to nothing and gets an empty replacement, which deletes it from the byte
      // output.
      out.emplace_back(Utf8Of(c), folded.empty() ? std::string() : Utf8Of(folded[0]));
    }
    return out;
  }();
  return list;
}

CSimilarCharactersMatch::STables::STables() {
  const auto& basic = BasicSwitch();
  std::copy(basic.begin(), basic.end(), folding);
  // Length 1 means that no longer key starts with this byte; the setters raise it.
  std::fill(std::begin(keyLengths), std::end(keyLengths), uint8_t{1});
  for (const auto& [source, target] : TrivialUnicodeReplacements()) {
    characterReplacements.emplace(source, target);
  }
}

const CSimilarCharactersMatch::STables* CSimilarCharactersMatch::PlainTables() {
  // Never freed, like the shared sets, so objects destroyed at exit may
  // still fold.
  static const STables* const plain = new STables();
  return plain;
}

const CSimilarCharactersMatch::STables* CSimilarCharactersMatch::SharedTables(uint8_t charset, int32_t language) {
  // One set per charset and language, kept for the life of the process:
  // there are a few hundred pairs at most, and glossaries of one pair are
  // attached again and again. Each thread remembers the sets it took, so
  // the lock is taken once per thread and pair.
  using Key = std::pair<uint8_t, int32_t>;
  // Needs no lock, because each thread has its own map. The plain pointers in it stay valid since
  // the shared sets are never freed.
  thread_local std::map<Key, const STables*> taken;
  const Key key{charset, language};
  if (const auto it = taken.find(key); it != taken.end()) {
    return it->second;
  }
  static std::mutex mutex;
  static auto* const built = new std::map<Key, std::unique_ptr<const STables>>();
  // Held while a set is built, so threads that ask for the same new pair at once wait and then
  // share one set.
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<const STables>& tables = (*built)[key];
  // The entry is created empty and filled only when the set is complete. If building throws, it
  // stays null and the next call builds again.
  if (tables == nullptr) {
    auto fresh = std::make_unique<STables>();
    fresh->SetCharactersSwitch(charset);
    fresh->SetTranslationMapsForWesternLanguages(language);
    fresh->SetTranslationMapForMultibyteCharsets(charset);
    fresh->IndexByteReplacements();
    tables = std::move(fresh);
  }
  taken.emplace(key, tables.get());
  return tables.get();
}

// Every call makes a fresh copy of the current tables, including an earlier private one, so
// changes by successive setters add up. The reference returned is good until the next call or
// SetInputType replaces the copy.
CSimilarCharactersMatch::STables& CSimilarCharactersMatch::OwnTables() {
  // The tables may be shared with other objects and threads: change a copy.
  auto own = std::make_shared<STables>(*m_tables);
  STables& tables = *own;
  // Set before m_own lets go of the previous copy, so m_tables does not point at freed tables in
  // between.
  m_tables = own.get();
  m_own = std::move(own);
  return tables;
}

CSimilarCharactersMatch::CSimilarCharactersMatch() : m_basic(BasicSwitch().data()), m_tables(PlainTables()) {}

void CSimilarCharactersMatch::SetInputType(uint8_t charset, int32_t language) {
  // Switches to the shared set first and then gives up the private copy, which discards whatever
  // the single setters had changed.
  m_tables = SharedTables(charset, language);
  m_own.reset();
}

void CSimilarCharactersMatch::SetCharactersSwitch(uint8_t charset) { OwnTables().SetCharactersSwitch(charset); }

void CSimilarCharactersMatch::SetTranslationMapsForWesternLanguages(int32_t language) {
  OwnTables().SetTranslationMapsForWesternLanguages(language);
}

void CSimilarCharactersMatch::SetTranslationMapForMultibyteCharsets(uint8_t charset) {
  OwnTables().SetTranslationMapForMultibyteCharsets(charset);
}

// Turns the replacement map into a flat index grouped by first byte, longest key first. The byte
// folding reads only this index, so it must be rebuilt after any change to byteReplacements. With
// the keys AE and OE, byteKeysStart is 0 at 0x41, 1 from 0x42 to 0x4F and 2 from 0x50 on.
void CSimilarCharactersMatch::STables::IndexByteReplacements() {
  byteKeyText.clear();
  byteKeys.clear();
  std::vector<std::pair<unsigned char, SByteKey>> keys;
  for (const auto& [key, replacement] : byteReplacements) {
    // A key of one byte is left out, as single bytes are the work of the folding table.
    if (key.size() < 2) {
      continue;
    }
    // Takes the text size before appending, which is where the key will start; its replacement
    // follows directly after it.
    const SByteKey entry{static_cast<uint32_t>(byteKeyText.size()), static_cast<uint32_t>(key.size()),
                         static_cast<uint32_t>(replacement.size())};
    byteKeyText += key;
    byteKeyText += replacement;
    keys.emplace_back(static_cast<unsigned char>(key[0]), entry);
  }
  // Longest first lets the byte folding stop at the first key that matches.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.length > b.second.length;
  });
  std::fill(std::begin(byteKeysStart), std::end(byteKeysStart), 0u);
  for (const auto& [first, entry] : keys) {
    // Counted one place higher, so that after the summing below the keys of byte b run from
    // byteKeysStart[b] up to, but not including, byteKeysStart[b + 1]. Byte 255 uses element 256.
    ++byteKeysStart[first + 1];
    byteKeys.push_back(entry);
  }
  for (int b = 1; b <= 256; ++b) {
    byteKeysStart[b] += byteKeysStart[b - 1];
  }
}

// Replaces only the upper half; the lower half from the constructor and replacements added earlier
// stay. The guide must follow the same charset, as it decides which bytes are copied as whole
// sequences.
void CSimilarCharactersMatch::STables::SetCharactersSwitch(uint8_t charset) {
  const Half& upper = SwitchOf(charset);
  std::copy(upper.begin(), upper.end(), folding + 128);
  guide.SetCharset(charset);
}

// Adds the list of the language to what is already there. A language without a list adds nothing.
void CSimilarCharactersMatch::STables::SetTranslationMapsForWesternLanguages(int32_t language) {
  for (const SLanguageList& list : LanguageLists()) {
    if (list.language != language) {
      continue;
    }
    for (const SLanguageEntry& e : list.entries) {
      const std::string key = e.key;
      uint8_t& n = keyLengths[static_cast<unsigned char>(key[0])];
      // Keeps the longest length for this first byte; the wide folding uses it to limit how many
      // characters it tries.
      n = std::max<uint8_t>(n, static_cast<uint8_t>(key.size()));
      byteReplacements[key] = e.replacement;
      wideReplacements[Widen1252(e.key)] = Widen1252(e.replacement);
    }
  }
  IndexByteReplacements();
}

void CSimilarCharactersMatch::STables::SetTranslationMapForMultibyteCharsets(uint8_t charset) {
  if (charset != 253) {
    return;
  }
  // Only byte replacements are entered, because the wide folding treats these characters directly.
  for (const auto& [key, replacement] : Utf8Replacements()) {
    uint8_t& n = keyLengths[static_cast<unsigned char>(key[0])];
    n = std::max<uint8_t>(n, static_cast<uint8_t>(key.size()));
    byteReplacements[key] = replacement;
  }
  IndexByteReplacements();
}

// output needs room for length bytes; the number written is returned and no terminator is added.
// unchanged turns false only when a key of several bytes was replaced, not when single bytes were
// folded or dropped.
int CSimilarCharactersMatch::TranslateSimilarCharacters(const unsigned char* source, int length, unsigned char* output,
                                                        bool& unchanged) const {
  const STables& t = *m_tables;
  unchanged = true;
  int i = 0;
  int o = 0;
  while (i < length) {
    const unsigned char s = source[i];
    const unsigned char f = t.folding[s];
    bool replaced = false;
    // The longest key that the folded bytes from here spell out.
    for (uint32_t k = t.byteKeysStart[f]; k < t.byteKeysStart[f + 1] && !replaced; ++k) {
      const SByteKey& key = t.byteKeys[k];
      if (key.length > static_cast<uint32_t>(length - i)) {
        continue;
      }
      const auto* text = reinterpret_cast<const unsigned char*>(t.byteKeyText.data()) + key.at;
      // Starts at 1, since the group searched already guarantees the first byte. In language 6 the
      // source ss folds to SS, matches that key, takes two bytes and writes the one byte 0xDF.
      uint32_t m = 1;
      while (m < key.length && text[m] == t.folding[source[i + static_cast<int>(m)]]) {
        ++m;
      }
      if (m == key.length) {
        std::memcpy(output + o, text + key.length, key.replacementLength);
        i += static_cast<int>(key.length);
        o += static_cast<int>(key.replacementLength);
        unchanged = false;
        replaced = true;
      }
    }
    if (replaced) {
      continue;
    }
    // Asks about the source byte, not the folded one, and only after the key search. A listed
    // UTF-8 character is therefore replaced, while other sequences are copied whole and their
    // trail bytes are not folded as letters.
    const int sequence = t.guide.GetByteSequenceLength(s);
    if (sequence >= 2) {
      // A lead byte at the end of the source copies only what is there.
      const int take = std::min(sequence, length - i);
      std::memcpy(output + o, source + i, static_cast<size_t>(take));
      i += take;
      o += take;
    } else {
      output[o] = f;
      ++i;
      // A zero is written but not counted, so the next byte overwrites it. This is how dropped
      // characters disappear.
      if (f != 0) {
        ++o;
      }
    }
  }
  return o;
}

void CSimilarCharactersMatch::TranslateSimilarCharacters(const TVO::BaseString<wchar_t>& text,
                                                         TVO::BaseString<wchar_t>& output) const {
  if (&text != &output) {
    TranslateSimilarCharacters(text.data(), text.size(), output);
    return;
  }
  // The other overload resizes and fills its output while it still reads the source, so folding a
  // string into itself goes through a temporary.
  TVO::BaseString<wchar_t> out;
  TranslateSimilarCharacters(text.data(), text.size(), out);
  output.swap(out);
}

void CSimilarCharactersMatch::TranslateSimilarCharacters(const wchar_t* text, size_t length,
                                                         TVO::BaseString<wchar_t>& out) const {
  const STables& t = *m_tables;
  // Long enough for any result, as every step writes at most as many characters as it reads; the
  // end of the method cuts it to the real length.
  out.resize(length);
  wchar_t* const w = out.data();
  size_t i = 0;
  size_t o = 0;
  TVO::BaseString<wchar_t> key;
  const auto& basic = BasicSwitch();
  while (i < length) {
    const wchar_t c = text[i];
    // Up to U+00FF the basic switch gives the folded character; only the
    // first letter of a language key (below U+00A0) needs the key search.
    if (FoldLatin1Alone(c, w[o])) {
      ++o;
      ++i;
      continue;
    }
    // The next steps override this in turn: first the replacement pairs, looked up by the original
    // character, then the basic switch for everything below 256.
    wchar_t u = my_towupper(c);
    if (HasReplacementBlock(c)) {
      const auto it = t.characterReplacements.find(c);
      if (it != t.characterReplacements.end()) {
        u = it->second;
      }
    }
    if (static_cast<uint32_t>(c) < 256) {
      u = static_cast<wchar_t>(basic[static_cast<size_t>(c)]);
    }
    const bool dropped = IsDroppedCharacter(c);
    bool replaced = false;
    // The limit of 160 applies to the original character, so an accented letter that folds to A,
    // such as 0xC4, does not start the key AE.
    if (static_cast<uint32_t>(c) < 160 && static_cast<uint32_t>(u) < 256 && t.keyLengths[u] > 1) {
      // Cut to what is left of the text, so a key cannot reach past its end.
      size_t n = std::min<size_t>(t.keyLengths[u], length - i);
      key.assign(n, L'\0');
      for (size_t k = 0; k < n; ++k) {
        key[k] = my_towupper(text[i + k]);
      }
      // Tries the longest key first and stops at two characters, as single ones have been folded
      // above.
      for (size_t m = n; m >= 2 && !replaced; --m) {
        const auto it = t.wideReplacements.find(key.substr(0, m));
        if (it != t.wideReplacements.end()) {
          for (size_t k = 0; k < it->second.size(); ++k) {
            w[o + k] = it->second[k];
          }
          i += m;
          o += it->second.size();
          replaced = true;
        }
      }
    }
    if (replaced) {
      continue;
    }
    w[o] = u;
    ++i;
    // A dropped character has been written to w[o] but is not counted, so the next one takes its
    // place.
    if (!dropped) {
      ++o;
    }
  }
  out.resize(o);
}

// Character by character as TranslateSimilarCharacters folds them: a
// character folded on its own gives its part of the output whatever
// follows, so a difference there is final.
CSimilarCharactersMatch::EFoldedCompare CSimilarCharactersMatch::CompareFolded(
    const wchar_t* text, size_t length, const TVO::BaseString<wchar_t>& folded) const {
  // Repeats the mapping of the wide TranslateSimilarCharacters without building a string, so the
  // two have to be changed together. folded must already be folded text.
  const STables& t = *m_tables;
  size_t o = 0;
  for (size_t i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    wchar_t u = 0;
    if (!FoldLatin1Alone(c, u)) {
      if (static_cast<uint32_t>(c) < 256) {
        // The character may start a language key, whose result depends on what follows, so the
        // caller has to fold the whole text to find out.
        return kFoldedUndecided;
      }
      u = my_towupper(c);
      if (HasReplacementBlock(c)) {
        const auto it = t.characterReplacements.find(c);
        if (it != t.characterReplacements.end()) {
          u = it->second;
        }
      }
      if (IsDroppedCharacter(c)) {
        continue;
      }
    }
    if (o >= folded.size() || folded[o] != u) {
      return kFoldedDiffer;
    }
    ++o;
  }
  // The text is used up; anything left in folded means that it is longer.
  return o == folded.size() ? kFoldedEqual : kFoldedDiffer;
}

// Folds one byte at a time, without the keys or multi-byte sequences that
// TranslateSimilarCharacters handles. Both strings must end in a zero byte.
int CSimilarCharactersMatch::StringCompareIgnoreCaseBasic(const char* left, const char* right) const {
  const STables& t = *m_tables;
  for (size_t k = 0;; ++k) {
    const unsigned char l = t.folding[static_cast<unsigned char>(left[k])];
    const unsigned char r = t.folding[static_cast<unsigned char>(right[k])];
    if (l != r) {
      // The bytes are unsigned, so folded values from 0x80 up sort after the lower half.
      return int{l} - int{r};
    }
    // Stops at the first terminator in either string, so neither is read beyond its end.
    if (left[k] == 0 || right[k] == 0) {
      return left[k] == right[k] ? 0 : int{l} - int{r};
    }
  }
}

std::string CSimilarCharactersMatch::FoldBytes(const std::string& bytes) const {
  // As long as the source, which is enough for any folded result; it is cut to the returned length
  // below.
  std::string out(bytes.size(), '\0');
  bool unchanged = true;
  const int n = TranslateSimilarCharacters(reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<int>(bytes.size()),
                                           reinterpret_cast<unsigned char*>(out.data()), unchanged);
  out.resize(static_cast<size_t>(n));
  return out;
}
