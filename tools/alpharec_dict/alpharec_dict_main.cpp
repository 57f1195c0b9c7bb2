// tvo-alpharec-dict: makes, lists and searches the word dictionaries of the
// alphabetic recognizers: the Greek build's word dictionary (dict_gr.dat),
// the English build's word dictionary (dict_eng.dat) and its spell
// dictionary (DictEng.dat), and the Western European build's country
// dictionaries (dict_fr.dat, dict_ger.dat, dict_it.dat, dict_sp.dat,
// dict_po.dat), the Turkish build's (dict_tky.dat) and the Eastern European
// build's (dict_eeu.dat), from word lists and hunspell files, the last
// expanded by their affix rules where --affixes names them.

#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/english_dict_builder.h"
#include "ocr/alpharec/english_spell.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecNEU/western_tables.h"
#include "ocr/alpharecEEU/eastern_tables.h"
#include "ocr/alpharecRus/russian_tables.h"
#include "ocr/alpharecTKY/turkish_tables.h"
#include "platform/files/byte_order.h"
#include "tools/alpharec_dict/hunspell_expander.h"
#include "tools/common/args.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-alpharec-dict";

int Fail(const std::string& message) { return ToolArgs::Fail(kProgram, message); }

// The builds whose word dictionaries the tool makes and reads: their word
// format, code page, the encoding of their hunspell files, whether a word
// with yo is also kept with ye in its place (as it is mostly printed), and
// whether Latin words of a list are kept only as spelled in small letters:
// the Russian script pass reads a word as Latin when the Latin reading is a
// word, and names and abbreviations (DA, OT) would take Russian words over.
struct SDictBuild {
  const char* name;
  const char* file;
  SWordFormat format;
  const char* codePage;
  // Matters only for hunspell files read without an affix file; expanded forms and word lists are
  // taken as UTF-8.
  const char* hunspellEncoding;
  bool yoAsYe;
  bool smallLatinOnly;
  // Thorn is folded to its small letter before storing, as the words of a
  // line are (the dictionary's order folds only 0xC0-0xDD).
  bool foldThorn;
  // Turkish: a word with i or dotless i is also stored as the fold of its
  // capitalised and its all-capital spelling (the fold makes İ ı and I i).
  bool turkishCapitals = false;
  // Romanian s and t with a comma below, which the code page lacks, are
  // stored with the cedilla, as the classes read them.
  bool commaBelowAsCedilla = false;
};

// The names here must cover the choices BuildOption offers, because the commands dereference
// FindBuild's result without a test. Flags left off the end of an entry keep their default, false.
const SDictBuild kDictBuilds[] = {
    {"greek", "dict_gr.dat", {_EnglishCode2Index_grr.data(), kGreekClasses, EWordFold::kGreek, 30, false}, "CP1253",
     "ISO-8859-7", false, false, false},
    {"russian", "dict_rus.dat", {kRussianCode2Index.data(), kRussianClasses, EWordFold::kCyrillic, 25, true},
     "CP1251", "UTF-8", true, true, false},
    {"western", "dict_fr.dat", {kWesternCode2Index.data(), kWesternClasses, EWordFold::kLatin1, 30, true}, "CP1252",
     "UTF-8", false, false, true},
    {"turkish", "dict_tky.dat", {kTurkishCode2Index.data(), kTurkishClasses, EWordFold::kTurkish, 25, true}, "CP1254",
     "UTF-8", false, false, false, true},
    // No Eastern European pass looks up a word of more than 15 letters.
    {"eastern", "dict_eeu.dat", {kEasternCode2Index.data(), kEasternClasses, EWordFold::kCentral, 15, true}, "CP1250",
     "UTF-8", false, false, false, false, true},
};

