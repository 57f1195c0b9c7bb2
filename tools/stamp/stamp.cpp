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
// is not that key.
#include "engine/services/signature/secure_wipe.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/services/signature/signature_results.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/stamp_key_setting.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr char kPassPhraseVariable[] = "TVO_STAMP_PASS_PHRASE";
constexpr size_t kMaxPassPhrase = 255;  // the private-key record's length byte

int Usage() {
  std::fputs(
      "usage: tvo-stamp public-key [--pass-file FILE]\n"
      "       tvo-stamp stamp FILE [--key KEYFILE] [--pass-file FILE]\n"
      "       tvo-stamp verify FILE [--key KEYFILE]\n"
      "The pass phrase comes from --pass-file or the environment variable TVO_STAMP_PASS_PHRASE.\n",
      stderr);
  return 2;
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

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
    if (!ReadText(pass_file, pass_phrase)) {
      std::fprintf(stderr, "tvo-stamp: cannot read the pass-phrase file %s\n", pass_file.c_str());
      return false;
    }
    DropLineEnd(pass_phrase);
  } else if (const char* value = std::getenv(kPassPhraseVariable)) {
    pass_phrase = value;
  } else {
    std::fprintf(stderr, "tvo-stamp: no pass phrase: use --pass-file or set %s\n", kPassPhraseVariable);
    return false;
  }
  if (pass_phrase.empty() || pass_phrase.size() > kMaxPassPhrase ||
      pass_phrase.find('\0') != std::string::npos) {
    std::fprintf(stderr, "tvo-stamp: a pass phrase has 1 to %zu bytes and no NUL\n", kMaxPassPhrase);
    TVO::SecureWipe(pass_phrase.data(), pass_phrase.size());
    return false;
  }
  return true;
}

bool UseKeyFile(const std::string& key_file) {
  if (key_file.empty()) {
    return true;
  }
  std::string text;
  if (!ReadText(key_file, text)) {
    std::fprintf(stderr, "tvo-stamp: cannot read the key file %s\n", key_file.c_str());
    return false;
  }
  DropLineEnd(text);
  if (!TVO::SetStampPublicKey(text)) {
    std::fprintf(stderr, "tvo-stamp: %s does not hold a public key\n", key_file.c_str());
    return false;
  }
  return true;
}

// Paths are UTF-8 bytes; the service takes them as wide text.
bool ToWide(const std::string& text, std::wstring& wide) { return Utf8ToWideText(text, wide); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  const std::string command = argv[1];
  std::string target;
  std::string key_file;
  std::string pass_file;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--key" || arg == "--pass-file") && i + 1 < argc) {
      (arg == "--key" ? key_file : pass_file) = argv[++i];
    } else if (target.empty() && arg.rfind("--", 0) != 0) {
      target = arg;
    } else {
      return Usage();
    }
  }

  if (command == "public-key") {
    if (!target.empty() || !key_file.empty()) {
      return Usage();
    }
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

  if (command != "stamp" && command != "verify") {
    return Usage();
  }
  if (target.empty() || (command == "verify" && !pass_file.empty())) {
    return Usage();
  }
  std::wstring path;
  if (!ToWide(target, path)) {
    std::fprintf(stderr, "tvo-stamp: the path is not UTF-8\n");
    return 1;
  }
  if (!UseKeyFile(key_file)) {
    return 1;
  }

  if (command == "stamp") {
    std::string pass_phrase;
    if (!ReadPassPhrase(pass_file, pass_phrase)) {
      return 1;
    }
    const int result = GetPW()->stamp_file(path.c_str(), pass_phrase.c_str());
    TVO::SecureWipe(pass_phrase.data(), pass_phrase.size());
    switch (result) {
      case TVO::kPwOk:
        return 0;
      case TVO::kPwStampOpenFailed:
        std::fprintf(stderr, "tvo-stamp: cannot open %s for reading and writing\n", target.c_str());
        return 1;
      case TVO::kPwStampWrongKey:
        std::fprintf(stderr, "tvo-stamp: the pass phrase does not belong to the stamp key\n");
        return 1;
      default:
        std::fprintf(stderr, "tvo-stamp: could not write the stamp to %s\n", target.c_str());
        return 1;
    }
  }

  const int result = GetPW()->verify_file(path.c_str());
  switch (result) {
    case TVO::kPwOk:
      std::printf("%s: stamp valid\n", target.c_str());
      return 0;
    case TVO::kPwVerifyOpenFailed:
      std::fprintf(stderr, "tvo-stamp: cannot open %s\n", target.c_str());
      return 1;
    case TVO::kPwVerifyNoMarker:
    case TVO::kPwVerifyTooShort:
      std::fprintf(stderr, "%s: not stamped\n", target.c_str());
      return 1;
    default:
      std::fprintf(stderr, "%s: stamp NOT valid\n", target.c_str());
      return 1;
  }
}
