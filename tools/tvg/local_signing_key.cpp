/*
 * Finds the pass phrase that signs converted glossaries, making a random one on first use. A pass
 * file or the environment variable takes precedence; otherwise the key file in the user's data
 * folder is read, or created and then read back. Existing and new keys go through the same reader,
 * so both meet the same rules on mode, length and content. Buffers that held key material are
 * wiped once their content has been passed on.
 */
#include "tools/tvg/local_signing_key.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "engine/glossary/source/tvg_writer.h"
#include "engine/services/signature/secure_wipe.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace TVGWriter {

namespace {

constexpr size_t kRandomBytes = 20;  // 160 bits, as many as the key's digest holds
constexpr size_t kMaxKeyPhrase = 255;

bool Fail(std::string& error, const std::string& path, int failure) {
  error = path + ": " + std::strerror(failure);
  return false;
}

// Every folder of the path that is missing, with mode 0700.
bool MakeFolders(const std::string& folder, std::string& error) {
  IFileEnvironment& env = FileEnvironment();
  // The search starts at 1 to skip the root slash. For /home/u/.local the parts are /home, /home/u
  // and, when no slash is left, the whole path.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    SFileInfo info;
    if (env.Stat(part, info) != 0) {
      const int failure = env.MakeFolder(part, 0700);
      // EEXIST is accepted because another process may have made the folder since the Stat.
      if (failure != 0 && failure != EEXIST) return Fail(error, part, failure);
    } else if (!info.isFolder) {
      return Fail(error, part, ENOTDIR);
    }
    if (slash == std::string::npos) return true;
  }
}

bool ReadKey(const std::string& path, std::string& pass_phrase, std::string& error) {
  IFileEnvironment& env = FileEnvironment();
  SFileInfo info;
  if (const int failure = env.Stat(path, info)) return Fail(error, path, failure);
  if (info.isFolder) return Fail(error, path, EISDIR);
  // Any group or other permission bit refuses the key: 0600 passes, while 0640 leaves 040 and
  // fails.
  if ((info.mode & 077) != 0) {
    error = path + ": others may read this signing key; make it the user's alone (chmod 600)";
    return false;
  }
  std::unique_ptr<IFile> file = env.Open(path, "rb", 0);
  if (!file) return Fail(error, path, errno);
  // Room for the longest phrase and a two-byte line end, 257 bytes. If those bytes hold no line
  // end, the phrase counts as 257 long and is refused below without reading further.
  char buffer[kMaxKeyPhrase + 2];
  const int64_t got = file->Read(buffer, sizeof buffer);
  if (got < 0) return Fail(error, path, errno);
  pass_phrase.assign(buffer, static_cast<size_t>(got));
  TVO::SecureWipe(buffer, sizeof buffer);
  while (!pass_phrase.empty() && (pass_phrase.back() == '\n' || pass_phrase.back() == '\r')) pass_phrase.pop_back();
  if (pass_phrase.empty() || pass_phrase.size() > kMaxKeyPhrase || pass_phrase.find('\0') != std::string::npos) {
    // Wiped before clear(), which sets the length to 0 but need not erase the bytes.
    TVO::SecureWipe(pass_phrase.data(), pass_phrase.size());
    pass_phrase.clear();
    error = path + ": not a signing key (1 to 255 bytes, no NUL)";
    return false;
  }
  return true;
}

}  // namespace

std::string LocalSigningKeyPath() {
  std::string data;
  // A relative XDG_DATA_HOME is passed over in favour of HOME, and a relative HOME counts as
  // missing.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    data = std::string(home) + "/.local/share";
  } else {
    return std::string();
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data + "/" + kLocalKeyFolderName + "/" + kLocalKeyFileName;
}

bool LocalSigningPassPhrase(std::string& pass_phrase, std::string& path, bool& made, std::string& error) {
  made = false;
  path = LocalSigningKeyPath();
  if (path.empty()) {
    error = "no data folder for a signing key: set XDG_DATA_HOME or HOME";
    return false;
  }
  SFileInfo info;
  // Whatever is already at the path is read, and an unusable key is reported, not replaced by a
  // new one.
  if (FileEnvironment().Stat(path, info) == 0) {
    return ReadKey(path, pass_phrase, error);
  }
  if (!MakeFolders(FolderOfPath(path), error)) return false;
  unsigned char random[kRandomBytes];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    return Fail(error, "the system's random numbers", errno);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  // Two hex digits per byte, so 0xA7 becomes a7 and 20 bytes give 40 characters, with no NUL that
  // ReadKey would refuse.
  for (unsigned char byte : random) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  TVO::SecureWipe(random, sizeof random);
  text += '\n';
  CAtomicFileWriter out(path, 0600);
  // Two first runs at once: the key placed first is the one both use.
  const bool placed = out.Open() && out.Write(text.data(), text.size()) && out.Commit(false);
  TVO::SecureWipe(text.data(), text.size());
  if (!placed) {
    // The run that lost the race takes the winner's key, and made stays false because this call
    // did not create it.
    if (out.Error() == EEXIST) return ReadKey(path, pass_phrase, error);
    error = out.ErrorText();
    return false;
  }
  made = true;
  // Read back from the file, so the first run signs with exactly the phrase that later runs will
  // get.
  return ReadKey(path, pass_phrase, error);
}

bool ToolSigningPassPhrase(const std::string& pass_file, std::string& pass_phrase, std::string& error) {
  // A variable that is set but empty also leads here, not to the user's own key.
  if (!pass_file.empty() || std::getenv(kPassPhraseVariable) != nullptr) {
    return ReadPassPhrase(pass_file, pass_phrase, error);
  }
  std::string path;
  bool made = false;
  if (!LocalSigningPassPhrase(pass_phrase, path, made, error)) return false;
  if (made) {
    std::printf("made your signing key %s (readable by you alone); it signs the glossaries you convert\n",
                path.c_str());
  }
  return true;
}

}  // namespace TVGWriter
