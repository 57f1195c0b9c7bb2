#pragma once
// The stored form of a glossary's conjugation rules (binary property 60):
// a little-endian 32-bit structure count N, N + 1 little-endian 32-bit
// offsets from the start of the blob (entry N is the blob's length), then
// the rule text of every structure, each byte XORed with one key byte. The
// reader and the writer share the key here.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint8_t kConjugationRulesKey = 0xA7;
// Glossary properties of the rules blob and of the titles table.
inline constexpr uint16_t kConjugationRulesProperty = 60;
inline constexpr uint16_t kConjugationTitlesProperty = 59;

// The blob holding the structures' rule texts, in order.
inline std::string EncodeConjugationRules(const std::vector<std::string>& structures) {
  const auto count = static_cast<uint32_t>(structures.size());
  std::string blob;
  auto put = [&blob](uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      blob += static_cast<char>((value >> shift) & 0xFF);
    }
  };
  put(count);
  uint32_t offset = 4 * (count + 2);
  for (const std::string& text : structures) {
    put(offset);
    offset += static_cast<uint32_t>(text.size());
  }
  put(offset);
  for (const std::string& text : structures) {
    for (char c : text) {
      blob += static_cast<char>(static_cast<uint8_t>(c) ^ kConjugationRulesKey);
    }
  }
  return blob;
}
