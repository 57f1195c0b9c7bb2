/*
 * Runs the Hebrew analyser on words from the command line or a file and prints what it finds. Run
 * checks the command line, opens the dictionary and passes each word to the shell's Analyse, Check
 * or Fix. Each of these converts the word from UTF-8 to code page 1255, calls the analyser and
 * converts the results back through FromCodePage, which applies the display order last. They
 * return false when the word cannot be converted and report separately whether anything was found;
 * Run combines both into the exit status.
 */
#include "tools/heb/heb_tool.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/linguistics/linguistic_services.h"
#include "engine/linguistics/morphology/hebrew/hebrew_morphology.h"
#include "engine/services/unicode/unicode_properties.h"
#include "tools/common/args.h"
#include "tools/lookup/tool_glossary.h"

#include <cstdio>
#include <iomanip>
#include <set>
#include <sstream>

namespace HebTool {

namespace {

constexpr char kProgram[] = "tvo-heb";
constexpr uint32_t kHebrewCodePage = 1255;
// Longer words are no Hebrew words; the analyser looks at 80 bytes at most.
constexpr size_t kLongestWord = 160;

std::string Hex(uint32_t value) {
  // Eight digits and the terminating zero: 0x2000 gives "00002000".
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// Most words are Hebrew letters and printable ASCII, which map one to one
// between UTF-8 and code page 1255 (U+05D0 to U+05EA are 0xE0 to 0xFA);
// these two convert such text directly and leave anything else to the
// general conversion (false).
constexpr unsigned char kUtf8HebrewLead = 0xD7;
constexpr unsigned char kUtf8Alef = 0x90, kUtf8Tav = 0xAA;
constexpr unsigned char kCodePageAlef = 0xE0, kCodePageTav = 0xFA;

bool PrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Shin, for example, is D7 A9 in UTF-8: A9 is 0x19 above alef's 90, and E0 + 0x19 gives F9. On
// false the output holds the part converted so far, so the caller must overwrite or drop it.
bool HebrewUtf8ToCodePage(const std::string& utf8, std::string& cp1255) {
  cp1255.clear();
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (PrintableAscii(c)) {
      cp1255.push_back(static_cast<char>(c));
      continue;
    }
    // A lead byte at the very end gets 0 as its partner, which is below alef and so is refused.
    // Vowel points fail here too: they start with D6, or with D7 and a second byte below 90.
    const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    if (c != kUtf8HebrewLead || next < kUtf8Alef || next > kUtf8Tav) return false;
    cp1255.push_back(static_cast<char>(kCodePageAlef + (next - kUtf8Alef)));
    ++i;
  }
  return true;
}

// The same arithmetic backwards, so F9 becomes D7 A9. Here too the output is incomplete when the
// result is false.
bool HebrewCodePageToUtf8(const std::string& cp1255, std::string& utf8) {
  utf8.clear();
  for (const char ch : cp1255) {
    const auto c = static_cast<unsigned char>(ch);
    if (PrintableAscii(c)) {
      utf8.push_back(ch);
    } else if (c >= kCodePageAlef && c <= kCodePageTav) {
      utf8.push_back(static_cast<char>(kUtf8HebrewLead));
      utf8.push_back(static_cast<char>(kUtf8Alef + (c - kCodePageAlef)));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// For output only: text in visual order must not go back into a conversion or the analyser, which
// work on logical order.
std::string CHebrewShell::Show(const std::string& utf8) const {
  if (!m_options.visual || utf8.empty()) return utf8;
  const TVO::BaseString<wchar_t> wide = WideFromUtf8(utf8);
  // The reordering writes one character and one position for each input character, so both buffers
  // are sized beforehand. The positions are not read here.
  std::wstring visual(wide.size(), L'\0');
  std::vector<int> positions(wide.size());
  GetUCP()->ParagraphBidi(wide.data(), static_cast<int>(wide.size()), kTextRightToLeft, visual.data(),
                          positions.data());
  return Utf8FromWide(visual);
}

// Tries the direct conversion first and the general one for the rest. The limit counts UTF-8
// bytes: 80 Hebrew letters take 160 bytes and still pass, and become 80 bytes in the code page.
bool CHebrewShell::ToCodePage(const std::string& utf8, std::string& cp1255, std::ostream& err) const {
  if (utf8.size() <= kLongestWord && HebrewUtf8ToCodePage(utf8, cp1255)) return true;
  const TVO::BaseString<wchar_t> wide = WideFromUtf8(utf8);
  TVO::BaseString<char> narrow;
  // Malformed UTF-8 does not survive the way to wide characters and back unchanged, so comparing
  // the result with the input catches it before the code page conversion.
  if (utf8.size() > kLongestWord || Utf8FromWide(std::wstring_view(wide.data(), wide.size())) != utf8 ||
      ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), kHebrewCodePage, narrow) != 0) {
    err << kProgram << ": \"" << utf8 << "\": not a word code page 1255 can hold\n";
    return false;
  }
  cp1255.assign(narrow.data(), narrow.size());
  return true;
}

std::string CHebrewShell::FromCodePage(const std::string& cp1255) const {
  std::string direct;
  // A byte outside printable ASCII and the letters, such as a vowel point, sends the whole text
  // through the general conversion; the partial direct result is dropped.
  if (HebrewCodePageToUtf8(cp1255, direct)) return Show(direct);
  TVO::BaseString<wchar_t> wide;
  ConvertTextFormat(cp1255.data(), static_cast<uint32_t>(cp1255.size()), kHebrewCodePage, wide);
  return Show(Utf8FromWide(std::wstring_view(wide.data(), wide.size())));
}

bool CHebrewShell::Analyse(const std::string& utf8, std::ostream& out, std::ostream& err, bool& found) {
  std::string word;
  if (!ToCodePage(utf8, word, err)) return false;
  out << Show(utf8) << "\n";
  const std::string letters = ToAnalyserLetters(word);
  const SHebrewSplits splits = nivra::FindPrefixes(letters);
  out << "  splits:";
  // The count is the index of the last split, so the loop includes it: a count of 2 prints
  // positions 0, 1 and 2. The second condition caps the output at seven positions.
  for (int i = 0; i <= splits.count && i < 7; ++i) {
    out << " " << i << (splits.nounLegal[i] != 0 ? " noun" : "") << " verbs=" << splits.verbMask[i] << ";";
  }
  out << "\n";
  // The noun and verb findings apart, as the base-form lookup runs them.
  nivra analyser(&m_source);
  std::string w = letters;
  // The splits above were made from the letters before this change; the searches below get the
  // changed copy. The test is needed because back() on an empty string is undefined.
  if (!w.empty()) w.back() = static_cast<char>(nivra::to_ragil(static_cast<uint8_t>(w.back())));
  SHebrewFindings nouns, verbs;
  // A word with one of these marks goes to the search for initials alone. The verb findings then
  // stay empty and the second round of the loop below prints nothing.
  const bool abbreviation = w.find_first_of("\"'-./") != std::string::npos;
  if (abbreviation) {
    analyser.init(true, w, splits, &nouns);
  } else {
    analyser.shem(true, w, splits, &nouns);
    analyser.poal(true, w, splits, &verbs);
  }
  std::set<std::string> bases;
  for (const auto& [kind, findings] : {std::pair<const char*, SHebrewFindings*>{abbreviation ? "initials" : "noun", &nouns},
                                       {"root", &verbs}}) {
    // The base form is already in code page 1255, while the candidate is in the analyser's letters
    // and has to be converted back before it can be shown.
    for (const SHebrewFinding& f : findings->entries) {
      out << "  " << kind << ": " << FromCodePage(f.baseForm) << " (candidate "
          << FromCodePage(FromAnalyserLetters(f.candidate)) << ", features " << Hex(f.features[0]) << " "
          << Hex(f.features[1]) << " " << Hex(f.features[2]) << ")\n";
      // Several findings can share a base form. The set keeps each once and orders them by their
      // code page bytes, unlike the finding lines above, which keep the order of the entries.
      bases.insert(f.baseForm);
    }
    if (findings->dropped > 0) out << "  " << findings->dropped << " more " << kind << " findings not kept\n";
  }
  out << "  base forms:";
  for (const std::string& b : bases) out << " " << FromCodePage(b);
  out << "\n";
  found = !bases.empty();
  return true;
}

bool CHebrewShell::Check(const std::string& utf8, std::ostream& out, std::ostream& err, bool& found) {
  std::string word;
  if (!ToCodePage(utf8, word, err)) return false;
  nivra analyser(&m_source);
  // The analyser answers 0 for a valid word, so the comparison turns its code into a yes or no.
  found = analyser.check_word(ToAnalyserLetters(word)) == 0;
  out << Show(utf8) << ": " << (found ? "valid" : "not a word of the dictionary") << "\n";
  return true;
}

bool CHebrewShell::Fix(const std::string& utf8, std::ostream& out, std::ostream& err, bool& found) {
  std::string word;
  if (!ToCodePage(utf8, word, err)) return false;
  nivra analyser(&m_source);
  std::vector<std::string> alternatives;
  // This call takes the word in code page 1255 as it is, without the step to the analyser's
  // letters that Analyse and Check make.
  analyser.NvHebrewFix(word, 0, alternatives);
  out << Show(utf8) << ":";
  for (const std::string& a : alternatives) out << " " << FromCodePage(a);
  out << "\n";
  found = !alternatives.empty();
  return true;
}

// Checks the command, the dictionary option and the number of words before it reads anything, so a
// wrong command line is reported without opening a file. The words file comes next and the
// dictionary last.
int Run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  ToolArgs::CParser args(kProgram,
                         "Runs the Hebrew analyser over a compiled Hebrew morphology dictionary (made by "
                         "tvo-hebdict and tvo-compile): the analyses of words, the word check or the spelling "
                         "alternatives.");
  std::string dictionary, wordsFile, command;
  std::vector<std::string> words;
  SOptions options;
  args.Text("dict", 'd', "DICT.tvd", &dictionary, "the compiled Hebrew morphology dictionary", "none: required");
  args.Text("words", 'w', "FILE", &wordsFile,
            "analyse: also the words of FILE, one a line (UTF-8; '-': standard input), after those given",
            "none");
  args.Flag("visual", 0, &options.visual,
            "show Hebrew text in visual order (reordered for a left-to-right terminal) instead of logical order");
  args.Positional("COMMAND", &command, "analyse, check or fix");
  args.Rest("WORD", &words, 0, "the words (UTF-8): any number for analyse, one for check and fix");
  args.Epilog(
      "Commands:\n"
      "  analyse WORD...  the particle splits (position, whether a noun may follow, the verb classes), each noun\n"
      "                   and root finding with its candidate and matched feature words, and the base forms\n"
      "  check WORD       whether the word is a valid Hebrew word of the dictionary\n"
      "  fix WORD         the spelling alternatives, in the order found\n"
      "Exit status: 0 found, 1 a file could not be read or a word cannot be written in code page 1255, 2 a wrong\n"
      "command line, 3 nothing found (no analysis, an invalid word, no alternative).");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (command != "analyse" && command != "check" && command != "fix") {
    return args.UsageError("unknown command \"" + command + "\": analyse, check or fix");
  }
  if (dictionary.empty()) return args.UsageError("no dictionary: give --dict DICT.tvd");
  // The parser accepts any number of words, so the limit of one for check and fix is enforced
  // here, together with the rule that a words file belongs to analyse.
  if (command != "analyse" && (words.size() != 1 || !wordsFile.empty())) {
    return args.UsageError(command + " takes one word");
  }
  std::string error;
  if (!wordsFile.empty()) {
    std::string bytes;
    if (!ToolArgs::ReadInput(wordsFile, bytes, error)) return ToolArgs::Fail(kProgram, error);
    for (std::string& line : WordListLines(bytes)) words.push_back(std::move(line));
  }
  // Only analyse gets here without a word, either because none was given or because the file had
  // none.
  if (words.empty()) return args.UsageError("no word to analyse");

  // Declared before the glossary, which is given a pointer to it, so that it is destroyed after
  // the glossary. The pointer is set before Open.
  CEngineLinguisticServices services;
  CToolGlossary glossary;
  glossary.Search().SetLinguisticServices(&services);
  SGlossaryLoadOptions load;
  load.reading = ESectionReading::onDemand;
  if (!glossary.Open(dictionary, load, error)) {
    err << kProgram << ": " << error << "\n";
    return ToolArgs::kExitFailure;
  }
  if ((glossary.Search().GlossaryTypeFlags & kHebrewMorphologyDictionaryFlag) == 0) {
    err << kProgram << ": " << dictionary << ": not a Hebrew morphology dictionary (no type flag 0x2000)\n";
    return ToolArgs::kExitFailure;
  }
  // The source works on the glossary's search object and the shell on the source, so they are
  // declared in this order and go away in reverse.
  CGlossaryHebrewWordSource source(&glossary.Search());
  CHebrewShell shell(source, options);
  bool failed = false, any = false;
  for (const std::string& word : words) {
    bool found = false;
    const bool ok = command == "analyse" ? shell.Analyse(word, out, err, found)
                    : command == "check" ? shell.Check(word, out, err, found)
                                         : shell.Fix(word, out, err, found);
    // The word is processed before the flags are combined, so a word that cannot be converted does
    // not keep the later ones from being analysed.
    failed = failed || !ok;
    any = any || found;
  }
  out.flush();
  // A failure outranks a finding: with two words analysed and one not convertible, the status is
  // failure. Without failures, one word with a result is enough for success.
  return failed ? ToolArgs::kExitFailure : any ? ToolArgs::kExitOk : ToolArgs::kExitNotFound;
}

}  // namespace HebTool
