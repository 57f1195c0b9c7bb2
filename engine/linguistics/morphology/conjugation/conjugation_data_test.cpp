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

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Compiled rules of data/, run over one word: "code=word" per conjugation.
class CDataRules {
public:
  explicit CDataRules(const std::string& language) {
    std::vector<std::string> structures;
    std::string error;
    EXPECT_TRUE(ParseConjugationRulesText(ReadWhole("data/" + language + "_rules.txt"), structures, error)) << error;
    m_blob = EncodeConjugationRules(structures);
  }

  std::set<std::string> Forms(const std::string& word, const std::string& code, bool keepCaret,
                              std::string& error) const {
    BufferReader reader(m_blob.data(), static_cast<int>(m_blob.size()));
    ConjugationsList list{CCharset('U'), CCharset('U')};
    try {
      ConjugationRulesParser parser(reader, keepCaret);
      parser.GetConjugations(NString(word), NString(code), list);
    } catch (NString* message) {
      error = *message;
      delete message;
    }
    std::set<std::string> forms;
    for (const Conjugation& c : list.GetConjugationsVector()) {
      forms.insert(std::string(c.m_code) + "=" + std::string(c.m_word));
    }
    return forms;
  }

private:
  std::string m_blob;
};

bool Exists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// A file of EUC-JP text as UTF-8.
std::string EucJpToUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  EXPECT_NE(done, static_cast<size_t>(-1)) << "not EUC-JP";
  out.resize(out.size() - outLeft);
  return out;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSampled = true;
#else
constexpr bool kSampled = false;
#endif

constexpr char kIpadic[] = "/usr/share/mecab/dic/ipadic";

