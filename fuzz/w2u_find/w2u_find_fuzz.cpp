// The client's side of the words-to-glossary index: a text, a click and
// flags from a request, run through FindGlossaries, the automatic
// glossaries, the filters and the client's order against a small index
// built once over the fixture glossaries (w2u_fixture_folder.h). Input:
// byte 0 flags (bit 0 whole text, bit 1 also-source), bytes 1-2 the click
// (signed, big-endian), byte 3 a wanted language, the rest the text in
// UTF-8.
#include "fuzz/w2u_damaged/w2u_fixture_folder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) {
    return 0;
  }
  W2UFuzz::SIndexFolder& folder = W2UFuzz::IndexFolder();
  const bool whole = (data[0] & 1) != 0;
  const bool alsoSource = (data[0] & 2) != 0;
  const int click = static_cast<int16_t>((data[1] << 8) | data[2]);
  const int language = static_cast<int8_t>(data[3]);
  const W2UFuzz::WString text = WideFromUtf8(std::string_view(reinterpret_cast<const char*>(data + 4), size - 4));
  W2UFuzz::FindAndOrder(folder, text, click, whole, language, alsoSource);
  return 0;
}
