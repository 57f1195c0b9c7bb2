// tvo-conj: compiles conjugation rules and titles (conjugation_source.h)
// into the glossary properties 60 and 59, and runs them over a word.
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules_format.h"
#include "engine/linguistics/morphology/conjugation/conjugation_source.h"
#include "engine/linguistics/morphology/conjugation/conjugations_list.h"
#include "tools/common/args.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

constexpr char kProgram[] = "tvo-conj";
constexpr char kRulesFileName[] = "conj_instructions.conj";
constexpr char kTitlesFileName[] = "conj_titles.txt";

constexpr char kRulesHelp[] =
    "the rules text: \"structure N NAME\" lines, each followed by the rule lines of structure N "
    "(\"V Past (2) {[AD-E,ed]}\"); '#' starts a comment line";
constexpr char kTitlesHelp[] = "the titles text: one CODE#TITLE a line (V-2#Past)";

// Reads and compiles both texts for build and run alike; blob receives the compiled rules and
// table the titles. On failure error names the file concerned.
bool ReadTexts(const std::string& rulesPath, const std::string& titlesPath, std::string& blob, std::string& table,
               std::string& error) {
  std::string rules;
  std::string titles;
  if (!ToolArgs::ReadInput(rulesPath, rules, error) || !ToolArgs::ReadInput(titlesPath, titles, error)) {
    return false;
  }
  if (!CompileConjugationTexts(rules, titles, blob, table, error)) {
    // A message that does not start with "rules:" is taken to concern the titles. The part before
    // the first colon is replaced by the file's path, so "rules:4: text" becomes "my.rules:4:
    // text" when the rules file is my.rules. A message without a colon would make substr throw, so
    // the compiler has to keep that form.
    const bool inRules = error.compare(0, 6, "rules:") == 0;
    error = (inRules ? rulesPath : titlesPath) + error.substr(error.find(':'));
    return false;
  }
  return true;
}

