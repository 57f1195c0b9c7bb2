// tvo-mkphon: builds the signed phonetic data file from the project's texts,
// and lists what a verified file holds.
//
//   tvo-mkphon build MANIFEST OUTPUT [--key KEYFILE] [--pass-file FILE]
//   tvo-mkphon list FILE [--key KEYFILE]
//
// The pass phrase of the stamp is read from --pass-file or from the
// environment variable TVO_STAMP_PASS_PHRASE, never from the command line.
// KEYFILE holds the stamp public key as hexadecimal text; without it the
// built-in stamp key is used, and stamping refuses a pass phrase of another key.
#include "engine/linguistics/corrections/phonetic/phon_errors.h"
#include "engine/linguistics/corrections/phonetic/phon_language.h"
#include "engine/linguistics/corrections/phonetic/phonetic_data_source.h"
#include "engine/registry/server_reg.h"
#include "engine/services/signature/secure_wipe.h"
#include "engine/services/signature/signature_results.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "tools/mkphon/phonetic_data_build.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kPassPhraseVariable[] = "TVO_STAMP_PASS_PHRASE";
constexpr size_t kMaxPassPhrase = 255;

int Usage() {
  std::fputs(
      "usage: tvo-mkphon build MANIFEST OUTPUT [--key KEYFILE] [--pass-file FILE]\n"
      "       tvo-mkphon list FILE [--key KEYFILE]\n"
      "The pass phrase comes from --pass-file or the environment variable TVO_STAMP_PASS_PHRASE.\n",
      stderr);
  return 2;
}

void DropLineEnd(std::string& text) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
  }
}

bool ReadPassPhrase(const std::string& passFile, std::string& passPhrase) {
  if (!passFile.empty()) {
    if (!PhoneticBuild::ReadFile(passFile, passPhrase)) {
      std::fprintf(stderr, "tvo-mkphon: cannot read the pass-phrase file %s\n", passFile.c_str());
      return false;
    }
    DropLineEnd(passPhrase);
  } else if (const char* value = std::getenv(kPassPhraseVariable)) {
    passPhrase = value;
  } else {
    std::fprintf(stderr, "tvo-mkphon: no pass phrase: use --pass-file or set %s\n", kPassPhraseVariable);
    return false;
  }
  if (passPhrase.empty() || passPhrase.size() > kMaxPassPhrase || passPhrase.find('\0') != std::string::npos) {
    std::fprintf(stderr, "tvo-mkphon: a pass phrase has 1 to %zu bytes and no NUL\n", kMaxPassPhrase);
    TVO::SecureWipe(passPhrase.data(), passPhrase.size());
    return false;
  }
  return true;
}

bool UseKeyFile(const std::string& keyFile) {
  if (keyFile.empty()) {
    return true;
  }
  std::string text;
  if (!PhoneticBuild::ReadFile(keyFile, text)) {
    std::fprintf(stderr, "tvo-mkphon: cannot read the key file %s\n", keyFile.c_str());
    return false;
  }
  DropLineEnd(text);
  if (!TVO::SetStampPublicKey(text)) {
    std::fprintf(stderr, "tvo-mkphon: %s does not hold a public key\n", keyFile.c_str());
    return false;
  }
  return true;
}

