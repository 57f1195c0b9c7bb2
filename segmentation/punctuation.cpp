/*
 * Replaces double-byte punctuation and full-width digits and letters with ASCII plus a class for
 * the sentence splitter, and turns Chinese numerals into digits. For punctuation, the row lists
 * feed a table indexed by code, ClassifyDouble adds the digit, letter and enumeration comma cases,
 * and a bitmap of its results lets changepunct and KeptAsItIs settle unchanged characters with one
 * lookup. These tables are built on first use and only read afterwards. For numerals, BgCNToNum
 * measures the expression at the head of a text and passes it to GetCNumToNum, which converts it
 * by recursive splitting and then groups the digits.
 */
#include "segmentation/punctuation.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "segmentation/cn_numerals.h"
#include "segmentation/named_chars.h"
#include "segmentation/seg_string.h"

namespace seg::HANSEG_NS {

namespace {

// One replacement shared by several characters; cls holds an EPunctClass value.
struct SPunctRow {
  unsigned cls;
  // SetRep copies at most two bytes of this; an empty string gives an empty replacement.
  const char* rep;
  // One or two bytes each. RowOfCode skips the one-byte codes, so only changepunct's branch for a
  // lone byte finds them.
  std::vector<const char*> codes;
};

// Rows in the order they are compared; the first row listing a character wins.
const std::vector<SPunctRow>& PunctRows() {
#if HANSEG_BIG5
  static const std::vector<SPunctRow> rows = {
      {3, "\"", {"\xA1\xA7", "\xA1\x75", "\xA1\x79", "\xA1\xAA"}},
      {4, "'", {"\xA1\xA5", "\xA1\xAC", "\xA3\xBD"}},
      {2, "\\", {"\xA2\x40"}},
      {12, "", {"\xA1\x40"}},
      {5, "\"", {"\xA1\xA8", "\xA1\xB2", "\xA1\x7A", "\xA1\x76", "\xA1\xA9"}},
      {6, "'", {"\xA1\xA6", "\xA1\xAB", "\xA3\xBF"}},
      {7, "<", {"\xA1\x6D", "\xA1\x71"}},
      {7, "(", {"\xA1\x5D", "\xA1\x65", "\xA1\x7D", "\xA1\xA1", "\xA1\xA3", "\xA1\x61", "\xA1\x69"}},
      {8, ")", {"\xA1\x6E", "\xA1\x72", "\xA1\x5E", "\xA1\x66", "\xA1\x62", "\xA1\x7E", "\xA1\xA2",
                "\xA1\xA4", "\xA1\x6A", "]"}},
      {10, "\"", {"\xA1\x4C"}},
      {0, ".", {"\xA1\x43", "\xA1\x4F", "\xA2\x58", "\xA1\x44"}},
      {0, "!", {"\xA1\x49", "\xA1\x54"}},
      {0, "?", {"\xA1\x48", "?", "\xA1\x53"}},
      {0, ":", {"\xA1\x47", "\xA1\x52"}},
      {0, ";", {"\xA1\x46", "\xA1\x51"}},
      {0, "#", {"\xA1\xAD"}},
      {1, ",", {"\xA1\x41", "\xA1\x4D"}},
  };
#else
  // The same character can get another result than in Big5: 《 becomes "(" here and "<" there, and
  // 〃 has class 10 here and class 5 there.
  static const std::vector<SPunctRow> rows = {
      {3, "\"", {"\xA1\xB0", "\xA1\xB8", "\xA1\xBA", "\xA8\x95", "\xA9\x61"}},
      {4, "'", {"\xA1\xAE", "\xA1\xE4", "\xA8\x40"}},
      {2, "\\", {"\xA3\xDC"}},
      {12, "", {"\xA1\xA1"}},
      {5, "\"", {"\xA1\xB1", "\xA1\xE5", "\xA1\xBB", "\xA1\xB9", "\xA8\x94"}},
      {6, "'", {"\xA1\xAF", "\xA3\xA7", "\xA3\xE0", "\xA9\x63", "\xA8\x46", "\xA8\x41"}},
      {7, "(", {"\xA1\xB6", "\xA1\xB4", "\xA3\xA8", "\xA1\xB2", "\xA9\x76", "\xA9\x78", "\xA9\x7A",
                "\xA3\xDB", "\xA3\xFB", "\xA1\xBE", "\xA1\x5B"}},
      {8, ")", {"\xA1\xB7", "\xA1\xB5", "\xA3\xA9", "\xA3\xDD", "\xA3\xFD", "\xA1\xB3", "\xA9\x77",
                "\xA9\x79", "\xA9\x7B", "\xA1\xBF", "]"}},
      {10, "\"", {"\xA1\xA8", "\xA1\xA7", "\xA3\xA2"}},
      {0, ".", {"\xA1\xA3", "\xA9\x71", "\xA1\xE3", "\xA3\xAE"}},
      {0, "!", {"\xA3\xA1", "\xA9\x75"}},
      {0, "?", {"\xA3\xBF", "\xA9\x74"}},
      {0, ":", {"\xA3\xBA", "\xA1\xC3", "\xA9\x73"}},
      {0, ";", {"\xA3\xBB", "\xA9\x72"}},
      {0, "#", {"\xA3\xA3"}},
      {1, ",", {"\xA3\xAC", "\xA9\x6F"}},
  };
#endif
  return rows;
}

#if HANSEG_BIG5
const char* const kEnumComma = "\xA1\x42";
const char* const kEnumCommaSmall = "\xA1\x4E";
#else
// Both forms of the comma are replaced by this one, so the small form below never reaches the
// output.
const char* const kEnumComma = "\xA1\xA2";
const char* const kEnumCommaSmall = "\xA9\x70";
#endif

// The first character of text (at most 2 bytes, up to its NUL).
void SetRep(char* rep, const char* text) {
  // rep must have room for three bytes. The second byte of text is read only when the first is not
  // NUL, since an empty string has nothing after its terminator.
  rep[0] = text[0];
  rep[1] = text[0] != '\0' ? text[1] : '\0';
  rep[2] = '\0';
}

// Full-width letter: its ASCII letter, or 0.
char FullWidthLetter(unsigned char a, unsigned char b) {
#if HANSEG_BIG5
  // In Big5 the small letters run over the end of a lead byte: 0xA2 0xFE is 'a' + 21 = 'v', and
  // 'w' to 'z' continue at 0xA3 0x40. That is why they need two ranges.
  if (a == 0xA2 && b >= 0xCF && b <= 0xE8) {
    return static_cast<char>('A' + (b - 0xCF));
  }
  if (a == 0xA2 && b >= 0xE9 && b <= 0xFE) {
    return static_cast<char>('a' + (b - 0xE9));
  }
  if (a == 0xA3 && b >= 0x40 && b <= 0x43) {
    return static_cast<char>('w' + (b - 0x40));
  }
#else
  // In GBK both alphabets are unbroken under one lead byte, so the distance from the first letter
  // is enough: 0xA3 0xE2 gives 'a' + 1 = 'b'.
  if (a == 0xA3 && b >= 0xC1 && b <= 0xDA) {
    return static_cast<char>('A' + (b - 0xC1));
  }
  if (a == 0xA3 && b >= 0xE1 && b <= 0xFA) {
    return static_cast<char>('a' + (b - 0xE1));
  }
#endif
  return 0;
}

}  // namespace

namespace {

// Row of every listed double-byte code (index + 1; 0 when not listed), the
// first row listing a code winning as in the ordered comparison.
const std::vector<uint8_t>& RowOfCode() {
  static const std::vector<uint8_t> table = [] {
    // One byte per code, so a row number plus one must stay within 255.
    std::vector<uint8_t> t(65536, 0);
    const std::vector<SPunctRow>& rows = PunctRows();
    for (size_t r = 0; r < rows.size(); ++r) {
      for (const char* code : rows[r].codes) {
        if (code[1] == '\0') {
          continue;  // single-byte rows are handled apart
        }
        // The casts to unsigned char matter where char is signed: a byte such as 0xA1 would
        // otherwise be negative and spoil the index.
        const size_t k = (static_cast<size_t>(static_cast<unsigned char>(code[0])) << 8) |
                         static_cast<unsigned char>(code[1]);
        if (t[k] == 0) {
          t[k] = static_cast<uint8_t>(r + 1);
        }
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

namespace {

// The class of a double-byte code (second byte not NUL) and the bytes it
// writes to rep (the NUL included).
struct SDoubleClass {
  // The digit, letter and unlisted cases below set no class and rely on this default.
  uint8_t cls = kPunctKeep;
  // Counts the bytes of rep, from the first, that changepunct copies to its caller.
  uint8_t written = 0;  // 2 or 3
  char rep[3] = {};
};

// The cases are tried in order: listed row, full-width digit, enumeration comma, full-width
// letter, and last the character itself. A code added to the rows therefore overrides the later
// cases.
__attribute__((noinline)) SDoubleClass ClassifyDouble(unsigned char a, unsigned char b) {
  SDoubleClass d;
  const char c[3] = {static_cast<char>(a), static_cast<char>(b), '\0'};
  const auto set = [&d](const char* text) {
    SetRep(d.rep, text);
    d.written = 3;
  };
  const auto set_char = [&d](char ch) {
    d.rep[0] = ch;
    d.rep[1] = '\0';
    d.written = 2;
  };
  if (const uint8_t row = RowOfCode()[(static_cast<size_t>(a) << 8) | b]; row != 0) {
    const SPunctRow& r = PunctRows()[row - 1];
    set(r.rep);
    d.cls = static_cast<uint8_t>(r.cls);
  } else if (a == ch::kFullDigitLead && b >= ch::kFullDigitFirst && b < ch::kFullDigitFirst + 10) {
    // In GBK, 0xA3 0xB3 gives '0' + 3 = '3'.
    set_char(static_cast<char>('0' + (b - ch::kFullDigitFirst)));
  } else if ((c[0] == kEnumComma[0] && c[1] == kEnumComma[1]) ||
             (c[0] == kEnumCommaSmall[0] && c[1] == kEnumCommaSmall[1])) {
    set(kEnumComma);
    d.cls = kPunctEnumComma;
  } else if (const char letter = FullWidthLetter(a, b); letter != 0) {
    set_char(letter);
  } else {
    set(c);
  }
  return d;
}

// One bit per double-byte code: set unless the code is kept as it is (its
// class kPunctKeep, its replacement the code itself), as most are. Small
// enough to stay in the processor's nearest cache.
const std::vector<uint64_t>& UnusualCodes() {
  static const std::vector<uint64_t> bits = [] {
    // 1024 words of 64 bits, 8 KiB in all, against 64 KiB for the table of rows.
    std::vector<uint64_t> b(65536 / 64, 0);
    for (unsigned hi = 0; hi <= 0xFF; ++hi) {
      // A zero second byte is skipped, so those bits stay clear and would read as kept. Callers
      // must deal with b == 0 before the lookup, as KeptAsItIs and changepunct do.
      for (unsigned lo = 1; lo <= 0xFF; ++lo) {
        const SDoubleClass d = ClassifyDouble(static_cast<unsigned char>(hi), static_cast<unsigned char>(lo));
        // The class alone does not decide: a full-width 3 also has class kPunctKeep, but its
        // replacement is the ASCII digit.
        const bool kept = d.cls == kPunctKeep && d.written == 3 && static_cast<unsigned char>(d.rep[0]) == hi &&
                          static_cast<unsigned char>(d.rep[1]) == lo;
        if (!kept) {
          const unsigned k = (hi << 8) | lo;
          // The upper bits of the code choose the word and the low six the bit: 0xA1A1 is 41377,
          // which is word 646, bit 33.
          b[k >> 6] |= uint64_t{1} << (k & 63);
        }
      }
    }
    return b;
  }();
  return bits;
}

}  // namespace

// Two bytes are read before any test, so c must have both. A lead byte below 0x80 gives false even
// when changepunct would leave the pair unchanged; false only means that changepunct has to be
// asked.
bool KeptAsItIs(const char* c) {
  const auto a = static_cast<unsigned char>(c[0]);
  const auto b = static_cast<unsigned char>(c[1]);
  if (a < 0x80 || b == 0) {
    return false;
  }
  // The splitter asks for nearly every character: the table is reached
  // through a pointer kept once it is built.
  static const uint64_t* const unusual = UnusualCodes().data();
  const size_t k = (static_cast<size_t>(a) << 8) | b;
  return (unusual[k >> 6] >> (k & 63) & 1u) == 0;
}

// Order matters: control characters first, then lone bytes, then the bitmap, which is valid only
// for a nonzero second byte. ClassifyDouble runs only for codes that the bitmap marks.
unsigned changepunct(const char* c, char* rep) {
  rep[0] = '\0';
  const auto a = static_cast<unsigned char>(c[0]);
  const auto b = static_cast<unsigned char>(c[1]);
  // CR and LF count whatever follows them, so a CR LF pair is one control character. A tab counts
  // only when alone. rep is then the empty string set above.
  if (a == '\r' || a == '\n' || (a == '\t' && b == 0)) {
    return kPunctControl;
  }
  if (b == 0) {
    // A lone byte matches only the single-byte rows ("]", and "?" in Big5).
    for (const SPunctRow& row : PunctRows()) {
      for (const char* code : row.codes) {
        if (code[1] == '\0' && code[0] == c[0]) {
          SetRep(rep, row.rep);
          return row.cls;
        }
      }
    }
    SetRep(rep, c);
    return kPunctKeep;
  }
  const size_t k = (static_cast<size_t>(a) << 8) | b;
  if ((UnusualCodes()[k >> 6] >> (k & 63) & 1u) == 0) {
    SetRep(rep, c);
    return kPunctKeep;
  }
  const SDoubleClass d = ClassifyDouble(a, b);
  rep[0] = d.rep[0];
  rep[1] = d.rep[1];
  // A one-letter replacement already ends at rep[1], and the caller's third byte is left
  // untouched.
  if (d.written == 3) {
    rep[2] = d.rep[2];
  }
  return d.cls;
}

// Checks whole pairs only: with an odd n the last byte is not examined, so 三十 followed by "a" with
// n = 5 gives 1. If s ends before n, the comparison fails at its NUL and the result is 0.
int IsCnNum(const char* s, int n) {
  if (n <= 1) {
    return 0;
  }
  const char* const numerals[] = {ch::kLing, ch::kYi,   ch::kEr,   ch::kSan,       ch::kSi,  ch::kWu,
                                  ch::kLiu,  ch::kQi,   ch::kBa,   ch::kJiu,       ch::kShi, ch::kFullDigit0,
                                  ch::kBai,  ch::kQian, ch::kWan,  ch::kYiMarker};
  for (int i = 0; i + 1 < n; i += 2) {
    bool listed = false;
    for (const char* c : numerals) {
      if (std::strncmp(s + i, c, 2) == 0) {
        listed = true;
        break;
      }
    }
    if (!listed) {
      return 0;
    }
  }
  return 1;
}

int IsMiniChar(char c) {
  // Through unsigned char, bytes from 0x80 up fail the range test instead of passing as negative
  // values.
  const auto u = static_cast<unsigned char>(c);
  return u != 0 && u < 0x80 && !isalnum_A(u) && c != '(' && c != ')' ? 1 : 0;
}

namespace {

// Position of the character c in s, scanning character by character; npos when absent.
size_t FindCharWise(const std::string& s, const char* c) {
  const size_t n = std::strlen(c);
  // Stepping by whole characters keeps a second byte and the next lead byte from being taken for
  // c. c may be several characters long, as 分之 is, but must not be empty, which would match at
  // once.
  for (size_t i = 0; i < s.size(); i += IsLead(s[i]) ? 2 : 1) {
    if (s.compare(i, n, c) == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// Longest numeral expression the converters accept.
constexpr size_t kMaxExpressionBytes = 120;

// Value of a group below ten thousand (一千二百三十四, 三千五百, 十五 ...);
// false when the text holds anything else.
bool GroupValue(const std::string& s, uint64_t* value) {
  uint64_t total = 0;
  // The digit still waiting for its unit; -1 means none. In 三千五百, 3 waits and becomes 3000, then 5
  // waits and becomes 500, total 3500.
  int pending = -1;
  size_t i = 0;
  // Leading ASCII digits act as one waiting number, so 5千 gives 5 * 1000 = 5000.
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    pending = (pending < 0 ? 0 : pending) * 10 + (s[i] - '0');
    ++i;
  }
  while (i < s.size()) {
    const char* p = s.c_str() + i;
    int unit = 0;
    if (ch::starts(p, ch::kQian) || ch::starts(p, ch::kQian2)) {
      unit = 1000;
    } else if (ch::starts(p, ch::kBai) || ch::starts(p, ch::kBai2)) {
      unit = 100;
    } else if (ch::starts(p, ch::kShi) || ch::starts(p, ch::kShi2)) {
      unit = 10;
    }
    if (unit != 0) {
      // A unit with no digit before it counts once: 十五 is 1 * 10 + 5 = 15.
      total += static_cast<uint64_t>(pending < 0 ? 1 : pending) * static_cast<uint64_t>(unit);
      pending = -1;
      i += 2;
      continue;
    }
    const int d = NumeralValue(p);
    if (d < 0) {
      return false;
    }
    // A zero only holds a place and does not become the waiting digit: 一千零一 is 1000 + 1 = 1001.
    if (d != 0) {
      pending = d;
    }
    i += 2;
  }
  if (pending > 0) {
    total += static_cast<uint64_t>(pending);
  }
  *value = total;
  return true;
}

// Plain digits of a numeral expression (no separators); false when s is not one.
bool ConvertExpression(const std::string& s, std::string* out) {
  const std::string fen_zhi = std::string(ch::kFen) + ch::kZhi;
  const std::string percent = std::string(ch::kBai) + fen_zhi;
  std::string a;
  std::string b;
  // Must come before the search for 分之, which 百分之 contains; otherwise 百分之五 would be read as a
  // fraction over 100 and give "5/100" instead of "5%".
  if (s.rfind(percent, 0) == 0) {
    if (!ConvertExpression(s.substr(percent.size()), &a)) {
      return false;
    }
    *out = a + "%";
    return true;
  }
  if (const size_t p = FindCharWise(s, fen_zhi.c_str()); p != std::string::npos) {
    // The denominator is spoken first, so the text after 分之 goes on top: 三分之一 gives "1/3".
    if (!ConvertExpression(s.substr(p + fen_zhi.size()), &a) || !ConvertExpression(s.substr(0, p), &b)) {
      return false;
    }
    *out = a + "/" + b;
    return true;
  }
  if (const size_t p = FindCharWise(s, ch::kDian); p != std::string::npos) {
    if (!ConvertExpression(s.substr(0, p), &a)) {
      return false;
    }
    std::string fraction;
    for (size_t i = p + 2; i < s.size(); i += 2) {
      std::string digit;
      // CNToNum also returns 1, with empty output, for two bytes that are no numeral, so the empty
      // check is needed to reject them.
      if (CNToNum(s.substr(i, 2).c_str(), &digit) == 0 || digit.empty()) {
        return false;
      }
      fraction += digit;
    }
    *out = a + "." + fraction;
    return true;
  }
  struct SBig {
    const char* marker;
    size_t digits;
  };
  // The larger marker is split first, so that a 万 after 亿 falls into the lower part: 一亿二千万 gives
  // "1" and "20000000", joined as "120000000". The parts are joined as text, not added.
  for (const SBig big : {SBig{ch::kYiMarker, 8}, SBig{ch::kWan, 4}}) {
    const size_t p = FindCharWise(s, big.marker);
    if (p == std::string::npos) {
      continue;
    }
    // A marker with nothing before it counts as one, so 万 alone gives "10000".
    std::string high = "1";
    if (p > 0 && !ConvertExpression(s.substr(0, p), &high)) {
      return false;
    }
    std::string low;
    if (!ConvertExpression(s.substr(p + 2), &low)) {
      return false;
    }
    // The lower part must fit in the places that the marker leaves. It is then padded on the left:
    // 一万五百 gives "1", one zero and "500", so "10500".
    if (low.size() > big.digits) {
      return false;
    }
    *out = high + std::string(big.digits - low.size(), '0') + low;
    return true;
  }
  // Empty text succeeds because a marker may end the expression; its lower part is then all zeros
  // from the padding.
  if (s.empty()) {
    out->clear();
    return true;
  }
  uint64_t value = 0;
  if (!GroupValue(s, &value)) {
    return false;
  }
  *out = std::to_string(value);
  return true;
}

}  // namespace

// Stops at the first numeral and gives that one digit, so 二零零八 yields "2". s must not point into
// *out, which is cleared before s is read.
int CNToNum(const char* s, std::string* out) {
  out->clear();
  const size_t len = std::strlen(s);
  for (size_t i = 0; i < len;) {
    const int d = NumeralValue(s + i);
    if (d >= 0) {
      out->push_back(static_cast<char>('0' + d));
      return 1;
    }
    i += IsLead(s[i]) ? 2 : 1;
  }
  // With no numeral found, out is empty and the result depends only on whether the length is even.
  // Callers must check out as well.
  return len % 2 == 0 ? 1 : 0;
}

int is_CnHeadNum(const char* s, std::string* out) {
  // The position in this array is the value of the digit, so the order must be kept.
  const char* const plain[] = {ch::kLing, ch::kYi, ch::kEr, ch::kSan, ch::kSi,
                               ch::kWu,   ch::kLiu, ch::kQi, ch::kBa,  ch::kJiu};
  out->clear();
  // Needs no length: i advances only past a match, and nothing matches at the terminating NUL.
  for (size_t i = 0;; i += 2) {
    int digit = -1;
    for (int d = 0; d < 10; ++d) {
      if (ch::starts(s + i, plain[d])) {
        digit = d;
        break;
      }
    }
    if (digit < 0) {
      break;
    }
    out->push_back(static_cast<char>('0' + digit));
  }
  return out->empty() ? 0 : 1;
}

// Edits in place and returns 1 on both paths, so the result does not tell whether commas were
// added.
int three_comma(std::string* digits) {
  // The size counts the whole text, fraction included: "1234.5" has six characters and stays,
  // while "1234.56" has seven and becomes "1,234.56".
  if (digits->size() < 7 || findchar(digits->c_str(), ',') != 0) {
    return 1;
  }
  const size_t dot = digits->find('.');
  const size_t int_end = dot == std::string::npos ? digits->size() : dot;
  size_t first = 0;
  while (first < int_end && ((*digits)[first] < '0' || (*digits)[first] > '9')) {
    ++first;
  }
  std::string result = digits->substr(0, first);
  for (size_t i = first; i < int_end; ++i) {
    // A comma goes where the digits left are a multiple of three: in "123456789" before '4' with
    // six left and before '7' with three. The first condition prevents one at the front, where
    // nine are left.
    if (i > first && (int_end - i) % 3 == 0) {
      result.push_back(',');
    }
    result.push_back((*digits)[i]);
  }
  result += digits->substr(int_end);
  *digits = result;
  return 1;
}

// out stays empty when the result is 0. The length limit also bounds the depth of recursion in
// ConvertExpression.
int GetCNumToNum(const char* s, std::string* out) {
  out->clear();
  const size_t len = std::strlen(s);
  if (len > kMaxExpressionBytes) {
    return 0;
  }
  size_t i = 0;
  std::string leading;
  while (i < len && s[i] >= '0' && s[i] <= '9') {
    leading.push_back(s[i++]);
  }
  std::string digits;
  if (!ConvertExpression(leading + std::string(s + i), &digits)) {
    return 0;
  }
  *out = digits;
  return three_comma(out);
}

int BgCNToNum(const char* text, std::string* out, int* consumed, unsigned char variants) {
  *consumed = -1;
  out->clear();
  const std::string fen_zhi = std::string(ch::kFen) + ch::kZhi;
  const std::string percent = std::string(ch::kBai) + fen_zhi;
  // 分 is accepted only as part of 分之, so a 分 with another meaning ends the expression.
  std::vector<std::string> accepted = {percent, fen_zhi};
  for (const char* c : {ch::kYi, ch::kEr, ch::kErCap, ch::kSan, ch::kSi, ch::kWu, ch::kLiu, ch::kQi,
                        ch::kBa, ch::kJiu, ch::kShi, ch::kLing, ch::kQian, ch::kBai, ch::kBai2,
                        ch::kWan, ch::kYiMarker, ch::kDian}) {
    accepted.emplace_back(c);
  }
  if (variants != 0) {
    accepted.emplace_back(ch::kLiang);
    // An empty item would match anywhere in the loop below without moving i, and the loop would
    // never end.
    if (ch::kSanCap[0] != '\0') {
      accepted.emplace_back(ch::kSanCap);
    }
  }
  size_t i = 0;
  while (text[i] >= '0' && text[i] <= '9') {
    ++i;
  }
  const size_t digits_end = i;
  // The limit is tested before an item is taken, so i can end slightly above it; GetCNumToNum then
  // refuses the text.
  while (text[i] != '\0' && i < kMaxExpressionBytes) {
    bool taken = false;
    for (const std::string& item : accepted) {
      if (std::strncmp(text + i, item.c_str(), item.size()) == 0) {
        i += item.size();
        taken = true;
        break;
      }
    }
    if (!taken) {
      break;
    }
  }
  if (i == 0) {
    // Returns up to the assignment of consumed leave it at -1.
    return 0;
  }
  const std::string chinese(text + digits_end, i - digits_end);
  // 点 needs a Chinese numeral before it; ASCII digits directly in front of it are refused too.
  if (chinese.rfind(ch::kDian, 0) == 0) {
    return 0;
  }
  if (const size_t p = chinese.find(ch::kDian); p != std::string::npos) {
    const std::string tail = chinese.substr(p);
    // tail includes 点 itself, so this refuses 十 within the two characters after it: in 三点十五 the
    // tail is 点十五, six bytes.
    if (tail.find(ch::kShi) != std::string::npos && tail.size() < 7) {
      return 0;
    }
  }
  *consumed = static_cast<int>(i);
  struct SApprox {
    std::string text;
    const char* phrase;
  };
  const SApprox approx[] = {
      {std::string(ch::kWan) + ch::kBa + ch::kQian, "ten thousands or so"},
      {std::string(ch::kQian) + ch::kBa + ch::kBai, "a thousand or so"},
      {std::string(ch::kBai) + ch::kBa + ch::kShi, "a hundred or so"},
      {std::string(ch::kBai) + ch::kShi, "a hundred or so"},
  };
  // These phrases apply only when the entire expression matches and no ASCII digits precede it, so
  // 百八十 gives the phrase and 一百八十 gives "180".
  if (digits_end == 0) {
    for (const SApprox& a : approx) {
      if (chinese == a.text) {
        *out = a.phrase;
        return 1;
      }
    }
  }
  const std::string number(text, i);
  // consumed is already set, so a result of 0 here can come with a positive count; callers must
  // test the result.
  return GetCNumToNum(number.c_str(), out);
}

}  // namespace seg::HANSEG_NS
