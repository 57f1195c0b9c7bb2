#pragma once
// The Hebrew morphology dictionary made from a hunspell Hebrew word list:
// every form of the list becomes a term whose definition carries its
// analysis record (term property 16) and has the term itself as base form.
//
// What the records say, in the codes the Hebrew analyser reads:
//   - every form carries the no-suffix code, so that it is found as it
//     stands, behind the particles its flags allow;
//   - the particles that none of its prefix flags adds (bet, kaf, lamed,
//     mem, he, vav, shin) are its restriction codes;
//   - a form W that, with a noun suffix, gives another form of the list
//     (the analyser's suffix table read backwards: the suffix cut off a form
//     and a candidate builder applied to the stem) carries the code that
//     builder's test needs, so that the suffixed form finds W;
//   - a verb root gets a root record of its own when the conjugation
//     patterns derive at least three forms of the list from it: the codes
//     of the patterns that derive at least two of them.

#include "tools/inflect/hunspell_files.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace HebrewDict {

// The restriction bits (feature word 2) of a form with these flags.
uint32_t ParticleRestrictions(const Inflect::SAffixFile& affixes, const Inflect::FlagSet& flags);

// Terms in code page 1255, each with its codes (sorted, no repeats).
struct SHebrewDictionary {
  std::map<std::string, std::vector<uint16_t>> forms;
  std::map<std::string, std::vector<uint16_t>> roots;
  size_t entries = 0;        // word-list entries read
  size_t unconvertible = 0;  // entries code page 1255 cannot hold, left out
  size_t suffixed = 0;       // forms that another form finds through a suffix
};

// Called now and then with the step's name and how far it is.
using ProgressFunction = std::function<void(const char* step, size_t done, size_t total)>;

void BuildHebrewDictionary(const Inflect::SAffixFile& affixes, const std::vector<Inflect::SDictionaryEntry>& entries,
                           SHebrewDictionary& out, const ProgressFunction& progress = {});

// The analysis records: a form's (kind 1, spelling byte 0) and a root's
// (kind 0); codes as 16-bit little-endian numbers.
std::string FormRecord(const std::vector<uint16_t>& codes);
std::string RootRecord(const std::vector<uint16_t>& codes);
// The record of a form that is also a root. The analyser takes one record
// from each word record, reading a form's codes from byte 2 and a root's
// from byte 1, and a record of kind 2 both ways: the form's codes come
// first, each with a nonzero low byte, so that read from byte 1 they pair
// into numbers above 255, which carry no bits; then one byte 0x7F and the
// root's codes, which read from byte 2 pair into numbers above 255 (or into
// code 127, a bit the noun analysis never tests).
std::string CombinedRecord(const std::vector<uint16_t>& formCodes, const std::vector<uint16_t>& rootCodes);

// Every term with its one record, in term order.
std::map<std::string, std::string> TermRecords(const SHebrewDictionary& dictionary);

struct SWriteOptions {
  std::string output;
  std::string privateKey;  // private-key record that signs the file
  std::string uri = "hebdict!he-morph";
  std::string title = "Hebrew morphology";
};

// Writes the glossary source: source and target language 14, code page
// 1255, type flag 0x2000; one long word per form and per root.
bool WriteHebrewDictionary(const SHebrewDictionary& dictionary, const SWriteOptions& options, std::string& error);

}  // namespace HebrewDict
