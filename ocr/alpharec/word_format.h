#pragma once

// How a build's words fold and which bytes it has classes for: what the
// dictionary writer, the checks at map time and the tools need of a build,
// without the build itself (a tool makes the files of several builds).

#include <cstdint>
#include <initializer_list>

// How the words of a line and of the dictionary fold to small letters.
enum class EWordFold : uint8_t {
  kGreek,     // A-Z and the Greek capitals (code page 1253)
  kAscii,     // A-Z only
  kCyrillic,  // A-Z, the Cyrillic capitals (code page 1251) and Yo
  kLatin1,    // A-Z and the code page 1252 capitals 0xC0-0xDD (the words of a line fold 0xDE too)
  kTurkish,   // A-Z and the code page 1254 capitals Ç Ğ Ö Ü İ Ş, each by 0x20 (so İ folds to ı, I to i)
  kCentral,   // A-Z and the code page 1250 capitals, each to its small letter (ß stays)
};

// The folded form of every byte.
inline void MakeFoldBytes(EWordFold fold, uint8_t* to) {
  for (int32_t c = 0; c < 256; ++c) {
    bool capital = c >= 'A' && c <= 'Z';
    if (fold == EWordFold::kGreek) capital = capital || (c >= 0xC1 && c <= 0xDB);
    if (fold == EWordFold::kCyrillic) capital = capital || (c >= 0xC0 && c <= 0xDF);
    if (fold == EWordFold::kLatin1) capital = capital || (c >= 0xC0 && c <= 0xDD);
    to[c] = static_cast<uint8_t>(capital ? c + 0x20 : c);
  }
  if (fold == EWordFold::kCyrillic) to[0xA8] = 0xB8;  // Yo
  if (fold == EWordFold::kTurkish) {
    for (uint8_t c : {0xC7, 0xD0, 0xD6, 0xDC, 0xDD, 0xDE}) to[c] = static_cast<uint8_t>(c + 0x20);
  }
  if (fold == EWordFold::kCentral) {
    // Š Ś Ť Ž Ź, Ł, Ą, Ş, Ľ, Ż, then Ŕ to Ţ; the multiplication sign 0xD7 has
    // no letters, and ß (0xDF) no capital.
    for (uint8_t c : {0x8A, 0x8C, 0x8D, 0x8E, 0x8F}) to[c] = static_cast<uint8_t>(c + 0x10);
    to[0xA3] = 0xB3;
    to[0xA5] = 0xB9;
    to[0xAA] = 0xBA;
    to[0xBC] = 0xBE;
    to[0xAF] = 0xBF;
    for (int32_t c = 0xC0; c <= 0xDE; ++c) {
      if (c != 0xD7) to[c] = static_cast<uint8_t>(c + 0x20);
    }
  }
}

// Compares n bytes of two words after folding: -1, 0 or 1.
inline int32_t CompareFoldedBytes(const uint8_t* fold, const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t x = fold[static_cast<uint8_t>(a[i])], y = fold[static_cast<uint8_t>(b[i])];
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

// Whether count words of length bytes from group are in the order of the
// folded bytes (fold: 256 entries); bytesAfter is how many bytes may be read
// from group on (at least count x length), for the wide comparison.
bool FoldedGroupSorted(const uint8_t* group, int64_t count, int32_t length, int64_t bytesAfter, const uint8_t* fold);

struct SWordFormat {
  const uint16_t* code2Index;  // 256 entries: the class of each code, classCount or more for none
  int32_t classCount;
  EWordFold fold;
  int32_t maxLength;           // longest word searched (2 to 30)
  bool storeFolded;            // words are stored folded (else as first spelled)
};

// Checks a word dictionary image of a format: a header of 32 words,
// offsets inside the file and increasing, whole words, each length group in
// the folded order. False with a reason.
bool CheckWordImage(const uint8_t* data, uint32_t size, const SWordFormat& format, const char** reason);
// Searches a checked image: 1 found, -1 not found, -2 not searchable (a
// length outside 2 to the format's longest).
int32_t SearchWordImage(const uint8_t* data, uint32_t size, const SWordFormat& format, const char* word);
