// tvo-spelldict: makes the English word list of libspellfix.so (dict.dat)
// from a word list, lists it, and looks words up and spell-checks them
// through the library's own reader and searches.

#include "ocr/spellfix/spell_check.h"
#include "ocr/spellfix/spellfix.h"
#include "ocr/spellfix/word_list.h"
#include "tools/common/args.h"

#include <climits>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-spelldict";
constexpr char kDefaultSource[] = "/usr/share/dict/american-english-small";

int Fail(const std::string& message) { return ToolArgs::Fail(kProgram, message); }

// dict.dat beside the installed libraries, or the build tree's.
std::string DefaultList() {
  // readlink adds no terminator, so the string below is built from the length it returns.
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, static_cast<size_t>(n));
    // Cutting at the last slash leaves the program's folder: /usr/bin/tvo-spelldict gives
    // /usr/bin/../lib/talvero/ and the list's name.
    path = path.substr(0, path.rfind('/')) + "/../lib/talvero/" + spellfix::kWordListFile;
    if (access(path.c_str(), F_OK) == 0) return path;
  }
  // Reached when the link can't be read or no list lies there. This path is not tested for
  // existence, so a missing list shows up only when it is read.
  return std::string(TVO_OCR_BUNDLE_DIR) + "/" + spellfix::kWordListFile;
}

// Plain ranges instead of isalpha keep the answer independent of the locale and turn away bytes
// above 127, which may be negative as char.
bool IsAsciiWord(const std::string& w) {
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// Everything is gathered, sorted, thinned out and measured in memory, and WriteOutput comes last,
// so a list over a limit fails before OUT is touched.
int Build(int argc, char** argv) {
  std::string out, source = kDefaultSource;
  ToolArgs::CParser parser(std::string(kProgram) + " build",
                           "Makes dict.dat from a word list of one word a line: words of ASCII letters only (the "
                           "searches fold ASCII case only), one per word ASCII case aside, sorted as the searches "
                           "compare, each written as \"word 0\", then \"-1\". Fails, writing nothing, when the "
                           "words would pass the reader's limits (56305 words, 521903 bytes with a terminator "
                           "each, 29 letters a word).");
  parser.Positional("OUT", &out, "the list to write (replaced atomically; - writes standard output)");
  parser.Text("source", 0, "FILE", &source, "the word list to read; - reads standard input", kDefaultSource);
  // Parsing starts at 2 because argv[1] is the command's name. A status that comes back ends the
  // run.
  if (const auto status = parser.Parse(argc, argv, 2)) return *status;
  std::string text, error;
  if (!ToolArgs::ReadInput(source, text, error)) return Fail(error);
  std::vector<std::string> words;
  size_t skipped = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without a newline still counts. For "ab\ncd" the second round gets end = 5, then
    // at = 6, which is past the text and ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    while (!word.empty() && (word.back() == '\r' || word.back() == ' ' || word.back() == '\t')) word.pop_back();
    if (word.empty()) continue;
    // One foreign character drops the whole word: "don't" is counted as skipped, not shortened to
    // "dont".
    if (!IsAsciiWord(word)) {
      ++skipped;
      continue;
    }
    words.push_back(word);
  }
  // Folded order; of words equal but for case the small-letter one first,
  // which is the one kept.
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    const int32_t c = spellfix::CompareFolded(a.c_str(), b.c_str());
    // ASCII capitals sort below small letters, so a > b puts "polish" before "Polish". The
    // tie-break also makes the result independent of the order of the source.
    return c != 0 ? c < 0 : a > b;
  });
  const size_t before = words.size();
  // std::unique compares neighbours only and keeps the first of each run. It therefore needs the
  // sort above, by the same folded comparison, and the tie-break decides which spelling stays.
  words.erase(std::unique(words.begin(), words.end(),
                          [](const std::string& a, const std::string& b) {
                            return spellfix::CompareFolded(a.c_str(), b.c_str()) == 0;
                          }),
              words.end());
  size_t bytes = 0, longest = 0;
  for (const std::string& w : words) {
    // The extra byte is the terminator the reader's limit includes: "cat" counts as 4.
    bytes += w.size() + 1;
    longest = std::max(longest, w.size());
  }
  // The three limits are tested after duplicates are gone, so spellings that differ only in case
  // do not use up room.
  if (longest > static_cast<size_t>(spellfix::kMaxToken)) {
    return Fail(source + ": a word of " + std::to_string(longest) + " letters; the list takes at most " +
                std::to_string(spellfix::kMaxToken));
  }
  if (words.size() > static_cast<size_t>(spellfix::kMaxWords)) {
    return Fail(source + ": " + std::to_string(words.size()) + " words; the list takes at most " +
                std::to_string(spellfix::kMaxWords));
  }
  if (bytes > static_cast<size_t>(spellfix::kWordBufferBytes)) {
    return Fail(source + ": " + std::to_string(bytes) + " bytes of words; the list takes at most " +
                std::to_string(spellfix::kWordBufferBytes));
  }
  std::string list;
  // A slight overestimate that avoids regrowth: "cat" reserves 4 + 3 bytes and is written as the 6
  // bytes of "cat 0\n". The last 4 are for the end line.
  list.reserve(bytes + 3 * words.size() + 4);
  for (const std::string& w : words) list += w + " 0\n";
  list += std::string(spellfix::kEndWord) + "\n";
  if (!ToolArgs::WriteOutput(out, list, error)) return Fail(error);
  std::fprintf(stderr, "%s: %zu words written to %s (%zu bytes of words); left out: %zu not of ASCII letters, %zu "
               "equal to another but for case\n",
               kProgram, words.size(), out.c_str(), bytes, skipped, before - words.size());
  return ToolArgs::kExitOk;
}

