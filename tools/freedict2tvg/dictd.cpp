/*
 * Reads the two halves of a dictd dictionary: index lines become keys with offset and length, and
 * the dictionary file becomes one string that those offsets cut into entries. Nothing here
 * compares the two, so the caller has to check that an entry lies within the text. When ParseIndex
 * or ReadDictionary fails, it sets a message, and its output may hold what was read until then.
 */
#include "tools/freedict2tvg/dictd.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace Dictd {

namespace {

int DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Tested before each multiplication: a value of 2^42 or more takes no further digit, so results
// stay below 2^48. Eight '/' give 2^48 - 1, and a ninth is refused.
constexpr uint64_t kNumberLimit = uint64_t{1} << 48;

}  // namespace

bool ParseNumber(std::string_view text, uint64_t& value) {
  value = 0;
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    const int digit = DigitValue(c);
    if (digit < 0 || value >= kNumberLimit / 64) {
      return false;
    }
    value = value * 64 + static_cast<uint64_t>(digit);
  }
  return true;
}

bool ParseIndex(std::string_view text, std::vector<SIndexEntry>& entries, std::string& error) {
  entries.clear();
  uint32_t line = 0;
  size_t at = 0;
  while (at < text.size()) {
    ++line;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view row = text.substr(at, end - at);
    // Lies past the end after a last line without a newline, which ends the loop.
    at = end + 1;
    if (!row.empty() && row.back() == '\r') {
      row.remove_suffix(1);
    }
    const size_t first = row.find('\t');
    const size_t second = first == std::string_view::npos ? first : row.find('\t', first + 1);
    // An empty line has no tabs and fails here too.
    if (second == std::string_view::npos) {
      error = "index line " + std::to_string(line) + ": not key, offset and length";
      return false;
    }
    size_t third = row.find('\t', second + 1);
    if (third == std::string_view::npos) {
      third = row.size();  // a fourth field (the original headword) is allowed
    }
    SIndexEntry entry;
    entry.key.assign(row.substr(0, first));
    entry.line = line;
    if (!ParseNumber(row.substr(first + 1, second - first - 1), entry.offset) ||
        !ParseNumber(row.substr(second + 1, third - second - 1), entry.length)) {
      error = "index line " + std::to_string(line) + ": bad number";
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

bool ReadDictionary(const std::string& path, std::string& text, std::string& error) {
  errno = 0;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno != 0 ? errno : ENOENT);
    return false;
  }
  gzbuffer(file, 1 << 20);
  text.clear();
  std::string chunk(1 << 20, '\0');
  for (;;) {
    // zlib hands on a file without a gzip header unchanged, so plain and compressed dictionaries
    // take the same path.
    const int got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got < 0) {
      int code = 0;
      // The message belongs to the open file and has to be copied before gzclose.
      error = path + ": " + gzerror(file, &code);
      gzclose(file);
      return false;
    }
    if (got == 0) {
      break;
    }
    text.append(chunk.data(), static_cast<size_t>(got));
  }
  gzclose(file);
  return true;
}

}  // namespace Dictd
