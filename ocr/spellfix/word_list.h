#pragma once

// The English word list behind the exports: its limits, its reader (which
// the tests and the fuzz target drive on bytes of their own) and the two
// searches with the stem check of inflected forms.

#include "ocr/spellfix/spellfix.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace spellfix {

inline constexpr char kWordListFile[] = "dict.dat";
inline constexpr int32_t kMaxWords = 56305;
inline constexpr int32_t kWordBufferBytes = 521903;  // the words with their terminators
inline constexpr int32_t kMaxToken = 29;             // letters of a word
// Bytes the reader may write and read past the last word's terminator.
inline constexpr int32_t kWordSlack = 32;
inline constexpr char kEndWord[] = "-1";

inline constexpr int32_t kLoaded = 0;
inline constexpr int32_t kNoMemory = -1;
inline constexpr int32_t kCannotOpen = -2;
inline constexpr int32_t kOutOfOrder = -3;

// The order of the list and of its searches: bytes compared after folding
// ASCII capitals to small letters; -1, 0 or 1.
int32_t CompareFolded(const char* a, const char* b);

// Reads a list from its file's bytes and makes it the loaded one (the
// exports' codes). `name` names the file in the message about words out of
// order.
int32_t LoadWordListBytes(const unsigned char* data, size_t size, const char* name, SEngDictionary** handle);
// Reads the list file at path.
int32_t LoadWordListFile(const std::string& path, SEngDictionary** handle);

// The loaded list's words, in order (0 and none when no list is loaded).
int32_t LoadedWordCount();
const char* LoadedWord(int32_t index);

// 1 when the loaded list holds the word; prefix gets the word's length.
// Otherwise 0, and prefix gets the length of the longest start the word
// shares with a list word (letters compared ASCII case aside), so that
// every word longer than that which starts with the same prefix + 1
// letters is known to be missing.
int32_t FindWordWithPrefix(const char* word, int32_t& prefix);
// 1 when a stem of the word (its plural, past, comparative, superlative or
// -ing form) is in the loaded list.
int32_t CheckInflection(const char* word);

}  // namespace spellfix
