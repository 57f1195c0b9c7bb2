#pragma once
// Test-only: builds compiled glossary files from a description in code, laid
// out as the compiler lays them out (header, 16-entry section table, the
// sections from offset 364 in the compiler's physical order, word records
// grouped by bucket), and also in the forms the compiler never writes: 32-bit
// section tables and short records. It reports where every section and
// record went, so that a test can damage one field. Not part of any product
// library.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct STVDFixtureDefinition {
  std::string text;
  std::string properties;  // the term-property block, as stored after unscrambling
  // Short records only: a prefix makes the record's flags 0.
  std::optional<std::string> prefix;
  // Word records (by text) that list this definition besides its term's.
  std::vector<std::string> alsoListedBy = {};
  // The word whose record the definition names as its source word; empty:
  // its term's record.
  std::string sourceWord = {};
};

struct STVDFixtureTerm {
  // Words are separated by single spaces; more than one word makes an
  // expression whose words get records of their own. A word that starts
  // with '/' carries a mark.
  std::string text;
  uint8_t caseFlag = TVDFormat::kWordCaseInsensitive;  // 0x20, 0x40 or 0
  std::vector<STVDFixtureDefinition> definitions;
  // One word record for the whole text, spaces included (no expression).
  bool singleWord = false;
};

struct STVDFixtureFile {
  std::string name;
  std::string bytes;
};

struct STVDFixtureSequenceEntry {
  std::u16string term;
  std::u16string key;
};

struct STVDFixture {
  uint32_t stamp = TVDFormat::kStamp64;
  uint32_t dateVersion = 0;
  uint32_t compilerVersion = TVDFormat::kCompilerVersion;
  // The phonetic rules' version text recorded in the header (none when empty).
  std::string phoneticRules;
  uint32_t bytesPerPointer = 4;
  // 0: the number of word records.
  uint32_t wordEntries = 0;
  std::string publicKey;
  std::map<uint16_t, std::string> properties;
  std::vector<STVDFixtureTerm> terms;
  std::vector<STVDFixtureFile> files;
  // Empty: one entry (without key) per term that has definitions, its text
  // decoded from UTF-8.
  std::vector<STVDFixtureSequenceEntry> wordsSequence;
  // The similar-character folding applied before hashing; identity when unset.
  std::function<std::string(const std::string&)> fold;
  // Sections given byte for byte in place of what the writer would make.
  std::map<uint32_t, std::string> rawSections;
  // Sections padded with zero bytes (a hole in a file) up to this size, to
  // reach the pointer-width thresholds without writing gigabytes.
  std::map<uint32_t, uint64_t> minimumSectionSizes;
};

// One stretch of file bytes; the gaps between chunks are holes of zeros.
struct STVDFixtureChunk {
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct STVDFixtureImage {
  std::vector<STVDFixtureChunk> chunks;
  uint64_t fileSize = 0;
  // Absolute extent of every section.
  std::vector<STVDTableEntry> sections;
  SLookupOffsetSizes widths;
  uint32_t buckets = 0;
  // Offsets inside the word-record section (12, or 3 for short records),
  // by the term or word text as given (marks removed).
  std::unordered_map<std::string, uint64_t> wordRecords;
  // Offsets inside the definition section (13, or 4), in the order of the
  // terms' definitions.
  std::vector<uint64_t> definitionRecords;

  // The whole file (holes as zeros).
  std::vector<uint8_t> Flatten() const;
  uint64_t SectionOffset(uint32_t section) const { return sections.at(section).offset; }
  uint64_t SectionSize(uint32_t section) const { return sections.at(section).size; }
  // Absolute file position of a word record.
  uint64_t WordRecordPosition(const std::string& text) const;
  // Overwrites bytes of the image at an absolute position (inside a chunk).
  void Patch(uint64_t position, const std::vector<uint8_t>& bytes);
};

STVDFixtureImage BuildTVDFixture(const STVDFixture& description);

// Writes the image as a file (holes stay holes). The one place where fixture
// files are written, so that the write can move to another file layer.
bool WriteTVDFixtureFile(const TVO::BaseString<wchar_t>& path, const STVDFixtureImage& image);

// A small glossary with every kind of record: properties, two terms with
// definitions and term properties, a two-word expression with a marked word,
// an embedded file and a words sequence with keys. Used by tests, the dump
// tool's golden outputs and the fuzz seeds.
STVDFixture MakeSampleFixture();
