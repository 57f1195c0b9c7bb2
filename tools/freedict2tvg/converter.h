#pragma once
// Converts a FreeDict dictionary in dictd form into a signed glossary
// source file: a UTF-8 glossary (type flag 0x8000, charsets 'U'), its
// languages from the dictionary's name, title, description and copyright
// from the 00-database-* entries, and one word record per index line (long
// records, or short ones by option). The headword and its pronunciation
// come from the entry's first line, since the index keys are folded; the
// pronunciation becomes term property 27. Definitions are escaped as markup
// with their line breaks kept.

#include "tools/freedict2tvg/dictd.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace FreeDict {

struct SOptions {
  std::string base;    // the dictionary without ".index" / ".dict.dz"
  std::string output;  // the source file
  std::string tvd;     // also a compiled file, when not empty
  std::string uri;     // the glossary's URI property, when not empty
  bool shortRecords = false;
  int version = 1;
  std::string privateKey;  // the signing pass phrase's record
};

struct SResult {
  uint64_t words = 0;
  uint64_t databaseEntries = 0;
};

// Term property 27 (pronunciation) as a property block with its lead
// byte; empty for an empty pronunciation.
std::string PronunciationBlock(std::string_view pronunciation);

// The language index of a three-letter code of a dictionary's name
// ("eng", "deu" ...); -1 when unknown.
int LanguageIndexOf(std::string_view code);

// The index entries that are no words: "00database..." keys.
bool IsDatabaseEntry(const Dictd::SIndexEntry& entry);

bool Convert(const SOptions& options, SResult& result, std::string& error);

}  // namespace FreeDict
