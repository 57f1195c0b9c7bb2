// String and character operations of the segmenter: character classes,
// searches that step over double-byte characters, bounded in-place edits,
// space handling, token splitting and the fixed two-word openings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "segmentation/seg_build.h"

namespace seg::HANSEG_NS {

// Character classes (one byte value), inline: the segmenter tests nearly
// every byte of its text with them.
inline int isalpha_A(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline int isdigit_A(int c) {
  return c >= '0' && c <= '9';
}
inline int isalnum_A(int c) {
  return isalpha_A(c) || isdigit_A(c);
}
// The first byte of a double-byte character.
inline bool IsLead(char c) {
  return static_cast<unsigned char>(c) >= 0x81;
}
namespace detail {
// The signs of isalpha_B by the value of their byte, as strchr finds them in
// its list (which holds the NUL that ends it too).
inline constexpr auto kSignsB = [] {
  std::array<bool, 256> t{};
  for (const char* p = "~`#$%^&*()-_+=<>/\\|,'\".@"; ; ++p) {
    t[static_cast<unsigned char>(*p)] = true;
    if (*p == '\0') {
      break;
    }
  }
  return t;
}();
}  // namespace detail
// Letters, digits, space and ~`#$%^&*()-_+=<>/\|,'". @
inline int isalpha_B(int c) {
  if (isalnum_A(c) || c == ' ') {
    return 1;
  }
  return c != 0 && detail::kSignsB[static_cast<unsigned char>(c)] ? 1 : 0;
}
int IsPuncChar(int c);  // . , ; ! ? " # ( ) [ ^ ] : @

// Searches. Positions are byte offsets, -1 when there is none.
int Pstrstr(const char* s, const char* t);       // byte-wise, may match mid-character
const char* CJstrstr(const char* s, const char* t);
int ppos(char c, const char* s);                  // character-wise (0x80+ skips two)
const char* FindCharInString(const char* s, char c);
const char* FindCharRInString(const char* s, char c);
int findchar(const char* s, char c);
int member(const char* word, const char* list);   // item of a '*'-separated list

// map receives 1 for both bytes of a double-byte character; it must hold n + 1
// bytes, as a lead byte at n - 1 marks map[n] too.
void GetCodetype(const char* text, char* map, int n);

// Space handling, in place. DeleteBlank keeps one space only between two ASCII
// letters or digits and stores the new length in *n.
void DeleteBlank(char* text, int* n);
// Inserts a space between a leading digit run and a following letter that is
// not the last byte. Refused (0, s unchanged) when s has no room in size bytes.
int AddBlank(char* s, size_t size);
void delete_ht_blank(char* s);

// Bounded in-place editing; size is the capacity of s including its NUL.
int str_delete(char* s, int pos, int n);
int str_insert(char* s, int pos, const char* t, size_t size);
int str_replace(char* s, int pos, int n, const char* t, size_t size);
// Copies base[from..to] (inclusive) to dst of dst_size bytes; 0 when it does not fit.
int CopyWord(char* dst, size_t dst_size, const char* base, int from, int to);
int spw_cpy(const char* a, const char* b);
int DeleteHead(const char* s, const char* head, std::string* rest);
int DeleteTail(const char* s, const char* tail, std::string* rest);
// mode 3: s = a + b; 2: DeleteHead(s, a, b); 1: DeleteTail(s, b, a); 0: a + b == s.
int concat(int mode, std::string* a, std::string* b, std::string* s);

int32_t CE_atoi(const char* s);
int str_int(const char* s);
// Writes value in decimal into buf (at least 12 bytes); null for INT32_MIN.
char* itoa(int32_t value, char* buf);

// Splits off the first token of s. With a size of 0 the given head or tail is
// compared instead of written.
int fronttoken(const char* s, char* head, char* tail, int headSize, int tailSize);

int isOverlapWord(const char* s);

// Text covered by a template match of parts 0..k; *n is the template length on
// entry and the covered length on return.
std::string GetInitOrigText(const char* src, const int* starts, const int* ends, const int* kinds,
                            int k, int* n);

// cut[0], cut[1]: last byte of the first and second word of a fixed opening.
int FindFixSegString(const char* text, int* cut);

}  // namespace seg::HANSEG_NS
