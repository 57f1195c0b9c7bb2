// Block lists, ranges and rectangles from the input through the projections,
// line statistics and re-grouping of the Chinese recognizer. The input: a
// count of groups (2 bits), then for each its mark flag, a count of lines
// and per line a box and a count of character boxes (four signed 16-bit
// words a box); then the operations' ranges, modes, a rectangle and an
// array length. After each call the tree's links and counts are checked.
#include "ocr/hanzirec/projection.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The input read front to back; past its end every value is 0.
struct SInput {
  const uint8_t* at;
  const uint8_t* end;
  template <typename T>
  T Next() {
    T v{};
    const size_t left = static_cast<size_t>(end - at);
    if (left < sizeof v) {
      at = end;
      return v;
    }
    std::memcpy(&v, at, sizeof v);
    at += sizeof v;
    return v;
  }
  pixeltools::_MYRECT Box() {
    pixeltools::_MYRECT r{};
    r.left = Next<int16_t>(), r.top = Next<int16_t>(), r.right = Next<int16_t>(), r.bottom = Next<int16_t>();
    return r;
  }
};

// Every link of the tree agrees with its neighbour and parent, and the
// list's counts are what the walk finds.
void CheckTree(pixeltools::_BLIST& list) {
  uint32_t groups = 0, lines = 0, chars = 0;
  const pixeltools::_BNODE* previousGroup = nullptr;
  for (const pixeltools::_BNODE* g = list.pHead; g != nullptr; previousGroup = g, g = g->next) {
    if (g->prev != previousGroup) std::abort();
    ++groups;
    const pixeltools::_BNODE* previousLine = nullptr;
    for (const pixeltools::_BNODE* l = g->child; l != nullptr; previousLine = l, l = l->next) {
      if (l->parent != g || l->prev != previousLine) std::abort();
      ++lines;
      const pixeltools::_BNODE* previousChar = nullptr;
      for (const pixeltools::_BNODE* c = l->child; c != nullptr; previousChar = c, c = c->next) {
        if (c->parent != l || c->prev != previousChar) std::abort();
        if (++chars > pixeltools::_BLIST::kPoolNodes) std::abort();
      }
    }
  }
  if (groups != list.TotalGroups() || lines != list.TotalLines() || chars != list.TotalCharacters()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SInput in{data, data + size};
  pixeltools::_BLIST list{};
  if (list.Constructor(400, 100) == 0) return 0;
  std::vector<pixeltools::_BNODE*> allLines;
  const int32_t groups = in.Next<uint8_t>() % 4;
  pixeltools::_BNODE* previousGroup = nullptr;
  for (int32_t g = 0; g < groups; ++g) {
    const uint8_t flags = in.Next<uint8_t>();
    pixeltools::_BNODE* group = list.RequestGroup(previousGroup, nullptr, pixeltools::_MYRECT{0, 1000, 1000, 0, 0});
    if (group == nullptr) break;
    group->dwCustom = (flags & 1) != 0 ? 1002 : 1001;
    previousGroup = group;
    pixeltools::_BNODE* previousLine = nullptr;
    for (int32_t l = 0; l < (flags >> 1) % 4; ++l) {
      pixeltools::_BNODE* line = list.RequestLine(group, previousLine, nullptr, in.Box());
      if (line == nullptr) break;
      allLines.push_back(line);
      previousLine = line;
      pixeltools::_BNODE* previousChar = nullptr;
      const int32_t chars = in.Next<uint8_t>() % 16;
      for (int32_t c = 0; c < chars; ++c) {
        pixeltools::_BNODE* node = list.RequestCharacter(line, previousChar, nullptr, in.Box());
        if (node == nullptr) break;
        previousChar = node;
      }
    }
  }
  CheckTree(list);
  const int32_t x0 = in.Next<int16_t>(), x1 = in.Next<int16_t>(), limit = in.Next<int16_t>();
  for (const pixeltools::_BNODE* line : allLines) {
    (void)hanzirec::AVGGAP(line, x0, x1);
    (void)hanzirec::MaxGap(line, x0, x1);
    (void)hanzirec::AvMaxGap(line, limit);
    (void)hanzirec::AVGSIZE(line);
    (void)hanzirec::AVGSIZER(line, x0, x1);
    (void)hanzirec::MaxWidthHeight(line, x0, x1);
  }
  // A small image with the input's bits, a rectangle and an array.
  uint8_t header[40] = {40, 0, 0, 0, 32, 0, 0, 0, 16, 0, 0, 0, 1, 0, 1, 0};
  uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  std::vector<uint8_t> bits(4 * 16, 0xFF);
  const pixeltools::_MYRECT rect = in.Box();
  const size_t length = in.Next<uint8_t>() % 64;
  const int32_t mode = in.Next<uint8_t>() % 2;
  for (uint8_t& b : bits) b = in.Next<uint8_t>();
  const _BITMAPPTR image{header, palette, bits.data()};
  std::vector<int32_t> counts(length, 0);
  hanzirec::XY_Projection(image, rect, counts.data(), counts.size(), mode);
  hanzirec::Contour_Projection(image, rect, counts.data(), counts.size(), mode);
  const int32_t modes = in.Next<uint8_t>();
  if ((modes & 1) != 0) {
    (void)hanzirec::ProjectLineAndMergeCharacter(&list);
    CheckTree(list);
  }
  hanzirec::Gap_Merge(&list, (modes >> 1) % 4);
  CheckTree(list);
  (void)hanzirec::MergeByCharNo(&list, (modes >> 3) % 4);
  CheckTree(list);
  list.Destructor();
  return 0;
}
