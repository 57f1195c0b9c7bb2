/*
 * Loads a language from its data source and uses its byte tables to compute soundslike keys,
 * validate words and compare them. Setup runs inside the constructor: configuration first, then
 * the character-set tables, then the soundslike variant, which reads those tables. Words are
 * handled byte by byte, each byte indexing 256-entry tables as an unsigned value. The Soundslike
 * objects keep a plain pointer back to the Language that owns them, so they must not outlive it.
 * Any setup failure leaves as an exception, and no half-built Language remains.
 */
#include "engine/linguistics/corrections/phonetic/phon_language.h"

#include "engine/linguistics/corrections/phonetic/phon_config.h"
#include "engine/linguistics/corrections/phonetic/phon_errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace phon {

namespace {

std::string KeyBytes(const bool (&present)[256]) {
  std::string bytes;
  // Starts at 1 because a zero byte marks "no key character" and must not be listed. The result is
  // in ascending unsigned byte order, without duplicates.
  for (int b = 1; b < 256; ++b) {
    if (present[b]) {
      bytes += static_cast<char>(b);
    }
  }
  return bytes;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads the fields of a character-set data text in order.
class FieldReader {
 public:
  explicit FieldReader(const std::string& text) : m_text(text) {}
  // Passes over the first n lines; false when the text has fewer.
  bool SkipLines(int n) {
    for (; n > 0; --n) {
      const size_t end = m_text.find('\n', m_pos);
      if (end == std::string::npos) {
        return false;
      }
      m_pos = end + 1;
    }
    return true;
  }
  // Skips white space of any kind, line ends included, so a field may be found on a later line;
  // callers that care about rows must check AtLineEnd. False means the text is used up.
  bool Word(std::string& word) {
    while (m_pos < m_text.size() && IsWhite(m_text[m_pos])) {
      ++m_pos;
    }
    const size_t begin = m_pos;
    while (m_pos < m_text.size() && !IsWhite(m_text[m_pos])) {
      ++m_pos;
    }
    word.assign(m_text, begin, m_pos - begin);
    return !word.empty();
  }
  bool Number(long long& value) {
    std::string word;
    if (!Word(word)) {
      return false;
    }
    // strtoll reports overflow through errno but does not clear it on success, so an older ERANGE
    // would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(word.c_str(), &end, 10);
    // The whole word must be a decimal number: "12x" stops at the x and fails.
    return *end == 0 && errno != ERANGE;
  }
  // The byte right after the last field read.
  bool AtLineEnd() const { return m_pos < m_text.size() && (m_text[m_pos] == '\n' || m_text[m_pos] == '\r'); }

 private:
  // A reference, so the text must live as long as the reader.
  const std::string& m_text;
  size_t m_pos = 0;
};

// With no detail, BadFileFormat falls back to its general "not in the proper format" sentence.
[[noreturn]] void Malformed(const std::string& detail = "") { throw BadFileFormat("", detail); }

}  // namespace

// ---------------------------------------------------------------------------

std::string GenericSoundslike::to_soundslike(const std::string& word) const {
  std::string key;
  char previous = 0;
  for (char b : word) {
    const char m = m_language->to_sl(b);
    if (m != 0 && m != previous) {
      key += m;
    }
    // Updated for bytes without a sound too, so such a byte separates equal neighbours. If b maps
    // to B and a to zero, "bb" gives "B" but "bab" gives "BB".
    previous = m;
  }
  return key;
}

std::string GenericSoundslike::soundslike_chars() const {
  bool present[256] = {};
  for (int b = 0; b < 256; ++b) {
    present[Language::to_uchar(m_language->to_sl(static_cast<char>(b)))] = true;
  }
  return KeyBytes(present);
}

std::string NoSoundslike::to_soundslike(const std::string& word) const {
  std::string key(word.size(), 0);
  std::transform(word.begin(), word.end(), key.begin(), [&](char b) { return m_language->to_stripped(b); });
  return key;
}

std::string NoSoundslike::soundslike_chars() const {
  bool present[256] = {};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // Counts only letters and bytes with a special flag, the ones check_if_valid can accept in a
    // word.
    if (m_language->is_alpha(c) || m_language->special(c).any()) {
      present[Language::to_uchar(m_language->to_stripped(c))] = true;
    }
  }
  return KeyBytes(present);
}

// Copies the language's upper-case and letter tables into the rule parameters, so the language
// must have read its character set before this object is created.
PhonetSoundslike::PhonetSoundslike(std::istream& rules, const Language* language)
    : m_language(language), m_parms(load_phonet_rules(rules)) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    m_parms->to_upper[b] = static_cast<unsigned char>(m_language->to_upper(c));
    m_parms->is_alpha[b] = m_language->is_alpha(c);
  }
  init_phonet_hash(*m_parms);
}

std::string PhonetSoundslike::to_soundslike(const std::string& word) const {
  const std::string text(word.c_str());  // up to the first zero byte
  // One byte more than the word, the output size phonet needs. The returned length then trims the
  // buffer to the key itself.
  std::string key(text.size() + 1, 0);
  key.resize(static_cast<size_t>(phonet(text.c_str(), key.data(), *m_parms)));
  return key;
}

