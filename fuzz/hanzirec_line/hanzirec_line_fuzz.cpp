// Line images, block trees, orientations and flags through the Chinese line
// reader. The input: width and height (16 bits each), the bit count, the
// orientation (0 to 3), the rotated flag, the character-set word, the two
// extended-set flags, the GB flag, a count of boxes (8 bits) and that many
// boxes of four signed 16-bit words, then the image's bits. The tree must
// come back a line of character nodes with at most ten candidates each and
// no more nodes than it had; a header the reader refuses must leave the
// tree as it was.
#include "fuzz/chinese_model.h"
#include "ocr/cjkcore/cjk_rotation.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename T>
T TakeValue(const uint8_t*& p, const uint8_t* end) {
  T v{};
  if (end - p >= static_cast<ptrdiff_t>(sizeof v)) {
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
  } else {
    p = end;
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool placed = [] {
    for (const hanzirec::ESet set : {hanzirec::ESet::kGb, hanzirec::ESet::kBig5}) {
      const std::vector<uint8_t>& model = FuzzChineseModel(set);
      WriteFuzzMemoryFile("/tvo_hanzirec_fuzz", FuzzChineseModelName(set), model.data(), model.size());
      // Phrase files of the set's size whose first rows list a few
      // characters, so that the phrase check reads rows.
      const bool gb = set == hanzirec::ESet::kGb;
      std::vector<uint8_t> rows(static_cast<size_t>(gb ? hanzirec::kGbPhraseRows : hanzirec::kBig5PhraseRows) * 72, 0);
      for (size_t row = 0; row < 94; ++row) {
        rows[row * 72] = gb ? 0xB0 : 0xA4;
        rows[row * 72 + 1] = static_cast<uint8_t>((gb ? 0xA1 : 0x40) + row % 60);
      }
      for (const char* kind : {"b", "f"}) {
        const std::string name = std::string(kind) + (gb ? "phrase.gbk" : "phrase.big");
        WriteFuzzMemoryFile("/tvo_hanzirec_fuzz", name.c_str(), rows.data(), rows.size());
      }
    }
    hanzirec::FreeDatabase();
    szPath = "/tvo_hanzirec_fuzz/";
    return true;
  }();
  (void)placed;
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const int32_t width = TakeValue<uint16_t>(p, end) % 2049, height = TakeValue<uint16_t>(p, end) % 257;
  const uint8_t bitCount = TakeValue<uint8_t>(p, end) % 2 == 0 ? 1 : 8;
  const int32_t orientation = TakeValue<uint8_t>(p, end) % 4;
  const int32_t rotated = TakeValue<uint8_t>(p, end) % 2;
  const uint16_t charSet = TakeValue<uint16_t>(p, end);
  const uint8_t extSet = TakeValue<uint8_t>(p, end), extSet2 = TakeValue<uint8_t>(p, end);
  const uint8_t gb = TakeValue<uint8_t>(p, end) % 2;
  const int32_t boxes = TakeValue<uint8_t>(p, end);
  uint8_t header[40] = {};
  header[0] = 40;
  for (int i = 0; i < 4; ++i)
    header[4 + i] = static_cast<uint8_t>(width >> (8 * i)), header[8 + i] = static_cast<uint8_t>(height >> (8 * i));
  header[12] = 1;
  header[14] = bitCount;
  const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits(static_cast<size_t>(cjkcore::RowBytes(std::max(width, 1))) * std::max(height, 1), 0xFF);
  pixeltools::_BLIST list{};
  if (list.Constructor(400, 100) == 0) return 0;
  pixeltools::_BNODE* group = list.RequestGroup(nullptr, nullptr, pixeltools::_MYRECT{0, 0, 0, 0, 0});
  pixeltools::_BNODE* line = list.RequestLine(group, nullptr, nullptr, group->rect);
  group->dwCustom = 1001u + (charSet & 1);
  pixeltools::_BNODE* prev = nullptr;
  for (int32_t b = 0; b < boxes; ++b) {
    pixeltools::_MYRECT r{TakeValue<int16_t>(p, end), TakeValue<int16_t>(p, end), TakeValue<int16_t>(p, end),
                          TakeValue<int16_t>(p, end), 0};
    prev = list.RequestCharacter(line, prev, nullptr, r);
  }
  for (size_t i = 0; i < bits.size() && p < end; ++i) bits[i] = *p++;
  const uint32_t before = list.dwChars;
  hanzirec::RecogLine(header, palette, bits.data(), &list, line, orientation, rotated, charSet, extSet, extSet2, gb, 0);
  uint32_t children = 0;
  for (pixeltools::_BNODE* c = line->child; c != nullptr; c = c->next, ++children) {
    if (c->wCandNum > 10 || c->parent != line || c->type != pixeltools::BLOCK_CHARACTER) std::abort();
    if (c->next != nullptr && c->next->prev != c) std::abort();
  }
  if (children != list.dwChars || children > before) std::abort();
  const bool refused = bitCount != 1 || width == 0 || height == 0;
  if (refused && children != before) std::abort();
  list.Destructor();
  return 0;
}
