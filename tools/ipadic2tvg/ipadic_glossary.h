#pragma once
// Turns mecab-ipadic's dictionary sources (CSV files in EUC-JP: surface,
// three ids, part of speech with three subdivisions, conjugation type,
// conjugated form, dictionary form, reading, pronunciation) into the words
// of a Japanese glossary: every noun, verb and adjective a word under its
// dictionary form, the other forms ipadic lists for it as its alternate
// forms, verbs with part of speech verb and adjectives adjective, the
// conjugation code of its type (ipadic_classes.h), and as text its
// readings and the English glosses the Japanese-English dictionary gives
// its dictionary form.

#include "tools/tvg/term_glossary.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Ipadic {

struct SWord {
  std::string base;  // the dictionary form
  int partOfSpeech = TVGWriter::kPosNoun;
  std::string conjugationCode;  // the structure number, empty for none
  std::set<std::string> forms;  // every surface ipadic lists, the base among them when listed
  std::set<std::string> readings;
};

class CCollector {
 public:
  // One CSV line (UTF-8). Lines of other parts of speech are passed over;
  // false for a line of fewer than 12 fields.
  bool AddLine(std::string_view line);
  // The words by dictionary form, part of speech and conjugation type.
  std::vector<SWord> TakeWords();
  size_t Lines() const { return lines_; }

 private:
  std::map<std::tuple<std::string, int, std::string>, SWord> words_;
  size_t lines_ = 0;
};

// The glosses of a dictd Japanese-English dictionary (path without .index;
// its text in .dict.dz, else .dict)
// by key, each key's entries as definition markup; only keys in `wanted`
// are kept.
bool LoadGlosses(const std::string& base, const std::set<std::string>& wanted,
                 std::unordered_map<std::string, std::string>& glosses, std::string& error);

// The glossary word of an ipadic word; `gloss` may be null.
TVGWriter::STermEntry EntryOf(const SWord& word, const std::string* gloss);

}  // namespace Ipadic
