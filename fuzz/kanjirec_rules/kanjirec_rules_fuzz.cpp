// Line states built from the input through the Japanese correction stages
// (re-segmentation, final check, understanding), with
// the path checked after every step: it must cover every block once, in
// line order, hold record indexes below 6n, and no state may fall. The
// input: orientation and rotated flag, a count of boxes (1 to 40), the
// kanji width and height, the character size and the height average, then
// per box its width, height, bottom and the step to the next box, then the
// block counts of the first path, then per run of 1 to 6 blocks a reading
// (an index into the codes the rules name, or a raw code) and a distance.
#include "ocr/kanjirec/rule_state.h"
#include "ocr/kanjirec/understand.h"

#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

const uint16_t kNamedCodes[] = {
    0xEA88, 0xF193, 0x4F8E, 0x6C8E, 0xDC8C, 0x5A98, 0xB58E, 0xAA94, 0xE38B, '0',    'o',    'O',    0x6A83, 0x6E83,
    0x5A81, '-',    '.',    ',',    '~',    'l',    '1',    'I',    '/',    ':',    'T',    'V',    's',    '8',
    0xDC81, 0xDD81, 0xA781, 0x4188, 0x6298, 0x6493, 0x6393, 0x9A92, 0xA498, 0xA698, 0x6D83, 0x4A83, 0x60,   0x4281,
    0x6381, 0x8C83, 0xB582, 0xA282, 0x7581, 0x7681, 0x4383, 0x6783, 0x6D8E, 0xA68E, 0x868D, 0xD494, 0xE682, 0xB182,
    '(',    ')',    0x5C,   't',    'L',    'y',    'H',    'M',    0x8083, 0x8D83, 0x7483, 0xD682, 0x6C90, 0};

class CBytes {
 public:
  CBytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t Next() { return p_ < end_ ? *p_++ : 0; }
  bool Empty() const { return p_ >= end_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CBytes in(data, size);
  const uint8_t mode = in.Next();
  const int32_t orientation = mode & 3, rotated = (mode >> 2) & 1;
  const int32_t count = 1 + in.Next() % 40;
  const int16_t kanjiWidth = static_cast<int16_t>(in.Next() % 64), kanjiHeight = static_cast<int16_t>(in.Next() % 64);
  const float charSize = static_cast<float>(in.Next() % 64), heightAverage = static_cast<float>(in.Next() % 64);
  std::vector<pixeltools::_MYRECT> boxes;
  int32_t left = 1;
  for (int32_t i = 0; i < count; ++i) {
    const int16_t w = static_cast<int16_t>(1 + in.Next() % 40), h = static_cast<int16_t>(1 + in.Next() % 48);
    const int16_t bottom = static_cast<int16_t>(in.Next() % 16);
    boxes.push_back(kanjirec::Box(static_cast<int16_t>(left), bottom, w, h));
    // The next box starts after this one's left; pieces may overlap.
    left = std::max(left + 1, left + w + static_cast<int8_t>(in.Next()) % 12);
  }
  kanjirec::CRuleState s(boxes, orientation, rotated);
  std::vector<int32_t> lengths;
  for (int32_t covered = 0; covered < count;) {
    const int32_t len = std::min(count - covered, 1 + in.Next() % 6);
    lengths.push_back(len);
    covered += len;
  }
  for (int32_t a = 0; a < count && !in.Empty(); ++a)
    for (int32_t b = a; b < std::min(count, a + 6); ++b) {
      const uint8_t pick = in.Next();
      uint16_t code = kNamedCodes[pick % (std::size(kNamedCodes) - 1)];
      if (pick >= 0xF0) code = static_cast<uint16_t>(in.Next() | in.Next() << 8);
      s.Read(a, b, code, static_cast<uint16_t>(in.Next() * 24));
    }
  if (!s.Path(lengths)) std::abort();
  s.Sizes(kanjiWidth, kanjiHeight);
  s->fCharSize = charSize;
  s->sfHeight.cx = heightAverage;
  const auto check = [&](const char* step) {
    const std::string why = s.Check();
    if (!why.empty()) {
      std::fprintf(stderr, "after %s: %s\n", step, why.c_str());
      std::abort();
    }
  };
  kanjirec::PostProcess(s.get());
  check("PostProcess");
  kanjirec::FinalCheck(s.get(), check);
  kanjirec::Understand(s.get(), check);
  return 0;
}
