/*
 * Turns each meaning line of a dictionary word into a glossary entry. CollectGlossaryEntries walks
 * the dictionary, converts keys and lines from the code page to UTF-8 and hands each line to
 * MeaningEntry, which splits it at the backslashes and builds the part of speech and the text. The
 * conversion has to come before the split, because the second byte of a GBK or Big5 character can
 * be 0x5C, the backslash itself.
 */
#include "tools/hanseg_dict/glossary_export.h"

#include "segmentation/dict_writer.h"
#include "tools/freedict2tvg/freedict_entry.h"

#include <set>
#include <string_view>

namespace seg::tools {

namespace {

int PartOfSpeechOfTag(std::string_view tag) {
  if (tag == "noun") return TVGWriter::kPosNoun;
  if (tag == "adj") return TVGWriter::kPosAdjective;
  if (tag == "vt" || tag == "vi" || tag == "v") return TVGWriter::kPosVerb;
  return TVGWriter::kPosNone;
}

}  // namespace

bool MeaningEntry(const std::string& word, const std::string& meaning, TVGWriter::STermEntry& entry) {
  std::vector<std::string_view> fields;
  std::string_view rest(meaning);
  while (true) {
    const size_t slash = rest.find('\\');
    fields.push_back(rest.substr(0, slash));
    // The field is pushed before this test, so a line without a backslash gives one field and a
    // trailing backslash gives an empty last one.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (fields.empty() || fields[0].empty()) return false;
  entry = TVGWriter::STermEntry();
  entry.term = word;
  entry.partOfSpeech = PartOfSpeechOfTag(fields[0]);
  // The tag, the reading, what the markers say and the gloss, where the
  // line has them: "pos\\word\\reading\\markers[\\gloss]", markers h for
  // a measure word and f for a unit.
  std::string text = "⟨" + std::string(fields[0]) + "⟩";
  if (fields.size() > 2 && !fields[2].empty()) text += " " + std::string(fields[2]);
  if (fields.size() > 3) {
    if (fields[3].find('h') != std::string_view::npos) text += " (measure word)";
    if (fields[3].find('f') != std::string_view::npos) text += " (unit)";
  }
  std::string gloss;
  // A backslash inside the gloss splits it as well; the pieces are joined again, so the gloss a\b
  // comes out as "a; b".
  for (size_t i = 4; i < fields.size(); ++i) {
    if (fields[i].empty()) continue;
    gloss += (gloss.empty() ? "" : "; ") + std::string(fields[i]);
  }
  if (!gloss.empty()) text += ": " + gloss;
  entry.text = FreeDict::PlainTextMarkup(text);
  return true;
}

bool CollectGlossaryEntries(format::CDictFile& file, const char* charset, std::vector<TVGWriter::STermEntry>& entries,
                            SExportResult& result, std::string& error) {
  std::set<std::string> words;
  bool ok = true;
  const bool read = format::ForEachWord(file, [&](int table, const std::string& key, const auto& meanings) {
    // The callback has no way to stop the walk, so after a failed conversion the flag turns the
    // remaining calls into no-ops and the first error is kept.
    if (!ok || table == 0) return;
    std::string word;
    if (!TVGWriter::ToUtf8(key, charset, word, error)) {
      ok = false;
      return;
    }
    for (const format::SMeaning& m : meanings) {
      std::string text;
      if (!TVGWriter::ToUtf8(m.text, charset, text, error)) {
        ok = false;
        return;
      }
      TVGWriter::STermEntry entry;
      if (!MeaningEntry(word, text, entry)) {
        ++result.skipped;
        continue;
      }
      entries.push_back(std::move(entry));
      words.insert(word);
    }
  });
  if (!ok) {
    error = "a word that is not " + std::string(charset) + ": " + error;
    return false;
  }
  if (!read) {
    error = "the dictionary is damaged";
    return false;
  }
  // The definitions are counted from the whole vector, so the caller has to pass it in empty.
  result.words = words.size();
  result.definitions = entries.size();
  return true;
}

}  // namespace seg::tools
