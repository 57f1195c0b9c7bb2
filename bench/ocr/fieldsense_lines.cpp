// The corrections' half of fieldsense_compare.py: reads rendered lines (a
// 1-bit BMP and its box file each), turns each into the block list a
// recognizer leaves, with seeded look-alike confusions, runs
// Understanding_4_Lum on it and prints what the line reads afterwards, the
// confusions injected, removed and added, and the processor time of the
// corrections alone.
//
// usage: fieldsense_lines MANIFEST RATE ROUNDS [NODES]
//   MANIFEST  one line a rendered line: BMP, box file, character-set word
//             (decimal) and confusion seed, separated by tabs
//   RATE      the chance that a character with look-alikes is misread
//   ROUNDS    timed rounds over all lines; the median is printed
//   NODES     where to write, a line a node, every corrected line's nodes:
//             line number, code (hexadecimal, in the nodes' form), left,
//             bottom, right, top, first and second score, mark word
// Output: one line a rendered line: the text after the corrections (UTF-8),
// injected, removed, added, and 1 when the corrections changed the number of
// characters (their errors are then not counted); then "# lines-per-second R".

#include "ocr/fieldsense/fieldsense.h"
#include "testsupport/lineblocks/line_blocks.h"
#include "testsupport/linerender/line_image.h"

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SLine {
  linerender::SLineImage image;
  std::u32string text;
  uint32_t charSet = 0;
  uint32_t seed = 0;
};

bool ReadBoxes(const std::string& path, SLine* line) {
  std::ifstream in(path);
  if (!in) return false;
  std::string row;
  while (std::getline(in, row)) {
    if (row.empty() || row[0] == '#') continue;
    linerender::SCharBox b;
    unsigned index = 0, code = 0;
    char glyph[16];
    if (std::sscanf(row.c_str(), "%u U+%X %15s %d %d %d %d", &index, &code, glyph, &b.left, &b.bottom, &b.right,
                    &b.top) != 7)
      return false;
    b.index = index;
    b.code = code;
    line->image.boxes.push_back(b);
    // Characters without ink between two boxes were blanks.
    while (line->text.size() < index) line->text.push_back(U' ');
    line->text.push_back(code);
  }
  return true;
}

std::string ToUtf8(const std::vector<uint16_t>& codes, const char* codePage) {
  std::string bytes;
  for (uint16_t c : codes) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    if (c >= 256) bytes.push_back(static_cast<char>(c >> 8));
  }
  iconv_t cd = iconv_open("UTF-8", codePage);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = bytes.data();
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t toLeft = out.size();
  while (inLeft > 0 && iconv(cd, &in, &inLeft, &to, &toLeft) == static_cast<size_t>(-1)) {
    // A code the page does not hold: a replacement mark, and on.
    *to++ = '?';
    --toLeft;
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  out.resize(out.size() - toLeft);
  return out;
}

struct SBuilt {
  pixeltools::_BLIST list{};
  lineblocks::SBuiltLine line;
  SBuilt() { list.Constructor(2000, 500); }
  ~SBuilt() { list.Destructor(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: fieldsense_lines MANIFEST RATE ROUNDS [NODES]\n");
    return 2;
  }
  const double rate = std::atof(argv[2]);
  const int rounds = std::max(1, std::atoi(argv[3]));
  std::ifstream manifest(argv[1]);
  if (!manifest) {
    std::fprintf(stderr, "fieldsense_lines: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<SLine> lines;
  std::string row;
  while (std::getline(manifest, row)) {
    std::istringstream fields(row);
    std::string bmp, boxes, charSet, seed;
    if (!std::getline(fields, bmp, '\t') || !std::getline(fields, boxes, '\t') ||
        !std::getline(fields, charSet, '\t') || !std::getline(fields, seed, '\t'))
      continue;
    SLine line;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!linerender::ReadFileBytes(bmp, &bytes, &error) ||
        !linerender::DecodeBmp(bytes.data(), bytes.size(), &line.image, &error) || !ReadBoxes(boxes, &line)) {
      std::fprintf(stderr, "fieldsense_lines: %s: %s\n", bmp.c_str(), error.empty() ? "bad boxes" : error.c_str());
      return 1;
    }
    line.charSet = static_cast<uint32_t>(std::stoul(charSet));
    line.seed = static_cast<uint32_t>(std::stoul(seed));
    lines.push_back(std::move(line));
  }

  std::vector<lineblocks::SPackedImage> packed;
  for (const SLine& l : lines) packed.push_back(lineblocks::PackImage(l.image));
  auto build = [&](size_t i, SBuilt* b) {
    lineblocks::SBuildOptions options;
    options.charSet = lines[i].charSet;
    options.confusionRate = rate;
    options.seed = lines[i].seed;
    std::string error;
    if (!lineblocks::BuildBlocks(lines[i].image, lines[i].text, options, &b->list, &b->line, &error)) {
      std::fprintf(stderr, "fieldsense_lines: line %zu: %s\n", i + 1, error.c_str());
      std::exit(1);
    }
  };
  auto understand = [&](size_t i, SBuilt* b) {
    SEGMENTATION::_SETTINGS settings{};
    settings.wCharSet = static_cast<uint16_t>(lines[i].charSet);
    _BITMAPPTR pointer = packed[i].Pointer();
    Understanding_4_Lum(&pointer, lines[i].image.width, lines[i].image.height, &b->list, &settings, 0);
  };

  FILE* nodes = argc == 5 ? std::fopen(argv[4], "w") : nullptr;
  if (argc == 5 && !nodes) {
    std::fprintf(stderr, "fieldsense_lines: cannot write %s\n", argv[4]);
    return 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    SBuilt b;
    build(i, &b);
    understand(i, &b);
    for (const pixeltools::_BNODE* c = nodes ? b.line.line->child : nullptr; c; c = c->next)
      std::fprintf(nodes, "%zu %04X %d %d %d %d %u %u %u\n", i, c->wCandCode[0], c->rect.left, c->rect.bottom,
                   c->rect.right, c->rect.top, c->wCandScore[0], c->wCandScore[1], c->dwCustom2);
    const std::vector<uint16_t> codes = lineblocks::LineCodes(b.line.line);
    std::vector<uint16_t> read;
    for (uint16_t c : codes)
      if (c != 0x20) read.push_back(c);
    size_t removed = 0, added = 0;
    const bool changed = read.size() != b.line.truth.size();
    if (!changed) {
      for (size_t k = 0; k < read.size(); ++k) {
        const bool right = read[k] == b.line.truth[k];
        if (b.line.confused[k] && right) ++removed;
        if (!b.line.confused[k] && !right) ++added;
      }
    }
    std::printf("%s\t%zu\t%zu\t%zu\t%d\n", ToUtf8(codes, lineblocks::CodePageOf(lines[i].charSet)).c_str(),
                b.line.confusions, removed, added, changed ? 1 : 0);
  }

  if (nodes) std::fclose(nodes);

  // Timed: the corrections alone, on lists built before the clock starts.
  std::vector<double> rates;
  for (int r = 0; r < rounds; ++r) {
    std::vector<SBuilt> built(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) build(i, &built[i]);
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    for (size_t i = 0; i < lines.size(); ++i) understand(i, &built[i]);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
    rates.push_back(static_cast<double>(lines.size()) / std::max(seconds, 1e-9));
  }
  std::sort(rates.begin(), rates.end());
  std::printf("# lines-per-second %.1f\n", rates[rates.size() / 2]);
  return 0;
}
