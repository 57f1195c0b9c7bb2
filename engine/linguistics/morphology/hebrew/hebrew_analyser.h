#pragma once
// The Hebrew analyser: finds the dictionary base forms of an inflected,
// prefixed Hebrew word by peeling off particle letters, noun suffixes and
// verb patterns and looking the candidates up in a Hebrew morphology
// dictionary, whose analysis records must agree with what was removed. It
// also checks words and proposes spelling alternatives. All its state lives
// in one object built for each call, so analyses may run on any thread.
//
// The analyser works on single bytes in a letter form of its own: the code
// page 1255 letters 0xE0 to 0xFA less 0x60 (0x80 alef to 0x9A tav).

#include "engine/glossary/search/corrections_glue.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

class CGlossarySearch;
class IBSTransContext;

// Where the analyser finds analysis records.
class IHebrewWordSource {
public:
  virtual ~IHebrewWordSource() = default;
  // The records of a code-page-1255 word and of its form with a final last
  // letter; negative on failure.
  virtual int GetHebrewWordsForSearch(const char* word, CHebrewSearchTermSet& terms) = 0;
};

// The records of a glossary search (not owned).
class CGlossaryHebrewWordSource : public IHebrewWordSource {
public:
  explicit CGlossaryHebrewWordSource(CGlossarySearch* search) : m_search(search) {}
  int GetHebrewWordsForSearch(const char* word, CHebrewSearchTermSet& terms) override;

private:
  CGlossarySearch* m_search;
};

// Code page 1255 to the letter form and back. The typographic quotes and
// the geresh marks become '"' and '\'', the en dash '-'; the other bytes
// 0x80 to 0x9A, which would read as letters, become spaces.
std::string ToAnalyserLetters(const std::string& cp1255);
std::string FromAnalyserLetters(const std::string& letters);

// One analysis of a word, as the dictionary lookup delivers it.
struct SHebrewAnalysis {
  uint32_t features[4] = {0, 0, 0, 0};
  int32_t offset = -1;
  std::string baseForm;  // code page 1255
};

// The kinds of lookup.
enum class EHebrewLookup { kNoun = 1, kRoot = 4, kInitials = 5 };

// Decodes one analysis record (the binary term property 16): false when the
// lookup kind skips it or it is longer than 199 bytes. An odd last byte is
// ignored; codes above 255 carry no bits.
bool DecodeHebrewRecord(const uint8_t* data, size_t size, EHebrewLookup type, SHebrewAnalysis& out);

// One finding of a collecting run.
struct SHebrewFinding {
  std::string candidate;  // letter form
  std::string baseForm;   // code page 1255
  int32_t offset = -1;
  uint32_t features[3] = {0, 0, 0};
};

// The findings of a collecting run: room for 21, the rest only counted.
struct SHebrewFindings {
  static constexpr size_t kCapacity = 21;
  std::vector<SHebrewFinding> entries;
  int dropped = 0;
  void Add(SHebrewFinding finding);
};

// The particle splits of a word: split i leaves the first i letters off.
struct SHebrewSplits {
  int count = 0;  // the last split position considered
  int nounLegal[7] = {1, 0, 0, 0, 0, 0, 0};
  int verbMask[7] = {31, 0, 0, 0, 0, 0, 0};
};

// A conjugation pattern whose prefix and suffix classes fit a verb form,
// with the root letters it takes out of the form.
struct SHebrewVerbPattern {
  int row = 0;  // index into the conjugation patterns
  std::string root;
};

// Tense prefix candidates of a verb form: pattern and prefix length.
using HebrewPrefixCandidates = std::vector<std::pair<int, int>>;

class nivra {
public:
  // The context, when given, is polled by the spelling alternatives.
  nivra(IHebrewWordSource* source, IBSTransContext* context = nullptr) : m_source(source), m_context(context) {}

  // Letter classes of the letter form.
  static bool is_hebrew(uint8_t c) { return c >= 0x80 && c <= 0x9A; }
  static bool is_sofit(uint8_t c) { return c == 0x8A || c == 0x8D || c == 0x8F || c == 0x93 || c == 0x95; }
  static bool is_ot(uint8_t c) { return is_hebrew(c) && !is_sofit(c); }
  static bool last_letter_OK(uint8_t c) {
    return c != 0x8B && c != 0x8E && c != 0x90 && c != 0x94 && c != 0x96;
  }
  static bool is_support(uint8_t c) { return c == '"' || c == '\'' || c == '-' || c == '.' || c == '/'; }
  static bool is_pisuk(uint8_t c) { return c == '!' || c == ',' || c == '.' || c == '?'; }
  static bool is_postroph(uint8_t c) { return c == '\'' || c == '(' || c == '.' || c == ':'; }
  static bool is_VI(uint8_t c) { return c == 0x85 || c == 0x89; }
  static bool gimatria_units(uint8_t c) { return c >= 0x80 && c <= 0x88; }
  static bool gimatria_tens(uint8_t c) { return c >= 0x89 && c <= 0x96 && !is_sofit(c); }
  static bool gimatria_tens_sofit(uint8_t c) {
    return is_sofit(c) || c == 0x89 || c == 0x8C || c == 0x91 || c == 0x92;
  }
  static uint8_t to_ragil(uint8_t c) { return is_sofit(c) ? static_cast<uint8_t>(c + 1) : c; }
  static uint8_t to_sofit(uint8_t c) { return !last_letter_OK(c) ? static_cast<uint8_t>(c - 1) : c; }
  static int char_to_num(uint8_t c);
  static bool gimatria(const std::string& s);

