#pragma once
// Builds a word entry the way both word-entry strategies store it, so that
// the in-memory and the low-memory build write the same glossary: the
// hashed text (identifiers removed from expressions), its folded form and
// CRC-32, the Unicode form after the entry, the entry's flags and its 8-byte
// header (hash, entry number).

#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/compiler/word_pointers_builder.h"
#include "engine/glossary/tvd/similar_characters.h"

#include <cstdint>
#include <vector>

class CCommonLookupBuilder;

// Buffers one strategy reuses from entry to entry.
struct SWordEntryScratch {
  std::vector<unsigned char> withoutIds;
  std::vector<unsigned char> folded;
  TVO::BaseString<wchar_t> form;
};

// The new entry, from the writer's source allocator (released again when
// building it throws).
SSourceLinks* MakeWordEntry(CCommonLookupBuilder& writer, const CSimilarCharactersMatch& folding,
                            SWordEntryScratch& scratch, uint32_t entryNumber, int inputIndex, uint8_t recordFlags,
                            bool mainTerm, bool add, const SCommonStringPointer& term, int hashedExtent,
                            CExpWordsPosition* words, int reserve);