std::string PhonetSoundslike::soundslike_chars() const {
  bool present[256] = {};
  // Rules are stored as pairs of strings closed by the rules_end marker. Only the second string of
  // each pair is scanned for key characters.
  for (size_t i = 0; m_parms->rules[i] != PhonetParms::rules_end; i += 2) {
    for (const char* r = m_parms->rules[i + 1]; *r != 0; ++r) {
      present[Language::to_uchar(*r)] = true;
    }
  }
  return KeyBytes(present);
}

Soundslike* CreateSoundsLikeByString(const std::string& name, CPhoneticDataSource& source, const Language* language) {
  if (name == "generic") {
    return new GenericSoundslike(language);
  }
  if (name == "none") {
    return new NoSoundslike(language);
  }
  // Any other name, an empty one included, asks for the language's rule table. A source without
  // one yields the generic variant instead of an error.
  std::unique_ptr<std::istream> rules = source.GetLanguagePhoneticTable(language->GetLanguageNumber());
  if (!rules) {
    return new GenericSoundslike(language);
  }
  return new PhonetSoundslike(*rules, language);
}

// ---------------------------------------------------------------------------

Language::Language(int32_t number, CPhoneticDataSource& source) : m_source(&source), m_number(number) { setup(); }

Language::~Language() = default;

void Language::setup() {
  ConfigData config(kLangConfigName, kLangConfigKeys, kLangConfigKeysEnd);
  {
    // A block of its own, so the stream is released before the rest of the setup runs.
    std::unique_ptr<std::istream> text = m_source->GetLanguageConfiguration(m_number);
    if (!text) {
      throw UnprovidedLanguageConfigurationException();
    }
    config.read_in_stream(*text);
  }
  if (!config.have("name")) {
    Malformed("The required field \"name\" is missing.");
  }
  m_name = config.retrieve("name");
  m_charset = config.retrieve("charset");
  m_mid = config.retrieve("run-together-middle");

  std::vector<std::string> special;
  split(config.retrieve("special"), special);
  // The words come in pairs, a character and its flags: "-" followed by "-*-" lets the hyphen
  // stand in the middle only. Just the first byte of the character word counts, missing flags mean
  // false, and a last word without a partner is ignored.
  for (size_t i = 0; i + 1 < special.size(); i += 2) {
    const std::string& flags = special[i + 1];
    SpecialChar& entry = m_special[to_uchar(special[i][0])];
    entry.begin = flags.size() > 0 && flags[0] == '*';
    entry.middle = flags.size() > 1 && flags[1] == '*';
    entry.end = flags.size() > 2 && flags[2] == '*';
  }

  {
    std::unique_ptr<std::istream> data = m_source->GetCharsetData(m_charset.c_str());
    if (!data) {
      throw UnprovidedCharsetDataException();
    }
    // Must come before the lowering of m_mid and the creation of the soundslike variant, since
    // both read the tables filled here.
    ReadCharsetData(*data);
  }

  // At most three run-together middle characters, lowered, in descending order.
  if (m_mid.size() > 3) {
    Malformed("The run-together middle has more than three characters.");
  }
  for (char& c : m_mid) {
    c = to_lower(c);
  }
  // Comparing as signed char fixes the order whatever the platform's plain char is: bytes from 128
  // up count as negative and land after the ASCII ones.
  std::sort(m_mid.begin(), m_mid.end(), [](char a, char b) {
    return static_cast<signed char>(a) > static_cast<signed char>(b);
  });

  // Passes this while the constructor is still running, which works because the name, tables and
  // special flags are already set.
  m_soundslike.reset(CreateSoundsLikeByString(config.retrieve("soundslike"), *m_source, this));
  m_soundslikeChars = m_soundslike->soundslike_chars();
}

void Language::ReadCharsetData(std::istream& in) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  FieldReader fields(text);
  // The first two lines are passed over unread; then come 256 rows, each with a number, a type
  // word and six numbers. Text after the last row is ignored.
  if (!fields.SkipLines(2)) {
    Malformed();
  }
  for (int b = 0; b < 256; ++b) {
    long long first = 0;
    std::string type;
    long long values[6];
    if (!fields.Number(first) || first < INT32_MIN || first > INT32_MAX || !fields.Word(type)) {
      Malformed();
    }
    for (long long& value : values) {
      if (!fields.Number(value)) {
        Malformed();
      }
    }
    // The line must end directly after the sixth value. Otherwise a row with an extra value would
    // push every later row out of step. A trailing blank fails, as does a last row without a line
    // end.
    if (!fields.AtLineEnd()) {
      Malformed();
    }
    // The row's position selects the byte; the first field is only stored.
    m_first[b] = static_cast<int32_t>(first);
    // Zero is what is_alpha tests for, so only rows typed "letter" count as letters.
    m_type[b] = type == "letter" ? 0 : type == "space" ? 1 : 2;
    // Only the low eight bits are kept, so -1 becomes 255.
    m_lower[b] = static_cast<unsigned char>(values[0] & 0xFF);
    m_upper[b] = static_cast<unsigned char>(values[1] & 0xFF);
    m_fifth[b] = static_cast<unsigned char>(values[2] & 0xFF);
    m_slTable[b] = static_cast<unsigned char>(values[3] & 0xFF);
    m_stripped[b] = static_cast<unsigned char>(values[4] & 0xFF);
    m_deAccent[b] = static_cast<unsigned char>(values[5] & 0xFF);
  }
}

