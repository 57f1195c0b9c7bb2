/*
 * Runs one of three text analyses from a command line and prints the result as labelled lines.
 * RunLex parses the arguments into SOptions, makes sure that exactly one mode was chosen and calls
 * ClickedWord, Composite or Detect. Each of these converts its UTF-8 text to wide characters
 * first, so that positions count characters and not bytes, and converts back for output. Results
 * go to the stream out and problems to err, both supplied by the caller, and the return value is
 * the exit status.
 */
#include "tools/lex/lex.h"

#include "tools/common/args.h"
#include "tools/common/language_names.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/linguistics/morphology/composite_string.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/morphology/morphology.h"
#include "engine/linguistics/morphology/cjk_morphology.h"
#include "engine/linguistics/morphology/text_language_detection.h"
#include "tools/lookup/tool_glossary.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>

namespace {

constexpr char kProgram[] = "tvo-lex";

constexpr char kNotes[] =
    "modes:\n"
    "  tvo-lex --lang LANG --click K [--small] [--whole] [--expressions FILE] LINE\n"
    "    the clicked word of LINE, its click index, the neighbours, the selection\n"
    "    and the search terms (text, origins, from, to, mask) in language LANG\n"
    "  tvo-lex --glossary G.tvd --lang LANG --click K LINE\n"
    "    the same, the morphology segmenting and testing forms against the glossary\n"
    "    G.tvd (Chinese and Japanese lines without spaces, Japanese inflections);\n"
    "    for Japanese also the canonical line and its map (for each character of\n"
    "    the canonical line its position in LINE, then LINE's length)\n"
    "  tvo-lex --composite LINE --click K\n"
    "    the base line of a composite LINE and its index map\n"
    "  tvo-lex --detect TEXT [--common-words FILE]\n"
    "    the languages detected in TEXT, by script and, with a file of common\n"
    "    words, by the words it uses\n"
    "Texts are UTF-8; positions count characters.\n"
    "\n"
    "exit status: 0 done (also when no word is found: the result code is shown),\n"
    "1 a file could not be read or a text is not UTF-8, 2 a wrong command line.\n"
    "\n";

// Decodes one character at a time and returns false at the first bad one, leaving in out what was
// decoded before it. A zero character is refused as well, because c must be positive.
bool Utf8ToWide(const std::string& bytes, TVO::BaseString<wchar_t>& out) {
  out.clear();
  size_t i = 0;
  while (i < bytes.size()) {
    // The window is padded with zeros, so the decoder never reads past the end of the string. A
    // character cut off at the end is caught by count > left: with one byte remaining, a decoded
    // length of two is an error.
    unsigned char window[5] = {0, 0, 0, 0, 0};
    const size_t left = std::min<size_t>(4, bytes.size() - i);
    for (size_t k = 0; k < left; ++k) {
      window[k] = static_cast<unsigned char>(bytes[i + k]);
    }
    int count = 0;
    const int32_t c = utf8toInt(window, &count);
    if (c <= 0 || count < 1 || static_cast<size_t>(count) > left) {
      return false;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<size_t>(count);
  }
  return true;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    unsigned char bytes[4];
    const int n = int2utf8(static_cast<uint32_t>(c), bytes);
    // A value that has no UTF-8 form is shown as U+FFFD, so the rest of the text is still printed.
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // replacement character
    } else {
      out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
  }
  return out;
}

bool ParseInt(const std::string& text, int32_t& value) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character it can't use, so "12x" leaves end on the x and is refused.
  // The range is tested on the long value, before the cast could cut it short.
  if (*end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
    return false;
  }
  value = static_cast<int32_t>(parsed);
  return true;
}

// The optional members tell "not given" from a given zero or empty text: --composite with an empty
// LINE still selects that mode, and --click 0 is a valid position.
struct SOptions {
  std::optional<int32_t> language;
  std::optional<int32_t> click;
  bool small = false;
  bool whole = false;
  std::string expressionsFile;
  std::optional<std::string> composite;
  std::optional<std::string> detect;
  std::string commonWords;
  std::string glossary;
  std::vector<std::string> positional;
};

