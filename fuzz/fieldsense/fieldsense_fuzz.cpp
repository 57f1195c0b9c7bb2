// Groups, lines and characters come from the input: a header byte per node
// says what it is (a new group, a line, an end-marker line, a character or a
// space), then its box, marks and 0 to 10 candidate codes of any code page.
// The list goes through Understanding_4_Lum for every character set and
// orientation, each on a fresh copy. After each run a checker walks the list:
// every link agrees with its neighbour's, every child names its parent, no
// candidate count passes 10 and the list's counts match what is linked.
#include "ocr/fieldsense/fieldsense.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

constexpr int kWidth = 96, kHeight = 40;
constexpr uint16_t kSets[] = {0x0200, 0x0300, 0x0400, 0x0500, 0x0600, 0x0700, 0x0800, 0x0900, 0x0A00, 0x0B00, 0x0C00};

struct SReader {
  const uint8_t* p;
  size_t left;
  uint8_t Byte() {
    if (!left) return 0;
    --left;
    return *p++;
  }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
};

_MYRECT ReadBox(SReader& in) {
  const int left = in.Byte() % (kWidth + 8) - 4, bottom = in.Byte() % (kHeight + 8) - 4;
  const int w = in.Byte() % 48, h = in.Byte() % 48;
  // Now and then a box turned inside out.
  const bool flipped = (w & 31) == 31;
  return {static_cast<int16_t>(left), static_cast<int16_t>(bottom + h), static_cast<int16_t>(flipped ? left - 3 : left + w),
          static_cast<int16_t>(bottom), 0};
}

void Build(const uint8_t* data, size_t size, _BLIST& list) {
  SReader in{data, size};
  _BNODE* group = nullptr;
  _BNODE* line = nullptr;
  _BNODE* lastGroup = nullptr;
  _BNODE* lastLine = nullptr;
  _BNODE* lastChar = nullptr;
  for (int nodes = 0; in.left && nodes < 600; ++nodes) {
    const uint8_t kind = in.Byte();
    const _MYRECT box = ReadBox(in);
    if (!group || kind % 16 == 0) {
      group = list.RequestGroup(lastGroup, nullptr, box);
      if (!group) return;
      group->dwCustom = (kind & 0x40) ? 1001 : (kind & 0x20) ? 1002 : 0;
      lastGroup = group;
      line = lastLine = lastChar = nullptr;
      continue;
    }
    if (!line || kind % 16 == 1 || kind % 16 == 2) {
      line = list.RequestLine(group, lastLine, nullptr, box);
      if (!line) return;
      line->wAttr = (kind & 0x80) ? 64 : 128;
      if (kind % 16 == 2) line->dwCustom = 0x7FFFFFFF;
      lastLine = line;
      lastChar = nullptr;
      continue;
    }
    _BNODE* c = list.RequestCharacter(line, lastChar, nullptr, box);
    if (!c) return;
    lastChar = c;
    if (kind % 16 == 3) {
      c->type = pixeltools::BLOCK_SPACE;
      c->wCandCode[0] = 0x20;
      c->wCandNum = 1;
      continue;
    }
    c->dwCustom2 = (kind & 0x20) ? 69 : 0;
    c->dwMark2 = (kind & 0x40) ? 1 : 0;
    c->wCandNum = static_cast<uint16_t>(in.Byte() % 11);
    for (int i = 0; i < c->wCandNum; ++i) {
      const uint8_t form = in.Byte();
      // Mostly the codes the rules look at; otherwise any code.
      static constexpr uint16_t kLikely[] = {'0', 'o', 'O', '1', 'l', 'I', '|', '.', ',', '-', '\'', 'a', 'A', 'c',
                                             'P', 'g', '5', 0xE0, 0xA3A1, 0xF0A1, 0xBBD2, 0xFEB6, 0x5A81, 0xDBA1};
      c->wCandCode[i] = form < 128 ? kLikely[form % (sizeof kLikely / sizeof kLikely[0])] : in.Word();
      c->wCandAux[i] = in.Byte();
      c->wCandScore[i] = in.Byte();
    }
  }
}

void Check(_BLIST& list) {
  uint32_t groups = 0, lines = 0, chars = 0;
  for (_BNODE* g = list.GetHead(); g; g = g->next) {
    ++groups;
    if (g->next && g->next->prev != g) std::abort();
    for (_BNODE* l = g->child; l; l = l->next) {
      ++lines;
      if (l->parent != g || (l->next && l->next->prev != l) || (l == g->child && l->prev)) std::abort();
      for (_BNODE* c = l->child; c; c = c->next) {
        ++chars;
        if (c->parent != l || (c->next && c->next->prev != c) || (c == l->child && c->prev)) std::abort();
        if (c->wCandNum > 10) std::abort();
        if (chars > 70000) std::abort();
      }
    }
  }
  if (groups != list.TotalGroups() || lines != list.TotalLines() || chars != list.TotalCharacters()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(48 + static_cast<size_t>((kWidth + 31) / 32 * 4) * kHeight, 0xFF);
  pixeltools::BITMAPINFOHEADER header{40, kWidth, kHeight, 1, 1, 0, 0, 0, 0, 2, 2};
  std::memcpy(image.data(), &header, sizeof header);
  // Ink from the input's bytes, so that split strokes find columns of ink.
  for (size_t i = 48; i < image.size(); ++i) image[i] = size ? data[i % size] : 0xFF;
  _BITMAPPTR ptr{image.data(), image.data() + 40, image.data() + 48};
  const uint8_t flags = size ? data[0] : 0;
  for (uint16_t set : kSets)
    for (uint8_t orientation = 0; orientation < 4; ++orientation) {
      _BLIST list{};
      if (!list.Constructor(1000, 500)) return 0;
      Build(data, size, list);
      SEGMENTATION::_SETTINGS settings{};
      settings.wCharSet = static_cast<uint16_t>(set | (flags & 0x40));
      settings.wFlags = (flags & 0x80) ? 0x8000 : 0;
      Understanding_4_Lum(&ptr, kWidth, kHeight, &list, &settings, orientation);
      Check(list);
      list.Destructor();
    }
  return 0;
}