std::string Language::to_soundslike(const char* word) const { return m_soundslike->to_soundslike(word); }

// ---------------------------------------------------------------------------

void split(const std::string& text, std::vector<std::string>& words) {
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    words.push_back(word);
  }
}

void invalid_char(const std::string& word, char byte, const char* where) {
  throw InvalidWord(word, std::string("The character '") + byte + "' may not appear at the " + where + " of a word.");
}

// Returns quietly for a valid word and throws at the first rule broken, so the message names only
// the first problem.
void check_if_valid(const Language& l, const std::string& word) {
  if (word.empty()) {
    throw InvalidWord(word, "Empty string.");
  }
  if (!l.is_alpha(word[0])) {
    if (!l.special(word[0]).begin) {
      invalid_char(word, word[0], "beginning");
    }
    // A leading special byte must be followed directly by a letter, so a lone special byte is
    // refused even when its begin flag is set.
    if (word.size() < 2 || !l.is_alpha(word[1])) {
      throw InvalidWord(word, "Does not contain any letters.");
    }
  }
  // Stops one short of the end: the last byte is judged by its end flag below. A one-letter word
  // skips this loop.
  for (size_t i = 0; i + 1 < word.size(); ++i) {
    if (!l.is_alpha(word[i]) && !l.special(word[i]).middle) {
      invalid_char(word, word[i], "middle");
    }
  }
  if (!l.is_alpha(word.back()) && !l.special(word.back()).end) {
    invalid_char(word, word.back(), "end");
  }
}

bool SensitiveCompare::operator()(const std::string& w, const std::string& s) const {
  const Language& l = *m_language;
  size_t wi = 0;
  size_t si = 0;
  if (w.empty() || s.empty()) {
    return false;
  }
  // If the stored word opens with a begin character, w must open with the same one. The reverse is
  // lenient: with the apostrophe as such a character, "'tis" matches a stored "tis", but "tis"
  // does not match a stored "'tis".
  if (l.special(s[0]).begin) {
    if (w[0] != s[0]) {
      return false;
    }
    ++wi;
    ++si;
  } else if (l.special(w[0]).begin) {
    ++wi;
  }
  if (wi >= w.size() || si >= s.size()) {
    return false;
  }
  auto pairFails = [&](char a, char b) {
    if (m_accentsIgnored) {
      return false;
    }
    if (m_accentsStripped) {
      // Only the stored side loses its accent. With a table that maps é to e, a plain e matches a
      // stored é, while an é in w does not match a stored e.
      return l.to_lower(a) != l.de_accent(l.to_lower(b));
    }
    return l.to_lower(a) != l.to_lower(b);
  };
  if (m_caseIgnored) {
    for (; wi < w.size() && si < s.size(); ++wi, ++si) {
      if (pairFails(w[wi], s[si])) {
        return false;
      }
    }
  } else {
    bool same = true;
    if (pairFails(w[wi], s[si])) {
      return false;
    }
    // Case in the first letter counts only when the stored one is not lower case: "Paris" matches
    // a stored "paris", but "paris" clears same against a stored "Paris".
    if (!l.is_lower(s[si]) && l.de_accent(w[wi]) != l.de_accent(s[si])) {
      same = false;
    }
    bool allUpper = l.is_upper(w[wi]);
    // From the second letter on, a difference in case only clears same, while a different letter
    // fails at once. The pending result is settled after the loop, once allUpper is known.
    for (++wi, ++si; wi < w.size() && si < s.size(); ++wi, ++si) {
      const char a = w[wi];
      const char b = s[si];
      if (!l.is_alpha(a)) {
        continue;
      }
      if (!l.is_upper(a)) {
        allUpper = false;
      }
      if (m_accentsIgnored) {
        if (l.de_accent(a) != l.de_accent(b)) {
          same = false;
        }
      } else if (m_accentsStripped) {
        if (a != l.de_accent(b)) {
          if (l.to_lower(a) != l.de_accent(l.to_lower(b))) {
            return false;
          }
          same = false;
        }
      } else if (a != b) {
        if (l.to_lower(a) != l.to_lower(b)) {
          return false;
        }
        same = false;
      }
    }
    // A word wholly in upper case is forgiven its case differences, so "PARIS" matches both
    // "Paris" and "paris".
    if (allUpper) {
      same = true;
    }
    if (!same) {
      return false;
    }
  }
  // The stored word may have one byte left over, never more.
  if (s.size() - si > 1) {
    return false;
  }
  // A closing special character in the stored word has to be present in w. With the full stop as
  // an end character, "etc" against a stored "etc." stops one byte short, and its last compared
  // byte c differs from the stop, so there is no match.
  if (l.special(s.back()).end && s.back() != w[wi - 1]) {
    return false;
  }
  return true;
}

}  // namespace phon