  // The analyses of a word in letter form; the reference stays valid while
  // the object lives.
  const std::vector<SHebrewAnalysis>& DictSearch(const std::string& word, EHebrewLookup type);
  int in_inits(const std::string& word) { return static_cast<int>(DictSearch(word, EHebrewLookup::kInitials).size()); }

  // Prefixes.
  static SHebrewSplits FindPrefixes(const std::string& word);
  static bool is_prefix_legal(const SHebrewAnalysis& analysis, const std::string& word, int split, int suffix);
  static HebrewPrefixCandidates findpref(const std::string& word);
  static bool hitpael(const std::string& word, size_t p);
  static bool hiptael(const std::string& word, size_t p);

  // Abbreviations, numbers and initials; 1 when accepted.
  int init(bool collect, const std::string& word, const SHebrewSplits& splits, SHebrewFindings* findings);
  // Nouns: true when an analysis was accepted.
  bool shem(bool collect, const std::string& word, const SHebrewSplits& splits, SHebrewFindings* findings);
  static void ShemNetiot(const std::string& word, int codes[9]);
  // Verbs.
  bool poal(bool collect, const std::string& word, const SHebrewSplits& splits, SHebrewFindings* findings);
  bool isverb(bool collect, const std::string& word, int verbMask, SHebrewFindings* findings);
  static void PoalFindSuffix(const std::string& word, uint32_t masks[7]);
  static void PoalFindYozeSuffix(const std::string& word, uint32_t masks[7]);
  static std::string extroot(const std::string& word, uint32_t mask);
  // The patterns that fit a verb form (the subject pass, then the object
  // pass), before any dictionary lookup; the dictionary converter derives
  // its root records from them.
  static std::vector<SHebrewVerbPattern> VerbPatterns(const std::string& word);

  // 0 when the word (letter form) is a valid Hebrew word.
  int check_word(const std::string& word, bool skipVerbs = false, bool skipQuote = false);
  int check_sub_word(const std::string& word, bool skipVerbs, bool skipQuote);

  // Spelling alternatives of a code-page-1255 word (its first 80 bytes): up
  // to 20 distinct code-page-1255 words of at most 59 bytes, in the order
  // found.
  int NvHebrewFix(const std::string& word, int unused, std::vector<std::string>& alternatives);

  // Checks made so far (the stop test of the fuzz target counts them).
  int GetCheckCount() const { return m_checks; }

private:
  bool TimeToStop() const;
  // Keeps a checked candidate; false when the schedule must end.
  bool HebCheckAndDisplay(const std::string& candidate, std::vector<std::string>& out);
  bool TryCandidate(const std::string& candidate, std::vector<std::string>& out);
  bool try_to_add(const std::string& w, uint8_t letter, std::vector<std::string>& out);
  bool ktiv_special(const std::string& w, std::vector<std::string>& out);
  bool double_key(const std::string& w, std::vector<std::string>& out);
  bool sikul(const std::string& w, std::vector<std::string>& out);
  bool apart(const std::string& w, std::vector<std::string>& out);
  bool try_to_subtract(const std::string& w, std::vector<std::string>& out);
  bool replace(const std::string& w, int column, std::vector<std::string>& out);

  // 0 nothing, 1 found, 2 found without the first letter.
  int find_shem(const std::string& candidate, std::vector<SHebrewAnalysis>& analyses);
  bool TryNounBuilder(bool collect, char builder, const std::string& word, const std::string& stem, int split,
                      int suffix, SHebrewFindings* findings);

  IHebrewWordSource* m_source;
  IBSTransContext* m_context;
  int m_accepting = 1;
  int m_checks = 0;
  // Each word is looked up once; its records are decoded once for each kind
  // of lookup that asks for them.
  struct SLookedUp {
    CHebrewSearchTermSet terms;
    bool failed = false;
    bool decoded[3] = {false, false, false};
    std::vector<SHebrewAnalysis> analyses[3];
  };
  std::unordered_map<std::string, SLookedUp> m_lookups;
};