// Returns a pointer into the static table, so the caller owns nothing; a name the table lacks
// gives null.
const SDictBuild* FindBuild(const std::string& name) {
  for (const SDictBuild& b : kDictBuilds) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

// The --build option of the commands that read or write a word dictionary.
void BuildOption(ToolArgs::CParser& parser, std::string* build) {
  parser.Choice("build", 0, {"greek", "russian", "western", "turkish", "eastern"}, build,
                "the recognizer build whose word dictionary it is: greek (dict_gr.dat, code page 1253), russian "
                "(dict_rus.dat, code page 1251, words of 2 to 25 letters stored in small letters), western (one "
                "country's dict_fr.dat, dict_ger.dat, dict_it.dat, dict_sp.dat or dict_po.dat, code page 1252, "
                "words of 2 to 30 letters stored in small letters), turkish (dict_tky.dat, code page 1254, words "
                "of 2 to 25 letters in the Turkish fold) or eastern (dict_eeu.dat, code page 1250, words of 2 to "
                "15 letters stored in small letters)");
}

// Converts one string between encodings; false when a character has no
// counterpart or the input is malformed.
class CConverter {
 public:
  // The target encoding comes first and the source second, the order of iconv_open. A pair the C
  // library lacks leaves the object unusable, so callers ask Ok() before the first Convert.
  CConverter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~CConverter() {
    if (Ok()) iconv_close(m_cd);
  }
  // Copying is barred because two objects would close the same descriptor.
  CConverter(const CConverter&) = delete;
  CConverter& operator=(const CConverter&) = delete;
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  bool Convert(const std::string& in, std::string* out) {
    // Puts the descriptor back in its initial state, so that a word that failed half way cannot
    // affect the next one.
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    // Four output bytes for each input byte are enough both ways: a code page character takes at
    // most three bytes in UTF-8, and UTF-8 shrinks on its way to a code page. The extra 8 keep the
    // buffer usable for an empty string.
    std::string buffer(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    // On failure *out keeps its old value, so a caller that ignores the result would go on with
    // the previous word.
    if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
    // dstLeft is the room not used, so this cuts the buffer to the bytes written: 3 letters get 20
    // bytes, and with 17 left over 3 remain.
    buffer.resize(buffer.size() - dstLeft);
    *out = buffer;
    return true;
  }

 private:
  iconv_t m_cd;
};

// Appends to *lines without clearing it. Empty lines are kept, so index 0 is the file's first
// line, which the test for a hunspell count line relies on. "a\r\n\nb" gives "a", "" and "b"; a
// newline at the very end adds no further line.
bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  std::string text;
  if (!ToolArgs::ReadInput(path, text, *error)) return false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    lines->push_back(line);
  }
  return true;
}

// The word lists of a build command, in the order given; a hunspell file
// read after --affixes is expanded by that affix file's rules.
struct SWordFile {
  bool hunspell = false;
  std::string path;
  // Empty when no affix file applies; the words of a hunspell file are then read as full forms.
  std::string affixes;
  int32_t suffixLevels = 2;
  size_t formsPerStem = 20000;
};

// A build command's parser: OUT.dat, then the word lists its options name.
struct SBuildArgs {
  std::string out;
  std::vector<SWordFile> files;
  // The option handlers hold this object's address and write to its members, so it must not be
  // copied or moved once the options are declared.
  ToolArgs::CParser parser;

