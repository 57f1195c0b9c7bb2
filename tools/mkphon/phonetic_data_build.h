#pragma once
// Building the phonetic data file from the project's texts: a manifest names
// each language's configuration and rules texts and each character set's data
// text; texts are UTF-8 and are stored in the character set that the
// language's configuration names. Shared by tvo-mkphon and tvo-phonkey.

#include "engine/linguistics/corrections/phonetic/phonetic_data_source.h"

#include <cstdint>
#include <string>
#include <vector>

class IBServerReg;

namespace PhoneticBuild {

struct SLanguage {
  int32_t number = 0;
  std::string configuration;  // in the language's character set
  std::string rules;          // empty when the language has none
  bool hasRules = false;
};

struct SCharset {
  std::string name;
  std::string data;
};

struct SData {
  std::vector<SLanguage> languages;
  std::vector<SCharset> charsets;
};

bool ReadFile(const std::string& path, std::string& bytes);
// A UTF-8 path as wide text; false for bytes that are not UTF-8.
bool ToWide(const std::string& text, std::wstring& wide);
// UTF-8 text into a character set named as in the configurations
// ("iso8859-1", "cp1252" ...); false when a character has no byte there.
bool FromUtf8(const std::string& text, const std::string& charset, std::string& out, std::string& error);
// The value of a key in a configuration text ("" when absent).
std::string ConfigValue(const std::string& configuration, const char* key);
// One language from its UTF-8 texts (rules path may be empty).
bool LoadLanguage(int32_t number, const std::string& configPath, const std::string& rulesPath, SLanguage& out,
                  std::string& error);
bool ReadManifest(const std::string& path, SData& data, std::string& error);
// The registry tree of the file: 1/n/3, 1/n/4, 2/x/10, 2/x/12. Owned by the caller.
IBServerReg* BuildTree(const SData& data);
// The tree in its compressed binary form with the stamp of the pass
// phrase's key, put in place of output atomically: a reader, or the file
// after a crash, has the old file or the new one whole. False with the
// reason in error (the pass phrase is not the stamp key's, or the file
// could not be written).
bool WriteStampedFile(const SData& data, const std::string& output, const char* passPhrase, std::string& error);
// A plain source over the same texts, no signature involved.
void FillPlainSource(const SData& data, CPlainTextDataSource& source);

// Reads the texts manifest names, checks that every language sets up from
// them, and writes output stamped with passPhrase, replaced whole once the
// stamp is on. False with the cause in error (nothing written then); data
// holds what was read.
bool BuildStampedFile(const std::string& manifest, const std::string& output, const std::string& passPhrase,
                      SData& data, std::string& error);

}  // namespace PhoneticBuild
