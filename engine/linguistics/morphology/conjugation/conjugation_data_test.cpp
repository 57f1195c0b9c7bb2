// The project's conjugation rules (data/) against the forms of real
// dictionaries installed from Debian: the Japanese rules must make every
// form mecab-ipadic lists for the verbs and adjectives of the classes they
// cover, and the English rules forms that hunspell's American dictionary
// accepts. Skipped where the packages are not installed.

#include "engine/foundation/io/memory_streams.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules_format.h"
#include "engine/linguistics/morphology/conjugation/conjugation_source.h"
#include "engine/linguistics/morphology/conjugation/conjugations_list.h"
#include "engine/linguistics/morphology/conjugation/ipadic_classes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;

// A file that cannot be opened reads as an empty string, so callers check for it first or fail on
// the content.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Compiled rules of data/, run over one word: "code=word" per conjugation.
class CDataRules {
public:
  // The path is relative, so the test has to run from the directory that holds data/. A parse
  // error is reported but does not stop the constructor.
  explicit CDataRules(const std::string& language) {
    std::vector<std::string> structures;
    std::string error;
    EXPECT_TRUE(ParseConjugationRulesText(ReadWhole("data/" + language + "_rules.txt"), structures, error)) << error;
    m_blob = EncodeConjugationRules(structures);
  }

  std::set<std::string> Forms(const std::string& word, const std::string& code, bool keepCaret,
                              std::string& error) const {
    // Reader, list and parser are made anew for each word, because loading consumes the reader; no
    // position or parameter carries over from the word before.
    BufferReader reader(m_blob.data(), static_cast<int>(m_blob.size()));
    ConjugationsList list{CCharset('U'), CCharset('U')};
    try {
      ConjugationRulesParser parser(reader, keepCaret);
      parser.GetConjugations(NString(word), NString(code), list);
    } catch (NString* message) {
      // The parser throws a pointer to a heap string, so the catcher has to delete it.
      error = *message;
      delete message;
    }
    // Forms made before a failing rule line are still in the list and are returned along with the
    // error. The set drops order and duplicates.
    std::set<std::string> forms;
    for (const Conjugation& c : list.GetConjugationsVector()) {
      forms.insert(std::string(c.m_code) + "=" + std::string(c.m_word));
    }
    return forms;
  }

private:
  std::string m_blob;
};

// Readable by this process, not merely present.
bool Exists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// A file of EUC-JP text as UTF-8.
std::string EucJpToUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  // Two bytes of EUC-JP become at most three of UTF-8 and ASCII stays one byte, so twice the input
  // is room enough for a single iconv call.
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  EXPECT_NE(done, static_cast<size_t>(-1)) << "not EUC-JP";
  // outLeft is the room not used, so the difference is the number of bytes written.
  out.resize(out.size() - outLeft);
  return out;
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer slows the runs, so both tests then take a sample of their words and expect
// lower counts.
constexpr bool kSampled = true;
#else
constexpr bool kSampled = false;
#endif

constexpr char kIpadic[] = "/usr/share/mecab/dic/ipadic";