  SBuildArgs(const std::string& command, const std::string& summary) : parser(std::string(kProgram) + " " + command, summary) {
    parser.Positional("OUT.dat", &out, "the dictionary to write (replaced atomically; - writes standard output)");
  }
  // The handler copies the affix settings in force when the file is named. With "--affixes a.aff
  // --hunspell x.dic --affixes b.aff --hunspell y.dic", x.dic is expanded by a.aff and y.dic by
  // b.aff. A --list file gets no affix file, wherever it stands.
  void WordFiles(bool hunspell, const std::string& help) {
    parser.Custom(hunspell ? "hunspell" : "list", 0, "FILE", [this, hunspell](const std::string& value) {
      files.push_back({hunspell, value, hunspell ? affixes : std::string(), suffixLevels, formsPerStem});
      return std::string();
    }, help + "; repeatable, - reads standard input", "none", true);
  }
  void AffixFiles() {
    parser.Custom("affixes", 0, "FILE.aff", [this](const std::string& value) {
      affixes = value;
      return std::string();
    }, "a hunspell affix file: every --hunspell file named after it is expanded into its forms by its rules "
       "(prefixes, suffixes, cross products, two suffix levels, flag aliases and every flag kind), in the "
       "encoding its SET line names; repeatable, each applies until the next", "none (the .dic files are read as "
       "full forms)", true);
    parser.Custom("suffix-levels", 0, "N", [this](const std::string& value) {
      // A handler answers with the error text; an empty string means the value was accepted.
      if (value != "1" && value != "2") return std::string("--suffix-levels takes 1 or 2");
      suffixLevels = value == "1" ? 1 : 2;
      return std::string();
    }, "how many suffixes the expander puts on a stem in the --hunspell files named after it: 2 (a suffix and "
       "its continuation, as hunspell strips) or 1 (for languages whose continuation classes make thousands of "
       "forms a stem); repeatable, each applies until the next", "2", true);
    parser.Custom("forms-per-stem", 0, "N", [this](const std::string& value) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      // The test of *end refuses trailing text such as "12x". strtoul turns "-5" into a huge
      // number and an overflow into the largest one, and both fail the upper limit.
      if (value.empty() || *end != 0 || n < 1 || n > 1000000) return std::string("--forms-per-stem takes 1 to 1000000");
      formsPerStem = n;
      return std::string();
    }, "the most forms the expander writes for one stem of the --hunspell files named after it (the first ones "
       "made: the stem, its suffixes, then its prefixes; the others are counted); repeatable, each applies until "
       "the next", "20000", true);
  }

 private:
  // The settings in force while the command line is read. Each file entry holds its own copy, so a
  // later option leaves the files already named as they were.
  std::string affixes;
  int32_t suffixLevels = 2;
  size_t formsPerStem = 20000;
};

// The UTF-8 spellings of the comma-below letters with the cedilla.
void CommaBelowToCedilla(std::string& word) {
  // The first of each pair is the comma-below letter, the second its cedilla form: C8 98 becomes
  // C5 9E. Both are two bytes long, so the word keeps its length.
  static const char* const kPairs[][2] = {
      {"\xC8\x98", "\xC5\x9E"}, {"\xC8\x99", "\xC5\x9F"}, {"\xC8\x9A", "\xC5\xA2"}, {"\xC8\x9B", "\xC5\xA3"}};
  for (const auto& pair : kPairs) {
    // Each search starts again from the front; it ends because no replacement contains a sequence
    // that is searched for.
    for (size_t at; (at = word.find(pair[0])) != std::string::npos;) word.replace(at, 2, pair[1]);
  }
}

// i and dotless i exchanged in the first letter or in all of them (code
// page 1254): the fold of the word spelled with a capital, or in capitals.
std::string TurkishCapitalFold(std::string word, bool all) {
  // Works on its own copy, so the caller's word stays. "izin" gives "ızin" for the first letter
  // and "ızın" for all of them; "kitap" stays "kitap" for the first letter and becomes "kıtap" for
  // all.
  for (size_t i = 0; i < word.size() && (all || i == 0); ++i) {
    if (word[i] == 'i') {
      word[i] = '\xFD';
    } else if (word[i] == '\xFD') {
      word[i] = 'i';
    }
  }
  return word;
}

// Prints the error itself, so callers only return the failure status and must not report it again.
bool WriteDictionary(const std::string& path, const std::vector<uint8_t>& image) {
  std::string error;
  if (ToolArgs::WriteOutput(path, std::string(image.begin(), image.end()), error)) return true;
  Fail(error);
  return false;
}

