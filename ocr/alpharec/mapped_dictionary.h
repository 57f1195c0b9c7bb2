#pragma once

// A data file of the library mapped from its folder and checked before any
// search reads it. The file comes from outside: a damaged one counts as
// absent, and says so once as a note ("LIBRARY: PATH refused: REASON"),
// rather than steering the searches outside the mapping.

#include <cstdint>

struct SMappedDictionary {
  void* address = nullptr;
  uint32_t handle = 0;
  uint32_t length = 0;
};

// Answers whether the image can be searched; otherwise sets *reason.
using DictionaryImageCheck = bool (*)(const uint8_t* image, uint32_t length, const char** reason);

// Maps fileName of the library's data folder, tagged tag, and keeps it when
// check accepts it. True with the mapping in *dict; false with *dict empty
// when the folder is unknown, the file missing or refused. An already
// mapped *dict is kept as it is.
bool MapCheckedDictionary(const char* fileName, const char* tag, DictionaryImageCheck check,
                          SMappedDictionary* dict);

// Unmaps and empties *dict; an empty one is left alone.
void UnmapDictionary(SMappedDictionary* dict);
