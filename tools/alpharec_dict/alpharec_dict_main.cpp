// tvo-alpharec-dict: makes, lists and searches the word dictionary of the
// Greek recognizer (dict_gr.dat) from word lists.
//
//   build OUT.dat [--hunspell FILE]... [--list FILE]...
//       --hunspell: a fully inflected hunspell word file in ISO-8859-7 (its
//       first line is the count; flags after '/' are dropped);
//       --list: a UTF-8 word list, one word a line.
//       Words are converted to code page 1253; those with a character the
//       recognizer has no class for are left out.
//   build-english OUT.dat --list FILE...
//       the English build's word dictionary (dict_eng.dat) from ASCII word
//       lists: words of 2 to 25 letters only, one entry per folded word.
//   build-spell OUT.dat --hunspell FILE
//       the English build's spell dictionary (DictEng.dat) from a hunspell
//       .dic file in ASCII, with the attribute words of its affix flags.
//   spell DictEng.dat    reads words from standard input, one a line, and
//       prints for each the English spell check's first candidate (the
//       word itself when it is found or nothing is), a tab and the match
//       result (-1, 0, 1 or 2)
//   dump FILE.dat        every word, UTF-8, one a line
//   lookup FILE.dat WORD...   found / not found / not searchable per word

#include "engine/foundation/files/atomic_file.h"
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/english_dict_builder.h"
#include "ocr/alpharec/english_spell.h"

#include <iostream>
#include "ocr/alpharec/steps.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: tvo-alpharec-dict build OUT.dat [--hunspell FILE]... [--list FILE]...\n"
    "       tvo-alpharec-dict build-english OUT.dat --list FILE...\n"
    "       tvo-alpharec-dict build-spell OUT.dat --hunspell FILE\n"
    "       tvo-alpharec-dict spell DictEng.dat < WORDS\n"
    "       tvo-alpharec-dict dump FILE.dat\n"
    "       tvo-alpharec-dict lookup FILE.dat WORD...\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "tvo-alpharec-dict: %s\n", message.c_str());
  return 1;
}

// Converts one string between encodings; false when a character has no
// counterpart or the input is malformed.
class CConverter {
 public:
  CConverter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~CConverter() {
    if (Ok()) iconv_close(m_cd);
  }
  CConverter(const CConverter&) = delete;
  CConverter& operator=(const CConverter&) = delete;
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  bool Convert(const std::string& in, std::string* out) {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    std::string buffer(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
    buffer.resize(buffer.size() - dstLeft);
    *out = buffer;
    return true;
  }

 private:
  iconv_t m_cd;
};

bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    lines->push_back(line);
  }
  return true;
}

int Build(int argc, char** argv) {
  if (argc < 3) return Fail(std::string("build needs an output file\n") + kUsage);
  const std::string out = argv[2];
  CConverter fromGreek("CP1253", "ISO-8859-7");
  CConverter fromUtf8("CP1253", "UTF-8");
  if (!fromGreek.Ok() || !fromUtf8.Ok()) return Fail("the C library lacks the code page 1253 converter");
  std::vector<std::string> words;
  size_t unconvertible = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if ((option != "--hunspell" && option != "--list") || i + 1 >= argc) return Fail("bad option " + option + "\n" + kUsage);
    const bool hunspell = option == "--hunspell";
    std::vector<std::string> lines;
    std::string error;
    if (!ReadLines(argv[++i], &lines, &error)) return Fail(error);
    for (size_t k = 0; k < lines.size(); ++k) {
      std::string word = lines[k];
      if (hunspell) {
        if (k == 0 && !word.empty() && word.find_first_not_of("0123456789") == std::string::npos) continue;
        const size_t slash = word.find('/');
        if (slash != std::string::npos) word.resize(slash);
      }
      if (word.empty()) continue;
      std::string converted;
      if (!(hunspell ? fromGreek : fromUtf8).Convert(word, &converted)) {
        ++unconvertible;
        continue;
      }
      words.push_back(converted);
    }
  }
  SDictionaryStats stats;
  const std::vector<uint8_t> image = BuildDictionaryImage(words, &stats);
  std::string error;
  if (!ReplaceFileAtomically(out, image.data(), image.size(), &error)) return Fail(error);
  std::fprintf(stderr,
               "tvo-alpharec-dict: %zu words written to %s (%zu bytes); left out: %zu not in code page 1253, "
               "%zu outside 2-30 bytes, %zu with a character the recognizer lacks, %zu folded duplicates\n",
               stats.kept, out.c_str(), image.size(), unconvertible, stats.tooShortOrLong, stats.unknownByte,
               stats.duplicates);
  return 0;
}

