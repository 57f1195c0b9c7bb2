/*
 * Turns a rules text into a table of pattern and replacement pairs and rewrites words into
 * phonetic keys with it. load_phonet_rules reads the text twice, first to measure and then to fill
 * storage that must not be resized later, because the table holds raw pointers into it.
 * init_phonet_hash and init_phonet_charinfo then have to fill the index, the upper-case map and
 * the letter flags before phonet is called. phonet upper-cases a working copy of the word, and
 * Transform walks it, applying at each position the first rule that fits.
 */
#include "engine/linguistics/corrections/phonetic/phonet_rules.h"

#include "engine/linguistics/corrections/phonetic/phon_errors.h"

#include <cctype>
#include <cstring>
#include <iomanip>
#include <memory>

namespace phon {

namespace {

const char kEmpty[] = "";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsMarker(char c) { return c == '(' || c == '-' || c == '<' || c == '^' || c == '$'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// Loops over the table recognise its end by this address, not by an empty text, so a table must be
// closed with this very pointer.
const char* const PhonetParms::rules_end = kEmpty;

// The copied pointers must lead into the copy's own text_storage, so each is rebuilt from its
// offset; rules_end lies outside that storage and is kept as it is. The caller owns the result.
PhonetParms* PhonetParmsImpl::clone() const {
  auto copy = std::make_unique<PhonetParmsImpl>();
  copy->version = version;
  copy->followup = followup;
  copy->collapse_result = collapse_result;
  std::memcpy(copy->to_upper, to_upper, sizeof to_upper);
  std::memcpy(copy->is_alpha, is_alpha, sizeof is_alpha);
  std::memcpy(copy->hash, hash, sizeof hash);
  copy->text_storage = text_storage;
  copy->rule_pointers.resize(rule_pointers.size());
  const char* base = text_storage.data();
  for (size_t n = 0; n < rule_pointers.size(); ++n) {
    const char* p = rule_pointers[n];
    copy->rule_pointers[n] = p == rules_end ? rules_end : copy->text_storage.data() + (p - base);
  }
  copy->rules = copy->rule_pointers.data();
  return copy.release();
}

std::string trim_comments(const std::string& line) { return line.substr(0, line.find('#')); }

std::string trim_space(const std::string& text) {
  const char* blanks = " \t\n";
  const size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string::npos) {
    return "";
  }
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The match is exact: "yes" and "TRUE" count as false, so "followup yes" switches followup off.
bool to_bool(const std::string& text) { return text == "1" || text == "true"; }

// Skipped blank and comment lines still count in number, which keeps it usable as a line number in
// errors. The value may hold inner spaces, and a key standing alone gives an empty value.
bool getdata_pair(std::istream& in, std::string& key, std::string& value, char delimiter, size_t* number) {
  std::string line;
  while (std::getline(in, line, delimiter)) {
    if (number != nullptr) ++*number;
    // trim_space does not strip '\r', so without this "collapse_result true" in a text with "\r\n"
    // line ends would be read as false.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    line = trim_comments(line);
    size_t begin = 0;
    while (begin < line.size() && IsSpace(line[begin])) {
      ++begin;
    }
    if (begin == line.size()) {
      continue;
    }
    size_t end = begin;
    while (end < line.size() && !IsSpace(line[end])) {
      ++end;
    }
    key = line.substr(begin, end - begin);
    value = trim_space(line.substr(end));
    return true;
  }
  return false;
}

PhonetParmsImpl* load_phonet_rules(std::istream& in) {
  auto parms = std::make_unique<PhonetParmsImpl>();
  std::string key;
  std::string value;
  size_t rules = 0;
  size_t size = 0;
  while (getdata_pair(in, key, value, '\n')) {
    if (key != "followup" && key != "collapse_result" && key != "version") {
      ++rules;
      // Texts are stored with their terminating zero: "AB X" takes 3 + 2 = 5 bytes, "B _" only 2
      // because "_" is not stored.
      size += key.size() + 1;
      if (value != "_") {
        size += value.size() + 1;
      }
    }
  }
  parms->text_storage.resize(size);
  parms->rule_pointers.assign(2 * rules + 2, PhonetParms::rules_end);
  // The first pass leaves the stream in a failed state, in which seekg would do nothing.
  in.clear();
  in.seekg(0);

  // Bytes stored in the second pass; a text that grew between the passes
  // stops here instead of writing past the storage.
  size_t used = 0;
  size_t rule = 0;
  bool fits = true;
  auto store = [&](const std::string& text) -> const char* {
    if (used + text.size() + 1 > size) {
      fits = false;
      return PhonetParms::rules_end;
    }
    char* at = parms->text_storage.data() + used;
    std::memcpy(at, text.c_str(), text.size() + 1);
    used += text.size() + 1;
    return at;
  };
  size_t line = 0;
  // The line of the last rule seen for each first byte: the rules of one
  // byte are tried as one run, so a rule apart from its run is never used.
  size_t run_line[256] = {};
  int last_first = -1;
  auto refuse = [&line](const std::string& why) {
    throw BadFileFormat("stream", "line " + std::to_string(line) + ": " + why);
  };
  while (fits && getdata_pair(in, key, value, '\n', &line)) {
    if (key != "followup" && key != "collapse_result" && key != "version") {
      if (value.empty()) refuse("the rule " + key + " has no replacement (\"_\" for none)");
      const size_t open = key.find('(');
      if (open != std::string::npos && key.find(')', open) == std::string::npos)
        refuse("the group of the rule " + key + " is not closed");
      if (open == std::string::npos && key.find(')') != std::string::npos)
        refuse("the rule " + key + " closes a group it did not open");
      const unsigned char first = static_cast<unsigned char>(key[0]);
      if (first != last_first && run_line[first] != 0)
        refuse("the rule " + key + " stands apart from the rules for its first letter (line " +
               std::to_string(run_line[first]) + "), which must stand together");
      run_line[first] = line;
      last_first = first;
    }
    if (key == "followup") {
      parms->followup = to_bool(value);
    } else if (key == "collapse_result") {
      parms->collapse_result = to_bool(value);
    } else if (key == "version") {
      parms->version = value;
    } else if (rule < rules) {
      parms->rule_pointers[2 * rule] = store(key);
      parms->rule_pointers[2 * rule + 1] = value == "_" ? PhonetParms::rules_end : store(value);
      ++rule;
    } else {
      fits = false;
    }
  }
  // fits catches a second pass that holds more than was measured, used != size one that holds
  // less.
  if (!fits || used != size) {
    throw FileException("stream", "An unknown error accrued when reading stream.");
  }
  if (parms->version.empty()) {
    throw BadFileFormat("stream", "You must specify a version string");
  }
  parms->rules = parms->rule_pointers.data();
  return parms.release();
}

// Needs parms.rules to be set. The stored index counts pointers, not rules, so the third rule has
// index 4; -1 marks a byte without rules because 0 is a valid index.
void init_phonet_hash(PhonetParms& parms) {
  for (int32_t& entry : parms.hash) {
    entry = -1;
  }
  for (int32_t i = 0; parms.rules[i] != PhonetParms::rules_end; i += 2) {
    const unsigned char first = static_cast<unsigned char>(parms.rules[i][0]);
    if (parms.hash[first] < 0) {
      parms.hash[first] = i;
    }
  }
}

void init_phonet_charinfo(PhonetParms& parms) {
  for (int b = 0; b < 256; ++b) {
    const bool ascii = b < 128;
    parms.to_upper[b] = static_cast<unsigned char>(ascii && std::islower(b) ? std::toupper(b) : b);
    parms.is_alpha[b] = ascii && std::isalpha(b);
  }
  // Latin-1 small letters lie 0x20 above their capitals, so 0xE9 becomes 0xC9. 0xF7 and 0xD7 are
  // the division and multiplication signs, not letters. 0xDF and 0xFF below have no capital here
  // and map to themselves.
  for (int b = 0xE0; b <= 0xFE; ++b) {
    if (b == 0xF7) {
      continue;
    }
    parms.to_upper[b] = static_cast<unsigned char>(b - 0x20);
    parms.is_alpha[b] = true;
    parms.is_alpha[b - 0x20] = true;
  }
  parms.is_alpha[0xDF] = true;
  parms.is_alpha[0xFF] = true;
}

namespace {

// The transformation over a working copy W of n + 1 bytes (zero-terminated)
// and an output T of at least L + 1 bytes.
int Transform(char* W, size_t L, char* T, const PhonetParms& parms) {
  const char* const* rules = parms.rules;
  auto letter = [&](char b) { return parms.is_alpha[static_cast<unsigned char>(b)]; };
  // i is the read position in W, j the key's length so far, k the number of bytes a rule replaces.
  // p0 changes its meaning on the way: the pattern byte after the letters, then a follow-up rule's
  // priority, then whether the applied rule contains '<'.
  size_t i = 0;
  size_t j = 0;
  int k = 0;
  int p0 = 0;
  bool z = false;
  for (;;) {
    char c = W[i];
    if (c == 0) {
      break;
    }
    int32_t r = parms.hash[static_cast<unsigned char>(c)];
    bool z0 = false;
    if (r >= 0) {
      for (;; r += 2) {
        const char* pattern = rules[r];
        if (pattern == PhonetParms::rules_end || pattern[0] != c) {
          break;
        }
        k = 1;
        int p = 5;
        const char* s = pattern + 1;
        while (*s != 0 && W[i + k] == *s && !IsDigit(*s) && !IsMarker(*s)) {
          ++k;
          ++s;
        }
        // A group takes one byte of the word. If that byte is not in it, s stays on '(' and the
        // rule fails the test below. strchr would also find the terminating zero, hence the check
        // for the word's end.
        if (*s == '(' && W[i + k] != 0 && letter(W[i + k]) && std::strchr(s + 1, W[i + k]) != nullptr) {
          ++k;
          while (*s != 0 && *s != ')') {
            ++s;
          }
          if (*s == ')') {
            ++s;
          }
        }
        p0 = static_cast<unsigned char>(*s);
        // K keeps the full match for the look-ahead of '$', while each hyphen gives one byte back
        // to be processed again: "AB-" has K = 2 and k = 1. k stops at 1, so a surplus hyphen
        // stays unread and the rule cannot apply.
        const int K = k;
        while (*s == '-' && k > 1) {
          --k;
          ++s;
        }
        if (*s == '<') {
          ++s;
        }
        if (IsDigit(*s)) {
          p = *s - '0';
          ++s;
        }
        if (s[0] == '^' && s[1] == '^') {
          ++s;
        }
        // A lone '$' needs a letter before the match, so "A$" does not fit the word "A"; "A^$"
        // does.
        const bool applies =
            *s == 0 ||
            (*s == '^' && (i == 0 || !letter(W[i - 1])) && (s[1] != '$' || !letter(W[i + K]))) ||
            (*s == '$' && i > 0 && letter(W[i - 1]) && !letter(W[i + K]));
        if (!applies) {
          continue;
        }

        // A longer rule of the last replaced byte with at least this
        // priority takes precedence: give this rule up.
        const char cl = W[i + k - 1];
        int32_t f = parms.hash[static_cast<unsigned char>(cl)];
        bool givenUp = false;
        if (parms.followup && k > 1 && f >= 0 && p0 != '-' && W[i + k] != 0) {
          // With the rules "AB X", "A Y" and "BCD Z", the word "ABCD" matches "AB" with k = 2, and
          // its B leads to "BCD" with kf = 4. Both have the default priority 5, so "AB" is given
          // up and the key becomes "YZ".
          for (; rules[f] != PhonetParms::rules_end && rules[f][0] == cl; f += 2) {
            int kf = k;
            p0 = 5;
            const char* t = rules[f] + 1;
            while (*t != 0 && W[i + kf] == *t && !IsDigit(*t) && !IsMarker(*t)) {
              ++kf;
              ++t;
            }
            if (*t == '(' && W[i + kf] != 0 && letter(W[i + kf]) && std::strchr(t + 1, W[i + kf]) != nullptr) {
              ++kf;
              while (*t != 0 && *t != ')') {
                ++t;
              }
              if (*t == ')') {
                ++t;
              }
            }
            while (*t == '-') {
              ++t;
            }
            if (*t == '<') {
              ++t;
            }
            if (IsDigit(*t)) {
              p0 = *t - '0';
              ++t;
            }
            const bool matches = *t == 0 || (*t == '$' && !letter(W[i + kf]));
            if (matches && kf != k && p0 >= p) {
              givenUp = true;
              break;
            }
          }
        }
        if (givenUp) {
          continue;
        }

        const char* R = rules[r + 1];
        p0 = std::strchr(pattern + 1, '<') != nullptr ? 1 : 0;
        // z stops a second '<' rewrite in a row at the same position; without it "A< A" would
        // rewrite itself forever.
        if (p0 == 1 && !z) {
          if (j > 0 && *R != 0 && (T[j - 1] == c || T[j - 1] == R[0])) {
            --j;
          }
          z0 = true;
          z = true;
          size_t m = 0;
          // The replacement overwrites W in place and stops at its end, so the word never grows.
          // After a shorter one the tail moves up: "AB" under "AB< X" becomes "X".
          while (R[m] != 0 && W[i + m] != 0) {
            W[i + m] = R[m];
            ++m;
          }
          if (static_cast<size_t>(k) > m) {
            std::memmove(W + i + m, W + i + k, std::strlen(W + i + k) + 1);
          }
          c = W[i];
        } else {
          i = i + k - 1;
          z = false;
          size_t n = 0;
          // Writes all but the last byte, skipping one equal to the key's last byte: "XXY" adds a
          // single X. The last byte stays in c for the code below.
          while (R[n] != 0 && R[n + 1] != 0 && j < L) {
            if (j == 0 || T[j - 1] != R[n]) {
              T[j++] = R[n];
            }
            ++n;
          }
          c = R[n];
          // Cutting off the consumed part and restarting at 0 lets '^' fit again: with "AB^^ X"
          // and "B^ Z", "ABB" shrinks to "B" and gives "XZ".
          if (std::strstr(pattern + 1, "^^") != nullptr) {
            if (c != 0 && j < L) {
              T[j++] = c;
            }
            std::memmove(W, W + i + 1, std::strlen(W + i + 1) + 1);
            i = 0;
            z0 = true;
          }
        }
        break;
      }
    }
    if (z0) {
      continue;
    }
    // An empty replacement leaves c at 0 and adds nothing. Stopping at j == L keeps room for the
    // final zero in a target of L + 1 bytes.
    if (k != 0 && p0 == 0 && j < L && c != 0 && (!parms.collapse_result || j == 0 || T[j - 1] != c)) {
      T[j++] = c;
    }
    ++i;
    z = false;
    k = 0;
  }
  T[j] = 0;
  return static_cast<int>(j);
}

}  // namespace

// Words of up to 127 bytes fit the stack buffer with their zero; for longer ones large must stay
// alive until Transform returns.
int phonet(const char* inword, char* target, const PhonetParms& parms) {
  const size_t L = std::strlen(inword);
  char small[128];
  std::unique_ptr<char[]> large;
  char* W = small;
  if (L + 1 > sizeof small) {
    large = std::make_unique<char[]>(L + 1);
    W = large.get();
  }
  for (size_t n = 0; n < L; ++n) {
    W[n] = static_cast<char>(parms.to_upper[static_cast<unsigned char>(inword[n])]);
  }
  W[L] = 0;
  return Transform(W, L, target, parms);
}

// Writes the line form that load_phonet_rules reads, with "_" for an empty replacement because the
// loader refuses a rule without a value. The stream's format flags are restored at the end.
void dump_phonet_rules(std::ostream& out, const PhonetParms& parms) {
  const std::ios::fmtflags flags = out.flags();
  out << "version         " << parms.version << "\n";
  out << "followup        " << parms.followup << "\n";
  out << "collapse_result " << parms.collapse_result << "\n";
  out << "\n";
  out.setf(std::ios::left);
  for (size_t i = 0; parms.rules[i] != PhonetParms::rules_end; i += 2) {
    const char* replacement = parms.rules[i + 1];
    out << std::setw(20) << parms.rules[i] << " " << (*replacement != 0 ? replacement : "_") << "\n";
  }
  out.flags(flags);
}

}  // namespace phon
