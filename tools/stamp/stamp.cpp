// tvo_stamp: stamps a file with the signing key, checks a stamped file, and
// prints the public key of a pass phrase.
//
//   tvo-stamp public-key
//   tvo-stamp stamp FILE [--key KEYFILE]
//   tvo-stamp verify FILE [--key KEYFILE]
//
// The pass phrase is read from the file named by --pass-file, or else from the
// environment variable TVO_STAMP_PASS_PHRASE; it is never taken from the
// command line, where other users of the machine could read it. KEYFILE holds
// a public key as hexadecimal text (the output of public-key); without it the
// built-in stamp key is used. Stamping refuses a pass phrase whose public key
// is not that key. The stamped file replaces FILE whole: the stamp is added
// to a copy beside it, which is then renamed over it.
#include "platform/files/atomic_file.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/services/signature/secure_wipe.h"
#include "engine/services/signature/signature_results.h"
#include "engine/services/signature/signature_service.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-stamp";
constexpr char kPassPhraseVariable[] = "TVO_STAMP_PASS_PHRASE";
constexpr size_t kMaxPassPhrase = 255;  // the private-key record's length byte

constexpr char kCommands[] =
    "commands:\n"
    "  public-key     prints the public key of the pass phrase\n"
    "  stamp FILE     stamps FILE with the pass phrase's key\n"
    "  verify FILE    tells whether FILE carries a valid stamp\n"
    "'tvo-stamp COMMAND --help' explains one command. The pass phrase comes from\n"
    "--pass-file or the environment variable TVO_STAMP_PASS_PHRASE, never from the\n"
    "command line.\n"
    "\n"
    "exit status: 0 done (verify: the stamp is valid), 1 failed or not valid,\n"
    "2 bad usage.\n";

constexpr char kPassFileHelp[] =
    "read the pass phrase from FILE (one line) instead of the environment variable TVO_STAMP_PASS_PHRASE";
constexpr char kKeyHelp[] = "the public stamp key, as hexadecimal text (the output of public-key)";
constexpr char kKeyDefault[] = "the built-in project key";

// One line ending at the end of the text is not part of the value.
void DropLineEnd(std::string& text) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
  }
}

bool ReadPassPhrase(const std::string& pass_file, std::string& pass_phrase) {
  if (!pass_file.empty()) {
    std::string error;
    if (!ToolArgs::ReadInput(pass_file, pass_phrase, error)) {
      ToolArgs::Fail(kProgram, "the pass-phrase file " + error);
      return false;
    }
    DropLineEnd(pass_phrase);
  } else if (const char* value = std::getenv(kPassPhraseVariable)) {
    pass_phrase = value;
  } else {
    ToolArgs::Fail(kProgram, std::string("no pass phrase: use --pass-file or set ") + kPassPhraseVariable);
    return false;
  }
  if (pass_phrase.empty() || pass_phrase.size() > kMaxPassPhrase ||
      pass_phrase.find('\0') != std::string::npos) {
    ToolArgs::Fail(kProgram, "a pass phrase has 1 to " + std::to_string(kMaxPassPhrase) + " bytes and no NUL");
    TVO::SecureWipe(pass_phrase.data(), pass_phrase.size());
    return false;
  }
  return true;
}

bool UseKeyFile(const std::string& key_file) {
  std::string error;
  if (key_file.empty() || ToolArgs::UseStampKeyFile(key_file, error)) return true;
  ToolArgs::Fail(kProgram, error);
  return false;
}

int PublicKey(const std::string& pass_file) {
  std::string pass_phrase;
  if (!ReadPassPhrase(pass_file, pass_phrase)) {
    return 1;
  }
  unsigned char record[1 + kMaxPassPhrase];
  record[0] = static_cast<unsigned char>(pass_phrase.size());
  std::memcpy(record + 1, pass_phrase.data(), pass_phrase.size());
  TVO::SecureWipe(pass_phrase.data(), pass_phrase.size());
  unsigned char key[TVO::kMaxPublicKeyRecord];
  GetPW()->data_get_pub(key, record);
  TVO::SecureWipe(record);
  // The record's bytes are the packed point, most significant first.
  std::string hex(64 - 2 * static_cast<size_t>(key[0]), '0');
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 1; i <= key[0]; ++i) {
    hex += kDigits[key[i] >> 4];
    hex += kDigits[key[i] & 0xF];
  }
  std::printf("%s\n", hex.c_str());
  return 0;
}