int Build(const std::string& rulesPath, const std::string& titlesPath, const std::string& folder) {
  std::string blob;
  std::string table;
  std::string error;
  // Both texts are compiled before the folder is touched, so a malformed text leaves no new folder
  // or file behind.
  if (!ReadTexts(rulesPath, titlesPath, blob, table, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  // mkdir makes just the last part of the path; its parent must exist. EEXIST is let through
  // because an existing folder is fine, but a file of that name gives it too, so stat and S_ISDIR
  // decide below.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    return ToolArgs::Fail(kProgram, folder, errno);
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return ToolArgs::Fail(kProgram, folder, errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return ToolArgs::Fail(kProgram, folder, ENOTDIR);
  }
  if (!ToolArgs::WriteOutput(folder + "/" + kRulesFileName, blob, error) ||
      !ToolArgs::WriteOutput(folder + "/" + kTitlesFileName, table, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  // The blob starts with the structure count as four bytes, lowest first: 05 01 00 00 is 5 + 256 =
  // 261. The casts to unsigned char keep a byte such as 0xF0 from turning negative where char is
  // signed, and the last byte is widened to unsigned so that its shift by 24 cannot reach a sign
  // bit. The blob must hold at least four bytes.
  const unsigned structures = static_cast<unsigned char>(blob[0]) | static_cast<unsigned char>(blob[1]) << 8 |
                              static_cast<unsigned char>(blob[2]) << 16 | static_cast<unsigned>(static_cast<unsigned char>(blob[3])) << 24;
  std::printf("%s/%s: %u structures (property %d)\n%s/%s: %zu bytes (property %d)\n", folder.c_str(),
              kRulesFileName, structures, kConjugationRulesProperty, folder.c_str(), kTitlesFileName, table.size(),
              kConjugationTitlesProperty);
  return ToolArgs::kExitOk;
}

int Run(const std::string& rulesPath, const std::string& titlesPath, bool asian, const std::string& charset,
        const std::string& word, const std::string& code) {
  std::string blob;
  std::string table;
  std::string error;
  if (!ReadTexts(rulesPath, titlesPath, blob, table, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  // charset holds exactly one letter here: the default U or a value CheckCharset passed.
  const CCharset glossaryCharset(charset[0]);
  // Declared outside the try, so the conjugations added before a throw are still there for GetXML.
  ConjugationsList list(glossaryCharset, glossaryCharset);
  // The word is given as UTF-8 and run in the glossary's code page.
  TVO::BaseString<wchar_t> wide;
  TVO::BaseString<char> narrow;
  // The first call reports success with 0, the second with true. The text goes by way of wide
  // characters, and a word that fails either conversion ends the run here.
  if (ConvertTextFormat(word.data(), static_cast<uint32_t>(word.size()), kUtf8CodePage, wide) != 0 ||
      !AllocatePString(wide, glossaryCharset.GetCodePage(), narrow)) {
    return ToolArgs::Fail(kProgram, "\"" + word + "\" cannot be written in charset " + charset);
  }
  std::string failure;
  try {
    BufferReader reader(blob.data(), static_cast<int>(blob.size()));
    ConjugationRulesParser parser(reader, asian);
    parser.GetConjugations(narrow, TVO::BaseString<char>(code), list);
  } catch (TVO::BaseString<char>* message) {
    // The rules fail by throwing a pointer to a heap string, which this handler owns: the text is
    // copied before the delete, and a null pointer gets a stock message.
    failure = message != nullptr ? std::string(*message) : std::string("the rules failed");
    delete message;
  }
  BufferReader titles(table.data(), static_cast<int>(table.size()));
  TVO::BaseString<wchar_t> xml;
  list.GetXML(titles, xml);
  TVO::BaseString<char> utf8;
  ConvertTextFormat(xml.data(), static_cast<uint32_t>(xml.size()), kUtf8CodePage, utf8);
  if (!utf8.empty()) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
  }
  // Tested before the empty text, so a failure that produced nothing gives the failure status and
  // not the not-found one.
  if (!failure.empty()) {
    // What was made before the failure is printed above.
    return ToolArgs::Fail(kProgram, word + " with code " + code + ": " + failure);
  }
  if (utf8.empty()) {
    std::fprintf(stderr, "%s: no conjugation of %s with code %s has a place in the titles\n", kProgram, word.c_str(),
                 code.c_str());
    return ToolArgs::kExitNotFound;
  }
  return ToolArgs::kExitOk;
}

// Empty text means the letter is fine; otherwise the text is the reason for refusing it. The size
// is tested before value[0] is read, and the range before CCharset is asked for a code page.
std::string CheckCharset(const std::string& value) {
  if (value.size() != 1 || value[0] < 'A' || value[0] > 'U' || CCharset(value[0]).GetCodePage() == 0) {
    return "a charset is one letter from A to U with a code page";
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Each command has a parser of its own, so the command word is read by hand; without one,
  // command is empty and falls through to CommandLevel.
  const std::string command = argc > 1 ? argv[1] : "";
  std::string rules, titles, folder, word, code;
  if (command == "build") {
    ToolArgs::CParser args("tvo-conj build",
                           std::string("Compiles RULES and TITLES into the glossary's conjugation properties: ") +
                               "DIR/" + kRulesFileName + " (property 60, the rules blob) and DIR/" +
                               kTitlesFileName + " (property 59, the titles table).");
    args.Text("output", 'o', "DIR", &folder, "the folder to write the two files into (made when missing)");
    args.Positional("RULES", &rules, kRulesHelp);
    args.Positional("TITLES", &titles, kTitlesHelp);
    args.Epilog("Exit status: 0 written, 1 a file could not be read or written or a text is malformed, 2 a wrong "
                "command line.");
    // The 2 starts parsing after the program name and the command word.
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    if (folder.empty()) return args.UsageError("the output folder (-o DIR) is required");
    return Build(rules, titles, folder);
  }
  if (command == "run") {
    ToolArgs::CParser args("tvo-conj run",
                           "Runs the structure of RULES that CODE names over WORD and prints the conjugations as "
                           "the conjugation XML, titled from TITLES.");
    bool asian = false;
    // The default has to agree with the text "U (UTF-8)" that is passed below as the one to show.
    std::string charset = "U";
    args.Flag("asian", 0, &asian, "keep '^' in the inflected words, as Japanese and Chinese glossaries do (else "
                                  "every '^' becomes a space)");
    args.Custom("charset", 0, "LETTER", [&charset](const std::string& value) {
      const std::string why = CheckCharset(value);
      // A refused value leaves charset untouched, which keeps charset[0] in Run valid.
      if (why.empty()) charset = value;
      return why;
    }, "the glossary's charset letter (A to U): the code page the rules, the titles and the word are in; the word "
       "is given as UTF-8 and converted", "U (UTF-8)");
    args.Positional("RULES", &rules, kRulesHelp);
    args.Positional("TITLES", &titles, kTitlesHelp);
    args.Positional("WORD", &word, "the word to conjugate (UTF-8)");
    args.Positional("CODE", &code,
                    "the conjugation code: the structure number, then #P for a position and @A,B,C for up to three "
                    "parameters (3, 3#2, 3@m)");
    args.Epilog("Exit status: 0 printed, 1 a file could not be read or the rules failed (the conjugations made "
                "before the failure are printed), 2 a wrong command line, 3 no conjugation has a place in the "
                "titles.");
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    return Run(rules, titles, asian, charset, word, code);
  }
  return ToolArgs::CommandLevel(argc, argv, kProgram,
                                "Compiles conjugation rules and titles into a glossary's conjugation properties, "
                                "and runs them over a word.",
                                "build or run",
                                "  build RULES TITLES -o DIR   write the properties 60 and 59 into DIR\n"
                                "  run RULES TITLES [--asian] [--charset LETTER] WORD CODE\n"
                                "                              print the conjugation XML of WORD\n"
                                "Each command's --help explains its arguments.");
}