int Usage(std::ostream& err, const std::string& problem) {
  err << kProgram << ": " << problem << "\nTry '" << kProgram << " --help' for more information.\n";
  return ToolArgs::kExitUsage;
}

// Finds the word first, then asks the morphology of the language for its search terms. RunLex
// calls this only with a language set, which is why *options.language is read without a test.
int ClickedWord(const SOptions& options, std::ostream& out, std::ostream& err) {
  if (!options.click || options.positional.size() != 1) {
    return Usage(err, "--lang needs --click and one LINE");
  }
  TVO::BaseString<wchar_t> line;
  if (!Utf8ToWide(options.positional[0], line)) {
    err << "tvo-lex: the line is not valid UTF-8\n";
    return 1;
  }
  // The expression list: each line of the file one expression, each closed
  // by a zero byte.
  TVO::BaseString<char> expressions;
  if (!options.expressionsFile.empty()) {
    std::string text;
    std::string error;
    if (!ToolArgs::ReadInput(options.expressionsFile, text, error)) {
      err << kProgram << ": " << error << "\n";
      return ToolArgs::kExitFailure;
    }
    std::istringstream lines(text);
    std::string expression;
    // A file holding "a", a blank line and "b" becomes a, zero, b, zero. Blank lines are dropped
    // because they would put an empty expression into the list; a trailing \r is removed so that
    // it doesn't become part of the expression.
    while (std::getline(lines, expression)) {
      if (!expression.empty() && expression.back() == '\r') {
        expression.pop_back();
      }
      if (!expression.empty()) {
        expressions += expression;
        expressions.push_back('\0');
      }
    }
  }
  std::unique_ptr<ILexicalParser> parser(CreateLexicalParser(expressions, kUtf8CodePage, *options.language, true));
  TVO::BaseString<wchar_t> word;
  int32_t wordClick = 0;
  int32_t left = 0;
  int32_t right = 0;
  int32_t from = 0;
  int32_t to = 0;
  // With --whole the parser gets -1 in place of a position, but --click must still be present on
  // the command line.
  const int32_t click = options.whole ? -1 : *options.click;
  const int code = parser->GetClickedWord(line, click, word, wordClick, &left, &right, &from, &to, options.whole,
                                          options.small);
  // Any result other than 0 is printed as an unsigned hexadecimal number, so -1 appears as
  // 0xFFFFFFFF. Only negative codes make the exit status 1. std::dec sets the stream back for the
  // numbers that follow.
  if (code != 0) {
    out << "result: 0x" << std::hex << std::uppercase << static_cast<uint32_t>(code) << std::dec << "\n";
    return code < 0 ? 1 : 0;
  }
  out << "word: " << WideToUtf8(word) << "\n";
  out << "word click: " << wordClick << "\n";
  out << "neighbours: " << left << " " << right << "\n";
  out << "selection: " << from << " " << to << "\n";

  int32_t reported = 0;
  std::unique_ptr<IMorphology> morphology(CreateMorphologicalServiceForLanguage(*options.language, reported));
  CToolGlossary opened;
  CGlossarySearch plain;
  // Points to the empty default search unless a glossary is opened, so the calls below need no
  // separate case. Both objects live until the end of the function, as the pointer requires.
  CGlossarySearch* search = &plain;
  if (!options.glossary.empty()) {
    std::string error;
    SGlossaryLoadOptions load;
    load.reading = ESectionReading::onDemand;
    if (!opened.Open(options.glossary, load, error)) {
      err << kProgram << ": " << error << "\n";
      return ToolArgs::kExitFailure;
    }
    search = &opened.Search();
  }
  // The type of the morphology decides, not the language number, and the canonical form is shown
  // with or without a glossary.
  if (dynamic_cast<CJapaneseMorphology*>(morphology.get()) != nullptr) {
    // The morphology works on the canonical line; its terms' positions
    // come back to the clicked line through the map.
    TVO::BaseString<wchar_t> canonical = word;
    // GetCanonicalForm changes the text and click it is given, so copies are passed; word and
    // wordClick are needed unchanged for ChangeToBaseForm.
    int32_t canonicalClick = wordClick;
    // One element more than the word has characters, for the end position. The loop below reads
    // canonical.size() + 1 elements and so relies on the canonical form being no longer than the
    // word.
    std::vector<int32_t> map(word.size() + 1, 0);
    CJapaneseMorphology::GetCanonicalForm(canonical, canonicalClick, map.data());
    out << "canonical: " << WideToUtf8(canonical) << "\n";
    out << "canonical click: " << canonicalClick << "\n";
    out << "map:";
    for (size_t k = 0; k <= canonical.size(); ++k) {
      out << " " << map[k];
    }
    out << "\n";
  }
  CSearchTermSet terms;
  // The search gets the word and selection that the lexical parser found, and fills terms. from
  // and to must therefore have been set by GetClickedWord above.
  const int changed = morphology->ChangeToBaseForm(word, wordClick, from, to, search, &terms);
  // A negative result is reported but doesn't end the run; the terms gathered so far are still
  // listed and the status stays 0.
  if (changed < 0) {
    out << "result: 0x" << std::hex << std::uppercase << static_cast<uint32_t>(changed) << std::dec << "\n";
  }
  out << "terms:\n";
  for (const CSearchTerm& term : terms) {
    out << "  " << WideToUtf8(term.m_text) << "\torigins";
    for (int32_t origin : term.m_origins.Codes()) {
      out << " " << origin;
    }
    out << "\tfrom " << term.m_from << "\tto " << term.m_to << "\tmask 0x" << std::hex << std::uppercase
        << term.m_posMask << std::dec << "\n";
  }
  return 0;
}

