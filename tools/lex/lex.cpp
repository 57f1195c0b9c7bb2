#include "tools/lex/lex.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/linguistics/morphology/composite_string.h"
#include "engine/linguistics/morphology/lexical_parser.h"
#include "engine/linguistics/morphology/morphology.h"
#include "engine/linguistics/morphology/text_language_detection.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>

namespace {

constexpr const char kUsage[] =
    "usage: tvo-lex --lang N --click K [--small] [--whole] [--expressions FILE] LINE\n"
    "       tvo-lex --composite LINE --click K\n"
    "       tvo-lex --detect TEXT [--common-words FILE]\n"
    "The first form prints the clicked word, its click index, the neighbours, the\n"
    "selection and the search terms (text, origins, from, to, mask) of language N\n"
    "(an index of the language table). FILE of --expressions holds one lexical\n"
    "expression a line. The second prints the base line and the index map; the\n"
    "third the languages detected in the text, by script and, with a file of\n"
    "common words, by the words it uses. Texts are UTF-8.\n";

bool Utf8ToWide(const std::string& bytes, TVO::BaseString<wchar_t>& out) {
  out.clear();
  size_t i = 0;
  while (i < bytes.size()) {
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
  if (*end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
    return false;
  }
  value = static_cast<int32_t>(parsed);
  return true;
}

struct SOptions {
  std::optional<int32_t> language;
  std::optional<int32_t> click;
  bool small = false;
  bool whole = false;
  std::string expressionsFile;
  std::optional<std::string> composite;
  std::optional<std::string> detect;
  std::string commonWords;
  std::vector<std::string> positional;
};

int Usage(std::ostream& err, const std::string& problem) {
  if (!problem.empty()) {
    err << "tvo-lex: " << problem << "\n";
  }
  err << kUsage;
  return 2;
}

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
    std::ifstream file(options.expressionsFile, std::ios::binary);
    if (!file) {
      err << "tvo-lex: cannot read " << options.expressionsFile << "\n";
      return 1;
    }
    std::string expression;
    while (std::getline(file, expression)) {
      if (!expression.empty() && expression.back() == '\r') {
        expression.pop_back();
      }
      if (!expression.empty()) {
        expressions += expression;
        expressions.push_back('\0');
      }
    }
  }
  std::unique_ptr<ILexicalParser> parser(CreateLexicalParser(expressions, 65001, *options.language, true));
  TVO::BaseString<wchar_t> word;
  int32_t wordClick = 0;
  int32_t left = 0;
  int32_t right = 0;
  int32_t from = 0;
  int32_t to = 0;
  const int32_t click = options.whole ? -1 : *options.click;
  const int code = parser->GetClickedWord(line, click, word, wordClick, &left, &right, &from, &to, options.whole,
                                          options.small);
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
  CGlossarySearch search;
  CSearchTermSet terms;
  morphology->ChangeToBaseForm(word, wordClick, from, to, &search, &terms);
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
  out << " " << base.size() << "\n";
  const int32_t baseClick = adapter.GetBaseClickIndex(*options.click);
  out << "base click: " << baseClick << "\n";
  out << "back: " << (baseClick < 0 ? -1 : adapter.GetCompositePosition(baseClick)) << "\n";
  return 0;
}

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
    TVO::BaseString<wchar_t> path;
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

int RunLex(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  SOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= args.size()) {
        return false;
      }
      target = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--small") {
      options.small = true;
    } else if (arg == "--whole") {
      options.whole = true;
    } else if (arg == "--lang" || arg == "--click") {
      int32_t number = 0;
      if (!value(text) || !ParseInt(text, number)) {
        return Usage(err, arg + " needs a number");
      }
      (arg == "--lang" ? options.language : options.click) = number;
    } else if (arg == "--expressions") {
      if (!value(options.expressionsFile)) {
        return Usage(err, "--expressions needs a file");
      }
    } else if (arg == "--composite" || arg == "--detect") {
      if (!value(text)) {
        return Usage(err, arg + " needs a text");
      }
      (arg == "--composite" ? options.composite : options.detect) = text;
    } else if (arg == "--common-words") {
      if (!value(options.commonWords)) {
        return Usage(err, "--common-words needs a file");
      }
    } else if (arg == "--help" || arg == "-h") {
      return Usage(err, "");
    } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
      return Usage(err, "unknown option " + arg);
    } else {
      options.positional.push_back(arg);
    }
  }
  const int modes = (options.language ? 1 : 0) + (options.composite ? 1 : 0) + (options.detect ? 1 : 0);
  if (modes != 1) {
    return Usage(err, "give exactly one of --lang, --composite and --detect");
  }
  if (options.language) {
    return ClickedWord(options, out, err);
  }
  if (options.composite) {
    return Composite(options, out, err);
  }
  return Detect(options, out, err);
}
