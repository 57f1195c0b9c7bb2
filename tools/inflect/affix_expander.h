#pragma once
// Expands one word of a hunspell word list into the words its flags stand
// for, by the rules of the affix file: hunspell's library checks a word
// against the rules but has no call that lists the forms of a stem.
//
// What is generated, for an entry "stem/flags":
//   - the stem itself, unless it has the NEEDAFFIX flag;
//   - each suffix of its flags that applies, and on each such form each
//     suffix its continuation flags name (hunspell's two-fold suffixes);
//   - each prefix of its flags (or of a suffix's continuation) that applies,
//     to the stem and to the suffixed forms, where both sides allow the
//     cross product or the one names the other in its continuation.
// What is left out:
//   - entries and affixed forms marked ONLYINCOMPOUND, or with a compound
//     position flag (COMPOUNDFLAG, COMPOUNDBEGIN ...): pieces of compounds,
//     not words; no compound is ever built;
//   - SUBSTANDARD entries and rules, FORBIDDENWORD entries (they name forms
//     the dictionary forbids, which the caller leaves out) and forms an affix
//     marks forbidden;
//   - a form whose outermost affix has NEEDAFFIX, and a CIRCUMFIX affix
//     without its partner on the other side.
// Forms come in the order made, without repeats; case is the stem's.

#include "tools/inflect/hunspell_files.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Inflect {

// Whether a rule applies to a word: the word ends (for a prefix, begins)
// with the strip text, keeps at least one character after stripping (unless
// the file has FULLSTRIP) and matches the condition there.
bool RuleApplies(const SAffixRule& rule, bool prefix, const std::wstring& word, bool fullStrip);
// The word with the rule applied; RuleApplies must hold.
std::wstring ApplyRule(const SAffixRule& rule, bool prefix, const std::wstring& word);

// Forms one entry may give at most. Some rule sets multiply: Hungarian,
// Lithuanian and Italian stems reach tens of thousands of forms through
// two-fold suffixes and prefixes, Arabic and Hebrew ones hundreds through
// prefixed particles, far more than a glossary wants as alternates. English
// words have at most 21 forms, German ones 46, Spanish verbs 188.
inline constexpr size_t kMaxFormsPerEntry = 200;
// Rule tests one entry may cost at most: ten times what the costliest
// entries of the Debian dictionaries take (Hungarian nouns, about 11,000).
inline constexpr size_t kMaxRuleTestsPerEntry = 100000;

class CAffixExpander {
public:
  // affixes must outlive the expander.
  explicit CAffixExpander(const SAffixFile& affixes) : m_affixes(affixes) {}

  // Appends the words the entry stands for to forms (see above), those
  // already in forms left out, at most limit of them. The simpler forms
  // come first, so that a limit cuts the rarest: the stem, forms with one
  // suffix, with one prefix, with a prefix and a suffix, then two-fold
  // suffixes and prefixes over them.
  void Expand(const SDictionaryEntry& entry, std::vector<std::wstring>& forms, size_t limit = kMaxFormsPerEntry) const;

private:
  struct SLayer;
  class CForms;
  bool Excluded(const FlagSet& continuation) const;
  void Suffixes(const std::wstring& stem, const FlagSet& flags, bool fromEntry, CForms& forms,
                std::vector<SLayer>& out) const;
  void SecondSuffixes(const SLayer& first, CForms& forms, std::vector<SLayer>& out) const;
  void Prefixed(const std::wstring& stem, const FlagSet& entryFlags, const std::vector<SLayer>& suffixes, bool onStem,
                CForms& forms) const;

  const SAffixFile& m_affixes;
};

}  // namespace Inflect
