// Checks an arbitrary word dictionary image as the spell fixer maps it and,
// when it passes, matches every word of the input against it and fixes a
// line holding the words, one node per byte.
//
// Input: a 32-bit little-endian length n, then n bytes of dictionary image
// (fewer when the input ends), then words separated by line feeds. Every
// stored word must be found; the line must keep its nodes linked, each one
// a character of the line.
#include "ocr/fieldsense/spell_fix.h"
#include "platform/files/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void FixLine(const std::string& text, fieldsense::SpellDictionary dictionary) {
  pixeltools::_BLIST list{};
  if (list.Constructor(600, 300) == 0) return;
  pixeltools::_BNODE* group = list.RequestGroup(nullptr, nullptr, pixeltools::_MYRECT{0, 40, 30000, 0, 0});
  pixeltools::_BNODE* line = list.RequestLine(group, nullptr, nullptr, pixeltools::_MYRECT{0, 30, 30000, 0, 0});
  pixeltools::_BNODE* last = nullptr;
  int16_t x = 0;
  for (size_t i = 0; i < text.size() && i < 256; ++i, x = static_cast<int16_t>(x + 11)) {
    last = list.RequestCharacter(line, last, nullptr, pixeltools::_MYRECT{x, 20, static_cast<int16_t>(x + 9), 0, 0});
    if (last == nullptr) break;
    last->wCandNum = 1;
    last->wCandCode[0] = static_cast<uint8_t>(text[i] == '\n' ? ' ' : text[i]);
  }
  fieldsense::SpellChk(line, list, dictionary);
  const pixeltools::_BNODE* previous = nullptr;
  for (const pixeltools::_BNODE* n = line->child; n != nullptr; n = n->next) {
    if (n->prev != previous || n->parent != line || n->type != pixeltools::BLOCK_CHARACTER) std::abort();
    previous = n;
  }
  list.Destructor();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t want = GetLeU32(data);
  const size_t n = want < size - 4 ? want : size - 4;
  // A buffer of its own, so that reads past the image's end are caught.
  const std::vector<uint8_t> bytes(data + 4, data + 4 + n);
  const std::string words(reinterpret_cast<const char*>(data + 4 + n), size - 4 - n);
  SWordImage image;
  const bool open = fieldsense::OpenSpellChkDict(bytes.data(), static_cast<uint32_t>(bytes.size()), &image);
  const fieldsense::SpellDictionary dictionary = open ? &image : nullptr;
  StrCandType candidates[kMaxSpellCandidates];
  size_t at = 0;
  while (at <= words.size()) {
    size_t end = words.find('\n', at);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(at, end - at);
    at = end + 1;
    if (word.find('\0') != std::string::npos) continue;
    int32_t count = 0;
    const int32_t r = fieldsense::StrMatch(word.c_str(), candidates, count, dictionary);
    if (r < -1 || r > 2 || count < 0 || count > kMaxSpellCandidates || (r > 0 && count == 0)) std::abort();
  }
  FixLine(words, dictionary);
  if (!open) return 0;
  // Every stored word is found.
  const uint32_t area = GetLeU32(bytes.data() + 4);
  for (int32_t length = 2; length <= 30; ++length) {
    const uint32_t start = GetLeU32(bytes.data() + 4 * length), stop = GetLeU32(bytes.data() + 4 * (length + 1));
    for (uint32_t w = start; w + static_cast<uint32_t>(length) <= stop; w += static_cast<uint32_t>(length)) {
      const std::string stored(reinterpret_cast<const char*>(bytes.data() + area + w), static_cast<size_t>(length));
      if (stored.find('\0') != std::string::npos) continue;
      if (fieldsense::WordSearch(stored.c_str(), 0, dictionary) != 1) std::abort();
    }
  }
  return 0;
}