// Takes the files one by one: read the lines, expand them if an affix file applies, clean each
// word, convert it to the build's code page and add its variant spellings. The words of all files
// collect in one list, from which the image is built at the end. A file that cannot be read ends
// the command before anything is written; a bad word is only counted and skipped.
int Build(int argc, char** argv) {
  SBuildArgs args("build", "Makes a recognizer's word dictionary (dict_gr.dat, dict_rus.dat, dict_tky.dat, "
                           "dict_eeu.dat or a Western European country's dictionary) from word lists and hunspell "
                           "files. "
                           "Words are converted to the build's code page; those with a character the recognizer has "
                           "no class for are left out.");
  std::string buildName = "greek";
  BuildOption(args.parser, &buildName);
  args.WordFiles(true, "a hunspell word file: after --affixes, stems expanded by that file's rules; else fully "
                       "inflected forms in the build's hunspell encoding (ISO-8859-7 for greek, UTF-8 for the "
                       "others; its first line is the count; flags after '/' are dropped)");
  args.WordFiles(false, "a UTF-8 word list, one word a line (for russian, Latin words spelled with a capital are "
                        "left out)");
  args.AffixFiles();
  // Parsing starts at index 2, past the program and command names. A status from the parser means
  // the command ends here with it.
  if (const auto status = args.parser.Parse(argc, argv, 2)) return *status;
  // The parser admits only names that are in the table, and the default is one of them, so the
  // pointer is not null.
  const SDictBuild& build = *FindBuild(buildName);
  // Two converters, because one command may mix word lists in UTF-8 with hunspell files in another
  // encoding, as the Greek build does.
  CConverter fromHunspell(build.codePage, build.hunspellEncoding);
  CConverter fromUtf8(build.codePage, "UTF-8");
  if (!fromHunspell.Ok() || !fromUtf8.Ok()) {
    return Fail(std::string("the C library lacks the ") + build.codePage + " converter");
  }
  std::vector<std::string> words;
  size_t unconvertible = 0, capitalised = 0, unreadable = 0, capped = 0;
  for (const SWordFile& file : args.files) {
    std::vector<std::string> lines;
    std::string error;
    if (!ReadLines(file.path, &lines, &error)) return Fail(error);
    if (file.hunspell && !file.affixes.empty()) {
      // Expanded forms are UTF-8 whatever the files' encoding.
      std::string affixText;
      // A fresh expander for each file keeps the rules of one affix file from reaching the words
      // of the next.
      alpharec_dict::CHunspellExpander expander;
      if (!ToolArgs::ReadInput(file.affixes, affixText, error)) return Fail(error);
      if (!expander.Load(affixText, &error)) return Fail(file.affixes + ": " + error);
      std::vector<std::string> forms;
      for (size_t k = 0; k < lines.size(); ++k) {
        // A first line of digits alone is the hunspell count, not a word. On any later line digits
        // go to the expander like other text.
        if (k == 0 && !lines[k].empty() && lines[k].find_first_not_of("0123456789") == std::string::npos) continue;
        // The forms of all lines collect in one list, and capped runs on over all the files. A
        // line the expander refuses is counted and the file goes on.
        if (!expander.ExpandLine(lines[k], &forms, file.formsPerStem, &capped, file.suffixLevels)) ++unreadable;
      }
      // From here the expanded forms stand in for the file's lines and take the same path as the
      // words of a plain list.
      lines.swap(forms);
    }
    // False only for a hunspell file without affixes in a build whose encoding is not UTF-8; among
    // the builds above that is greek with ISO-8859-7.
    const bool utf8 = !file.hunspell || !file.affixes.empty() || std::string(build.hunspellEncoding) == "UTF-8";
    for (size_t k = 0; k < lines.size(); ++k) {
      std::string word = lines[k];
      // Only files read as full forms still carry the count line and the flags. An expanded file
      // lost its count above, and its first entry is a form like the others.
      if (file.hunspell && file.affixes.empty()) {
        if (k == 0 && !word.empty() && word.find_first_not_of("0123456789") == std::string::npos) continue;
        const size_t slash = word.find('/');
        // "word/SM" becomes "word". A line that begins with the slash becomes empty and is dropped
        // by the next test.
        if (slash != std::string::npos) word.resize(slash);
      }
      if (word.empty()) continue;
      // Catches words made of ASCII letters alone with at least one capital: "Paris" and "DA" are
      // left out, "paris" stays. A word with any other byte, such as an apostrophe or a Cyrillic
      // letter, passes, and so do the words of hunspell files.
      if (build.smallLatinOnly && !file.hunspell &&
          std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }) &&
          std::any_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        ++capitalised;
        continue;
      }
      // Must come before the conversion: the pairs are UTF-8 sequences, and the code page has no
      // comma-below letters, so such a word would otherwise be counted as unconvertible.
      if (build.commaBelowAsCedilla && utf8) CommaBelowToCedilla(word);
      std::string converted;
      if (!(utf8 ? fromUtf8 : fromHunspell).Convert(word, &converted)) {
        ++unconvertible;
        continue;
      }
      // 0xFD is the dotless i of code page 1254, so this works on converted bytes. "izin" puts
      // three entries in the list, the two folds and the word itself. A fold may equal the word,
      // as with "kitap"; repeats are not weeded out here.
      if (build.turkishCapitals && converted.find_first_of("i\xFD") != std::string::npos) {
        words.push_back(TurkishCapitalFold(converted, false));
        words.push_back(TurkishCapitalFold(converted, true));
      }
      // Tied to the western build because 0xDE is thorn in code page 1252 but another letter in
      // 1250 and 1254.
      if (build.foldThorn) {
        for (char& c : converted) {
          if (c == '\xDE') c = '\xFE';
        }
      }
      words.push_back(converted);
      // In code page 1251 0xA8 and 0xB8 are capital and small yo, 0xC5 and 0xE5 capital and small
      // ye. The spelling with yo is already in the list, so the string can be changed in place:
      // "ёлка" is stored as given and as "елка".
      if (build.yoAsYe && converted.find_first_of("\xA8\xB8") != std::string::npos) {
        for (char& c : converted) {
          if (c == '\xA8') c = '\xC5';
          if (c == '\xB8') c = '\xE5';
        }
        words.push_back(converted);
      }
    }
  }
  SDictionaryStats stats;
  const std::vector<uint8_t> image = BuildWordImage(words, build.format, &stats);
  if (!WriteDictionary(args.out, image)) return ToolArgs::kExitFailure;
  // The report goes to standard error because OUT.dat may be "-", which puts the dictionary itself
  // on standard output. codePage + 2 skips the letters "CP", so "CP1253" prints as 1253.
  std::fprintf(stderr,
               "%s: %zu words written to %s (%zu bytes); left out: %zu not in code page %s, "
               "%zu outside 2-%d bytes, %zu with a character the recognizer lacks, %zu folded duplicates%s\n",
               kProgram, stats.kept, args.out.c_str(), image.size(), unconvertible, build.codePage + 2,
               stats.tooShortOrLong, build.format.maxLength, stats.unknownByte, stats.duplicates,
               build.smallLatinOnly ? (", " + std::to_string(capitalised) + " Latin words with capitals").c_str() : "");
  // Printed only when the expansion lost something. Unreadable lines and capped forms do not
  // change the exit status, which stays 0.
  if (unreadable != 0 || capped != 0) {
    std::fprintf(stderr, "%s: %zu hunspell lines unreadable, %zu forms past --forms-per-stem not written\n",
                 kProgram, unreadable, capped);
  }
  return 0;
}

