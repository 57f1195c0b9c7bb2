/*
 * Loads a mime.types text file into a map from lower-case dotted extension to MIME type, and
 * answers lookups from it. Init picks the default file or the given path, and both end in
 * InitFromFile, which fills m_types line by line. Both GetType forms go through the same map; the
 * second makes up an "application/" type on a miss and returns false.
 */
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/thrown_text.h"

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"

#include <memory>

namespace {

constexpr char kBlanks[] = " \t";
constexpr char kExtensionEnd[] = " \t\r\n";

}  // namespace

bool CMimeTypesMap::Init(const TVO::BaseString<wchar_t>& path) {
  return path.empty() ? InitFromWebServer() : InitFromFile(path);
}

bool CMimeTypesMap::InitFromWebServer() { return InitFromFile(kDefaultMimeTypesFile); }

bool CMimeTypesMap::InitFromFile(const TVO::BaseString<wchar_t>& path) {
  std::unique_ptr<FileStarReader> file;
  try {
    file = std::make_unique<FileStarReader>(WString(path));
  } catch (...) {
    // A file that can't be opened becomes a false return; the exception goes no further.
    TakeThrownText();
    return false;
  }
  TVO::BaseString<char> line;
  bool more = true;
  while (more) {
    // The last line is still parsed when this returns false; each continue goes back to the test
    // of more.
    more = file->ReadTextLine(line);  // false with the last, unterminated line
    if (line.empty() || line[0] == '#') {
      continue;
    }
    BufferReader fields(line.data(), static_cast<int>(line.size()));
    TVO::BaseString<char> type;
    // A line that starts with a blank gives an empty type and is dropped whole.
    if (fields.ReadUntilDelimiter("", type, kBlanks) == 0 || type.empty()) {
      continue;  // a type without extensions, or no type
    }
    TVO::BaseString<char> extension;
    char stop;
    do {
      stop = fields.ReadUntilDelimiter(kBlanks, extension, kExtensionEnd);
      TVO::BaseString<wchar_t> key;
      if (!extension.empty()) {
        ConvertTextFormat(extension.data(), static_cast<uint32_t>(extension.size()), kDefaultCodePage, key);
      }
      if (!key.empty()) {
        // Keys carry the dot because callers ask with it: "JPG" is stored as ".jpg".
        key.insert(key.begin(), L'.');
        key.MakeLower();
        // Assignment lets a later line replace the type of an earlier one.
        m_types[key] = type;
      }
    } while (stop != 0);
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
    // Skips the dot: ".xyz" gives "application/xyz".
    ConvertTextFormat(extension.data() + 1, static_cast<uint32_t>(extension.size() - 1), kUtf8CodePage, rest);
    type += rest;
  }
  return false;
}
