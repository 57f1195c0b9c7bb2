#pragma once
// The nouns of a hunspell dictionary as the words of a glossary: a word is
// a noun when its flags (aliases resolved) name one of the noun flags, the
// particle classes of its affix file (hunspell-ko: 530 이, 532 가, 540 도,
// 만, 은, 는). Homonyms make one word.

#include "tools/inflect/hunspell_files.h"
#include "tools/tvg/term_glossary.h"

#include <string>
#include <vector>

namespace HunspellNouns {

// "530,532,540" as flags; false for anything but comma-separated numbers.
bool ParseFlagList(const std::string& text, Inflect::FlagSet& flags);

// The nouns of the entries, sorted, each once, in UTF-8.
std::vector<std::string> NounsOf(const std::vector<Inflect::SDictionaryEntry>& entries,
                                 const Inflect::FlagSet& noun_flags);

// The glossary word of a noun.
TVGWriter::STermEntry NounEntry(const std::string& noun);

}  // namespace HunspellNouns
