/*
 * Works on NUL-terminated GBK or Big5 text in plain char buffers. A byte of 0x81 or more opens a
 * two-byte character whose second byte may look like ASCII, so the character-wise functions walk
 * from the start of the string. Most searches rest on Pstrstr or ppos, and the size-bounded edits
 * check that the result fits before they touch the buffer, with AddBlank and str_replace ending in
 * str_insert. No state passes between calls except a lookup table that FindFixSegString builds on
 * first use.
 */
#include "segmentation/seg_string.h"

#include "segmentation/dict_format.h"

#include <array>
#include <climits>
#include <cstring>
#include <string_view>

#include "segmentation/named_chars.h"

namespace seg::HANSEG_NS {

namespace {

// The cast matters where char is signed: without it, bytes of 0x80 and up would be negative and
// fail the comparison.
bool Lead(char c, unsigned threshold = 0x81) {
  return static_cast<unsigned char>(c) >= threshold;
}

}  // namespace

int IsPuncChar(int c) {
  // strchr also finds the NUL that ends its list, so 0 has to be excluded first.
  return c != 0 && std::strchr(".,;!?\"#()[^]:@", c) != nullptr;
}

// An empty t is found at 0. A null argument gives -1, the same as no match, so callers such as
// DeleteHead need no null check of their own.
int Pstrstr(const char* s, const char* t) {
  if (s == nullptr || t == nullptr) {
    return -1;
  }
  const size_t at = std::string_view(s).find(t);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

const char* CJstrstr(const char* s, const char* t) {
  const int p = Pstrstr(s, t);
  return p < 0 ? nullptr : s + p;
}

// Finds only single-byte characters, as bytes from 0x80 up are stepped over in pairs. The walk
// must begin at a character boundary, or lead and trail bytes swap roles.
int ppos(char c, const char* s) {
  for (int i = 0; s[i] != '\0';) {
    if (Lead(s[i], 0x80)) {
      // A lead byte that ends the string counts as one byte, so the walk cannot jump past the NUL.
      i += s[i + 1] != '\0' ? 2 : 1;
    } else if (s[i] == c) {
      return i;
    } else {
      ++i;
    }
  }
  return -1;
}

const char* FindCharInString(const char* s, char c) {
  if (s == nullptr) {
    return nullptr;
  }
  const int p = ppos(c, s);
  return p < 0 ? nullptr : s + p;
}

// Scans forward and remembers the latest hit. Going backward would not work, because a byte seen
// from the right cannot be told apart from the trail byte of a double-byte character.
const char* FindCharRInString(const char* s, char c) {
  if (s == nullptr) {
    return nullptr;
  }
  const char* found = nullptr;
  for (int i = 0; s[i] != '\0';) {
    if (Lead(s[i])) {
      i += s[i + 1] != '\0' ? 2 : 1;
    } else {
      if (s[i] == c) {
        found = s + i;
      }
      ++i;
    }
  }
  return found;
}

int findchar(const char* s, char c) {
  for (int i = 0; s[i] != '\0';) {
    if (Lead(s[i])) {
      i += s[i + 1] != '\0' ? 2 : 1;
    } else if (s[i] == c) {
      return 1;
    } else {
      ++i;
    }
  }
  return 0;
}

// Only the first occurrence of word is judged: it must be bounded by '*' on both sides, where the
// end of the list may replace the right one. At offset 0 a '*' must follow. So "b" is a member of
// "a*b", while "a" is not a member of "ab*a", since its first hit is inside "ab".
int member(const char* word, const char* list) {
  if (word == nullptr || list == nullptr || word[0] == '\0') {
    return 0;
  }
  const int p = Pstrstr(list, word);
  if (p < 0) {
    return 0;
  }
  const char after = list[p + std::strlen(word)];
  if (p == 0) {
    return after == '*' ? 1 : 0;
  }
  return list[p - 1] == '*' && (after == '*' || after == '\0') ? 1 : 0;
}

// Reads exactly n bytes and does not stop at a NUL. text must start on a character boundary, as
// each pair is marked from its lead byte.
void GetCodetype(const char* text, char* map, int n) {
  std::memset(map, 0, static_cast<size_t>(n));
  for (int i = 0; i < n;) {
    if (Lead(text[i])) {
      map[i] = 1;
      map[i + 1] = 1;
      i += 2;
    } else {
      ++i;
    }
  }
}

// Compacts the text in place with a read index i and a write index out. out never passes i, so no
// unread byte is overwritten. The buffer needs n + 1 bytes, because the closing NUL may land at
// text[n].
void DeleteBlank(char* text, int* n) {
  const int len = *n;
  // Most sentences hold no blank: then only the length may change (at a NUL).
  const size_t scan = len > 0 ? strnlen(text, static_cast<size_t>(len)) : 0;
  if (std::memchr(text, ' ', scan) == nullptr) {
    text[scan] = '\0';
    *n = static_cast<int>(scan);
    return;
  }
  int out = 0;
  int i = 0;
  bool prev_alnum = false;  // the last kept character is a single-byte letter or digit
  while (i < len && text[i] != '\0') {
    if (text[i] == ' ') {
      int j = i;
      while (j < len && text[j] == ' ') {
        ++j;
      }
      // A run of blanks shrinks to one space or to none, depending on its two neighbours: "a  b"
      // gives "a b", but "a ,b" gives "a,b". A run at either end of the text disappears.
      if (prev_alnum && j < len && isalnum_A(static_cast<unsigned char>(text[j]))) {
        text[out++] = ' ';
      }
      prev_alnum = false;
      // Both bytes are copied together so that a trail byte that looks like a letter does not set
      // prev_alnum.
      i = j;
    } else if (Lead(text[i]) && i + 1 < len && text[i + 1] != '\0') {
      text[out++] = text[i++];
      text[out++] = text[i++];
      prev_alnum = false;
    } else {
      prev_alnum = isalnum_A(static_cast<unsigned char>(text[i])) != 0;
      text[out++] = text[i++];
    }
  }
  text[out] = '\0';
  *n = out;
}

// Returns 1 also when there is nothing to separate; 0 means only that str_insert found no room.
// "12abc" becomes "12 abc", while "12a" stays whole because its letter is the last byte.
int AddBlank(char* s, size_t size) {
  int i = 0;
  while (isdigit_A(static_cast<unsigned char>(s[i]))) {
    ++i;
  }
  if (i == 0 || !isalpha_A(static_cast<unsigned char>(s[i])) || s[i + 1] == '\0') {
    return 1;
  }
  return str_insert(s, i, " ", size);
}

// The tail is trimmed first, so a string of blanks is already empty when the head is scanned. The
// move takes one byte more than the text to bring the NUL along.
void delete_ht_blank(char* s) {
  size_t len = std::strlen(s);
  while (len > 0 && s[len - 1] == ' ') {
    s[--len] = '\0';
  }
  size_t start = 0;
  while (s[start] == ' ') {
    ++start;
  }
  std::memmove(s, s + start, len - start + 1);
}

// pos must lie on an existing byte, so pos == len is refused. A too large n is cut to the rest of
// the string; comparing it with len - pos avoids overflow in pos + n.
int str_delete(char* s, int pos, int n) {
  const int len = static_cast<int>(std::strlen(s));
  if (pos < 0 || pos >= len || n < 0) {
    return 0;
  }
  if (n > len - pos) {
    n = len - pos;
  }
  std::memmove(s + pos, s + pos + n, static_cast<size_t>(len - pos - n + 1));
  return 1;
}

// pos may equal the length, which appends. The NUL needs a byte too, so ls + lt may be at most
// size - 1. t must not point into s, whose tail is shifted before t is copied.
int str_insert(char* s, int pos, const char* t, size_t size) {
  const size_t ls = std::strlen(s);
  const size_t lt = std::strlen(t);
  if (pos < 0 || static_cast<size_t>(pos) > ls || ls + lt >= size) {
    return 0;
  }
  std::memmove(s + pos + lt, s + pos, ls - static_cast<size_t>(pos) + 1);
  std::memcpy(s + pos, t, lt);
  return 1;
}

int str_replace(char* s, int pos, int n, const char* t, size_t size) {
  const int len = static_cast<int>(std::strlen(s));
  if (pos < 0 || pos >= len || n < 0) {
    return 0;
  }
  if (n > len - pos) {
    n = len - pos;
  }
  // Checked before the deletion, so a refused replacement leaves s unchanged and the insertion
  // below cannot fail halfway.
  if (static_cast<size_t>(len - n) + std::strlen(t) >= size) {
    return 0;
  }
  str_delete(s, pos, n);
  return str_insert(s, pos, t, size);
}

// to == from - 1 is allowed and gives an empty string. The length of base is not checked, so the
// caller must keep to within it.
int CopyWord(char* dst, size_t dst_size, const char* base, int from, int to) {
  if (from < 0 || to < from - 1 || static_cast<size_t>(to - from + 1) >= dst_size) {
    return 0;
  }
  const auto n = static_cast<size_t>(to - from + 1);
  std::memcpy(dst, base + from, n);
  dst[n] = '\0';
  return 1;
}

// Tells whether a equals b as it stands or once its single-byte spaces are dropped. Spaces in b
// are kept and must match.
int spw_cpy(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) {
    return 1;
  }
  // Dropping spaces only shortens a, so a string that differs from b and is no longer than it can
  // never become equal.
  if (std::strlen(a) <= std::strlen(b)) {
    return 0;
  }
  std::string stripped;
  for (size_t i = 0; a[i] != '\0';) {
    if (Lead(a[i]) && a[i + 1] != '\0') {
      stripped.append(a + i, 2);
      i += 2;
    } else {
      if (a[i] != ' ') {
        stripped.push_back(a[i]);
      }
      ++i;
    }
  }
  return stripped == b ? 1 : 0;
}

// The head must be found at offset 0. An empty head matches and leaves all of s as the rest; rest
// may be null when only the test is wanted.
int DeleteHead(const char* s, const char* head, std::string* rest) {
  if (Pstrstr(s, head) != 0) {
    return 0;
  }
  if (rest != nullptr) {
    rest->assign(s + std::strlen(head));
  }
  return 1;
}

int DeleteTail(const char* s, const char* tail, std::string* rest) {
  const size_t ls = std::strlen(s);
  const size_t lt = std::strlen(tail);
  if (lt > ls || std::strcmp(s + ls - lt, tail) != 0) {
    return 0;
  }
  if (rest != nullptr) {
    rest->assign(s, ls - lt);
  }
  return 1;
}

// The mode decides which strings are inputs: 3 writes s, 2 writes b, 1 writes a, and 0 only
// compares. A null a or b reads as empty, and as an output it is skipped.
int concat(int mode, std::string* a, std::string* b, std::string* s) {
  if (s == nullptr) {
    return 0;
  }
  const std::string empty;
  const std::string& av = a != nullptr ? *a : empty;
  const std::string& bv = b != nullptr ? *b : empty;
  switch (mode) {
    case 3:
      *s = av + bv;
      return 1;
    case 2:
      return DeleteHead(s->c_str(), av.c_str(), b);
    case 1:
      return DeleteTail(s->c_str(), bv.c_str(), a);
    case 0:
      return av + bv == *s ? 1 : 0;
    default:
      return 0;
  }
}

// Reads leading digits only, so a sign or any other first character gives 0. The sum is unsigned,
// so too many digits wrap around instead of causing signed overflow.
int32_t CE_atoi(const char* s) {
  uint32_t v = 0;
  for (; isdigit_A(static_cast<unsigned char>(*s)); ++s) {
    v = v * 10u + static_cast<uint32_t>(*s - '0');
  }
  return static_cast<int32_t>(v);
}

int str_int(const char* s) {
  if (*s == '\0') {
    return 0;
  }
  for (; *s != '\0'; ++s) {
    if (!isdigit_A(static_cast<unsigned char>(*s))) {
      return 0;
    }
  }
  return 1;
}

char* itoa(int32_t value, char* buf) {
  // Its positive counterpart does not fit in int32_t, so the negation below would overflow.
  if (value == INT32_MIN) {
    return nullptr;
  }
  char digits[12];
  int n = 0;
  int32_t v = value < 0 ? -value : value;
  // Digits come out lowest first and are copied back in reverse. Testing at the end of the loop
  // gives 0 its one digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  char* p = buf;
  if (value < 0) {
    *p++ = '-';
  }
  while (n > 0) {
    *p++ = digits[--n];
  }
  *p = '\0';
  return buf;
}

// The first character decides the token's kind and thus where it ends. A result of 0 can come
// after head was written, when only the tail fails, so head is meaningful only on 1.
int fronttoken(const char* s, char* head, char* tail, int headSize, int tailSize) {
  if (s == nullptr || *s == '\0') {
    return 0;
  }
  while (*s == ' ') {
    ++s;
  }
  const char* e = s;
  const auto u = [](const char* p) { return static_cast<unsigned char>(*p); };
  if (*s == '_') {
    e = s;  // a token that starts with '_' is empty
  } else if (isdigit_A(u(s))) {
    // A '.' belongs to the number only before another digit: "3.5kg" gives "3.5", "3." gives "3".
    while (isdigit_A(u(e)) || (*e == '.' && isdigit_A(u(e + 1)))) {
      ++e;
    }
  } else if (isalpha_A(u(s)) || *s == '\'') {
    while (isalpha_A(u(e)) || *e == '\'') {
      ++e;
    }
  } else if (*s == '-') {
    while (*e == '-') {
      ++e;
    }
  } else if (Lead(*s)) {
    e += s[1] != '\0' ? 2 : 1;
  } else {
    while (*e != '\0' && *e != ' ' && !Lead(*e)) {
      ++e;
    }
  }
  const std::string token(s, static_cast<size_t>(e - s));
  const char* rest = e;
  while (*rest == ' ') {
    ++rest;
  }
  if (headSize > 0) {
    // The longest token accepted is headSize - 2 bytes, 14 for a size of 16. The tail has the same
    // limit.
    if (static_cast<int>(token.size()) >= headSize - 1) {
      return 0;
    }
    std::memcpy(head, token.c_str(), token.size() + 1);
  } else if (head == nullptr || token != head) {
    return 0;
  }
  if (tailSize > 0) {
    if (static_cast<int>(std::strlen(rest)) >= tailSize - 1) {
      return 0;
    }
    std::strcpy(tail, rest);
  } else if (tail == nullptr || std::strcmp(tail, e) != 0) {
    return 0;
  }
  return 1;
}

int isOverlapWord(const char* s) {
  // Guarantees the eight bytes read below, including those at s + 4. Anything after them is
  // ignored.
  if (std::strlen(s) < 8) {
    return 0;
  }
  if (ch::starts(s, ch::kBu) || ch::starts(s, ch::kBaDad) || ch::starts(s, ch::kMa) ||
      ch::starts(s + 4, ch::kTian)) {
    return 0;
  }
  for (int i = 0; i < 8; i += 2) {
    if (!Lead(s[i])) {
      return 0;
    }
  }
  return s[0] == s[2] && s[4] == s[6] ? 1 : 0;
}

// starts and ends are inclusive byte positions in src and need k + 1 elements each, with k at
// least 0. The fixed text before and between the parts is summed first, then the width each part
// has in the template.
std::string GetInitOrigText(const char* src, const int* starts, const int* ends, const int* kinds,
                            int k, int* n) {
  int gaps = starts[0];
  for (int i = 1; i <= k; ++i) {
    gaps += starts[i] - ends[i - 1] - 1;
  }
  int widths = 0;
  for (int i = 0; i <= k; ++i) {
    const int kind = kinds[i];
    if (kind == format::kPartLatin || kind == format::kPartNumber) {
      widths += static_cast<int>(format::kIdiomKeyBytes);
    } else if (kind >= 1 && kind <= 4) {
      widths += 1;
    } else {
      widths += 2;  // kPartYi and every other kind
    }
  }
  // Template length less widths and gaps leaves the fixed text after the last part, which is added
  // to that part's end. With length 8, widths 2 + 2, gaps 2 and a last end of 7, this is 2 + 8 =
  // 10. The result is then held within 0 and the length of src.
  int len = *n - widths - gaps + ends[k] + 1;
  const int available = static_cast<int>(std::strlen(src));
  if (len < 0) {
    len = 0;
  }
  if (len > available) {
    len = available;
  }
  *n = len;
  return std::string(src, static_cast<size_t>(len));
}

namespace {

// The ends are inclusive byte offsets from the start of the text. One pair serves both encodings
// because each character takes two bytes in either.
struct SFixOpening {
  const char* gb;
  const char* big5;
  int first_end;
  int second_end;
};

// No entry is a prefix of another, so their order does not affect the result. The second word may
// stop before the opening does: 一家住 is cut as 一 and 家, and 住 only serves as context.
constexpr SFixOpening kFixOpenings[] = {
    {"\xD2\xBB\xBC\xD2\xD7\xA1", "\xA4\x40\xAE\x61\xA6\xED", 1, 3},  // 一家住
    {"\xBC\xD2\xD7\xA1\xD4\xDA", "\xAE\x61\xA6\xED\xA6\x62", 1, 3},  // 家住在
    {"\xD7\xE9\xB3\xC9\xD4\xB1", "\xB2\xD5\xA6\xA8\xAD\xFB", 1, 5},  // 组成员
    {"\xCA\xB5\xCF\xD6\xD4\xDA", "\xB9\xEA\xB2\x7B\xA6\x62", 3, 5},  // 实现在
    {"\xC6\xE4\xCA\xB5\xD4\xDA", "\xA8\xE4\xB9\xEA\xA6\x62", 3, 5},  // 其实在
    {"\xB4\xF3\xBA\xA3\xC9\xCF", "\xA4\x6A\xAE\xFC\xA4\x57", 3, 5},  // 大海上
    {"\xBA\xDC\xB6\xE0\xBC\xD2", "\xAB\xDC\xA6\x68\xAE\x61", 3, 5},  // 很多家
    {"\xBA\xDC\xB6\xE0\xD3\xE0", "\xAB\xDC\xA6\x68\xBE\x6C", 1, 5},  // 很多余
    {"\xBA\xDC\xB6\xE0\xD0\xC4", "\xAB\xDC\xA6\x68\xA4\xDF", 1, 5},  // 很多心
    {"\xBA\xDC\xB6\xE0\xD2\xC9", "\xAB\xDC\xA6\x68\xBA\xC3", 1, 5},  // 很多疑
    {"\xBA\xDC\xB6\xE0\xB2\xCA", "\xAB\xDC\xA6\x68\xB1\x6D", 1, 5},  // 很多彩
    {"\xBA\xDC\xB6\xE0\xD7\xCB\xB6\xE0\xB2\xCA", "\xAB\xDC\xA6\x68\xAB\xBA\xA6\x68\xB1\x6D", 1,
     9},                                                               // 很多姿多彩
    {"\xC4\xC7\xD6\xBB\xC4\xDC", "\xA8\xBA\xA5\x75\xAF\xE0", 1, 5},  // 那只能
    {"\xB2\xBB\xC4\xDC\xB1\xBB", "\xA4\xA3\xAF\xE0\xB3\x51", 3, 5},  // 不能被
    {"\xB4\xF3\xD1\xA7\xCA\xB1", "\xA4\x6A\xBE\xC7\xAE\xC9", 3, 5},  // 大学时
};

}  // namespace

int FindFixSegString(const char* text, int* cut) {
  // Most text starts with none of the openings' first characters: their
  // codes (first byte << 8 | second byte) are marked in a bit set.
  static const std::array<uint64_t, 1024> first = [] {
    std::array<uint64_t, 1024> f{};
    for (const SFixOpening& o : kFixOpenings) {
      const char* opening = HANSEG_BIG5 ? o.big5 : o.gb;
      const unsigned code = static_cast<unsigned>(static_cast<unsigned char>(opening[0])) << 8 |
                            static_cast<unsigned char>(opening[1]);
      // 1024 words of 64 bits cover all 65536 codes. 大 in GBK is B4F3, which is bit 51 of word
      // 723.
      f[code >> 6] |= uint64_t{1} << (code & 63);
    }
    return f;
  }();
  const auto a = static_cast<unsigned char>(text[0]);
  // Returning on an empty text keeps the read of text[1] inside the string.
  if (a == 0) {
    return 0;
  }
  const unsigned code = static_cast<unsigned>(a) << 8 | static_cast<unsigned char>(text[1]);
  if ((first[code >> 6] >> (code & 63) & 1) == 0) {
    return 0;
  }
  // The bit only says that some opening starts with this character, so the whole opening is still
  // compared. cut is written on a match alone.
  for (const SFixOpening& o : kFixOpenings) {
    const char* opening = HANSEG_BIG5 ? o.big5 : o.gb;
    if (text[0] == opening[0] && text[1] == opening[1] && std::strncmp(text, opening, std::strlen(opening)) == 0) {
      cut[0] = o.first_end;
      cut[1] = o.second_end;
      return 1;
    }
  }
  return 0;
}

}  // namespace seg::HANSEG_NS
