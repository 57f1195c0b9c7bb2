#pragma once

// How a build's words fold and which bytes it has classes for: what the
// dictionary writer, the checks at map time and the tools need of a build,
// without the build itself (a tool makes the files of several builds).

#include <cstdint>

// How the words of a line and of the dictionary fold to small letters.
enum class EWordFold : uint8_t {
  kGreek,     // A-Z and the Greek capitals (code page 1253)
  kAscii,     // A-Z only
  kCyrillic,  // A-Z, the Cyrillic capitals (code page 1251) and Yo
  kLatin1,    // A-Z and the code page 1252 capitals 0xC0-0xDD (the words of a line fold 0xDE too)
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
}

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
