// How many inflected English words reach their base entry in a compiled
// glossary: the measurement of the inflected forms the glossary converter
// adds as alternates.
//
// Forms are made at random from hunspell-en-us with a fixed seed: a random
// entry of the word list that has affix flags, a random prefix or suffix rule
// of its flags that applies to it, kept when the form differs from the word
// and hunspell accepts it. Only forms whose base word is itself a headword
// of the glossary count (a form cannot reach an entry that is not there).
// Each form is then looked up with tvo-lookup as a click on it would be
// (the engine's word finding and base forms included); it reaches its base
// when one of the entries found has the base as its headword.
#include "tools/common/args.h"
#include "tools/inflect/affix_expander.h"
#include "tools/inflect/hunspell_files.h"
#include "tools/inflect/inflections.h"

#include <hunspell.hxx>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kProgram = "inflection_reach";

struct SPair {
  std::string form;
  std::string base;
};

// Random forms of random entries, as the file comment says.
class CFormMaker {
public:
  CFormMaker(const Inflect::SAffixFile& affixes, const std::vector<Inflect::SDictionaryEntry>& entries,
             Hunspell& hunspell, uint32_t seed)
      : m_affixes(affixes), m_hunspell(hunspell), m_random(seed) {
    for (const Inflect::SDictionaryEntry& entry : entries) {
      for (const Inflect::Flag flag : entry.flags) {
        if (affixes.PrefixClass(flag) >= 0 || affixes.SuffixClass(flag) >= 0) {
          m_entries.push_back(&entry);
          break;
        }
      }
    }
  }

  bool Next(SPair& pair) {
    if (m_entries.empty()) return false;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const Inflect::SDictionaryEntry& entry = *m_entries[m_random() % m_entries.size()];
      std::vector<std::pair<const Inflect::SAffixRule*, bool>> applicable;
      for (const Inflect::Flag flag : entry.flags) {
        for (const int index : {m_affixes.PrefixClass(flag), m_affixes.SuffixClass(flag)}) {
          if (index < 0) continue;
          const Inflect::SAffixClass& affixClass = m_affixes.classes[static_cast<size_t>(index)];
          for (const Inflect::SAffixRule& rule : affixClass.rules) {
            if (Inflect::RuleApplies(rule, affixClass.prefix, entry.word, m_affixes.fullStrip)) {
              applicable.emplace_back(&rule, affixClass.prefix);
            }
          }
        }
      }
      if (applicable.empty()) continue;
      const auto& [rule, prefix] = applicable[m_random() % applicable.size()];
      const std::wstring form = Inflect::ApplyRule(*rule, prefix, entry.word);
      std::string encoded;
      if (form == entry.word || !m_affixes.charset.Encode(form, encoded) || !m_hunspell.spell(encoded)) continue;
      if (!Inflect::WideToUtf8(form, pair.form) || !Inflect::WideToUtf8(entry.word, pair.base)) continue;
      return true;
    }
    return false;
  }

private:
  const Inflect::SAffixFile& m_affixes;
  Hunspell& m_hunspell;
  std::mt19937 m_random;
  std::vector<const Inflect::SDictionaryEntry*> m_entries;
};

