#pragma once
// The small tag reader of the registry XML: one tag from its "<" to its first
// ">", with its name (cut to 39 characters) and its attributes. Names and
// values are views into the tag text, which must outlive them.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TVO::Registry {

inline constexpr size_t kMaxTagName = 39;

struct STag {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  bool closing = false;       // "</name>"
  bool self_closing = false;  // ends in "/>"
  size_t consumed = 0;        // up to and including ">"

  // The value of an attribute, names compared without regard to case.
  const std::string_view* attribute(const char* attr_name) const;
  // An attribute read as an optionally signed decimal or "0x" hexadecimal
  // number of fewer than 20 characters; false when absent or malformed.
  bool int_attribute(const char* attr_name, int& value) const;
};

// Reads the tag at text[0] == '<'; false when there is no '<' there, no '>'
// before len, or a quoted attribute value is not closed before the '>'.
bool parse_tag(const char* text, size_t len, STag& tag);

// Whole-text number reading shared by the XML readers: optional sign, "0x"
// hexadecimal or decimal, the value in 32 bits (hexadecimal up to 0xFFFFFFFF
// wraps). False on anything else.
bool parse_int_text(const char* text, size_t len, int& value);

bool equal_no_case(std::string_view a, const char* b);

// XML white space: space, tab, carriage return and line feed.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace TVO::Registry
