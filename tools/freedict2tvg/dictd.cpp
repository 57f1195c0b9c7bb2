#include "tools/freedict2tvg/dictd.h"

#include <zlib.h>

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

constexpr uint64_t kNumberLimit = uint64_t{1} << 48;

std::string_view TrimLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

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
    at = end + 1;
    if (!row.empty() && row.back() == '\r') {
      row.remove_suffix(1);
    }
    const size_t first = row.find('\t');
    const size_t second = first == std::string_view::npos ? first : row.find('\t', first + 1);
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
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  gzbuffer(file, 1 << 20);
  text.clear();
  std::string chunk(1 << 20, '\0');
  for (;;) {
    const int got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got < 0) {
      int code = 0;
      error = "cannot read " + path + ": " + gzerror(file, &code);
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

SEntry SplitEntry(std::string_view text) {
  SEntry entry;
  const size_t lineEnd = text.find('\n');
  std::string_view first = text.substr(0, lineEnd);
  std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
  const size_t open = first.find(" /");
  const size_t close = open == std::string_view::npos ? open : first.find('/', open + 2);
  if (close != std::string_view::npos) {
    entry.headword.assign(first.substr(0, open));
    entry.headword.append(first.substr(close + 1));
    entry.pronunciation.assign(first.substr(open + 2, close - open - 2));
  } else {
    entry.headword.assign(first);
  }
  entry.definition.assign(TrimLineEnd(rest));
  // Newer editions end the first line with a grammar note ("chien <n,
  // masc>"). Left in the headword it would be part of the word looked up,
  // and the word alone would never be found; it opens the definition
  // instead.
  const size_t note = entry.headword.rfind(" <");
  if (note != std::string::npos && note > 0 && entry.headword.back() == '>' &&
      entry.headword.find_first_of("<>", note + 2) == entry.headword.size() - 1) {
    std::string text = entry.headword.substr(note + 1);
    entry.headword.erase(note);
    while (!entry.headword.empty() && entry.headword.back() == ' ') {
      entry.headword.pop_back();
    }
    entry.definition = entry.definition.empty() ? text : text + "\n" + entry.definition;
  }
  return entry;
}

std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace Dictd
