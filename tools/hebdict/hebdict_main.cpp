// tvo-hebdict: makes the Hebrew morphology dictionary's glossary source from
// a hunspell Hebrew word list and its affix file.
#include "engine/services/signature/secure_wipe.h"
#include "engine/glossary/source/tvg_writer.h"
#include "tools/common/args.h"
#include "tools/hebdict/hebrew_dictionary.h"
#include "tools/tvg/local_signing_key.h"

#include <cstdio>
#include <string>

namespace {

// Runs as one straight sequence: both inputs are read and parsed, the signing key is prepared, the
// forms and roots are built in memory, and the signed glossary is written. The affix file comes
// first because the word list is parsed against it. The steps that can fail share one error
// string, and the first failure ends the run.
constexpr char kProgram[] = "tvo-hebdict";

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Makes a Hebrew morphology dictionary from a hunspell Hebrew dictionary: a signed glossary "
                         "source file (source language 14, code page 1255, type flag 0x2000) whose every word form "
                         "carries its analysis record, with records for the verb roots the conjugation patterns "
                         "find; tvo-compile compiles it.");
  std::string aff = "/usr/share/hunspell/he_IL.aff";
  std::string dic = "/usr/share/hunspell/he_IL.dic";
  std::string output, passFile;
  HebrewDict::SWriteOptions options;
  bool quiet = false;
  args.Text("aff", 0, "FILE", &aff, "the hunspell affix file; - reads standard input");
  args.Text("dic", 0, "FILE", &dic, "the hunspell word list read against it");
  args.Text("output", 'o', "FILE", &output, "the glossary source file to write (.tvg); replaced when it exists",
            "none: required");
  args.Text("uri", 0, "URI", &options.uri, "the glossary's URI, which tells installed glossaries apart");
  args.Text("pass-file", 0, "FILE", &passFile, "the file holding the signing pass phrase (one line)",
            std::string("the environment variable ") + TVGWriter::kPassPhraseVariable +
                ", else your own signing key, made on first use in $XDG_DATA_HOME/talvero/" +
                TVGWriter::kLocalKeyFileName);
  args.Flag("quiet", 'q', &quiet, "show no progress on standard error");
  args.Epilog(
      "Progress goes to standard error, step by step in tenths; the summary line on standard output counts the "
      "entries read, the forms and roots written and the entries code page 1255 cannot hold (left out).\n"
      "Exit status: 0 written, 1 a file could not be read or written or is damaged, 2 a wrong command line.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (output.empty()) return args.UsageError("no output file: give -o FILE");
  // Both reads would draw on the same stream, and the first would leave nothing for the second.
  if (aff == "-" && dic == "-") return args.UsageError("the affix file and the word list cannot both be standard input");

  std::string bytes, error;
  Inflect::SAffixFile affixes;
  if (!ToolArgs::ReadInput(aff, bytes, error)) return ToolArgs::Fail(kProgram, error);
  if (!Inflect::ParseAffixFile(bytes, aff, affixes, error)) return ToolArgs::Fail(kProgram, error);
  std::vector<Inflect::SDictionaryEntry> entries;
  if (!ToolArgs::ReadInput(dic, bytes, error)) return ToolArgs::Fail(kProgram, error);
  if (!Inflect::ParseDictionaryFile(bytes, dic, affixes, entries, error)) return ToolArgs::Fail(kProgram, error);
  // The entries are parsed by now, so the raw text is dropped before the build fills its own maps;
  // clear alone would keep the capacity.
  bytes.clear();
  bytes.shrink_to_fit();

  std::string passPhrase;
  // Getting the pass phrase before the build lets a key problem end the run before the long work
  // starts.
  if (!TVGWriter::ToolSigningPassPhrase(passFile, passPhrase, error)) return ToolArgs::Fail(kProgram, error);
  options.privateKey = TVGWriter::PrivateKeyRecordOf(passPhrase);
  // Once the key record is derived the phrase has no further use; the secret then lives in
  // options.privateKey until the file is written.
  TVO::SecureWipe(passPhrase.data(), passPhrase.size());
  options.output = output;

  HebrewDict::SHebrewDictionary dictionary;
  HebrewDict::ProgressFunction progress;
  // With --quiet the function stays empty, which the build tests for before each call.
  if (!quiet) {
    progress = [](const char* step, size_t done, size_t total) {
      // Multiplying before dividing keeps the fraction: 3 of 8 gives 300 / 8 = 37, while 3 / 8
      // would already be 0.
      std::fprintf(stderr, "%s: %s %zu%%\n", kProgram, step, total == 0 ? 100 : done * 100 / total);
    };
  }
  HebrewDict::BuildHebrewDictionary(affixes, entries, dictionary, progress);
  if (!quiet) std::fprintf(stderr, "%s: writing %s\n", kProgram, output.c_str());
  // The result is kept in a variable so that the key is wiped after failure as well as success.
  const bool ok = HebrewDict::WriteHebrewDictionary(dictionary, options, error);
  TVO::SecureWipe(options.privateKey.data(), options.privateKey.size());
  if (!ok) return ToolArgs::Fail(kProgram, error);
  // Entries include those left out, and homonyms merge into one form: 16 entries with one
  // unconvertible and one repeated word give 14 forms. A root that is also a form counts under
  // both but is written as one term.
  std::printf("%zu entries, %zu forms (%zu found through a suffix), %zu verb roots, %zu entries left out (not in "
              "code page 1255)\n",
              dictionary.entries, dictionary.forms.size(), dictionary.suffixed, dictionary.roots.size(),
              dictionary.unconvertible);
  return ToolArgs::kExitOk;
}