// Runs a program with arguments (no shell); its standard output and exit
// status.
bool Run(std::vector<std::string> arguments, std::string& output, int& status) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, arguments[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  output.clear();
  if (spawned == 0) {
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int wait = 0;
  if (spawned != 0 || waitpid(child, &wait, 0) != child || !WIFEXITED(wait)) return false;
  status = WEXITSTATUS(wait);
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Which of the words are headwords of the glossary: one run of tvo-lookup
// over them all (one a line in a temporary file). Each answer starts with
// "WORD:" (or "WORD: not found"); its headwords follow indented by two
// spaces, their definitions by four.
bool Headwords(const std::string& lookup, const std::string& glossary, const std::vector<std::string>& words,
               std::set<std::string>& headwords, std::string& error) {
  char listPath[] = "/tmp/inflection_reach_XXXXXX";
  const int listFile = mkstemp(listPath);
  if (listFile < 0) {
    error = "cannot make a temporary file";
    return false;
  }
  std::string list;
  for (const std::string& word : words) list += word + "\n";
  const bool written = write(listFile, list.data(), list.size()) == static_cast<ssize_t>(list.size());
  close(listFile);
  std::string output;
  int status = 0;
  const bool ran = written && Run({lookup, glossary, "--words", listPath}, output, status);
  unlink(listPath);
  if (!ran || status != 0) {
    error = lookup + " failed on " + glossary;
    return false;
  }
  size_t next = 0;
  const std::string* current = nullptr;
  for (const std::string& line : Lines(output)) {
    if (next < words.size() && (line == words[next] + ":" || line.rfind(words[next] + ": ", 0) == 0)) {
      current = &words[next++];
    } else if (current != nullptr && line == "  " + *current) {
      headwords.insert(*current);
    }
  }
  if (next != words.size()) {
    error = lookup + " answered " + std::to_string(next) + " of " + std::to_string(words.size()) + " words";
    return false;
  }
  return true;
}

// The headwords a click on the word finds, as a reader's click does: the
// whole word as the line, through the engine's word finding and base forms.
// Each found entry is a line "HEADWORD  <- "matched" FROM-TO".
bool ClickedHeadwords(const std::string& lookup, const std::string& glossary, const std::string& word,
                      std::set<std::string>& headwords, std::string& error) {
  std::string output;
  int status = 0;
  if (!Run({lookup, glossary, "--line", word, "--click", "0", "--whole", "--text"}, output, status) ||
      (status != ToolArgs::kExitOk && status != ToolArgs::kExitNotFound)) {
    error = lookup + " failed on " + glossary + " for " + word;
    return false;
  }
  for (const std::string& line : Lines(output)) {
    const size_t arrow = line.find("  <- \"");
    if (arrow != std::string::npos && !line.empty() && line[0] != ' ') headwords.insert(line.substr(0, arrow));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Makes inflected English words at random from a hunspell dictionary and prints the share "
                         "of them that reach their base entry in GLOSSARY through tvo-lookup.");
  std::string glossary;
  std::string lookup;
  int64_t count = 1000;
  int64_t seed = 1;
  int64_t misses = 0;
  const std::optional<Inflect::SHunspellPair> english = Inflect::DebianHunspellPair("en");
  std::string dic = english->dic;
  std::string aff = english->aff;
  args.Integer("count", 'n', "N", &count, 1, 1000000, "how many forms to look up");
  args.Integer("seed", 's', "N", &seed, 0, 0xFFFFFFFF, "the seed of the random choices");
  args.Integer("misses", 'm', "N", &misses, 0, 1000000, "how many forms that miss their base to list");
  args.Text("dic", 0, "FILE", &dic, "the hunspell word list");
  args.Text("aff", 0, "FILE", &aff, "the hunspell affix file");
  args.Positional("GLOSSARY", &glossary, "the compiled glossary (.tvd)");
  args.Positional("TVO_LOOKUP", &lookup, "the tvo-lookup program");
  if (const auto status = args.Parse(argc, argv)) return *status;

  std::string bytes;
  std::string error;
  Inflect::SAffixFile affixes;
  std::vector<Inflect::SDictionaryEntry> entries;
  if (!ToolArgs::ReadInput(aff, bytes, error) || !Inflect::ParseAffixFile(bytes, aff, affixes, error) ||
      !ToolArgs::ReadInput(dic, bytes, error) || !Inflect::ParseDictionaryFile(bytes, dic, affixes, entries, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  Hunspell hunspell(aff.c_str(), dic.c_str());
  const std::unique_ptr<Inflect::CInflections> inflections = Inflect::CInflections::Load(dic, aff, error);
  if (!inflections) return ToolArgs::Fail(kProgram, error);
  CFormMaker maker(affixes, entries, hunspell, static_cast<uint32_t>(seed));

  // Batches of candidates until enough of them have their base in the
  // glossary.
  std::vector<SPair> counted;
  std::set<std::string> seen;
  for (int batch = 0; batch < 20 && counted.size() < static_cast<size_t>(count); ++batch) {
    std::vector<SPair> candidates;
    std::vector<std::string> bases;
    for (size_t i = 0; i < static_cast<size_t>(count) * 2; ++i) {
      SPair pair;
      if (!maker.Next(pair)) break;
      if (!seen.insert(pair.form).second) continue;
      candidates.push_back(pair);
      bases.push_back(pair.base);
    }
    if (candidates.empty()) break;
    std::set<std::string> present;
    if (!Headwords(lookup, glossary, bases, present, error)) return ToolArgs::Fail(kProgram, error);
    for (const SPair& pair : candidates) {
      if (counted.size() < static_cast<size_t>(count) && present.count(pair.base) != 0) counted.push_back(pair);
    }
  }
  if (counted.empty()) return ToolArgs::Fail(kProgram, "no form has its base word as a headword of " + glossary);

  size_t reached = 0;
  size_t given = 0;
  size_t reachedOrGiven = 0;
  int64_t listed = 0;
  for (const SPair& pair : counted) {
    std::set<std::string> found;
    if (!ClickedHeadwords(lookup, glossary, pair.form, found, error)) return ToolArgs::Fail(kProgram, error);
    const std::vector<std::string> forms = inflections->FormsOf(pair.base);
    const bool reaches = found.count(pair.base) != 0;
    const bool isGiven = std::find(forms.begin(), forms.end(), pair.form) != forms.end();
    reached += reaches ? 1 : 0;
    given += isGiven ? 1 : 0;
    reachedOrGiven += reaches || isGiven ? 1 : 0;
    if (!reaches && listed++ < misses) {
      std::cout << "missed: " << pair.form << " (" << pair.base << ")" << (isGiven ? "" : ", not among its forms")
                << "\n";
    }
  }
  const auto share = [&](size_t n) { return static_cast<double>(n) / static_cast<double>(counted.size()); };
  std::printf("%zu of %zu inflected forms (seed %lld) reach their base entry: share %.3f\n", reached, counted.size(),
              static_cast<long long>(seed), share(reached));
  // What the glossary's alternates can add: the forms the library gives for
  // their base, and those with the forms that reach it already.
  std::printf("%zu are among the inflected forms of their base (share %.3f); with those that reach it: share %.3f\n",
              given, share(given), share(reachedOrGiven));
  return ToolArgs::kExitOk;
}
