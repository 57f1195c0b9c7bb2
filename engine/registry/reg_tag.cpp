/*
 * Reads one XML tag and the numbers in it directly from the caller's text, without copying.
 * parse_tag scans forward once and fills an STag; attribute then searches what was found, and
 * int_attribute passes the matching text to parse_int_text. The scanned text needs no terminator,
 * since its length travels with the pointer; only the names to compare with are C strings.
 */
#include "engine/registry/reg_tag.h"

#include <cstdint>
#include <cstring>

namespace TVO::Registry {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

bool equal_no_case(std::string_view a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Of duplicate attributes the first wins. The pointer refers into this tag's vector and is invalid
// once parse_tag fills the tag again.
const std::string_view* STag::attribute(const char* attr_name) const {
  for (const auto& [key, value] : attributes) {
    if (equal_no_case(key, attr_name)) return &value;
  }
  return nullptr;
}

bool STag::int_attribute(const char* attr_name, int& value) const {
  // Set first so that a failed read leaves 0; parse_int_text does not touch its output on failure.
  value = 0;
  const std::string_view* text = attribute(attr_name);
  if (text == nullptr || text->size() >= 20) return false;
  return parse_int_text(text->data(), text->size(), value);
}

bool parse_int_text(const char* text, size_t len, int& value) {
  size_t i = 0;
  bool negative = false;
  if (i < len && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int radix = 10;
  if (i + 1 < len && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    radix = 16;
    i += 2;
  }
  if (i >= len) return false;
  uint64_t v = 0;
  for (; i < len; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0'
                : radix == 16 && lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10
                                                                      : -1;
    if (digit < 0) return false;
    v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    // Checking after each digit keeps v below 2^32, so the next multiplication cannot overflow 64
    // bits.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (radix == 10 && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  auto bits = static_cast<uint32_t>(v);
  // Negating as unsigned avoids signed overflow: for -2147483648 the bits 0x80000000 stay
  // 0x80000000, the smallest int.
  if (negative) bits = 0u - bits;
  value = static_cast<int>(bits);
  return true;
}

bool parse_tag(const char* text, size_t len, STag& tag) {
  // A caller may reuse one STag for many tags, so every field is reset before the first possible
  // failure.
  tag.name = std::string_view();
  tag.attributes.clear();
  tag.closing = false;
  tag.self_closing = false;
  tag.consumed = 0;
  if (len == 0 || text[0] != '<') return false;
  size_t i = 1;
  if (i < len && text[i] == '/') {
    tag.closing = true;
    ++i;
  }
  size_t name_start = i;
  while (i < len && !is_space(text[i]) && text[i] != '>' && !(text[i] == '/' && i + 1 < len && text[i + 1] == '>')) ++i;
  // Only the view is cut; i is already past the whole name, so the rest of a long name is not
  // taken for an attribute.
  tag.name = std::string_view(text + name_start, std::min(i - name_start, kMaxTagName));
  // Attributes: name, optional "=" and a value in quotes or bare.
  while (i < len) {
    while (i < len && is_space(text[i])) ++i;
    if (i >= len) return false;
    if (text[i] == '>') {
      tag.consumed = i + 1;
      return true;
    }
    if (text[i] == '/' && i + 1 < len && text[i + 1] == '>') {
      tag.self_closing = true;
      tag.consumed = i + 2;
      return true;
    }
    size_t key_start = i;
    while (i < len && !is_space(text[i]) && text[i] != '=' && text[i] != '>' &&
           !(text[i] == '/' && i + 1 < len && text[i + 1] == '>'))
      ++i;
    std::string_view key(text + key_start, i - key_start);
    while (i < len && is_space(text[i])) ++i;
    std::string_view value;
    if (i < len && text[i] == '=') {
      ++i;
      while (i < len && is_space(text[i])) ++i;
      if (i < len && (text[i] == '"' || text[i] == '\'')) {
        char quote = text[i++];
        // Only the opening quote character ends the value, so > and the other quote are plain text
        // here: t="x>y" gives x>y.
        size_t value_start = i;
        while (i < len && text[i] != quote) ++i;
        if (i >= len) return false;
        value = std::string_view(text + value_start, i - value_start);
        ++i;
      } else {
        size_t value_start = i;
        while (i < len && !is_space(text[i]) && text[i] != '>') ++i;
        value = std::string_view(text + value_start, i - value_start);
      }
    }
    if (key.empty()) {
      // A stray character such as a lone "/" or "=": skip it.
      if (i < len && text[i] != '>') ++i;
      continue;
    }
    tag.attributes.emplace_back(key, value);
  }
  return false;
}

}  // namespace TVO::Registry