// The English build's two dictionaries.
int BuildEnglish(int argc, char** argv, bool spell) {
  SBuildArgs args(spell ? "build-spell" : "build-english",
                  spell ? "Makes the English build's spell dictionary (DictEng.dat) from hunspell .dic files in "
                          "ASCII, with the attribute words of their affix flags, and from word lists whose words "
                          "(inflected forms listed on their own) admit no ending."
                        : "Makes the English build's word dictionary (dict_eng.dat) from ASCII word lists: words "
                          "of 2 to 25 letters only, one entry per folded word.");
  // Only build-spell takes hunspell files. Neither English command declares the affix options, so
  // a file's affixes stay empty here and its flags go to SpellEntriesFromHunspell with the line.
  if (spell) args.WordFiles(true, "a hunspell .dic file in ASCII");
  args.WordFiles(false, spell ? "an ASCII word list, one word a line, each word as spelled (the hunspell files "
                                "lack common small-letter words: as, is, into, has)"
                              : "an ASCII word list, one word a line");
  if (const auto status = args.parser.Parse(argc, argv, 2)) return *status;
  // Only one of the two lists is filled: words for build-english, entries for build-spell.
  std::vector<std::string> words;
  std::vector<SSpellEntry> entries;
  for (const SWordFile& file : args.files) {
    std::string error;
    // Declared inside the loop because ReadLines appends: a list kept between files would add the
    // earlier lines again.
    std::vector<std::string> more;
    if (!ReadLines(file.path, &more, &error)) return Fail(error);
    // The option that named the file decides how its lines are read: hunspell lines and plain list
    // lines go through different converters, though both end as entries of the same list.
    if (spell && file.hunspell) {
      for (const SSpellEntry& e : SpellEntriesFromHunspell(more)) entries.push_back(e);
    } else if (spell) {
      for (const SSpellEntry& e : SpellEntriesFromList(more)) entries.push_back(e);
    } else {
      words.insert(words.end(), more.begin(), more.end());
    }
  }
  SEnglishDictStats stats;
  // The unused list is empty, so the choice made here must match the one in the loop above.
  const std::vector<uint8_t> image = spell ? BuildSpellImage(entries, &stats) : BuildEnglishWordImage(words, &stats);
  if (!WriteDictionary(args.out, image)) return ToolArgs::kExitFailure;
  std::fprintf(stderr, "%s: %zu words written to %s (%zu bytes); %zu left out, %zu merged\n", kProgram, stats.kept,
               args.out.c_str(), image.size(), stats.rejected, stats.duplicates);
  return 0;
}

