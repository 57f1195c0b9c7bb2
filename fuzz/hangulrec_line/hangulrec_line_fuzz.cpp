// Line images and block lists through the Korean line reader. The input: a
// mode byte (bit 0: group the image's components with the image tools
// rather than take the boxes given; bit 1: the classifier scripted by box
// rather than the real one over a valid template file), width and height
// (16 bits each, folded into 1..1024 and 1..96), the orientation (any byte),
// the rotated flag, the character-set word, a box count (16 bits, folded into
// 0..301) and that many boxes of four signed 16-bit words, then the image's
// bits. The tree must come back a valid line of character nodes with at
// most ten candidates each, and as many nodes as the list counts.
#include "fuzz/korean_model.h"
#include "ocr/cjkcore/cjk_rotation.h"
#include "ocr/hangulrec/line.h"
#include "ocr/shared/pixeltools_records.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

template <typename T>
T Next(const uint8_t*& p, const uint8_t* end) {
  T v{};
  if (end - p >= static_cast<ptrdiff_t>(sizeof v)) {
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
  } else {
    p = end;
  }
  return v;
}

// Codes the final rules and the punctuation step look for.
constexpr uint16_t kCodes[] = {0xA1B0, 0xB3B0, 0xE2B1, 0x2C, 0x27, 0x31, 0x2E, 0x28, 0x29, 0x2D,
                               0x22, 0x7D, 0x3A, 0x49, 0x6F, 0x56, 0xAFA1, 0xAEA1, 0x4A, 0x60};

bool Scripted(const pixeltools::_MYRECT& box, CharInfo&, _RECOGRESULT& r, const uint8_t*) {
  std::memset(&r, 0, sizeof r);
  const uint32_t h = static_cast<uint32_t>(box.left * 31 + box.right * 17 + box.top * 7 + box.bottom);
  r.wCount = static_cast<uint16_t>(1 + h % 3);
  for (int i = 0; i < r.wCount; ++i) {
    r.wCodes[i] = kCodes[(h / (i + 1)) % std::size(kCodes)];
    r.wDistances[i] = static_cast<uint16_t>(400 + (h * (i + 3)) % 2600);
  }
  return h % 11 != 0;
}

void CheckLine(const pixeltools::_BNODE* line) {
  for (const pixeltools::_BNODE* c = line->child; c != nullptr; c = c->next) {
    if (c->wCandNum > 10 || c->parent != line || c->type != pixeltools::BLOCK_CHARACTER) std::abort();
    if (c->next != nullptr && c->next->prev != c) std::abort();
    if (c->prev == nullptr && line->child != c) std::abort();
  }
}

uint32_t Characters(const pixeltools::_BNODE* head) {
  uint32_t n = 0;
  for (const pixeltools::_BNODE* g = head; g != nullptr; g = g->next)
    for (const pixeltools::_BNODE* l = g->child; l != nullptr; l = l->next)
      for (const pixeltools::_BNODE* c = l->child; c != nullptr; c = c->next) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool placed = [] {
    const std::vector<uint8_t>& model = FuzzKoreanModel();
    PutBesideLibrary("kocr", model.data(), model.size());
    return true;
  }();
  (void)placed;
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const uint8_t mode = Next<uint8_t>(p, end);
  const int32_t width = 1 + Next<uint16_t>(p, end) % 1024, height = 1 + Next<uint16_t>(p, end) % 96;
  const int32_t orientation = Next<int8_t>(p, end);
  const int32_t rotated = Next<uint8_t>(p, end) % 2;
  const uint16_t charSet = Next<uint16_t>(p, end);
  const int32_t boxes = Next<uint16_t>(p, end) % 302;
  uint8_t header[40] = {};
  header[0] = 40;
  for (int i = 0; i < 4; ++i)
    header[4 + i] = static_cast<uint8_t>(width >> (8 * i)), header[8 + i] = static_cast<uint8_t>(height >> (8 * i));
  header[12] = 1;
  header[14] = 1;
  const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<pixeltools::_MYRECT> given;
  if ((mode & 1) == 0)
    for (int32_t b = 0; b < boxes; ++b)
      given.push_back(pixeltools::_MYRECT{Next<int16_t>(p, end), Next<int16_t>(p, end), Next<int16_t>(p, end),
                                          Next<int16_t>(p, end), 0});
  std::vector<uint8_t> bits(static_cast<size_t>(cjkcore::RowBytes(width)) * height, 0xFF);
  for (size_t i = 0; i < bits.size() && p < end; ++i) bits[i] = *p++;

  // One list serves every input: constructed again it keeps its pool.
  static pixeltools::_BLIST list{};
  if (list.Constructor(1000, 500) == 0) return 0;
  pixeltools::_BNODE* line = nullptr;
  if ((mode & 1) != 0) {
    SEGMENTATION::_SETTINGS settings{};
    settings.wCharSet = charSet;
    if (Extract_Eight_Connected_Components(header, palette, bits.data(), &list) != 0 &&
        Noise_Filter1(header, palette, bits.data(), &list, 0, 0) != 0 &&
        Grouping(header, palette, bits.data(), &list, &settings, 17) != 0 && list.pHead != nullptr)
      line = list.pHead->child;
  } else {
    pixeltools::_BNODE* group = list.RequestGroup(nullptr, nullptr, pixeltools::_MYRECT{0, 0, 0, 0, 0});
    if (group != nullptr) {
      group->dwCustom = 1001u + (charSet & 1);
      line = list.RequestLine(group, nullptr, nullptr, group->rect);
    }
    pixeltools::_BNODE* prev = nullptr;
    for (const pixeltools::_MYRECT& r : given)
      if (line != nullptr) prev = list.RequestCharacter(line, prev, nullptr, r);
  }
  if (line != nullptr) {
    const hangulrec::ClassifyFn script = (mode & 2) != 0 ? hangulrec::ClassifyFn(Scripted) : hangulrec::ClassifyFn();
    hangulrec::ReadLine(_BITMAPPTR{header, palette, bits.data()}, &list, line, orientation, rotated, charSet,
                        static_cast<uint8_t>(mode >> 2), script, &hangulrec::SharedRules());
    CheckLine(line);
    if (Characters(list.pHead) != list.dwChars) std::abort();
  }
  return 0;
}
