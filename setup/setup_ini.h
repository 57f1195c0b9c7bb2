#pragma once

// The launcher's ini file (setup_ini_format.md), read in process with the
// semantics of a classic profile-string reader: a key's value in a named
// section, or a default when the file, the section or the key is missing.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace LumentaSetup {

// Larger files are refused.
constexpr size_t kMaxIniBytes = 1 << 20;
// A value must fit the reader's 1024-byte buffer with its terminator.
constexpr size_t kMaxValueBytes = 1023;
// The default every lookup passes: a value that means "missing".
inline constexpr const char* kMissing = "Error";

class CSetupIni {
public:
  // Reads the text of an ini file. False with the reason when it is larger
  // than kMaxIniBytes.
  bool Parse(const std::string& text, std::string& error);
  // The value, or null when the section or key is missing. Names compare
  // without regard to ASCII case; the first occurrence of a key wins.
  const std::string* Find(const std::string& section, const std::string& key) const;

private:
  // Section, then key, both lower-cased.
  std::map<std::string, std::map<std::string, std::string>> m_sections;
};

enum class ERead : uint8_t { found, missing, tooLong, noFile };

// The profile-string wrapper: every ini value the launcher reads goes
// through its one instance, which keeps each file it has read.
class ULMiniMac {
public:
  // The value of key in section of the ini file at path. missing (value
  // "Error") when the file, section or key is not there; tooLong and noFile
  // carry the reason in why.
  ERead Read(const std::string& section, const std::string& key, const std::string& path, std::string& value,
             std::string& why);
  // The classic form: copies the value, or def when it is missing, into
  // out (at most size - 1 bytes, as the buffer holds them) and returns
  // the bytes copied.
  int32_t LMGetProfileString(const std::string& section, const std::string& key, const std::string& def,
                             std::string& out, size_t size, const std::string& path);
  // The launcher never writes its ini file: 0, as without a library.
  int32_t LMWriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);
  // Forgets the files read, so the next read sees them as they are now.
  void Forget() { m_files.clear(); }

private:
  struct SFile {
    bool read = false;
    std::string error;
    CSetupIni ini;
  };
  const SFile& Load(const std::string& path);
  std::map<std::string, SFile> m_files;
};

// Reads at most limit bytes of a file into bytes; false with the reason
// (and the path) when it cannot be read or is larger.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& bytes, std::string& error);

}  // namespace LumentaSetup
