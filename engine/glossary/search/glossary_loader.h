#pragma once
// Installs one compiled glossary file the way the map of installed
// glossaries does (its header checked, its attributes, section table and
// source characters read, its tables cache filled) and attaches a glossary
// search to it. The map itself comes with the content server; tools,
// tests and benchmarks use this meanwhile.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SGlossaryLoadOptions {
  // Bytes of sections the cache may hold; 0 reads every section from the
  // file.
  uint64_t cacheBudget = UINT64_MAX;
  // Whether the cache reads its sections whole at the start or as lookups
  // need them.
  ESectionReading reading = ESectionReading::atOpen;
  const std::vector<CachePriority>* priorities = nullptr;
  CServingTimes* servingTimes = nullptr;
  // The glossary's path on its remote file server (empty: none).
  TVO::BaseString<wchar_t> remotePath;
};

// What installing reads of a compiled glossary file before it builds the
// installed glossary.
struct SGlossaryFileContents {
  SCommonDictionaryAttributes attributes;  // with the file's path and time
  CGlossarySectionsPointer sections;
  TVO::BaseString<wchar_t> sourceCharacters;
  uint32_t headerDateVersion = 0;
  std::string phoneticRules;  // the version of the phonetic rules that made its keys
  // Set by the caller: keep the raw bytes of every glossary property that
  // is present, by property id in id order.
  bool keepProperties = false;
  std::vector<std::pair<int, std::string>> properties;
};

// Reads the file's attributes, section table and source characters; 0 or a
// logged negative code: 0xC0BB0025 when its time cannot be read, 0xC0BB000A
// for a file the reader refuses, 0xC0B60042 when memory runs out. The
// reader's warnings and notes are logged as 0x80BB0009 and 0x40BB0008.
// out starts as a fresh record.
int ReadGlossaryFileContents(const TVO::BaseString<wchar_t>& path, SGlossaryFileContents& out);

// 0 and a new installed glossary (one reference, installation counter 0),
// or a logged negative code: 0xC0BB0025 to 0xC0BB0028 for the header
// check, 0xC0BB000A for a file the reader refuses.
int LoadInstalledGlossary(const TVO::BaseString<wchar_t>& path, const SGlossaryLoadOptions& options,
                          CLookupFileAttributes*& installed);

// Attaches search to the installed glossary and its current cache; the
// search holds its own references. 0 or the negative code of the attach.
int AttachGlossarySearch(CLookupFileAttributes* installed, CGlossarySearch& search, IBSTransContext* context,
                         CNetworkFileReadersVector* servers = nullptr);
