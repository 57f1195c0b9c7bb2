/*
 * Turns the bytes of an SKK dictionary into sets of words sorted by length. ReadSkkDictionary
 * walks the lines, tracks which section it is in, decodes each entry line on its own and passes it
 * to AddEntry, which sends the reading and each candidate through AddWord. Decoding line by line
 * confines damage to one line, which is counted and skipped. ListText writes one of the sets out.
 */
#include "tools/jpwords/skk_words.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace jpwords {

namespace {

constexpr std::string_view kOkuriAri = ";; okuri-ari entries.";
constexpr std::string_view kOkuriNasi = ";; okuri-nasi entries.";

// Characters of UTF-8 text (lead bytes); 0 when it holds ASCII.
size_t JapaneseCharacters(std::string_view word) {
  size_t characters = 0;
  for (unsigned char c : word) {
    // One ASCII byte rejects the whole word. Continuation bytes have the form 10xxxxxx and aren't
    // counted, so 猫 (E7 8C AB) is one character.
    if (c < 0x80) return 0;
    if ((c & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

// Owns one converter that serves all lines; copying is forbidden because two owners would close it
// twice. Ready must be checked before Decode.
class CEucJpDecoder {
public:
  CEucJpDecoder() : m_cd(iconv_open("UTF-8", "EUC-JP")) {}
  ~CEucJpDecoder() {
    if (Ready()) iconv_close(m_cd);
  }
  CEucJpDecoder(const CEucJpDecoder&) = delete;
  CEucJpDecoder& operator=(const CEucJpDecoder&) = delete;
  bool Ready() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // False for bytes that are not EUC-JP (or a line cut inside a character).
  bool Decode(std::string_view in, std::string& out) {
    // Returns the converter to its initial state, so a line that failed halfway can't affect the
    // next one.
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    // Two EUC-JP bytes can become three in UTF-8, hence the factor 3/2; the 4 leaves some room for
    // very short lines.
    out.assign(in.size() * 3 / 2 + 4, '\0');
    char* from = const_cast<char*>(in.data());
    size_t left = in.size();
    char* to = out.data();
    size_t room = out.size();
    if (iconv(m_cd, &from, &left, &to, &room) == static_cast<size_t>(-1) || left != 0) return false;
    out.resize(out.size() - room);
    return true;
  }

private:
  iconv_t m_cd;
};

void AddWord(std::string_view word, SSkkWords& out) {
  const size_t k = JapaneseCharacters(word);
  // k is 0 for an empty word as well as for one with ASCII, so this test also keeps the index k -
  // 1 in range.
  if (k >= 1 && k <= kLongestWord) out.byLength[k - 1].emplace(word);
}

// "reading /candidate;annotation/candidate/": false when not of that form.
bool AddEntry(std::string_view line, SSkkWords& out) {
  const size_t space = line.find(' ');
  // At least one character must follow the opening slash; otherwise "ねこ /" would pass with a
  // single slash as both opening and closing one.
  if (space == 0 || space == std::string_view::npos || line.size() < space + 3 || line[space + 1] != '/' ||
      line.back() != '/')
    return false;
  AddWord(line.substr(0, space), out);
  // Leaves out the space, the opening slash and the closing slash. In "ab /x/y/" the space is at 2
  // and the size is 8, so 3 characters from position 4 remain: "x/y".
  std::string_view candidates = line.substr(space + 2, line.size() - space - 3);
  while (!candidates.empty()) {
    const size_t slash = candidates.find('/');
    std::string_view candidate = candidates.substr(0, slash);
    candidates = slash == std::string_view::npos ? std::string_view() : candidates.substr(slash + 1);
    // Without a semicolon find returns npos, and substr then keeps the whole candidate.
    AddWord(candidate.substr(0, candidate.find(';')), out);
  }
  ++out.entries;
  return true;
}

}  // namespace

bool ReadSkkDictionary(std::string_view eucJp, SSkkWords& out, std::string& error) {
  CEucJpDecoder decoder;
  if (!decoder.Ready()) {
    error = std::string("no EUC-JP converter: ") + std::strerror(errno);
    return false;
  }
  bool okuriNasi = false;
  std::string line;
  for (size_t start = 0; start < eucJp.size();) {
    size_t end = eucJp.find('\n', start);
    if (end == std::string_view::npos) end = eucJp.size();
    std::string_view raw = eucJp.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.empty()) continue;
    // The section markers and comments are ASCII.
    if (raw[0] == ';') {
      if (raw.substr(0, kOkuriAri.size()) == kOkuriAri) okuriNasi = false;
      if (raw.substr(0, kOkuriNasi.size()) == kOkuriNasi) okuriNasi = true;
      continue;
    }
    if (!okuriNasi) continue;
    // A line that can't be decoded never reaches AddEntry, so each bad line is counted once.
    if (!decoder.Decode(raw, line) || !AddEntry(line, out)) ++out.malformed;
  }
  return true;
}

std::string ListText(const std::set<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text.append(word).push_back('\n');
  return text;
}

}  // namespace jpwords