int Stamp(const std::string& target, const std::string& key_file, const std::string& pass_file) {
  std::string bytes, error;
  if (!ToolArgs::ReadInput(target, bytes, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  if (!UseKeyFile(key_file)) {
    return 1;
  }
  std::string pass_phrase;
  if (!ReadPassPhrase(pass_file, pass_phrase)) {
    return 1;
  }
  // The copy is stamped in place beside the file, then renamed over it.
  CAtomicFileWriter copy(target);
  std::wstring path;
  int result = TVO::kPwStampWriteFailed;
  if (copy.Open() && copy.Write(bytes.data(), bytes.size()) && Utf8ToWideText(copy.GetTemporaryPath(), path)) {
    result = GetPW()->stamp_file(path.c_str(), pass_phrase.c_str());
  }
  TVO::SecureWipe(pass_phrase.data(), pass_phrase.size());
  switch (result) {
    case TVO::kPwOk:
      return copy.Commit() ? 0 : ToolArgs::Fail(kProgram, copy.ErrorText());
    case TVO::kPwStampWrongKey:
      return ToolArgs::Fail(kProgram, "the pass phrase does not belong to the stamp key");
    default:
      return ToolArgs::Fail(kProgram, copy.ErrorText().empty() ? "could not write the stamp to " + target
                                                               : copy.ErrorText());
  }
}

int Verify(const std::string& target, const std::string& key_file) {
  std::string error;
  if (!ToolArgs::CheckDataFile(target, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  std::wstring path;
  if (!Utf8ToWideText(target, path)) {
    return ToolArgs::Fail(kProgram, target + ": the path is not UTF-8");
  }
  if (!UseKeyFile(key_file)) {
    return 1;
  }
  switch (GetPW()->verify_file(path.c_str())) {
    case TVO::kPwOk:
      std::printf("%s: stamp valid\n", target.c_str());
      return 0;
    case TVO::kPwVerifyOpenFailed:
      return ToolArgs::Fail(kProgram, "cannot open " + target);
    case TVO::kPwVerifyNoMarker:
    case TVO::kPwVerifyTooShort:
      std::fprintf(stderr, "%s: not stamped\n", target.c_str());
      return 1;
    default:
      std::fprintf(stderr, "%s: stamp NOT valid\n", target.c_str());
      return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  std::string target, key_file, pass_file;
  if (command == "public-key") {
    ToolArgs::CParser args("tvo-stamp public-key", "Prints the public key of the pass phrase as hexadecimal text.");
    args.Text("pass-file", 0, "FILE", &pass_file, kPassFileHelp);
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    return PublicKey(pass_file);
  }
  if (command == "stamp") {
    ToolArgs::CParser args("tvo-stamp stamp",
                           "Stamps FILE with the key of the pass phrase, which must be the stamp key; FILE is "
                           "replaced whole by its stamped copy.");
    args.Text("key", 0, "KEYFILE", &key_file, kKeyHelp, kKeyDefault);
    args.Text("pass-file", 0, "FILE", &pass_file, kPassFileHelp);
    args.Positional("FILE", &target, "the file to stamp");
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    return Stamp(target, key_file, pass_file);
  }
  if (command == "verify") {
    ToolArgs::CParser args("tvo-stamp verify", "Tells whether FILE carries a valid stamp of the key.");
    args.Text("key", 0, "KEYFILE", &key_file, kKeyHelp, kKeyDefault);
    args.Positional("FILE", &target, "the stamped file");
    if (const auto status = args.Parse(argc, argv, 2)) return *status;
    return Verify(target, key_file);
  }
  return ToolArgs::CommandLevel(argc, argv, kProgram,
                                "Stamps files with the signing key, checks stamped files, and prints the public "
                                "key of a pass phrase.",
                                "public-key, stamp or verify", kCommands);
}
