#pragma once
// Phonetic rule sets and the transformation that rewrites a word into its
// key by applying them left to right. Keys are stored in compiled glossaries
// and compared with keys computed at lookup time, so every step here, down
// to the order rules are tried in and the output limits, is a stored format.
//
// Rules text: lines of a key and a value; '#' starts a comment. The keys
// "version", "followup" and "collapse_result" set the rule set's options;
// every other key is a rule pattern and its value the replacement ("_" for
// none). Rules of one first byte must stand together.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace phon {

class PhonetParms {
 public:
  virtual ~PhonetParms() = default;
  virtual PhonetParms* clone() const = 0;
  virtual void assign(const PhonetParms* other) = 0;

  std::string version;
  bool followup = true;
  bool collapse_result = false;
  // (pattern, replacement) pairs; two end markers after the last rule.
  const char* const* rules = nullptr;
  unsigned char to_upper[256] = {};
  bool is_alpha[256] = {};
  int32_t hash[256] = {};

  // The end marker and the empty replacement: one shared empty text.
  static const char* const rules_end;
};

class PhonetParmsImpl : public PhonetParms {
 public:
  PhonetParmsImpl() = default;
  PhonetParmsImpl(const PhonetParmsImpl&) = delete;
  PhonetParmsImpl& operator=(const PhonetParmsImpl&) = delete;
  PhonetParms* clone() const override;
  // Not supported: a rule set is built once and never reassigned.
  void assign(const PhonetParms*) override {}

  std::vector<const char*> rule_pointers;
  std::vector<char> text_storage;
};

// Reads a rules text into a new rule set owned by the caller; the upper-case
// map, letter flags and first-rule index are the caller's to fill. Throws
// FileException when the two reading passes disagree and BadFileFormat when
// no version is given.
PhonetParmsImpl* load_phonet_rules(std::istream& in);
void init_phonet_hash(PhonetParms& parms);
// Latin-1 letters and upper case without a language.
void init_phonet_charinfo(PhonetParms& parms);
// Writes the key of the zero-terminated word into target, which holds at
// least the word's length plus 1 bytes; returns the key's length.
int phonet(const char* inword, char* target, const PhonetParms& parms);
void dump_phonet_rules(std::ostream& out, const PhonetParms& parms);

// line, when given, counts the lines read: on return it is the line of the pair.
bool getdata_pair(std::istream& in, std::string& key, std::string& value, char delimiter, size_t* line = nullptr);
std::string trim_comments(const std::string& line);
std::string trim_space(const std::string& text);
bool to_bool(const std::string& text);

}  // namespace phon
