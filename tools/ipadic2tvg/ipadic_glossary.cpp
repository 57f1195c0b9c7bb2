/*
 * Gathers ipadic lines into words and turns each word into a glossary entry. AddLine merges lines
 * that share dictionary form, part of speech and conjugation type into one word in words_, and
 * TakeWords hands the result over once all lines are in. LoadGlosses then fetches dictionary text
 * for the wanted keys, and EntryOf combines a word with its gloss. The gloss map and the words
 * meet only through the dictionary form.
 */
#include "tools/ipadic2tvg/ipadic_glossary.h"

#include "engine/linguistics/morphology/conjugation/ipadic_classes.h"
#include "tools/freedict2tvg/dictd.h"
#include "tools/freedict2tvg/freedict_entry.h"
#include "tools/common/args.h"
#include "platform/files/file_environment.h"

#include <unistd.h>

namespace Ipadic {

namespace {

constexpr size_t kFields = 12;

// Every comma separates, so "a,b," gives three fields, the last one empty. The views point into
// the line and are valid only as long as its text is.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t from = 0;
  while (true) {
    const size_t comma = line.find(',', from);
    fields.push_back(line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return fields;
}

}  // namespace

bool CCollector::AddLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return true;
  // Counted before any check, so lines of other parts of speech are included and blank ones are
  // not.
  ++lines_;
  const std::vector<std::string_view> fields = SplitFields(line);
  if (fields.size() < kFields) return false;
  const std::string_view pos = fields[4];
  int part;
  if (pos == "名詞") {
    part = TVGWriter::kPosNoun;
  } else if (pos == "動詞") {
    part = TVGWriter::kPosVerb;
  } else if (pos == "形容詞") {
    part = TVGWriter::kPosAdjective;
  } else {
    return true;
  }
  // A word without a dictionary form of its own ("*") is its surface.
  const std::string_view base = fields[10] == "*" || fields[10].empty() ? fields[0] : fields[10];
  // A non-empty surface also guarantees a non-empty base, which the test for a new word below
  // depends on.
  if (fields[0].empty()) return false;
  std::string code;
  // A negative number means the type has no structure; such words, like all nouns, keep an empty
  // code.
  const int structure = Ipadic::IpadicNumberOf(kIpadicStructures, fields[8]);
  if (part != TVGWriter::kPosNoun && structure >= 0) code = std::to_string(structure);
  // Creates the word on its first line and finds it again on later ones. One dictionary form with
  // two conjugation types therefore stays two words.
  SWord& word = words_[{std::string(base), part, std::string(fields[8])}];
  if (word.base.empty()) {
    word.base = std::string(base);
    word.partOfSpeech = part;
    word.conjugationCode = code;
  }
  word.forms.emplace(fields[0]);
  // Only the line of the dictionary form supplies the reading. For 書く, the basic-form line gives
  // カク, while the line for 書き adds a form but not its reading カキ. Nouns don't conjugate, so each
  // of their lines counts.
  const bool dictionary_form = part == TVGWriter::kPosNoun || fields[9] == "基本形";
  if (dictionary_form && fields[11] != "*" && !fields[11].empty()) word.readings.emplace(fields[11]);
  return true;
}

// The words come out in the order of the map's key. They are moved, so the emptied map is cleared
// and the collector could start afresh.
std::vector<SWord> CCollector::TakeWords() {
  std::vector<SWord> words;
  words.reserve(words_.size());
  for (auto& [key, word] : words_) words.push_back(std::move(word));
  words_.clear();
  return words;
}

bool LoadGlosses(const std::string& base, const std::set<std::string>& wanted,
                 std::unordered_map<std::string, std::string>& glosses, std::string& error) {
  std::string index_text;
  if (!ToolArgs::ReadInput(base + ".index", index_text, error)) return false;
  std::vector<Dictd::SIndexEntry> index;
  if (!Dictd::ParseIndex(index_text, index, error)) {
    error = base + ".index: " + error;
    return false;
  }
  index_text.clear();
  std::string dict;
  // The compressed text is preferred when it can be read; otherwise the plain file is tried.
  const bool packed = FileEnvironment().Access(base + ".dict.dz", R_OK) == 0;
  if (!Dictd::ReadDictionary(base + (packed ? ".dict.dz" : ".dict"), dict, error)) return false;
  for (const Dictd::SIndexEntry& entry : index) {
    if (wanted.count(entry.key) == 0) continue;
    // Testing the offset first keeps the subtraction from wrapping. With 100 bytes of text, offset
    // 90 and length 20, 20 exceeds the remaining 10 and the load fails. Entries that aren't wanted
    // are skipped before this test.
    if (entry.offset > dict.size() || entry.length > dict.size() - entry.offset) {
      error = base + ".index: line " + std::to_string(entry.line) + ": entry lies outside the dictionary";
      return false;
    }
    const FreeDict::SEntry parsed = FreeDict::ParseEntry(std::string_view(dict).substr(entry.offset, entry.length));
    const std::string text = FreeDict::TextMarkup(parsed.body);
    if (text.empty()) continue;
    // Several index entries with the same key are joined in index order, one below the other.
    std::string& gloss = glosses[entry.key];
    gloss += (gloss.empty() ? "" : "\n") + text;
  }
  return true;
}

// Two readings and a gloss give "reading1, reading2", a newline and the gloss. The readings are
// plain text and are converted to markup here; the gloss is markup already and is appended as it
// is.
TVGWriter::STermEntry EntryOf(const SWord& word, const std::string* gloss) {
  TVGWriter::STermEntry entry;
  entry.term = word.base;
  for (const std::string& form : word.forms) {
    if (form != word.base) entry.alternates.push_back(form);
  }
  for (const std::string& reading : word.readings) {
    entry.text += (entry.text.empty() ? "" : ", ") + FreeDict::PlainTextMarkup(reading);
  }
  if (gloss != nullptr) entry.text += (entry.text.empty() ? "" : "\n") + *gloss;
  entry.partOfSpeech = word.partOfSpeech;
  entry.conjugationCode = word.conjugationCode;
  return entry;
}

}  // namespace Ipadic
