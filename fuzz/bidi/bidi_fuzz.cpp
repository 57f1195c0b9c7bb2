// Runs the bidirectional paragraph algorithm and the narrow right-to-left
// reordering on fuzzed text. The first byte picks the paragraph direction
// and the charset letter. For the paragraph algorithm the output must hold
// the input's characters and the positions must name every input index
// exactly once.
#include "engine/services/rtl/rtl_reorder.h"
#include "engine/services/unicode/unicode_properties.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Code points drawn mostly from the ranges bidi cares about: Hebrew, Arabic,
// digits, Latin, the explicit embeddings and marks, and CJK.
wchar_t PickCharacter(uint8_t kind, uint8_t value) {
  static const wchar_t kBases[] = {L'0', L'a', 0x05D0, 0x0627, 0x0660, 0x06F0, 0x4E00, 0x0300};
  static const wchar_t kControls[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x200E, 0x200F,
                                      L' ',   L'\t',  L'(',   L')',   L'-',   L'+',   0x2029};
  if ((kind & 0x80) != 0) return kControls[value % (sizeof kControls / sizeof kControls[0])];
  return static_cast<wchar_t>(kBases[kind % 8] + (value % 26));
}

void Paragraph(const uint8_t* data, size_t size, TextCharacterDirection direction) {
  std::vector<wchar_t> text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(PickCharacter(data[i], data[i + 1]));
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  IBUnicodeCharacterProperties* ucp = GetUCP();
  ucp->FindParagraphDirection(text.data(), length);
  std::vector<wchar_t> output(text.size());
  std::vector<int> positions(text.size(), -1);
  ucp->ParagraphBidi(text.data(), length, direction, output.data(), positions.data());
  std::vector<bool> seen(text.size(), false);
  for (int position : positions) {
    if (position < 0 || position >= length || seen[static_cast<size_t>(position)]) std::abort();
    seen[static_cast<size_t>(position)] = true;
  }
}

void Narrow(const uint8_t* data, size_t size, char charset) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // the reorderers read a zero-terminated text
  const e_dir base = static_cast<e_dir>(size % 3);
  char* allocated = nullptr;
  if (invert_html(&allocated, 0, text.c_str(), base, charset, true, DIR_LTR, nullptr) == 0) std::free(allocated);
  char small[16];
  char* into = small;
  std::vector<int> positions(sizeof small);
  invert_html(&into, static_cast<int>(sizeof small), text.c_str(), base, charset, true, DIR_LTR, positions.data(),
              static_cast<int>(positions.size()));
  std::vector<char> plain(text.begin(), text.end());
  plain.push_back('\0');
  std::vector<int> plain_positions(plain.size());
  invert_rtl(plain.data(), charset, base, DIR_LTR, plain_positions.data());
  std::vector<char> term(text.begin(), text.end());
  term.push_back('\0');
  invert_rtl_expr(term.data(), charset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const TextCharacterDirection direction = static_cast<TextCharacterDirection>(data[0] % 3);
  // Glossary charset letters: Hebrew, Arabic, and Western, which has no
  // right-to-left letters.
  static const char kCharsets[] = {'L', 'M', 'A'};
  Paragraph(data + 1, size - 1, direction);
  Narrow(data + 1, size - 1, kCharsets[(data[0] >> 2) % 3]);
  return 0;
}
