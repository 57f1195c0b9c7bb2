#pragma once
// The work of tvo-textconv, apart from its command line: naming code pages,
// converting a text between two of them, and showing the engine's case rule.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace textconv {

// A code page given as its number ("1252") or its converter name ("CP1252",
// "utf-8", "cp936"); none for anything else.
std::optional<uint32_t> ParseCodePage(const std::string& text);

struct SCodePageInfo {
  uint32_t codePage;
  std::string name;
  bool available;  // its converters open on this machine
};
std::vector<SCodePageInfo> ListCodePages();

struct SConversion {
  std::string output;
  // Bytes that did not decode (dropped) and characters that have no form in
  // the target (written as "?"); both are losses.
  bool undecodableInput = false;
  bool unmappableOutput = false;
  std::string error;  // set when the conversion could not be done at all
};

SConversion ConvertText(const std::string& input, uint32_t from, uint32_t to);

// Every line of the text with its upper- and lower-cased forms by the
// engine's rule, written in the target code page.
SConversion ShowCaseRule(const std::string& input, uint32_t from, uint32_t to);

// Bytes as two-digit upper-case hexadecimal numbers, 16 to a line.
std::string HexDump(const std::string& bytes);

}  // namespace textconv
