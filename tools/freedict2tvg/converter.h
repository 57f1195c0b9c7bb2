#pragma once
// Converts a FreeDict dictionary in dictd form into a signed glossary
// source file: a UTF-8 glossary (type flag 0x8000, charsets 'U'), its
// languages from the dictionary's name, title, description and copyright
// from the 00-database-* entries, a URI of its own, and one word record per
// entry (long records, or short ones by option).
//
// Several index lines may point to one entry ("went" and "gone" to the
// entry of "go", "ocd" to "obsessive-compulsive disorder"); the entry is
// written once, and every form it is to be found under becomes an
// alternate form of its word: the other variants of its headword, the
// headword without its placeholders, the forms listed beside the
// pronunciation, inflected forms when a source of them is given, and every
// index key a lookup would not otherwise reach. The pronunciation becomes
// term property 27, the text glossary markup (freedict_entry.h).

#include "tools/freedict2tvg/dictd.h"
#include "tools/freedict2tvg/freedict_entry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace FreeDict {

// Inflected forms of a headword (plurals, verb forms ...) that are to find
// its entry too.
class IInflectedForms {
public:
  virtual ~IInflectedForms() = default;
  virtual std::vector<std::string> FormsOf(const std::string& headword) const = 0;
};

struct SOptions {
  std::string base;    // the dictionary without ".index" / ".dict.dz"
  std::string output;  // the source file
  std::string uri;     // the glossary's URI; DefaultUri(base) when empty
  bool shortRecords = false;
  int version = 1;
  std::string privateKey;                       // the signing pass phrase's record
  const IInflectedForms* inflections = nullptr;  // not owned; none when null
};

struct SResult {
  uint64_t indexLines = 0;  // index lines of words (the 00-database-* ones aside)
  uint64_t words = 0;       // word records: the entries those lines point to
  uint64_t alternates = 0;  // alternate forms of the words
  uint64_t keyAlternates = 0;  // of them, index keys no other form reaches
  uint64_t databaseEntries = 0;
  std::string uri;
};

// The term and alternate forms of one entry.
struct SWordForms {
  std::string term;
  std::vector<std::string> alternates;
  uint64_t keyAlternates = 0;
};

// Term property 27 (pronunciation) as a property block with its lead
// byte; empty for an empty pronunciation.
std::string PronunciationBlock(std::string_view pronunciation);

// The language index of a three-letter code of a dictionary's name
// ("eng", "deu" ...); -1 when unknown.
int LanguageIndexOf(std::string_view code);

// The index entries that are no words: "00database..." keys.
bool IsDatabaseEntry(const Dictd::SIndexEntry& entry);

// "FreeDict!freedict-eng-deu!eng-deu" for ".../freedict-eng-deu": one URI
// per dictionary, so that glossaries made from different dictionaries
// install side by side whatever key signs them.
std::string DefaultUri(const std::string& base);
// The source language's code of a FreeDict name ("eng" for
// ".../freedict-eng-deu"); empty when the name holds none.
std::string SourceLanguageCode(const std::string& base);

// A text folded as every lookup folds it: lower case, runs of spaces one.
// Lookups differ in how they take punctuation ("wall-eyed" is found as
// "wall eyed", "time?" is not "time"), so an index key that differs from
// every form of its entry in anything more gets a form of its own.
std::wstring LookupFold(std::string_view text);

// Adds the forms under which one variant of a headword is to be found as
// well: without its placeholders, without the "to " of an infinitive, and
// its inflected forms.
void AddHeadwordAlternates(const std::string& variant, const IInflectedForms* inflections,
                           std::vector<std::string>& alternates);

// Marks each word of a term of several words that has inflected forms with
// a leading '/': the compiled expression then also matches those forms
// ("houses of worship" finds "house of worship"), since each form is a word
// of its own whose definitions name the marked word as their source word.
// A term of one word, a word marked already and a term holding anything but
// words (letters, digits, '-', '\'' and the marks) and blanks stay as they are.
void MarkInflectedWords(std::string& term, const IInflectedForms& inflections);

// The term and alternates of an entry that the index lines `keys` point to;
// with inflections, the words of its terms of several words are marked.
SWordForms FormsOfEntry(const SEntry& entry, const std::vector<std::string_view>& keys,
                        const IInflectedForms* inflections);

// A file that must be there: its absence, or a folder in its place, fails
// with the path and the reason ("x.index: No such file or directory").
bool CheckInputFile(const std::string& path, std::string& error);

bool Convert(const SOptions& options, SResult& result, std::string& error);

}  // namespace FreeDict
