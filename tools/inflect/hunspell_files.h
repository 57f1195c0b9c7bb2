#pragma once
// The two files of a hunspell dictionary, read into plain records: the
// affix file (.aff: its character set, flag syntax, prefix and suffix rules,
// the flags with a special meaning, input and output conversions) and the
// word list (.dic: one word a line with its flags).
//
// Only what the inflection expander needs is kept; the suggestion,
// compounding and phonetic keywords are skipped (no compound is ever built). Both files are outside
// input: a line that cannot be read gets an error "NAME:LINE: what", never a
// guess. Words are kept as wide text (UTF-32), decoded from the character set
// of the affix file's SET line; flags are decoded from the raw bytes as the
// FLAG line says (one byte, two bytes, decimal numbers or UTF-8 characters),
// with AF aliases resolved.

#include "tools/inflect/dictionary_charset.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Inflect {

using Flag = uint32_t;
// Sorted, without repeats.
using FlagSet = std::vector<Flag>;
inline constexpr Flag kNoFlag = 0xFFFFFFFFu;

bool HasFlag(const FlagSet& flags, Flag flag);

enum class EFlagType { byte, twoBytes, number, utf8 };

// One position of a rule's condition: any character ("."), or a character
// in (or, negated, outside) a set ("a", "[aeiou]", "[^aeiou]").
struct SConditionElement {
  bool any = false;
  bool negated = false;
  std::wstring characters;
};

// "SFX flag strip append[/continuation] condition": the rule applies to a
// word that ends (PFX: begins) with strip and matches the condition there;
// it replaces strip with append. The continuation flags apply to the new
// form: further affixes, or markers such as NEEDAFFIX.
struct SAffixRule {
  std::wstring strip;
  std::wstring append;
  FlagSet continuation;
  std::vector<SConditionElement> condition;
  uint32_t line = 0;
};

struct SAffixClass {
  Flag flag = kNoFlag;
  bool prefix = false;
  bool crossProduct = false;  // combines with an affix of the other side
  std::vector<SAffixRule> rules;
};

struct SAffixFile {
  std::string name;  // as given, for messages
  CDictionaryCharset charset;
  EFlagType flagType = EFlagType::byte;
  std::vector<FlagSet> aliases;  // AF lines; flag text "N" means aliases[N - 1]
  std::vector<SAffixClass> classes;
  // Flags with a meaning of their own (kNoFlag when the file has none).
  Flag needAffix = kNoFlag;       // the word is not a word without an affix
  Flag onlyInCompound = kNoFlag;  // only inside compounds
  Flag forbidden = kNoFlag;       // the form is not a word
  Flag circumfix = kNoFlag;       // a prefix and a suffix that go together
  Flag keepCase = kNoFlag;        // the word is never recapitalised
  Flag substandard = kNoFlag;     // left out of generation
  bool fullStrip = false;         // a rule may strip the whole word
  std::string language;           // LANG
  std::wstring ignored;           // IGNORE: characters removed from every word
  // ICONV and OCONV: replacements made on input words and on output forms.
  std::vector<std::pair<std::wstring, std::wstring>> inputConversions;
  std::vector<std::pair<std::wstring, std::wstring>> outputConversions;

  // The classes of a flag, prefixes and suffixes apart; -1 when none.
  int PrefixClass(Flag flag) const;
  int SuffixClass(Flag flag) const;

  // Index of each class by flag, filled by ParseAffixFile.
  std::vector<std::pair<Flag, int>> prefixIndex;
  std::vector<std::pair<Flag, int>> suffixIndex;
};

struct SDictionaryEntry {
  std::wstring word;
  FlagSet flags;
  uint32_t line = 0;
};

// Reads an affix file. False with "NAME:LINE: what" in error.
bool ParseAffixFile(std::string_view bytes, const std::string& name, SAffixFile& affixes, std::string& error);

// Reads a word list against its affix file (character set, flag syntax,
// aliases). Entries come in file order; homonyms stay separate entries.
// False with "NAME:LINE: what" in error.
bool ParseDictionaryFile(std::string_view bytes, const std::string& name, const SAffixFile& affixes,
                         std::vector<SDictionaryEntry>& entries, std::string& error);

// Replaces, left to right, the longest pattern that matches at each place.
std::wstring Convert(const std::wstring& word, const std::vector<std::pair<std::wstring, std::wstring>>& table);

}  // namespace Inflect
