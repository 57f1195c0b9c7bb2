// tvo-hunspell2tvg: makes a glossary source file of the nouns of a hunspell
// dictionary (the Korean glossary from hunspell-ko).
#include "tools/common/args.h"
#include "tools/common/language_names.h"
#include "tools/hunspell2tvg/noun_glossary.h"
#include "tools/tvg/signing_options.h"
#include "tools/tvg/term_glossary.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// Turns a hunspell word list and its affix file into a glossary whose source and target language
// are the same. It runs in one pass: parse the command line, read and parse both inputs, pick the
// nouns by flag, resolve the signing options, then write. Each step that fails ends the run with
// an exit status, and the output is opened only after all earlier steps succeed, so malformed
// input leaves an existing OUTPUT untouched.
constexpr char kProgram[] = "tvo-hunspell2tvg";

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Makes the signed glossary source file OUTPUT of the nouns of the hunspell dictionary "
                         "DIC (and the .aff file beside it): every word whose flags name a noun flag is a word "
                         "of the glossary with part of speech noun.");
  // Parse writes through pointers to these variables, so their initial values are the defaults; a
  // uri still empty afterwards is derived from the dictionary's name.
  std::string dic, output, flags_text = "530,532,540", uri;
  int64_t language = 12;
  args.Text("noun-flags", 0, "N,N...", &flags_text,
            "the flags that make a word a noun: the particle classes of the affix file (hunspell-ko's 이, 가 "
            "and 도/만/은/는)");
  ToolArgs::LanguageOption(args, "lang", 'l', &language, "the dictionary's language (default: 12, Korean)");
  args.Text("uri", 0, "URI", &uri, "the glossary's URI, which tells installed glossaries apart",
            "hunspell!NAME!nouns, NAME the dictionary's file name without .dic");
  TVGWriter::CSigningOptions signing;
  signing.Declare(args);
  args.Positional("DIC", &dic, "the word list, e.g. /usr/share/hunspell/ko.dic; its .aff file lies beside it");
  args.Positional("OUTPUT", &output, "the glossary source file to write (.tvg); replaced when it exists");
  args.Epilog("Exit status: 0 written, 1 a file could not be read or written or is malformed, 2 a wrong command "
              "line.\n\nlanguages (number, code, name):\n" + ToolArgs::WrappedLanguageList());
  if (const auto status = args.Parse(argc, argv)) return *status;
  Inflect::FlagSet noun_flags;
  if (!HunspellNouns::ParseFlagList(flags_text, noun_flags)) {
    return args.UsageError("--noun-flags " + flags_text + ": not a list of flag numbers");
  }
  // The length test keeps the subtraction from wrapping on short names. "ko.dic" gives the base
  // "ko" and so "ko.aff"; a DIC without the ending gets ".aff" added as it stands.
  const bool named_dic = dic.size() > 4 && dic.compare(dic.size() - 4, 4, ".dic") == 0;
  const std::string base = named_dic ? dic.substr(0, dic.size() - 4) : dic;
  const std::string aff = base + ".aff";
  std::string bytes, error;
  Inflect::SAffixFile affixes;
  if (!ToolArgs::ReadInput(aff, bytes, error)) return ToolArgs::Fail(kProgram, error);
  // The affix file must come first, since the word list is parsed against it.
  if (!Inflect::ParseAffixFile(bytes, aff, affixes, error)) return ToolArgs::Fail(kProgram, error);
  std::vector<Inflect::SDictionaryEntry> entries;
  if (!ToolArgs::ReadInput(dic, bytes, error)) return ToolArgs::Fail(kProgram, error);
  if (!Inflect::ParseDictionaryFile(bytes, dic, affixes, entries, error)) return ToolArgs::Fail(kProgram, error);
  const std::vector<std::string> nouns = HunspellNouns::NounsOf(entries, noun_flags);
  std::string key_record;
  if (const auto status = signing.Resolve(args, kProgram, key_record)) return *status;
  // Declared after key_record, so it is destroyed before that string on every return below.
  const TVGWriter::SWipeOnExit wipe{key_record};
  // "/usr/share/hunspell/ko" has its last slash at 19, so the name is "ko" and the default URI
  // "hunspell!ko!nouns".
  const size_t slash = base.find_last_of('/');
  const std::string name = base.substr(slash == std::string::npos ? 0 : slash + 1);
  TVGWriter::STermGlossaryInfo info;
  info.title = "Nouns of " + name;
  info.description = "The nouns of the hunspell dictionary " + dic;
  info.uri = uri.empty() ? "hunspell!" + name + "!nouns" : uri;
  info.sourceLanguage = static_cast<int>(language);
  info.targetLanguage = static_cast<int>(language);
  // Open takes the count before the first Add, so the nouns have to be collected in full
  // beforehand.
  info.words = static_cast<uint32_t>(nouns.size());
  TVGWriter::CTermGlossaryWriter out;
  if (!out.Open(output, signing.Version(), info, error)) return ToolArgs::Fail(kProgram, error);
  // A failing Add is caught as an exception, whereas Open and Finish return false and fill error.
  try {
    for (const std::string& noun : nouns) out.Add(HunspellNouns::NounEntry(noun));
  } catch (const std::exception& failure) {
    return ToolArgs::Fail(kProgram, output + ": " + failure.what());
  }
  if (!out.Finish(key_record, error)) return ToolArgs::Fail(kProgram, error);
  std::printf("%zu nouns of %zu entries; URI %s\n", nouns.size(), entries.size(), info.uri.c_str());
  return ToolArgs::kExitOk;
}