// Replaces the contents of *image. Like WriteDictionary it prints the error itself, so callers
// only return a status.
bool Load(const std::string& path, std::vector<uint8_t>* image) {
  std::string bytes, error;
  if (!ToolArgs::ReadInput(path, bytes, error)) {
    Fail(error);
    return false;
  }
  image->assign(bytes.begin(), bytes.end());
  return true;
}

// Checks the words of standard input against the English spell dictionary. The image is loaded and
// checked first, then set as the dictionary StrMatch works with, and unset at the end.
int Spell(const std::string& path) {
  std::vector<uint8_t> image;
  if (!Load(path, &image)) return ToolArgs::kExitFailure;
  const char* reason = nullptr;
  // The size is tested before the cast to 32 bits, which would drop the high part of a larger one.
  // In that case the checker does not run, reason stays null and the message says "too large".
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
    // The first candidate is shown only when the match result is positive and a candidate came
    // back; otherwise the word is repeated. Each input line, even an empty one, gives one output
    // line, so the two can be set side by side.
    out += (r > 0 && count > 0 ? cands[0].text : word) + "\t" + std::to_string(r) + "\n";
  }
  // The answers are gathered and written in one go, so nothing appears until standard input ends.
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The image is freed on return; clearing the dictionary first leaves no setting that refers to
  // it.
  alpharec_en::SetSpellDictionary(nullptr, 0);
  return 0;
}

// Declared ahead of its definition because SpellWestern uses it first.
bool Open(const std::string& path, const SDictBuild& build, std::vector<uint8_t>* image);