TEST(ConjugationData, JapaneseRulesMakeEveryIpadicFormOfTheirClasses) {
  if (!Exists(std::string(kIpadic) + "/Verb.csv")) {
    GTEST_SKIP() << "mecab-ipadic is not installed";
  }
  // Per dictionary form and structure, ipadic's forms as "code=word".
  std::map<std::pair<std::string, int>, std::set<std::string>> expected;
  for (const char* file : {"Verb.csv", "Adj.csv"}) {
    std::istringstream lines(EucJpToUtf8(ReadWhole(std::string(kIpadic) + "/" + file)));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string_view> fields;
      // Splitting stops after eleven fields because nothing past index 10 is read: 0 is the
      // inflected form, 8 the conjugation class, 9 the form's name and 10 the dictionary form. The
      // last field on a short line runs to its end.
      for (size_t from = 0; fields.size() < 11;) {
        const size_t comma = line.find(',', from);
        fields.push_back(std::string_view(line).substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
      if (fields.size() < 11) continue;
      const int structure = Ipadic::IpadicNumberOf(Ipadic::kIpadicStructures, fields[8]);
      // A class without a structure number is not covered by the rules and is passed over, but an
      // unknown form name inside a covered class stops the test.
      if (structure < 0) continue;
      const bool adjective = structure >= Ipadic::kFirstAdjectiveStructure;
      const int form = adjective ? Ipadic::IpadicNumberOf(Ipadic::kIpadicAdjectiveForms, fields[9])
                                 : Ipadic::IpadicNumberOf(Ipadic::kIpadicVerbForms, fields[9]);
      ASSERT_GE(form, 0) << line;
      // The key holds the structure too, so a word listed in two classes is checked in each. The
      // "V-" and "ADJ-" prefixes are the ones the parser puts before the number in a rule line.
      expected[{std::string(fields[10]), structure}].insert((adjective ? "ADJ-" : "V-") + std::to_string(form) +
                                                            "=" + std::string(fields[0]));
    }
  }
  const CDataRules rules("japanese");
  size_t words = 0;
  size_t forms = 0;
  std::vector<std::string> exceptions;
  std::map<int, size_t> classSizes;
  for (const auto& entry : expected) ++classSizes[entry.first.second];
  size_t index = 0;
  for (const auto& [key, wanted] : expected) {
    // The sanitizer build runs the rules over every eighth word of the
    // large classes and every word of the small ones.
    if (kSampled && index++ % 8 != 0 && classSizes[key.second] > 200) continue;
    std::string error;
    const std::set<std::string> made = rules.Forms(key.first, std::to_string(key.second), true, error);
    ++words;
    forms += wanted.size();
    std::string missing;
    // Only this direction is checked: a form the rules make but ipadic does not list is not
    // reported.
    for (const std::string& form : wanted) {
      if (made.count(form) == 0) missing += " " + form;
    }
    // An error counts as an exception even when the wanted forms were all made before it.
    if (!error.empty() || !missing.empty()) {
      exceptions.push_back(key.first + " (" + std::to_string(key.second) + "):" + missing + " " + error);
    }
  }
  std::string list;
  for (const std::string& e : exceptions) list += "\n  " + e;
  // One word has an ichidan continuative of its own in ipadic.
  EXPECT_LE(exceptions.size(), 1u) << words << " words, " << forms << " forms; not made:" << list;
  // Without a lower bound the test would also pass if the dictionary files yielded hardly any
  // rows.
  EXPECT_GT(words, kSampled ? 1900u : 16000u);
  std::printf("%zu ipadic words with %zu forms, %zu not made in full:%s\n", words, forms, exceptions.size(),
              list.c_str());
}

// The classes of data/english_rules.txt, told by a verb's spelling.
std::string EnglishVerbCode(const std::string& verb) {
  // The verb must be longer than the ending, so at least one letter stands before it.
  auto endsWith = [&verb](const char* ending) {
    const std::string e(ending);
    return verb.size() > e.size() && verb.compare(verb.size() - e.size(), e.size(), e) == 0;
  };
  // The double-vowel endings must be asked for before the plain "e": "agree" gets 15 and "bake"
  // gets 1.
  if (endsWith("ee") || endsWith("ye") || endsWith("oe")) return "15";
  if (endsWith("e")) return "1";
  // The letter before the y decides: "try" gets 3, while "play" matches none of the endings and
  // gets 0.
  if (endsWith("y") && std::string("aeiou").find(verb[verb.size() - 2]) == std::string::npos) return "3";
  if (endsWith("s") || endsWith("x") || endsWith("z") || endsWith("ch") || endsWith("sh")) return "4";
  return "0";
}

TEST(ConjugationData, EnglishRulesMakeFormsHunspellAccepts) {
  const std::string dictionary = "/usr/share/hunspell/en_US.dic";
  const std::string words = "/usr/share/dict/american-english";
  if (!Exists(dictionary) || !Exists(words) || ::system("hunspell -v >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "hunspell, hunspell-en-us or wamerican is not installed";
  }
  // hunspell's entries: a regular verb carries the flags D (past) and G
  // (-ing); a verb that doubles its last consonant has its doubled forms
  // as entries of their own.
  std::map<std::string, std::string> flags;
  std::istringstream entries(ReadWhole(dictionary));
  std::string line;
  std::getline(entries, line);  // the count
  while (std::getline(entries, line)) {
    const size_t slash = line.find('/');
    // A word without a slash has no flags but still counts as known. If a word is listed twice,
    // the later entry's flags replace the earlier ones.
    flags[line.substr(0, slash)] = slash == std::string::npos ? "" : line.substr(slash + 1);
  }
  std::vector<std::pair<std::string, std::string>> verbs;  // word, code
  std::istringstream list(ReadWhole(words));
  while (std::getline(list, line)) {
    const auto entry = flags.find(line);
    // Drops one- and two-letter words, words hunspell does not know, and those with capitals,
    // apostrophes or accented letters.
    if (line.size() < 3 || entry == flags.end() || line.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
      continue;
    }
    // For "stop" this is "stopp"; with "stopped" and "stopping" among the entries the verb gets
    // the code "2@p", and the parser takes "p" as the rule's first parameter.
    const std::string doubled = line + line.back();
    if (entry->second.find('D') != std::string::npos && entry->second.find('G') != std::string::npos) {
      verbs.push_back({line, EnglishVerbCode(line)});
    } else if (flags.count(doubled + "ed") != 0 && flags.count(doubled + "ing") != 0) {
      verbs.push_back({line, "2@" + std::string(1, line.back())});
    }
  }
  if (kSampled) {
    std::vector<std::pair<std::string, std::string>> every;
    // A fixed stride rather than a random choice keeps the sample the same from run to run.
    for (size_t i = 0; i < verbs.size(); i += 8) every.push_back(verbs[i]);
    verbs.swap(every);
  }
  const CDataRules rules("english");
  std::set<std::string> forms;
  for (const auto& [verb, code] : verbs) {
    std::string error;
    for (const std::string& form : rules.Forms(verb, code, false, error)) {
      // The code is cut off and only the word goes to hunspell. Equal forms of different verbs
      // fall together and count once in the share below.
      forms.insert(form.substr(form.find('=') + 1));
    }
    EXPECT_EQ(error, "") << verb << " " << code;
  }
  char path[] = "/tmp/tvo-conjugation-forms-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string text;
  for (const std::string& form : forms) text += form + "\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  // With -l hunspell prints just the words it does not accept, one per line, so the lines read
  // back are the rejected forms.
  std::FILE* pipe = ::popen(("hunspell -l -d en_US < " + std::string(path)).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string rejected;
  size_t count = 0;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    ++count;
    // Rejected forms are all counted, but the report shows no more than twenty.
    if (count <= 20) rejected += buffer;
  }
  ::pclose(pipe);
  ::unlink(path);
  // With 10000 forms and 50 rejected this is 0.995, which passes.
  const double accepted = 1.0 - static_cast<double>(count) / static_cast<double>(forms.size());
  std::printf("%zu verbs, %zu forms, %.4f accepted by hunspell; first rejected:\n%s", verbs.size(), forms.size(),
              accepted, rejected.c_str());
  // As above, a floor on the verbs found, so that a nearly empty word list cannot pass.
  EXPECT_GT(verbs.size(), kSampled ? 600u : 5000u);
  EXPECT_GE(accepted, 0.99);
}

}  // namespace
