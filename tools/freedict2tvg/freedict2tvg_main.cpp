// tvo-freedict2tvg: converts a FreeDict dictionary (dictd .index and
// .dict.dz) into a signed glossary source file.
#include "engine/services/signature/secure_wipe.h"
#include "tools/common/args.h"
#include "tools/freedict2tvg/converter.h"
#include "tools/freedict2tvg/inflected_forms.h"
#include "tools/tvg/signing_options.h"
#include "engine/glossary/source/tvg_writer.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr char kProgram[] = "tvo-freedict2tvg";

// "x.index", "x.dict" and "x.dict.dz" name the dictionary x as well.
std::string DictionaryBase(std::string path) {
  // At most one ending is cut, since the first match returns: "x.dict.index" becomes "x.dict" and
  // no further.
  for (const char* suffix : {".index", ".dict.dz", ".dict"}) {
    const std::string ending(suffix);
    // The path must be longer than the ending, so a bare ".index" stays as it is and cutting never
    // leaves an empty name. For "x.dict.dz" the sizes are 9 and 8, so the comparison starts at 1
    // and "x" remains.
    if (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0) {
      return path.substr(0, path.size() - ending.size());
    }
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Converts the FreeDict dictionary DICTIONARY (dictd form: DICTIONARY.index and "
                         "DICTIONARY.dict.dz) into the signed glossary source file OUTPUT, which tvo-compile "
                         "compiles into a glossary.");
  FreeDict::SOptions options;
  std::string inflections, dictionary;
  args.Flag("short", 0, &options.shortRecords,
            "write short word records (terms and alternate forms of at most 255 bytes, definitions of at most "
            "65,535) instead of long ones");
  args.Text("uri", 0, "URI", &options.uri,
            "the glossary's URI, which tells installed glossaries apart",
            "FreeDict!NAME!SOURCE-TARGET, from the dictionary's file name, e.g. "
            "FreeDict!freedict-eng-deu!eng-deu");
  TVGWriter::CSigningOptions signing;
  signing.Declare(args);
  inflections = "auto";
  args.Text("inflections", 0, "DIC|auto|none", &inflections,
            "hunspell data of the source language (DIC and the .aff file beside it): each headword gets its "
            "inflected forms as alternate forms, so that \"doorknobs\" finds \"doorknob\"; auto takes the "
            "dictionary Debian installs for the source language (en_US for eng, de_DE for deu ...) when it "
            "is installed, none adds no forms");
  args.Positional("DICTIONARY", &dictionary,
                  "the dictd files' path without .index or .dict.dz, e.g. /usr/share/dictd/freedict-eng-deu "
                  "(a path ending in .index or .dict.dz is taken for it)");
  args.Positional("OUTPUT", &options.output, "the glossary source file to write (.tvg); replaced when it exists");
  args.Epilog(
      "Every index line of the dictionary reaches its entry: several lines that point to one entry make one "
      "word whose alternate forms are the other keys. The summary line counts the index lines, the words and "
      "their alternate forms.\n"
      "Exit status: 0 converted, 1 a file could not be read or written, 2 a wrong command line.");
  // Parse fills the variables bound above and gives a status when the program has to end here.
  // Whatever reads those variables, signing.Version() included, has to come after it.
  if (const auto status = args.Parse(argc, argv)) return *status;
  options.version = signing.Version();
  options.base = DictionaryBase(dictionary);

  // Owns the forms until main ends. options.inflections is only a plain pointer to them, so this
  // has to outlive the call of Convert.
  std::unique_ptr<FreeDict::IInflectedForms> forms;
  std::string error;
  std::string formsNote;
  // After these branches an empty string means no forms, and other text is the path of a .dic
  // file. Finding no dictionary under "auto" only leaves a note, while a path that does not load
  // ends the program.
  if (inflections == "auto") {
    const std::string language = FreeDict::SourceLanguageCode(options.base);
    std::string package;
    // Without a language code no lookup runs and package stays empty, so the note below takes the
    // wording for a language Debian has no dictionary for.
    inflections = language.empty() ? "" : FreeDict::InstalledHunspellDic(language, package);
    if (inflections.empty()) {
      formsNote = "no inflected forms: " +
                  (package.empty() ? "Debian has no hunspell dictionary for the source language"
                                   : "install " + package + " for the forms of the source language");
    }
  } else if (inflections == "none") {
    inflections.clear();
  }
  if (!inflections.empty()) {
    forms = FreeDict::LoadInflectedForms(inflections, error);
    if (!forms) return ToolArgs::Fail(kProgram, error);
    options.inflections = forms.get();
    formsNote = "inflected forms from " + inflections;
  }

  // The key is fetched last, once the command line and the forms are settled, so the returns above
  // have no key to wipe.
  if (const auto status = signing.Resolve(args, kProgram, options.privateKey)) return *status;
  FreeDict::SResult result;
  const bool ok = FreeDict::Convert(options, result, error);
  // Wiping comes before ok is looked at, so a failed conversion and a finished one both pass
  // through it; nothing below needs the key.
  TVO::SecureWipe(options.privateKey.data(), options.privateKey.size());
  if (!ok) {
    return ToolArgs::Fail(kProgram, error);
  }
  // The casts make the arguments match %llu whatever integer type the counters have.
  std::printf("%llu index lines, %llu words with %llu alternate forms (%llu of them index keys), %llu database "
              "entries; URI %s\n",
              static_cast<unsigned long long>(result.indexLines), static_cast<unsigned long long>(result.words),
              static_cast<unsigned long long>(result.alternates),
              static_cast<unsigned long long>(result.keyAlternates),
              static_cast<unsigned long long>(result.databaseEntries), result.uri.c_str());
  // The note is empty for "none", so then only the summary is printed.
  if (!formsNote.empty()) std::printf("%s\n", formsNote.c_str());
  return ToolArgs::kExitOk;
}
