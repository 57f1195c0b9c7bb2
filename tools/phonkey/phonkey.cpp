// tvo-phonkey: prints the phonetic keys of words, one "word<TAB>key" line each.
//
//   tvo-phonkey --data FILE [--key KEYFILE] --lang LANG word...
//   tvo-phonkey --config TEXT --charset DATA [--rules TEXT] word...
//
// With --data the texts come from a verified phonetic data file (KEYFILE
// holds the stamp public key as hexadecimal text); otherwise from plain UTF-8
// texts, which are converted to the character set the configuration names.
// Words are UTF-8 and are keyed in the language's character set.
#include "engine/linguistics/corrections/phonetic/phon_errors.h"
#include "engine/linguistics/corrections/phonetic/phon_language.h"
#include "engine/linguistics/corrections/phonetic/phonetic_data_source.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/language_names.h"
#include "tools/mkphon/phonetic_data_build.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-phonkey";

// The library reads its files itself; a missing file or a folder is named
// here with its cause first.
bool Readable(const std::string& path) { return ToolArgs::CheckDataFileOf(kProgram, path); }

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "Prints the phonetic key of each WORD, one \"word<TAB>key\" line each, from a verified "
                         "phonetic data file (--data) or from plain texts (--config).");
  std::string dataFile, keyFile, config, charsetData, rules;
  // -1 stands for "not given", so the tests for language < 0 below can tell a missing --lang from
  // language number 0.
  int64_t language = -1;
  std::vector<std::string> words;
  args.Text("data", 0, "FILE", &dataFile, "the stamped phonetic data file to take the language's texts from");
  args.Text("key", 0, "KEYFILE", &keyFile,
            "with --data, the stamp public key as hexadecimal text", "the built-in stamp key");
  ToolArgs::LanguageOption(args, "lang", 'l', &language,
                           "the language whose keys to make; required with --data, English when not given with --config");
  args.Text("config", 0, "FILE", &config, "the language's configuration text (UTF-8), instead of --data");
  args.Text("charset", 0, "DATA", &charsetData, "with --config, the character-set data of its charset");
  args.Text("rules", 0, "FILE", &rules, "with --config, the language's rules text", "none");
  args.Rest("WORD", &words, 1, "the words, UTF-8; each is keyed in the language's character set");
  args.Epilog("exit status: 0 done, 1 a file could not be read or verified, the language\n"
              "is unavailable or a word has no form in its character set, 2 a wrong\n"
              "command line.\n\n"
              "languages (number, code, name):\n" +
              ToolArgs::WrappedLanguageList());
  // A value here is the exit status of a run that ends in the parser; an empty result lets the run
  // go on.
  if (const auto status = args.Parse(argc, argv)) return *status;

  const bool fromFile = !dataFile.empty();
  // The two sides are equal when both options are given (true == true) and when neither is (false
  // == false). Past this line exactly one of them is set, so fromFile alone picks the branch
  // further down.
  if (fromFile == !config.empty()) return args.UsageError("give one of --data and --config");
  if (fromFile && language < 0) return args.UsageError("--data needs --lang");
  // Options that belong to the other source are refused instead of ignored, and before a file is
  // touched.
  if (fromFile && (!rules.empty() || !charsetData.empty()))
    return args.UsageError("--rules and --charset go with --config, not --data");
  if (!fromFile && charsetData.empty()) return args.UsageError("--config needs --charset");
  if (!fromFile && !keyFile.empty()) return args.UsageError("--key goes with --data");
  // Options left out are empty strings and are skipped. Readable has already reported the cause
  // when it returns false, so nothing is printed here.
  for (const std::string* path : {&dataFile, &keyFile, &config, &charsetData, &rules})
    if (!path->empty() && !Readable(*path)) return ToolArgs::kExitFailure;

  // Declared ahead of object and therefore destroyed after it: the language is built on a
  // reference to this source.
  std::unique_ptr<CPhoneticDataSource> source;
  if (fromFile) {
    // The key has to be set before CPhoneticDataFile is built below, since the file's verdict
    // covers its stamp. Without --key this step is skipped and the built-in key stays in force.
    if (!keyFile.empty()) {
      std::string key;
      if (!PhoneticBuild::ReadFile(keyFile, key)) {
        std::fprintf(stderr, "tvo-phonkey: cannot read the key file %s\n", keyFile.c_str());
        return 1;
      }
      // A text file usually ends in a line break that is no part of the key: "a1b2\r\n" becomes
      // "a1b2" in two turns. Spaces, and breaks inside the text, stay and are left to
      // SetStampPublicKey.
      while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) {
        key.pop_back();
      }
      if (!TVO::SetStampPublicKey(key)) {
        std::fprintf(stderr, "tvo-phonkey: %s does not hold a public key\n", keyFile.c_str());
        return 1;
      }
    }
    std::wstring path;
    if (!PhoneticBuild::ToWide(dataFile, path)) {
      std::fprintf(stderr, "tvo-phonkey: the path is not UTF-8\n");
      return 1;
    }
    auto file = std::make_unique<CPhoneticDataFile>(path);
    if (!file->IsOK()) {
      std::fprintf(stderr, "tvo-phonkey: %s is missing, unstamped or damaged\n", dataFile.c_str());
      return 1;
    }
    source = std::move(file);
  } else {
    // --lang is optional with --config. The default is filled in before LoadLanguage and
    // phon::Language, so that both work with the same number.
    if (language < 0) {
      language = 0;
    }
    PhoneticBuild::SLanguage texts;
    std::string error;
    if (!PhoneticBuild::LoadLanguage(static_cast<int32_t>(language), config, rules, texts, error)) {
      std::fprintf(stderr, "tvo-phonkey: %s\n", error.c_str());
      return 1;
    }
    // The --charset data is filed under the name the configuration itself gives, or under
    // iso8859-1 when it has no charset value.
    std::string name = PhoneticBuild::ConfigValue(texts.configuration, "charset");
    PhoneticBuild::SData data;
    data.languages.push_back(texts);
    data.charsets.push_back({name.empty() ? "iso8859-1" : name, ""});
    // The record was added with empty data; the file is read straight into it.
    if (!PhoneticBuild::ReadFile(charsetData, data.charsets.back().data)) {
      std::fprintf(stderr, "tvo-phonkey: cannot read %s\n", charsetData.c_str());
      return 1;
    }
    auto plain = std::make_unique<CPlainTextDataSource>();
    PhoneticBuild::FillPlainSource(data, *plain);
    source = std::move(plain);
  }

  std::unique_ptr<phon::Language> object;
  try {
    object = std::make_unique<phon::Language>(static_cast<int32_t>(language), *source);
  } catch (const phon::Exception& e) {
    std::fprintf(stderr, "tvo-phonkey: language %ld is unavailable: %s\n", language, e.message().c_str());
    return 1;
  } catch (...) {
    // Whatever is thrown that is not a phon::Exception ends up here, and so becomes an exit status
    // instead of ending the program abnormally.
    std::fprintf(stderr, "tvo-phonkey: language %ld is unavailable: a text it needs is missing\n", language);
    return 1;
  }
  int result = 0;
  for (const std::string& word : words) {
    std::string bytes;
    std::string error;
    // A word that cannot be converted costs only its own line. With three words and a bad second
    // one, two keys are printed, one message goes to standard error and the exit status is 1.
    if (!PhoneticBuild::FromUtf8(word, object->charset(), bytes, error)) {
      std::fprintf(stderr, "tvo-phonkey: %s: %s\n", word.c_str(), error.c_str());
      result = 1;
      continue;
    }
    // The word is echoed in UTF-8 as it was given, but the key is made from the converted bytes
    // and printed as returned, without converting it back.
    std::printf("%s\t%s\n", word.c_str(), object->to_soundslike(bytes.c_str()).c_str());
  }
  return result;
}