TEST(ConjugationData, JapaneseRulesMakeEveryIpadicFormOfTheirClasses) {
  if (!Exists(std::string(kIpadic) + "/Verb.csv")) {
    GTEST_SKIP() << "mecab-ipadic is not installed";
  }
  // ipadic's conjugation types and the structures of data/japanese_rules.txt.
  const std::map<std::string, int> structures = {
      {"五段・カ行イ音便", 0}, {"五段・カ行促音便", 1}, {"五段・カ行促音便ユク", 2}, {"五段・ガ行", 3},
      {"五段・サ行", 4},       {"五段・タ行", 5},       {"五段・ナ行", 6},             {"五段・バ行", 7},
      {"五段・マ行", 8},       {"五段・ラ行", 9},       {"五段・ラ行特殊", 10},        {"五段・ワ行促音便", 11},
      {"五段・ワ行ウ音便", 12}, {"一段", 13},           {"一段・クレル", 14},          {"カ変・来ル", 15},
      {"カ変・クル", 16},      {"サ変・スル", 17},      {"サ変・−スル", 18},           {"サ変・−ズル", 19},
      {"形容詞・アウオ段", 20}, {"形容詞・イ段", 21}};
  // ipadic's conjugated forms and the codes the rules give them.
  const std::map<std::string, int> verbForms = {
      {"基本形", 1},      {"未然形", 2},        {"未然ウ接続", 3},     {"連用形", 4},     {"連用タ接続", 5},
      {"仮定形", 6},      {"命令ｅ", 7},        {"命令ｒｏ", 8},       {"命令ｙｏ", 9},   {"命令ｉ", 10},
      {"仮定縮約１", 11}, {"体言接続特殊", 12}, {"体言接続特殊２", 13}, {"未然特殊", 14}, {"未然レル接続", 15},
      {"未然ヌ接続", 16}, {"文語基本形", 17}};
  const std::map<std::string, int> adjectiveForms = {
      {"基本形", 1},     {"未然ヌ接続", 2},     {"未然ウ接続", 3}, {"連用タ接続", 4}, {"連用テ接続", 5},
      {"連用ゴザイ接続", 6}, {"体言接続", 7},    {"仮定形", 8},     {"仮定縮約１", 9}, {"仮定縮約２", 10},
      {"命令ｅ", 11},    {"ガル接続", 12},      {"文語基本形", 13}};
  // Per dictionary form and structure, ipadic's forms as "code=word".
  std::map<std::pair<std::string, int>, std::set<std::string>> expected;
  for (const char* file : {"Verb.csv", "Adj.csv"}) {
    std::istringstream lines(EucJpToUtf8(ReadWhole(std::string(kIpadic) + "/" + file)));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string_view> fields;
      for (size_t from = 0; fields.size() < 11;) {
        const size_t comma = line.find(',', from);
        fields.push_back(std::string_view(line).substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
      if (fields.size() < 11) continue;
      const auto structure = structures.find(std::string(fields[8]));
      if (structure == structures.end()) continue;
      const bool adjective = structure->second >= 20;
      const auto& forms = adjective ? adjectiveForms : verbForms;
      const auto form = forms.find(std::string(fields[9]));
      ASSERT_NE(form, forms.end()) << line;
      expected[{std::string(fields[10]), structure->second}].insert(
          (adjective ? "ADJ-" : "V-") + std::to_string(form->second) + "=" + std::string(fields[0]));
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
    for (const std::string& form : wanted) {
      if (made.count(form) == 0) missing += " " + form;
    }
    if (!error.empty() || !missing.empty()) {
      exceptions.push_back(key.first + " (" + std::to_string(key.second) + "):" + missing + " " + error);
    }
  }
  std::string list;
  for (const std::string& e : exceptions) list += "\n  " + e;
  // One word has an ichidan continuative of its own in ipadic.
  EXPECT_LE(exceptions.size(), 1u) << words << " words, " << forms << " forms; not made:" << list;
  EXPECT_GT(words, kSampled ? 1900u : 16000u);
  std::printf("%zu ipadic words with %zu forms, %zu not made in full:%s\n", words, forms, exceptions.size(),
              list.c_str());
}

// The classes of data/english_rules.txt, told by a verb's spelling.
std::string EnglishVerbCode(const std::string& verb) {
  auto endsWith = [&verb](const char* ending) {
    const std::string e(ending);
    return verb.size() > e.size() && verb.compare(verb.size() - e.size(), e.size(), e) == 0;
  };
  if (endsWith("ee") || endsWith("ye") || endsWith("oe")) return "15";
  if (endsWith("e")) return "1";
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
    flags[line.substr(0, slash)] = slash == std::string::npos ? "" : line.substr(slash + 1);
  }
  std::vector<std::pair<std::string, std::string>> verbs;  // word, code
  std::istringstream list(ReadWhole(words));
  while (std::getline(list, line)) {
    const auto entry = flags.find(line);
    if (line.size() < 3 || entry == flags.end() || line.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
      continue;
    }
    const std::string doubled = line + line.back();
    if (entry->second.find('D') != std::string::npos && entry->second.find('G') != std::string::npos) {
      verbs.push_back({line, EnglishVerbCode(line)});
    } else if (flags.count(doubled + "ed") != 0 && flags.count(doubled + "ing") != 0) {
      verbs.push_back({line, "2@" + std::string(1, line.back())});
    }
  }
  if (kSampled) {
    std::vector<std::pair<std::string, std::string>> every;
    for (size_t i = 0; i < verbs.size(); i += 8) every.push_back(verbs[i]);
    verbs.swap(every);
  }
  const CDataRules rules("english");
  std::set<std::string> forms;
  for (const auto& [verb, code] : verbs) {
    std::string error;
    for (const std::string& form : rules.Forms(verb, code, false, error)) {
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
  std::FILE* pipe = ::popen(("hunspell -l -d en_US < " + std::string(path)).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string rejected;
  size_t count = 0;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    ++count;
    if (count <= 20) rejected += buffer;
  }
  ::pclose(pipe);
  ::unlink(path);
  const double accepted = 1.0 - static_cast<double>(count) / static_cast<double>(forms.size());
  std::printf("%zu verbs, %zu forms, %.4f accepted by hunspell; first rejected:\n%s", verbs.size(), forms.size(),
              accepted, rejected.c_str());
  EXPECT_GT(verbs.size(), kSampled ? 600u : 5000u);
  EXPECT_GE(accepted, 0.99);
}

}  // namespace
