// tvo-phonkey: prints the phonetic keys of words, one "word<TAB>key" line each.
//
//   tvo-phonkey --data FILE [--key KEYFILE] --lang N word...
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
#include "tools/mkphon/phonetic_data_build.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fputs(
      "usage: tvo-phonkey --data FILE [--key KEYFILE] --lang N word...\n"
      "       tvo-phonkey --config TEXT --charset DATA [--rules TEXT] word...\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dataFile, keyFile, config, charsetData, rules;
  long language = -1;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--data" && hasValue) {
      dataFile = argv[++i];
    } else if (arg == "--key" && hasValue) {
      keyFile = argv[++i];
    } else if (arg == "--lang" && hasValue) {
      char* end = nullptr;
      language = std::strtol(argv[++i], &end, 10);
      if (*end != 0 || language < 0 || language > 1000000) {
        return Usage();
      }
    } else if (arg == "--config" && hasValue) {
      config = argv[++i];
    } else if (arg == "--charset" && hasValue) {
      charsetData = argv[++i];
    } else if (arg == "--rules" && hasValue) {
      rules = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      words.push_back(arg);
    }
  }
  const bool fromFile = !dataFile.empty();
  if (fromFile == !config.empty() || (fromFile && language < 0) || (!fromFile && charsetData.empty()) ||
      (fromFile && (!rules.empty() || !charsetData.empty()))) {
    return Usage();
  }

  std::unique_ptr<CPhoneticDataSource> source;
  if (fromFile) {
    if (!keyFile.empty()) {
      std::string key;
      if (!PhoneticBuild::ReadFile(keyFile, key)) {
        std::fprintf(stderr, "tvo-phonkey: cannot read the key file %s\n", keyFile.c_str());
        return 1;
      }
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
    if (language < 0) {
      language = 0;
    }
    PhoneticBuild::SLanguage texts;
    std::string error;
    if (!PhoneticBuild::LoadLanguage(static_cast<int32_t>(language), config, rules, texts, error)) {
      std::fprintf(stderr, "tvo-phonkey: %s\n", error.c_str());
      return 1;
    }
    std::string name = PhoneticBuild::ConfigValue(texts.configuration, "charset");
    PhoneticBuild::SData data;
    data.languages.push_back(texts);
    data.charsets.push_back({name.empty() ? "iso8859-1" : name, ""});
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
    std::fprintf(stderr, "tvo-phonkey: language %ld is unavailable: a text it needs is missing\n", language);
    return 1;
  }
  int result = 0;
  for (const std::string& word : words) {
    std::string bytes;
    std::string error;
    if (!PhoneticBuild::FromUtf8(word, object->charset(), bytes, error)) {
      std::fprintf(stderr, "tvo-phonkey: %s: %s\n", word.c_str(), error.c_str());
      result = 1;
      continue;
    }
    std::printf("%s\t%s\n", word.c_str(), object->to_soundslike(bytes.c_str()).c_str());
  }
  return result;
}
