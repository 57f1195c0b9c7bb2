/*
 * Reads ini files from disk, parses them into nested maps and answers lookups from memory. A
 * lookup enters through ULMiniMac::Read, where Load reads and parses a path on first use and keeps
 * the outcome, and CSetupIni::Find then searches the maps. Parse and Find fold names with the same
 * Lower, which is what makes them match without regard to case.
 */
#include "setup/setup_ini.h"

#include "platform/files/file_environment.h"

#include <cstring>

namespace LumentaSetup {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool CSetupIni::Parse(const std::string& text, std::string& error) {
  m_sections.clear();
  if (text.size() > kMaxIniBytes) {
    error = "the file is larger than " + std::to_string(kMaxIniBytes) + " bytes";
    return false;
  }
  // A UTF-8 byte order mark is skipped, or it would become part of the first line and hide a
  // header there.
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::map<std::string, std::string>* section = nullptr;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // The carriage return goes before trimming, because TrimBlanks removes only spaces and tabs
    // and would stop at it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = TrimBlanks(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A repeated header finds the map already there, so its keys join the earlier ones. A header
      // without "]" sets null, and the lines after it are ignored until the next good header.
      section = close == std::string::npos ? nullptr : &m_sections[Lower(TrimBlanks(line.substr(1, close - 1)))];
      continue;
    }
    // Only the first "=" divides the line: "Eq=a=b" gives the key "eq" and the value "a=b".
    const size_t equals = line.find('=');
    if (!section || equals == std::string::npos) continue;
    // emplace keeps the first occurrence.
    section->emplace(Lower(TrimBlanks(line.substr(0, equals))), TrimBlanks(line.substr(equals + 1)));
  }
  return true;
}

const std::string* CSetupIni::Find(const std::string& section, const std::string& key) const {
  const auto s = m_sections.find(Lower(section));
  if (s == m_sections.end()) return nullptr;
  const auto k = s->second.find(Lower(key));
  return k == s->second.end() ? nullptr : &k->second;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string& bytes, std::string& error) {
  bytes.clear();
  auto file = FileEnvironment().Open(path, "rb", 0);
  if (!file) {
    error = "Cannot read \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  char buffer[16384];
  for (;;) {
    const int64_t got = file->Read(buffer, sizeof buffer);
    if (got < 0) {
      error = "Cannot read \"" + path + "\": " + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    // Checked after each chunk, so reading stops soon after the limit is passed; a file of exactly
    // limit bytes is accepted.
    if (bytes.size() > limit) {
      error = "Cannot read \"" + path + "\": it is larger than " + std::to_string(limit) + " bytes";
      return false;
    }
  }
  return true;
}

const ULMiniMac::SFile& ULMiniMac::Load(const std::string& path) {
  SFile& file = m_files[path];
  if (!file.read) {
    // Set before reading, so a failure is kept as well: a file that could not be read is not tried
    // again until Forget.
    file.read = true;
    std::string text;
    if (!ReadSmallFile(path, kMaxIniBytes, text, file.error) || !file.ini.Parse(text, file.error)) {
      // Parse does not know the path, so it is added here; errors from ReadSmallFile already carry
      // it.
      if (file.error.find(path) == std::string::npos) file.error = "Cannot read \"" + path + "\": " + file.error;
      file.ini = CSetupIni();
    }
  }
  return file;
}

ERead ULMiniMac::Read(const std::string& section, const std::string& key, const std::string& path,
                      std::string& value, std::string& why) {
  // Set first, so each failure below leaves "Error" in value.
  value = kMissing;
  const SFile& file = Load(path);
  if (!file.error.empty()) {
    why = file.error;
    return ERead::noFile;
  }
  const std::string* found = file.ini.Find(section, key);
  if (!found) {
    why = "[" + section + "] has no key \"" + key + "\"";
    return ERead::missing;
  }
  if (found->size() > kMaxValueBytes) {
    why = "[" + section + "] " + key + ": the value is longer than " + std::to_string(kMaxValueBytes) + " bytes";
    return ERead::tooLong;
  }
  value = *found;
  return ERead::found;
}

int32_t ULMiniMac::LMGetProfileString(const std::string& section, const std::string& key, const std::string& def,
                                      std::string& out, size_t size, const std::string& path) {
  std::string value;
  std::string why;
  if (Read(section, key, path, value, why) != ERead::found) value = def;
  // One byte is kept for the terminator of the classic buffer: "Error" with size 3 gives "Er".
  // Size 0 is handled apart because size - 1 would wrap round.
  out = size == 0 ? std::string() : value.substr(0, size - 1);
  return static_cast<int32_t>(out.size());
}

int32_t ULMiniMac::LMWriteProfileString(const std::string&, const std::string&, const std::string&,
                                        const std::string&) {
  return 0;
}

}  // namespace LumentaSetup