// The Western European spell check (the tool is linked with that build's
// tables and confusions) over a country dictionary; words in UTF-8.
int SpellWestern(const std::string& path, const SDictBuild& build) {
  std::vector<uint8_t> image;
  if (!Open(path, build, &image)) return ToolArgs::kExitFailure;
  // One converter for each direction: the given words go to the code page, and the candidates come
  // back as UTF-8.
  CConverter fromUtf8(build.codePage, "UTF-8");
  CConverter toUtf8("UTF-8", build.codePage);
  if (!fromUtf8.Ok() || !toUtf8.Ok()) return Fail(std::string("the C library lacks the ") + build.codePage + " converter");
  SetDictionaryImage(image.data(), static_cast<uint32_t>(image.size()));
  StrCandType cands[kMaxSpellCandidates];
  std::string given, word, shown, out;
  while (std::getline(std::cin, given)) {
    while (!given.empty() && (given.back() == '\r' || given.back() == ' ')) given.pop_back();
    // These values stand for a word that never reaches StrMatch: it is printed as given with the
    // result -1.
    int32_t count = 0, r = -1;
    shown = given;
    // StrMatch takes a C string, so a word with a zero byte inside would be matched only up to
    // that byte; such a word is treated like one that does not convert.
    if (fromUtf8.Convert(given, &word) && word.find('\0') == std::string::npos) {
      r = StrMatch(word.c_str(), cands, count);
      // Without the "?" a candidate that fails to convert would leave the given word in shown, and
      // the line would look as if that word were the candidate.
      if (r > 0 && count > 0 && !toUtf8.Convert(cands[0].text, &shown)) shown = "?";
    }
    out += shown + "\t" + std::to_string(r) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Unset before the image goes, as in Spell.
  SetDictionaryImage(nullptr, 0);
  return 0;
}

// Loads a word dictionary and checks it against the build's format. Dump, Lookup and SpellWestern
// go through here before they touch the image; Dump above all needs it, since it follows the
// offsets in the file without testing them.
bool Open(const std::string& path, const SDictBuild& build, std::vector<uint8_t>* image) {
  if (!Load(path, image)) return false;
  const char* reason = nullptr;
  if (image->size() > UINT32_MAX ||
      !CheckWordImage(image->data(), static_cast<uint32_t>(image->size()), build.format, &reason)) {
    Fail(path + ": not a dictionary: " + (reason != nullptr ? reason : "too large"));
    return false;
  }
  return true;
}

// Walks the words length by length from 2 up to the build's longest, in the order they are stored,
// and converts each to UTF-8.
int Dump(const std::string& path, const SDictBuild& build) {
  std::vector<uint8_t> image;
  if (!Open(path, build, &image)) return ToolArgs::kExitFailure;
  CConverter toUtf8("UTF-8", build.codePage);
  if (!toUtf8.Ok()) return Fail(std::string("the C library lacks the ") + build.codePage + " converter");
  // The value at byte 4 is where the letters begin; the offsets in the table are relative to it.
  const uint32_t area = GetLeU32(image.data() + 4);
  for (int32_t length = 2; length <= build.format.maxLength; ++length) {
    // The table has one 32-bit offset per length, at byte 4 * length, and a length's words end
    // where the next length's begin. For length 3 the start is read at byte 12 and the end at byte
    // 16.
    const uint32_t start = GetLeU32(image.data() + 4 * length), end = GetLeU32(image.data() + 4 * (length + 1));
    // Words of one length lie end to end without separators: with length 3, start 10 and end 19
    // there are three words, at 10, 13 and 16. Equal offsets mean no words of that length.
    for (uint32_t at = start; at < end; at += static_cast<uint32_t>(length)) {
      std::string text;
      // The length is passed along because no zero byte ends a stored word. One that does not
      // convert prints as "?", which keeps one line for each entry.
      if (!toUtf8.Convert(std::string(reinterpret_cast<const char*>(image.data() + area + at),
                                      static_cast<size_t>(length)),
                          &text)) {
        text = "?";
      }
      std::printf("%s\n", text.c_str());
    }
  }
  return 0;
}

int Lookup(const std::string& path, const SDictBuild& build, const std::vector<std::string>& words) {
  std::vector<uint8_t> image;
  if (!Open(path, build, &image)) return ToolArgs::kExitFailure;
  CConverter fromUtf8(build.codePage, "UTF-8");
  if (!fromUtf8.Ok()) return Fail(std::string("the C library lacks the ") + build.codePage + " converter");
  // One word that is not found, or not searchable, is enough for the not-found status, but the
  // remaining words are still looked up and printed.
  int status = ToolArgs::kExitOk;
  const uint32_t size = static_cast<uint32_t>(image.size());
  for (const std::string& given : words) {
    std::string word;
    // A word that does not convert gets 0, which prints as "not searchable", like any search
    // result other than 1 and -1.
    const int32_t found =
        fromUtf8.Convert(given, &word) ? SearchWordImage(image.data(), size, build.format, word.c_str()) : 0;
    std::printf("%s\t%s\n", given.c_str(), found == 1 ? "found" : found == -1 ? "not found" : "not searchable");
    if (found != 1) status = ToolArgs::kExitNotFound;
  }
  return status;
}

// The parser of a command that reads one dictionary (and, for lookup, words).
int ReadingCommand(int argc, char** argv, const std::string& command) {
  std::string path, buildName = "greek";
  std::vector<std::string> words;
  ToolArgs::CParser args(std::string(kProgram) + " " + command,
                         command == "dump"    ? "Prints every word of a word dictionary, UTF-8, one a line."
                         : command == "lookup" ? "Looks words up in a word dictionary and prints for each: found, not "
                                                 "found or not searchable (a character outside the build's code page)."
                                               : "Reads words from standard input, one a line, and prints for each "
                                                 "the spell check's first candidate (the word itself when it is "
                                                 "found or nothing is), a tab and the match result (-1, 0, 1 or 2). "
                                                 "Without --build the English spell check over its spell dictionary "
                                                 "(DictEng.dat); with --build western the Western European one over "
                                                 "a country dictionary (dict_fr.dat ...), words in UTF-8.");
  args.Positional(command == "spell" ? "DICT.dat" : "FILE.dat", &path, "the dictionary; - reads standard input");
  // The spell command has its own choices and default. "english" is not in kDictBuilds, so it must
  // not reach FindBuild; the last lines of this function look up only "western" and send the rest
  // to Spell.
  if (command == "spell") {
    buildName = "english";
    args.Choice("build", 0, {"english", "western"}, &buildName,
                "whose spell check: english (DictEng.dat, ASCII words) or western (a country dictionary of the "
                "Western European build, words in UTF-8)");
  } else {
    BuildOption(args, &buildName);
  }
  if (command == "lookup") {
    args.Rest("WORD", &words, 1, "the words to look up, UTF-8");
    args.Epilog("Exit status 3 when a word is not found or not searchable.");
  }
  if (const auto status = args.Parse(argc, argv, 2)) return *status;
  if (command == "dump") return Dump(path, *FindBuild(buildName));
  if (command == "lookup") return Lookup(path, *FindBuild(buildName), words);
  if (buildName == "western") return SpellWestern(path, *FindBuild(buildName));
  return Spell(path);
}

}  // namespace