// Prints the base position for each character of the composite line, then follows the click to the
// base line and back again.
int Composite(const SOptions& options, std::ostream& out, std::ostream& err) {
  if (!options.click || !options.positional.empty()) {
    return Usage(err, "--composite needs --click and no other text");
  }
  TVO::BaseString<wchar_t> line;
  if (!Utf8ToWide(*options.composite, line)) {
    err << "tvo-lex: the line is not valid UTF-8\n";
    return 1;
  }
  CCompositeStringAdapter adapter;
  TVO::BaseString<wchar_t> base;
  adapter.SetCompositeString(line, base);
  out << "base: " << WideToUtf8(base) << "\n";
  out << "map:";
  for (int32_t i = 0; i < static_cast<int32_t>(line.size()); ++i) {
    out << " " << adapter.GetBaseClickIndex(i);
  }
  // Closes the map with the length of the base line, as the position that belongs to the end of
  // LINE.
  out << " " << base.size() << "\n";
  const int32_t baseClick = adapter.GetBaseClickIndex(*options.click);
  out << "base click: " << baseClick << "\n";
  // A negative base click means the click has no place in the base line, so -1 is printed without
  // asking for the way back.
  out << "back: " << (baseClick < 0 ? -1 : adapter.GetCompositePosition(baseClick)) << "\n";
  return 0;
}

// Prints the count the detector returns, then one line per language found with its number and
// name.
int Detect(const SOptions& options, std::ostream& out, std::ostream& err) {
  if (!options.positional.empty()) {
    return Usage(err, "--detect takes one TEXT");
  }
  TVO::BaseString<wchar_t> text;
  if (!Utf8ToWide(*options.detect, text)) {
    err << "tvo-lex: the text is not valid UTF-8\n";
    return 1;
  }
  CTextLanguageDetection detection;
  if (!options.commonWords.empty()) {
    // The detector reads the file itself; a missing file or a folder is
    // named here with its cause.
    std::string bytes;
    std::string error;
    // The bytes read here are not used further; the read only serves to obtain an error text with
    // its cause. Standard input is refused since the detector opens the file by its path. In that
    // case error is still empty, which selects the message below.
    if (options.commonWords == "-" || !ToolArgs::ReadInput(options.commonWords, bytes, error)) {
      err << kProgram << ": " << (error.empty() ? "--common-words needs a file, not standard input" : error) << "\n";
      return options.commonWords == "-" ? ToolArgs::kExitUsage : ToolArgs::kExitFailure;
    }
    TVO::BaseString<wchar_t> path;
    // The detector takes a wide path, so the name is converted first; a failure of either step
    // gives the same message.
    if (!Utf8ToWide(options.commonWords, path) ||
        !detection.InitCommonWordsForLanguageMap(path.c_str(), CDefaultLexicalParser::s_wszWordSeperators)) {
      err << "tvo-lex: cannot read the common words in " << options.commonWords << "\n";
      return 1;
    }
  }
  IntSet languages;
  const int count = detection.FindTextLanguages(text, languages);
  out << "languages: " << count << "\n";
  for (int32_t language : languages) {
    out << "  " << language << "\t" << WideToUtf8(TargetLanguage::GetName(language)) << "\n";
  }
  return 0;
}

}  // namespace

