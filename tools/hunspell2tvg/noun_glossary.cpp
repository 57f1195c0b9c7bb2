/*
 * Selects dictionary entries by flag and shapes them into glossary words. The parsed flag list is
 * the filter for NounsOf, whose UTF-8 strings NounEntry then wraps one at a time.
 */
#include "tools/hunspell2tvg/noun_glossary.h"

#include "tools/inflect/dictionary_charset.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace HunspellNouns {

bool ParseFlagList(const std::string& text, Inflect::FlagSet& flags) {
  flags.clear();
  size_t from = 0;
  // With <= an empty text or a trailing comma still yields one last, empty item, which is refused:
  // "530," ends with from at 4, equal to the size.
  while (from <= text.size()) {
    const size_t comma = std::min(text.find(',', from), text.size());
    const std::string item = text.substr(from, comma - from);
    if (item.empty() || item.size() > 5 || item.find_first_not_of("0123456789") != std::string::npos) return false;
    flags.push_back(static_cast<Inflect::Flag>(std::strtoul(item.c_str(), nullptr, 10)));
    from = comma + 1;
  }
  // unique drops only neighbouring repeats, hence the sort.
  std::sort(flags.begin(), flags.end());
  flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
  return true;
}

std::vector<std::string> NounsOf(const std::vector<Inflect::SDictionaryEntry>& entries,
                                 const Inflect::FlagSet& noun_flags) {
  // The set both sorts by bytes and merges homonyms.
  std::set<std::string> nouns;
  for (const Inflect::SDictionaryEntry& entry : entries) {
    const bool noun = std::any_of(noun_flags.begin(), noun_flags.end(),
                                  [&](Inflect::Flag flag) { return Inflect::HasFlag(entry.flags, flag); });
    std::string word;
    // A word that cannot be converted to UTF-8 is skipped without an error.
    if (noun && Inflect::WideToUtf8(entry.word, word) && !word.empty()) nouns.insert(word);
  }
  return std::vector<std::string>(nouns.begin(), nouns.end());
}

TVGWriter::STermEntry NounEntry(const std::string& noun) {
  TVGWriter::STermEntry entry;
  entry.term = noun;
  entry.text = "⟨noun⟩";
  entry.partOfSpeech = TVGWriter::kPosNoun;
  return entry;
}

}  // namespace HunspellNouns