int main(int argc, char** argv) {
  // An empty string stands for a missing command; it matches none of the names below and falls
  // through to the general help and errors.
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "build") return Build(argc, argv);
  if (command == "build-english" || command == "build-spell") return BuildEnglish(argc, argv, command == "build-spell");
  if (command == "dump" || command == "lookup" || command == "spell") return ReadingCommand(argc, argv, command);
  // Reached only without a known command. This parser serves the general help and the usage
  // errors; the commands above parse their own arguments.
  std::string word;
  ToolArgs::CParser args(kProgram, "Makes, lists and searches the word dictionaries of the alphabetic recognizers.");
  args.Positional("COMMAND", &word, "one of the commands below; COMMAND --help explains its arguments");
  args.Epilog(
      "commands:\n"
      "  build OUT.dat [--build greek|russian|western|turkish|eastern] [--affixes FILE.aff]\n"
      "        [--hunspell FILE]... [--list FILE]...\n"
      "                        the Greek, Russian, Turkish or Eastern European build's word dictionary\n"
      "                        (dict_gr.dat, dict_rus.dat, dict_tky.dat, dict_eeu.dat) or a Western\n"
      "                        European country's (dict_fr.dat ...)\n"
      "  build-english OUT.dat --list FILE...\n"
      "                        the English build's word dictionary (dict_eng.dat)\n"
      "  build-spell OUT.dat --hunspell FILE... [--list FILE]...\n"
      "                        the English build's spell dictionary (DictEng.dat)\n"
      "  spell DICT.dat [--build western] < WORDS\n"
      "                        the spell check's first candidate for each word (English\n"
      "                        over DictEng.dat, or Western European over a country dictionary)\n"
      "  dump FILE.dat [--build greek|russian|western|turkish|eastern]\n"
      "                        every word of a word dictionary\n"
      "  lookup FILE.dat [--build greek|russian|western|turkish|eastern] WORD...\n"
      "                        found, not found or not searchable, per word\n"
      "Exit status 3 when lookup does not find a word.");
  // With no command, or an option in its place, the whole line is parsed. After an unknown word
  // only that word is, so that "frob --x" is reported as the unknown command 'frob' and not for
  // its option --x.
  if (const auto status = args.Parse(command.empty() || command[0] == '-' ? argc : 2, argv)) return *status;
  return args.UsageError("unknown command '" + command + "'");
}
