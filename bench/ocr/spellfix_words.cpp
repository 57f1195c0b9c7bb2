// spellfix_words: the in-process half of spellfix_compare.py. Loads the
// shipped libspellfix.so (and the dict.dat beside it) from the folder given
// and times its exports on words read from a file, so that the figures are
// the library's own, with no process start or pipe in them.
//
//   spellfix_words DIR lookup FILE   one 0/1 a word, then "seconds S" (the
//                                    median of 5 passes over the words)
//   spellfix_words DIR load N        "load_free_us MEDIAN P90 MAX" over N
//                                    load and free pairs
//   spellfix_words DIR check FILE    one line a word: "=" correct, "-" no
//                                    suggestion, else the first suggestion;
//                                    then "seconds S". A word is written as
//                                    its positions: a letter, or [abc] for a
//                                    position's candidates best first.

#include "ocr/spellfix/spellfix.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct SExports {
  decltype(&EngLoadDictionary) load;
  decltype(&EngFreeDictionary) free;
  decltype(&StringInDict) inDict;
  decltype(&EngSpellCheck) check;
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> ReadLines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A position's candidates best first, 100 apart from 100, then the other
// letters at 1000 up to ten, as a recognition would list them.
bool Records(const std::string& text, SSpellChars& records, int16_t& n) {
  records = SSpellChars{};
  n = 0;
  for (size_t i = 0; i < text.size() && n < 50; ++i) {
    std::string letters(1, text[i]);
    if (text[i] == '[') {
      const size_t close = text.find(']', i);
      if (close == std::string::npos) return false;
      letters = text.substr(i + 1, close - i - 1);
      i = close;
    }
    const size_t listed = letters.size();
    for (char l = 'a'; l <= 'z' && letters.size() < 10; ++l)
      if (letters.find(l) == std::string::npos) letters += l;
    SSpellChar& c = records.chars[n++];
    c.count = static_cast<uint16_t>(std::min<size_t>(letters.size(), 10));
    for (uint16_t k = 0; k < c.count; ++k) {
      c.codes[k] = static_cast<uint8_t>(letters[k]);
      c.scores[k] = static_cast<uint16_t>(k < listed ? 100 + 100 * k : 1000);
    }
  }
  return n > 0;
}

int Lookup(const SExports& e, const char* file) {
  const std::vector<std::string> words = ReadLines(file);
  SEngDictionary* handle = nullptr;
  if (e.load(&handle) != 0) return std::fprintf(stderr, "spellfix_words: no dict.dat\n"), 1;
  std::vector<int> found(words.size());
  std::vector<double> passes;
  for (int pass = 0; pass < 5; ++pass) {
    const double start = Now();
    for (size_t i = 0; i < words.size(); ++i) found[i] = e.inDict(words[i].c_str(), handle);
    passes.push_back(Now() - start);
  }
  e.free(&handle);
  std::string out;
  for (const int f : found) out += f ? "1\n" : "0\n";
  std::fputs(out.c_str(), stdout);
  std::sort(passes.begin(), passes.end());
  std::printf("seconds %.6f\n", passes[2]);
  return 0;
}

int Load(const SExports& e, int n) {
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    SEngDictionary* handle = nullptr;
    const double start = Now();
    const int32_t loaded = e.load(&handle);
    e.free(&handle);
    times.push_back(Now() - start);
    if (loaded != 0) return std::fprintf(stderr, "spellfix_words: no dict.dat\n"), 1;
  }
  std::sort(times.begin(), times.end());
  std::printf("load_free_us %.1f %.1f %.1f\n", 1e6 * times[times.size() / 2], 1e6 * times[times.size() * 9 / 10],
              1e6 * times.back());
  return 0;
}

int Check(const SExports& e, const char* file) {
  const std::vector<std::string> words = ReadLines(file);
  std::vector<SSpellChars> records(words.size());
  std::vector<int16_t> counts(words.size());
  for (size_t i = 0; i < words.size(); ++i)
    if (!Records(words[i], records[i], counts[i])) return std::fprintf(stderr, "spellfix_words: bad line %zu\n", i + 1), 1;
  SEngDictionary* handle = nullptr;
  if (e.load(&handle) != 0) return std::fprintf(stderr, "spellfix_words: no dict.dat\n"), 1;
  std::string out;
  const double start = Now();
  for (size_t i = 0; i < words.size(); ++i) {
    SSpellResult result{};
    e.check(handle, counts[i], records[i], &result);
    out += result.count == 0 ? "=" : result.count < 0 ? "-" : result.words[0];
    out += '\n';
    std::free(result.words);
    std::free(result.values);
  }
  const double elapsed = Now() - start;
  e.free(&handle);
  std::fputs(out.c_str(), stdout);
  std::printf("seconds %.6f\n", elapsed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return std::fprintf(stderr, "usage: spellfix_words DIR lookup|load|check FILE|N\n"), 2;
  const std::string path = std::string(argv[1]) + "/libspellfix.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return std::fprintf(stderr, "spellfix_words: %s\n", dlerror()), 1;
  SExports e{reinterpret_cast<decltype(&EngLoadDictionary)>(dlsym(lib, "EngLoadDictionary")),
             reinterpret_cast<decltype(&EngFreeDictionary)>(dlsym(lib, "EngFreeDictionary")),
             reinterpret_cast<decltype(&StringInDict)>(dlsym(lib, "StringInDict")),
             reinterpret_cast<decltype(&EngSpellCheck)>(dlsym(lib, "EngSpellCheck"))};
  if (!e.load || !e.free || !e.inDict || !e.check) return std::fprintf(stderr, "spellfix_words: %s lacks an export\n", path.c_str()), 1;
  const std::string command = argv[2];
  if (command == "lookup") return Lookup(e, argv[3]);
  if (command == "load") return Load(e, std::atoi(argv[3]));
  if (command == "check") return Check(e, argv[3]);
  return std::fprintf(stderr, "spellfix_words: unknown command %s\n", argv[2]), 2;
}
