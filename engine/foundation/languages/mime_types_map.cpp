#include "engine/foundation/languages/language_tables.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kBlanks = " \t";

// The whole file, or false when the path has no exact UTF-8 form or the
// file cannot be read.
bool ReadWholeFile(const TVO::BaseString<wchar_t>& path, std::string& bytes) {
  std::string narrow;
  if (path.empty() || !NarrowFilePath(path, narrow)) {
    return false;
  }
  std::ifstream in(narrow.c_str(), std::ios::binary);
  if (!in) {
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

bool CMimeTypesMap::Init(const TVO::BaseString<wchar_t>& path) {
  return path.empty() ? InitFromWebServer() : InitFromFile(path);
}

bool CMimeTypesMap::InitFromWebServer() { return InitFromFile(kDefaultMimeTypesFile); }

bool CMimeTypesMap::InitFromFile(const TVO::BaseString<wchar_t>& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    return false;
  }
  std::string_view rest(bytes);
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const size_t typeEnd = line.find_first_of(kBlanks);
    const std::string_view type = line.substr(0, typeEnd);
    if (type.empty() || typeEnd == std::string_view::npos) {
      continue;  // no type, or a type without extensions
    }
    size_t at = typeEnd;
    for (;;) {
      at = line.find_first_not_of(kBlanks, at);
      if (at == std::string_view::npos) {
        break;
      }
      const size_t extensionEnd = line.find_first_of(kBlanks, at);
      const std::string_view extension = line.substr(at, extensionEnd - at);
      at = extensionEnd;
      TVO::BaseString<wchar_t> key;
      ConvertTextFormat(extension.data(), static_cast<uint32_t>(extension.size()), kDefaultCodePage, key);
      if (key.empty()) {
        continue;
      }
      key.insert(key.begin(), L'.');
      key.MakeLower();
      m_types[key].assign(type.data(), type.size());
    }
  }
  return true;
}

const char* CMimeTypesMap::GetType(const TVO::BaseString<wchar_t>& extension) const {
  TVO_CRASH_GUARD(guard, L"MT::GT");
  TVO::BaseString<wchar_t> key(extension);
  key.MakeLower();
  const auto found = m_types.find(key);
  return found == m_types.end() ? nullptr : found->second.c_str();
}

bool CMimeTypesMap::GetType(const TVO::BaseString<wchar_t>& extension, TVO::BaseString<char>& type) const {
  if (const char* known = GetType(extension)) {
    type = known;
    return true;
  }
  type = "application/";
  if (extension.size() > 1) {
    TVO::BaseString<char> rest;
    ConvertTextFormat(extension.data() + 1, static_cast<uint32_t>(extension.size() - 1), kUtf8CodePage, rest);
    type += rest;
  }
  return false;
}