// Only the rules for each option lie with the parser; how options combine is checked afterwards,
// here and at the start of each mode.
int RunLex(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SOptions options;
  ToolArgs::CParser parser(kProgram,
                           "Shows the clicked word of a line with its neighbours and search terms, the base form "
                           "of a composite line with its index map, or the languages detected in a text.");
  // Stays at -1 when --lang isn't given, which is how the code after Parse recognises its absence.
  int64_t language = -1;
  ToolArgs::LanguageOption(parser, "lang", 'l', &language, "show the clicked word of LINE in this language");
  // Makes a callback that stores the parsed number in the given member of options. It keeps a
  // reference, so options must outlive the parser's work. An empty string means success; any other
  // text is the complaint about the value.
  auto number = [](std::optional<int32_t>& target) {
    return [&target](const std::string& value) -> std::string {
      int32_t parsed = 0;
      if (!ParseInt(value, parsed)) return "is not a whole number";
      target = parsed;
      return "";
    };
  };
  // The same for texts. Even an empty value sets the member, so the mode counts as chosen.
  auto text = [](std::optional<std::string>& target) {
    return [&target](const std::string& value) -> std::string {
      target = value;
      return "";
    };
  };
  parser.Custom("click", 'c', "K", number(options.click),
                "the click position in LINE, in characters; with --composite, in the composite line");
  parser.Flag("small", 0, &options.small, "take the smallest word around the click");
  parser.Flag("whole", 0, &options.whole, "take the whole line as the word, ignoring --click");
  parser.Text("expressions", 0, "FILE", &options.expressionsFile,
              "a file of lexical expressions, one a line, that the clicked word is matched against; - reads "
              "standard input",
              "none");
  parser.Text("glossary", 'g', "G.tvd", &options.glossary,
              "with --lang, the compiled glossary the morphology segments the line and tests forms against", "none");
  parser.Custom("composite", 0, "LINE", text(options.composite), "show the base line of the composite LINE");
  parser.Custom("detect", 0, "TEXT", text(options.detect), "show the languages detected in TEXT");
  parser.Text("common-words", 0, "FILE", &options.commonWords,
              "with --detect, a file of common words by language to detect by", "none");
  // Accepted in every mode at this point; ClickedWord demands exactly one line, the other two
  // modes none.
  parser.Rest("LINE", &options.positional, 0, "with --lang, the line clicked in");
  parser.Epilog(std::string(kNotes) + "languages (number, code, name):\n" + ToolArgs::WrappedLanguageList());

  // The parser expects argv as main receives it: program name first, writable strings, a null
  // pointer at the end that argc doesn't count.
  std::vector<std::string> storage;
  storage.push_back(kProgram);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only once storage is complete, because a growing vector would move its
  // strings and leave them dangling.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (const auto status = parser.Parse(static_cast<int>(storage.size()), argv.data())) return *status;
  if (language >= 0) options.language = static_cast<int32_t>(language);

  // With two modes the sum is 2 and with none it is 0; both are refused. After this test a missing
  // language and composite imply that detect is set, so Detect can read it without checking.
  const int modes = (options.language ? 1 : 0) + (options.composite ? 1 : 0) + (options.detect ? 1 : 0);
  if (modes != 1) {
    return Usage(err, "give exactly one of --lang, --composite and --detect");
  }
  if (!options.glossary.empty() && !options.language) {
    return Usage(err, "--glossary goes with --lang");
  }
  if (options.language) {
    return ClickedWord(options, out, err);
  }
  if (options.composite) {
    return Composite(options, out, err);
  }
  return Detect(options, out, err);
}