// Loads a list through the library's reader; false after saying why.
bool LoadList(const std::string& path, SEngDictionary** handle) {
  std::string text, error;
  if (!ToolArgs::ReadInput(path, text, error)) {
    Fail(error);
    return false;
  }
  // On success the caller owns the handle and must give it back with EngFreeDictionary, as Reading
  // does on each path after loading.
  const int32_t loaded = spellfix::LoadWordListBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                                     path.c_str(), handle);
  if (loaded == spellfix::kOutOfOrder) {
    Fail(path + ": words out of order: not a word list");
  } else if (loaded != spellfix::kLoaded) {
    // Any result other than loaded or out of order is reported as lack of memory.
    Fail(path + ": " + std::strerror(ENOMEM));
  }
  return loaded == spellfix::kLoaded;
}

// The records of a word to check, as a recognition would give them: each
// position's letters best first, 100 apart in score from 100, then the
// other letters a-z far behind (at 1000) up to ten candidates; '?' is a
// position read as no letter.
bool ParseCheckWord(const std::string& text, SSpellChars& records, int16_t& n, std::string& error) {
  // The caller's records start uninitialised, so they are cleared before positions are filled in.
  records = SSpellChars{};
  n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Tested before n grows, so a word that exactly fills the records passes and one more position
    // fails.
    if (n == spellfix::kMaxRecords) {
      error = "more than 50 positions";
      return false;
    }
    SSpellChar& c = records.chars[n++];
    // Such a position gets '#' as its single candidate and skips the a-z filling below.
    if (text[i] == '?') {
      c.count = 1;
      c.codes[0] = '#';
      c.scores[0] = 100;
      continue;
    }
    // Outside brackets the character is taken as it stands, without a check that it is a letter.
    std::string letters(1, text[i]);
    if (text[i] == '[') {
      const size_t close = text.find(']', i);
      if (close == std::string::npos || close == i + 1) {
        error = "an unclosed or empty [ ]";
        return false;
      }
      letters = text.substr(i + 1, close - i - 1);
      // The loop's ++i then steps past the bracket, so "[ce]at" makes three positions, not six.
      i = close;
    }
    // Remembered before the filling, since it separates the given candidates from the added ones
    // when scores are set.
    const size_t listed = letters.size();
    for (char l = 'a'; l <= 'z' && letters.size() < 10; ++l) {
      // l - 32 is the capital of l, so a letter given in either case is not added again. "[ce]" is
      // filled with a, b, d, f, g, h, i and j, which makes ten.
      if (letters.find(l) == std::string::npos && letters.find(static_cast<char>(l - 32)) == std::string::npos) {
        letters += l;
      }
    }
    // The filling stops at ten, but a bracket may list more; those beyond the tenth are dropped.
    c.count = static_cast<uint16_t>(std::min<size_t>(letters.size(), 10));
    for (uint16_t k = 0; k < c.count; ++k) {
      c.codes[k] = static_cast<uint8_t>(letters[k]);
      // For "[ce]" c scores 100, e 200 and each added letter 1000; lower is better. A tenth listed
      // letter also reaches 1000.
      c.scores[k] = static_cast<uint16_t>(k < listed ? 100 + 100 * k : 1000);
    }
  }
  // Only empty text gets here with n at 0, because each character read either makes a position or
  // has already returned an error.
  if (n == 0) error = "an empty word";
  return n > 0;
}

