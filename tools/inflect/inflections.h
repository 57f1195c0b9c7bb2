#pragma once
// Inflected forms of glossary headwords, from a hunspell dictionary (the
// word list and its affix rules, as Debian installs them). The glossary
// converter adds them to each headword as alternate forms, so that a lookup
// of "doorknobs" or "Häuser" reaches "doorknob" or "Haus": the engine itself
// knows no inflection rules.
//
// How forms are made (affix_expander.h has the details): every entry of the
// word list spelt like the headword is expanded by its prefix and suffix
// rules, two-fold suffixes and cross products included; no compound is ever
// built, and pieces of compounds (ONLYINCOMPOUND, and forms that begin or end
// with a hyphen, German "Haus-", "-haus") are left out, as are NEEDAFFIX
// forms that lack their second affix, SUBSTANDARD ones, and forms the list
// forbids (a FORBIDDENWORD entry: Dutch "Durs", which the rules make of "Dur").
// A headword gets at most kMaxFormsPerEntry forms, the simpler ones first.
// The tests check the forms made from every Debian dictionary against
// hunspell's own spell checker and its unmunch tool; checking each form
// with hunspell here as well would slow some languages down a hundredfold
// (Arabic: 26 microseconds a form) for the few forms it would drop.
//
// Case: a headword spelt as in the word list keeps that entry's case
// ("Haus" gives "Häuser", "Hauses"; "haus" is no German word and gives
// nothing). A capitalised headword the list has only in lower case
// ("Doorknob") gets the lower-case forms capitalised, an all-capital one
// ("DOORKNOB") gets them in capitals; KEEPCASE entries are never recased.
//
// Expressions: a headword of several words gets forms only where the word
// list holds the whole expression with flags of its own (Swedish "ad hoc",
// Hungarian "üzembe helyezés"). Which word of an expression inflects
// depends on its grammar ("kick the bucket" -> "kicked the bucket", "ice
// cream" -> "ice creams"), which the affix rules do not tell; a guess would
// add alternates that occur nowhere.
//
// The affix file's ICONV replacements are made on the headword before it is
// looked up, its IGNORE characters removed. OCONV replacements are made on
// the forms only where the headword is written the way they write it (a
// Dutch "bij" gets "ij" forms, never the "ĳ" ligature the list stores; a
// French headword with a straight apostrophe keeps straight apostrophes).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Inflect {

struct SAffixFile;
struct SDictionaryEntry;
class CAffixExpander;

class CInflections {
public:
  // Loads a hunspell dictionary pair through the file environment. Null
  // with error set ("en_US.aff:12: ...", "x.dic: No such file or
  // directory") on failure.
  static std::unique_ptr<CInflections> Load(const std::string& dicPath, const std::string& affPath, std::string& error);
  ~CInflections();
  CInflections(const CInflections&) = delete;
  CInflections& operator=(const CInflections&) = delete;

  // The inflected forms of a UTF-8 headword, itself left out, in UTF-8,
  // without repeats, in the order the rules make them. Empty when the
  // dictionary does not know the headword (or it is not UTF-8). Safe to
  // call from several threads at once.
  std::vector<std::string> FormsOf(const std::string& headword) const;

private:
  CInflections();
  void AddFormsOf(const std::wstring& word, bool recased, std::vector<std::wstring>& forms) const;
  bool Knows(const std::wstring& word) const;
  bool Forbidden(const std::wstring& word) const;
  std::pair<const uint32_t*, const uint32_t*> EntriesOf(const std::wstring& word) const;

  std::unique_ptr<SAffixFile> m_affixes;
  std::vector<SDictionaryEntry> m_entries;  // in file order
  std::vector<uint32_t> m_byWord;           // entry numbers sorted by word
  std::unique_ptr<CAffixExpander> m_expander;
  bool m_turkishCase = false;
};

// The folder Debian's hunspell dictionaries are installed in.
inline constexpr const char* kDebianHunspellFolder = "/usr/share/hunspell";

struct SHunspellPair {
  std::string dic;
  std::string aff;
};

// Where Debian installs the hunspell pair for a language, given as an ISO
// 639-1 or 639-3 code ("en", "eng": FreeDict's names): "en" ->
// /usr/share/hunspell/en_US.{dic,aff}. Nothing for a language Debian has no
// hunspell dictionary for; the files are not looked at (Load says when one
// is missing). folder replaces /usr/share/hunspell, for tests.
std::optional<SHunspellPair> DebianHunspellPair(const std::string& language,
                                                const std::string& folder = kDebianHunspellFolder);

// The Debian package that installs the pair for a language; empty when none.
std::string DebianHunspellPackage(const std::string& language);

}  // namespace Inflect
