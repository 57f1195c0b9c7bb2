#pragma once
// Conjugation rules: a small program text per structure (an inflection
// class). Each line of a structure makes one inflected form of a word and
// gives it a code that places it in the tree of titles:
//   V Past (2) {<if=,@1,m>[AD-E,s]<eif>[CH-E,y,ied]}
// The rules are glossary data run on client words, so every working limit
// is checked and a breach throws instead of overflowing. Failures are thrown
// as a heap TVO::BaseString<char> with the reason; conjugations appended
// before the failure stay in the list.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/corrections_glue.h"

#include <cstdint>
#include <vector>

class ConjugationsList;

class Conjugation {
public:
  Conjugation(const TVO::BaseString<char>& code, const TVO::BaseString<char>& word) : m_code(code), m_word(word) {}
  virtual ~Conjugation() = default;
  Conjugation(const Conjugation&) = default;
  Conjugation& operator=(const Conjugation&) = default;

  TVO::BaseString<char> m_code;
  TVO::BaseString<char> m_word;
};

// The message of a rule that goes beyond the working limits.
inline constexpr const char* kRuleLimitsMessage = "Rule exceeds working limits";

class ConjugationRulesParser : public IConjugationRulesParser {
public:
  enum direction { AD = 0, DL = 1, CH = 2, NoDirection = 3 };
  enum place { B = 0, E = 1, FRST = 2, LAST = 3, PUT = 4, Position = 5 };

  // keepCaret false turns every '^' of an inflected word into a space.
  ConjugationRulesParser(BReader& reader, bool keepCaret);
  ConjugationRulesParser(const ConjugationRulesParser&) = delete;
  ConjugationRulesParser& operator=(const ConjugationRulesParser&) = delete;

  void LoadRules(BReader& reader);
  static void DecodeRules(unsigned char* bytes, int size);

  // The list must be a ConjugationsList; another list gets nothing.
  void GetConjugations(const TVO::BaseString<char>& word, const TVO::BaseString<char>& code,
                       IConjugationsList& list) override;
  void GetConjugations(const TVO::BaseString<char>& word, const TVO::BaseString<char>& code, ConjugationsList& list);
  bool MakeOneInflection(const TVO::BaseString<char>& word, const TVO::BaseString<char>& line,
                         TVO::BaseString<char>& inflected);

  int GetStructureCount() const { return m_structures; }

private:
  using NString = TVO::BaseString<char>;

  NString ResolveConditions(const NString& program);
  bool IsArgumentsEqual(const NString& a, const NString& b) const;
  void ProcessDirection(direction d, place p, NString alternatives, NString replacement, NString& word) const;
  bool ApplyOne(direction d, place p, const NString& text, const NString& replacement, NString& word) const;
  void GetBetterArgument(place p, NString& alternatives, const NString& word) const;
  NString replace_shtrudel_in_argument(const NString& argument) const;
  void ReadParameters(const NString& code);

  int m_structures = 0;
  int m_textSize = 0;
  int m_textPosition = 0;
  std::vector<uint32_t> m_offsets;
  std::vector<unsigned char> m_text;
  bool m_keepCaret;
  int m_position = 0;
  NString m_parameters[3];
  size_t m_wordLimit = 0;
};
