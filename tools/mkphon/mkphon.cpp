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
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/mkphon/phonetic_data_build.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kPassPhraseVariable[] = "TVO_STAMP_PASS_PHRASE";
// Counted in bytes, not characters, and after the line end of a pass-phrase file has been dropped.
constexpr size_t kMaxPassPhrase = 255;

constexpr char kProgram[] = "tvo-mkphon";

constexpr char kCommands[] =
    "commands (each has its own --help):\n"
    "  build MANIFEST OUTPUT  builds and stamps the data file from the texts\n"
    "                         the manifest names\n"
    "  list FILE              verifies FILE and lists its languages and\n"
    "                         character sets\n"
    "The pass phrase of the stamp comes from --pass-file or the environment\n"
    "variable TVO_STAMP_PASS_PHRASE, never from the command line.\n"
    "\n"
    "exit status: 0 done, 1 a file could not be read, built, stamped or\n"
    "verified, 2 a wrong command line.\n";

// The library reads its files itself; a missing file or a folder is named
// here with its cause first.
bool Readable(const std::string& path) { return ToolArgs::CheckDataFileOf(kProgram, path); }

// Drops one line end, LF or CR LF, as an editor leaves it at the end of a file. "abc\r\n" becomes
// "abc", "abc\n\n" keeps one LF, and a CR with no LF after it stays, as do spaces.
void DropLineEnd(std::string& text) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
  }
}

// Fills passPhrase from the file when one is named, otherwise from the environment; a named file
// that cannot be read is an error and does not fall back to the variable. On success the caller
// must wipe passPhrase after use; a phrase refused by the checks is wiped here.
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
  // The phrase is later handed on as a C string, so a NUL inside would cut it short without
  // notice. A variable that is set but empty also ends here, not in the branch for a missing one.
  if (passPhrase.empty() || passPhrase.size() > kMaxPassPhrase || passPhrase.find('\0') != std::string::npos) {
    std::fprintf(stderr, "tvo-mkphon: a pass phrase has 1 to %zu bytes and no NUL\n", kMaxPassPhrase);
    TVO::SecureWipe(passPhrase.data(), passPhrase.size());
    return false;
  }
  return true;
}

// Puts the key of keyFile in force for the stamping or verifying that follows, so it has to run
// before Build or List. Without a key file it changes nothing and succeeds.
bool UseKeyFile(const std::string& keyFile) {
  if (keyFile.empty()) {
    return true;
  }
  std::string text;
  if (!PhoneticBuild::ReadFile(keyFile, text)) {
    std::fprintf(stderr, "tvo-mkphon: cannot read the key file %s\n", keyFile.c_str());
    return false;
  }
  // The key text may end in a line end like any text file; only that is removed before it is
  // parsed.
  DropLineEnd(text);
  if (!TVO::SetStampPublicKey(text)) {
    std::fprintf(stderr, "tvo-mkphon: %s does not hold a public key\n", keyFile.c_str());
    return false;
  }
  return true;
}

// Runs from the cheapest doubt to the final step: read the texts, try each language, get the pass
// phrase, then stamp and write. A fault in the texts is thus reported before the pass phrase is
// even read, and the output is untouched until the last step.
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
      // Only the constructor matters: it sets the language up from the plain texts and throws when
      // one is missing or wrong. The object is dropped at once.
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
  const bool written = PhoneticBuild::WriteStampedFile(data, output, passPhrase.c_str(), error);
  // Wiped before the result is looked at, so the failure path does not leave the phrase in memory
  // either.
  TVO::SecureWipe(passPhrase.data(), passPhrase.size());
  if (!written) {
    std::fprintf(stderr, "tvo-mkphon: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu languages, %zu character sets\n", output.c_str(), data.languages.size(),
              data.charsets.size());
  return 0;
}

// Verifies the file first and lists it second. The verified CPhoneticDataFile supplies the texts
// to set languages up, while a registry tree of the same file is walked for the numbers and names
// it holds.
int List(const std::string& path) {
  std::wstring wide;
  if (!PhoneticBuild::ToWide(path, wide)) {
    std::fprintf(stderr, "tvo-mkphon: the path is not UTF-8\n");
    return 1;
  }
  CPhoneticDataFile file(wide);
  // One flag stands for every way the file can fail, so the message names them together. main has
  // already reported a path that cannot be read.
  if (!file.IsOK()) {
    std::fprintf(stderr, "%s: missing, unstamped or damaged\n", path.c_str());
    return 1;
  }
  std::printf("%s: stamp valid\n", path.c_str());
  IBServerReg* tree = GetSR()->from_signed_file(wide.c_str(), true);
  // The end of the children is a node whose ok() is false, not a null pointer, so the loop tests
  // the node itself.
  for (IBServerReg* node = tree->open(PhoneticDataIds::kLanguages)->get_first_child(); node->ok();
       node = node->next()) {
    const int number = node->get_id();
    try {
      phon::Language language(number, file);
      std::printf("language %d %s charset %s keys %s %s\n", number, language.name().c_str(),
                  language.charset().c_str(), language.soundslike().name(), language.soundslike().version().c_str());
    } catch (const phon::Exception& e) {
      // A language that cannot be set up gets a line of its own and the listing goes on; the exit
      // status stays 0, since the stamp was valid.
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
  // Without arguments the command is empty, matches neither name below and reaches CommandLevel,
  // as an unknown command or a top-level option does.
  const std::string command = argc >= 2 ? argv[1] : "";
  std::string keyFile;
  const char* keyHelp = "the stamp public key as hexadecimal text";
  const char* keyDefault = "the built-in stamp key";
  if (command == "build") {
    ToolArgs::CParser args(std::string(kProgram) + " build",
                           "Builds the phonetic data file OUTPUT from the texts MANIFEST names and stamps it.");
    std::string manifest, output, passFile;
    args.Text("key", 0, "KEYFILE", &keyFile, keyHelp, keyDefault);
    args.Text("pass-file", 0, "FILE", &passFile, "a file holding the stamp's pass phrase (a final line end is not part of it)",
              std::string("the variable ") + kPassPhraseVariable);
    args.Positional("MANIFEST", &manifest, "the list of languages and character sets with their texts");
    args.Positional("OUTPUT", &output, "the data file to write, replaced whole once it is stamped");
    // The 2 makes parsing start after the program name and the command word. A status is returned
    // when the run should end here.
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    // The order counts: each named file is checked with its cause first, and the key is put in
    // force last, just before Build needs it. Optional files are checked only when named. OUTPUT
    // is not checked, as it need not exist yet.
    if (!Readable(manifest) || (!passFile.empty() && !Readable(passFile)) || (!keyFile.empty() && !Readable(keyFile)) ||
        !UseKeyFile(keyFile))
      return ToolArgs::kExitFailure;
    return Build(manifest, output, passFile);
  }
  if (command == "list") {
    ToolArgs::CParser args(std::string(kProgram) + " list",
                           "Verifies the stamp of the phonetic data file FILE and lists its languages and "
                           "character sets.");
    std::string path;
    args.Text("key", 0, "KEYFILE", &keyFile, keyHelp, keyDefault);
    args.Positional("FILE", &path, "the data file");
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    // The key must be in force before List opens the file, because opening it verifies the stamp.
    if (!Readable(path) || (!keyFile.empty() && !Readable(keyFile)) || !UseKeyFile(keyFile))
      return ToolArgs::kExitFailure;
    return List(path);
  }
  return ToolArgs::CommandLevel(argc, argv, kProgram,
                                "Builds the signed phonetic data file from the project's texts, and lists what "
                                "a verified file holds.",
                                "build or list", kCommands);
}
