// Reads the sources of the segmentation dictionaries (a word list with
// frequencies and parts of speech, the Unihan readings, definitions and
// traditional variants, and our own list of special patterns) and turns them
// into the word records of one code page.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "segmentation/dict_writer.h"

namespace seg::tools {

enum class ECodePage { kGbk, kBig5 };

// UTF-8 to a code page with glibc iconv.
class CCodeConverter {
 public:
  explicit CCodeConverter(ECodePage page);
  ~CCodeConverter();
  CCodeConverter(const CCodeConverter&) = delete;
  CCodeConverter& operator=(const CCodeConverter&) = delete;
  // False when a character has no counterpart in the code page.
  bool Convert(const std::string& utf8, std::string* out);
  // Drops the characters that have no counterpart.
  std::string ConvertLossy(const std::string& utf8);

 private:
  void* cd_;
};

struct SUnihan {
  std::map<char32_t, std::string> reading;     // numbered pinyin, e.g. "shu1"
  std::map<char32_t, std::string> definition;  // English gloss
  std::map<char32_t, std::vector<char32_t>> traditional;
};

struct SSourceWord {
  std::string word;  // UTF-8
  uint32_t frequency = 0;
  std::string tag;   // part-of-speech tag of the word list
};

struct SSpecialSource {
  std::string pattern;    // UTF-8, with the ASCII slot markers
  std::string pos;        // part of speech of its sense line
  std::string meaning;    // template with %0 .. %4
};

struct SHandLists {
  std::vector<std::string> measure_words;  // get a noun sense marked h
  std::vector<std::string> units;          // get a noun sense marked f
  std::vector<std::string> excluded;       // left out of the dictionary
  std::vector<SSpecialSource> patterns;
};

bool ReadBzip2File(const std::string& path, std::string* text, std::string* error);
bool LoadUnihan(const std::string& folder, SUnihan* unihan, std::string* error);
bool LoadWordList(const std::string& path, std::vector<SSourceWord>* words, std::string* error);
bool LoadHandLists(const std::string& path, SHandLists* lists, std::string* error);

// Decodes UTF-8 into code points; false on malformed input.
bool DecodeUtf8(const std::string& s, std::u32string* out);
std::string EncodeUtf8(const std::u32string& s);
// "shū" -> "shu1".
std::string NumberedPinyin(const std::string& marked);

struct SBuildOptions {
  uint32_t min_frequency = 0;
  size_t max_variants = 4;  // traditional spellings generated per word
};

// Dictionary records of one code page.
void MakeRecords(ECodePage page, const std::vector<SSourceWord>& words, const SUnihan& unihan,
                 const SHandLists& lists, const SBuildOptions& options, std::vector<format::SDictWord>* records,
                 std::vector<format::SSpecialWord>* specials);

}  // namespace seg::tools