// The English build's two dictionaries.
int BuildEnglish(int argc, char** argv, bool spell) {
  if (argc < 3) return Fail(std::string("an output file is needed\n") + kUsage);
  const std::string out = argv[2];
  const char* wanted = spell ? "--hunspell" : "--list";
  std::vector<std::string> lines;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) != wanted || i + 1 >= argc) return Fail(std::string("bad option ") + argv[i] + "\n" + kUsage);
    std::string error;
    std::vector<std::string> more;
    if (!ReadLines(argv[++i], &more, &error)) return Fail(error);
    if (spell) {
      for (const SSpellEntry& e : SpellEntriesFromHunspell(more)) lines.push_back(e.word + "\t" + std::to_string(e.attributes));
    } else {
      lines.insert(lines.end(), more.begin(), more.end());
    }
  }
  SEnglishDictStats stats;
  std::vector<uint8_t> image;
  if (spell) {
    std::vector<SSpellEntry> entries;
    for (const std::string& l : lines) {
      const size_t tab = l.find('\t');
      entries.push_back(SSpellEntry{l.substr(0, tab), static_cast<uint16_t>(std::stoi(l.substr(tab + 1)))});
    }
    image = BuildSpellImage(entries, &stats);
  } else {
    image = BuildEnglishWordImage(lines, &stats);
  }
  std::string error;
  if (!ReplaceFileAtomically(out, image.data(), image.size(), &error)) return Fail(error);
  std::fprintf(stderr, "tvo-alpharec-dict: %zu words written to %s (%zu bytes); %zu left out, %zu merged\n",
               stats.kept, out.c_str(), image.size(), stats.rejected, stats.duplicates);
  return 0;
}

bool Load(const std::string& path, std::vector<uint8_t>* image);

int Spell(const std::string& path) {
  std::vector<uint8_t> image;
  if (!Load(path, &image)) return Fail(path + ": cannot read");
  const char* reason = nullptr;
  if (image.size() > UINT32_MAX ||
      !alpharec_en::CheckSpellDictionary(image.data(), static_cast<uint32_t>(image.size()), &reason)) {
    return Fail(path + ": not a spell dictionary: " + (reason != nullptr ? reason : "too large"));
  }
  alpharec_en::SetSpellDictionary(image.data(), static_cast<uint32_t>(image.size()));
  alpharec_en::StrCandType cands[alpharec_en::kMaxCands];
  std::string word, out;
  while (std::getline(std::cin, word)) {
    while (!word.empty() && (word.back() == '\r' || word.back() == ' ')) word.pop_back();
    int32_t count = 0;
    const int32_t r = alpharec_en::StrMatch(word.c_str(), cands, count);
    out += (r > 0 && count > 0 ? cands[0].text : word) + "\t" + std::to_string(r) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  alpharec_en::SetSpellDictionary(nullptr, 0);
  return 0;
}

bool Load(const std::string& path, std::vector<uint8_t>* image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  image->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Open(const std::string& path, std::vector<uint8_t>* image) {
  if (!Load(path, image)) return Fail(path + ": cannot read");
  const char* reason = nullptr;
  if (image->size() > UINT32_MAX ||
      !CheckDictionaryImage(image->data(), static_cast<uint32_t>(image->size()), &reason)) {
    return Fail(path + ": not a dictionary: " + (reason != nullptr ? reason : "too large"));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "build") return Build(argc, argv);
  if (command == "spell" && argc == 3) return Spell(argv[2]);
  if (command == "build-english" || command == "build-spell") return BuildEnglish(argc, argv, command == "build-spell");
  if ((command != "dump" && command != "lookup") || argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<uint8_t> image;
  if (Open(argv[2], &image) != 0) return 1;
  CConverter toUtf8("UTF-8", "CP1253");
  CConverter fromUtf8("CP1253", "UTF-8");
  if (!toUtf8.Ok() || !fromUtf8.Ok()) return Fail("the C library lacks the code page 1253 converter");
  if (command == "dump") {
    for (const std::string& word : DictionaryWords(image.data(), static_cast<uint32_t>(image.size()))) {
      std::string text;
      if (!toUtf8.Convert(word, &text)) text = "?";
      std::printf("%s\n", text.c_str());
    }
    return 0;
  }
  SetDictionaryImage(image.data(), static_cast<uint32_t>(image.size()));
  int status = 0;
  for (int i = 3; i < argc; ++i) {
    std::string word;
    if (!fromUtf8.Convert(argv[i], &word)) {
      std::printf("%s\tnot searchable\n", argv[i]);
      status = 1;
      continue;
    }
    const int32_t found = WordSearch_grr(word.c_str(), 0);
    std::printf("%s\t%s\n", argv[i], found == 1 ? "found" : found == -1 ? "not found" : "not searchable");
    if (found != 1) status = 1;
  }
  SetDictionaryImage(nullptr, 0);
  return status;
}