int Build(const std::string& manifest, const std::string& output, const std::string& passFile) {
  PhoneticBuild::SData data;
  std::string error;
  if (!PhoneticBuild::ReadManifest(manifest, data, error)) {
    std::fprintf(stderr, "tvo-mkphon: %s\n", error.c_str());
    return 1;
  }
  // Every language must set up from the texts before anything is written.
  CPlainTextDataSource plain;
  PhoneticBuild::FillPlainSource(data, plain);
  for (const PhoneticBuild::SLanguage& language : data.languages) {
    try {
      phon::Language check(language.number, plain);
    } catch (const phon::Exception& e) {
      std::fprintf(stderr, "tvo-mkphon: language %d: %s\n", language.number, e.message().c_str());
      return 1;
    } catch (...) {
      std::fprintf(stderr, "tvo-mkphon: language %d: a text it needs is missing\n", language.number);
      return 1;
    }
  }
  std::string passPhrase;
  if (!ReadPassPhrase(passFile, passPhrase)) {
    return 1;
  }
  const std::string temporary = output + ".part";
  std::wstring wideTemporary;
  std::wstring wideOutput;
  if (!PhoneticBuild::ToWide(temporary, wideTemporary) || !PhoneticBuild::ToWide(output, wideOutput)) {
    TVO::SecureWipe(passPhrase.data(), passPhrase.size());
    std::fprintf(stderr, "tvo-mkphon: the output path is not UTF-8\n");
    return 1;
  }
  IBServerReg* tree = PhoneticBuild::BuildTree(data);
  const int written = tree->to_file(wideTemporary.c_str(), kFormCompressed, false);
  tree->Release();
  int stamped = -1;
  if (written == 0) {
    stamped = GetPW()->stamp_file(wideTemporary.c_str(), passPhrase.c_str());
  }
  TVO::SecureWipe(passPhrase.data(), passPhrase.size());
  if (written != 0 || stamped != TVO::kPwOk || std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "tvo-mkphon: %s\n",
                 written != 0                          ? "could not write the file"
                 : stamped == TVO::kPwStampWrongKey    ? "the pass phrase does not belong to the stamp key"
                 : stamped != TVO::kPwOk               ? "could not stamp the file"
                                                       : "could not move the file into place");
    return 1;
  }
  std::printf("%s: %zu languages, %zu character sets\n", output.c_str(), data.languages.size(),
              data.charsets.size());
  return 0;
}

int List(const std::string& path) {
  std::wstring wide;
  if (!PhoneticBuild::ToWide(path, wide)) {
    std::fprintf(stderr, "tvo-mkphon: the path is not UTF-8\n");
    return 1;
  }
  CPhoneticDataFile file(wide);
  if (!file.IsOK()) {
    std::fprintf(stderr, "%s: missing, unstamped or damaged\n", path.c_str());
    return 1;
  }
  std::printf("%s: stamp valid\n", path.c_str());
  IBServerReg* tree = GetSR()->from_signed_file(wide.c_str(), true);
  for (IBServerReg* node = tree->open(PhoneticDataIds::kLanguages)->get_first_child(); node->ok();
       node = node->next()) {
    const int number = node->get_id();
    try {
      phon::Language language(number, file);
      std::printf("language %d %s charset %s keys %s %s\n", number, language.name().c_str(),
                  language.charset().c_str(), language.soundslike().name(), language.soundslike().version().c_str());
    } catch (const phon::Exception& e) {
      std::printf("language %d unavailable: %s\n", number, e.message().c_str());
    } catch (...) {
      std::printf("language %d unavailable: a text it needs is missing\n", number);
    }
  }
  for (IBServerReg* node = tree->open(PhoneticDataIds::kCharsets)->get_first_child(); node->ok();
       node = node->next()) {
    std::string name;
    CPhoneticDataFile::ReadText(node->open(PhoneticDataIds::kCharsetName), name);
    std::printf("charset %s\n", name.c_str());
  }
  if (tree->ok()) {
    tree->Release();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return Usage();
  }
  const std::string command = argv[1];
  std::vector<std::string> operands;
  std::string keyFile;
  std::string passFile;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--key" || arg == "--pass-file") && i + 1 < argc) {
      (arg == "--key" ? keyFile : passFile) = argv[++i];
    } else if (arg.rfind("--", 0) != 0) {
      operands.push_back(arg);
    } else {
      return Usage();
    }
  }
  if (!UseKeyFile(keyFile)) {
    return 1;
  }
  if (command == "build" && operands.size() == 2) {
    return Build(operands[0], operands[1], passFile);
  }
  if (command == "list" && operands.size() == 1 && passFile.empty()) {
    return List(operands[0]);
  }
  return Usage();
}