// Runs dump, lookup and check, which share the list option, the loading and the release. Output is
// collected in one string and printed at the end, so a malformed word given to check stops the run
// with nothing printed for the words before it.
int Reading(int argc, char** argv, const std::string& command) {
  std::string list = DefaultList();
  std::vector<std::string> words;
  const bool check = command == "check";
  ToolArgs::CParser parser(
      std::string(kProgram) + " " + command,
      command == "dump" ? "Lists the words of a word list, one a line, as the library reads them."
      : check           ? "Spell-checks words through the library: prints \"correct\", the suggestions best first "
                          "with their values, \"no suggestion\" or \"too many combinations\". Status 3 when a word "
                          "is neither correct nor given a suggestion."
                        : "Looks words up in a word list through the library's search (ASCII case aside). Status 3 "
                          "when one is not found.");
  parser.Text("list", 0, "FILE", &list, "the word list to read; - reads standard input", DefaultList());
  if (command != "dump") {
    parser.Rest("WORD", &words, 1,
                check ? "a word read from a line: each letter is its position's best candidate, [xyz] lists a "
                        "position's candidates best first (100 apart in score, the other letters far behind), '?' "
                        "is a position read as no letter"
                      : "a word to look up");
  }
  if (const auto status = parser.Parse(argc, argv, 2)) return *status;
  SEngDictionary* handle = nullptr;
  if (!LoadList(list, &handle)) return ToolArgs::kExitFailure;
  int status = ToolArgs::kExitOk;
  std::string out;
  if (command == "dump") {
    // These two calls take no handle: they answer for the list just loaded, so they come before
    // EngFreeDictionary.
    for (int32_t i = 0; i < spellfix::LoadedWordCount(); ++i) out += std::string(spellfix::LoadedWord(i)) + "\n";
  } else if (!check) {
    for (const std::string& w : words) {
      const bool found = StringInDict(w.c_str(), handle) != 0;
      out += w + (found ? ": found\n" : ": not found\n");
      // One miss sets the status for the whole run. Later hits do not reset it, and the remaining
      // words are still looked up.
      if (!found) status = ToolArgs::kExitNotFound;
    }
  } else {
    for (const std::string& w : words) {
      SSpellChars records;
      int16_t n = 0;
      std::string error;
      if (!ParseCheckWord(w, records, n, error)) {
        // This early return skips the release at the end, so the dictionary is freed here.
        EngFreeDictionary(&handle);
        return parser.UsageError("WORD '" + w + "': " + error);
      }
      // Zeroed so that both arrays are null, which free accepts, if the check sets neither.
      SSpellResult result{};
      EngSpellCheck(handle, n, records, &result);
      out += w + ":";
      // A count of 0 means the word is correct, a positive one is the number of suggestions, and
      // negative ones are failures. -2 has to be tested before the general negative case, which
      // would otherwise swallow it.
      if (result.count == 0) {
        out += " correct\n";
      } else if (result.count == -2) {
        out += " too many combinations\n";
        status = ToolArgs::kExitNotFound;
      } else if (result.count < 0) {
        out += " no suggestion\n";
        status = ToolArgs::kExitNotFound;
      } else {
        for (int16_t k = 0; k < result.count; ++k) {
          char value[32];
          std::snprintf(value, sizeof value, "%.3f", static_cast<double>(result.values[k]));
          out += std::string(" ") + result.words[k] + " " + value;
        }
        out += "\n";
      }
      // Each check's arrays belong to this loop and are released before the next word.
      std::free(result.words);
      std::free(result.values);
    }
  }
  EngFreeDictionary(&handle);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the command is empty, matches nothing below and is left to CommandLevel.
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "build") return Build(argc, argv);
  if (command == "dump" || command == "lookup" || command == "check") return Reading(argc, argv, command);
  return ToolArgs::CommandLevel(
      argc, argv, kProgram, "Makes, lists and searches the English word list of the recognition road (dict.dat).",
      "build, dump, lookup or check",
      "commands:\n"
      "  build OUT [--source FILE]      dict.dat from a word list\n"
      "  dump [--list FILE]             every word of a list\n"
      "  lookup [--list FILE] WORD...   whether the list holds each word\n"
      "  check [--list FILE] WORD...    the spell checker's suggestions for each word\n");
}
