// How often the grouping keeps the scanned line: seeded rendered lines of
// Latin, Greek, Japanese and Korean text with parts of the neighbouring
// lines, specks, rules, bars and border pieces go through the pipeline's
// 1-bpp steps; the kept line must hold every character of the scanned line
// and no ink of its neighbours. Prints the rates per character set and the
// failing kinds. Usage: pixeltools_grouping_accuracy [fixtures per set] [seed]
// PIXELTOOLS_ACCURACY_DUMP=<set>:<index> writes that fixture to fixture.bmp
// and prints its truth and kept boxes; with PIXELTOOLS_ACCURACY_STAGES set as
// well it prints the lines after each grouping stage. Boxes are in image rows
// counted from the bottom. PIXELTOOLS_ACCURACY_FILE=<image.bmp>[:<char set>]
// prints the stages of a 1-bpp line image as the pipeline groups it (its
// noise filter sizes and the layout of a right-handed free-direction pass;
// the char set in hexadecimal, 0x0600 when left out) and nothing else.

#include "ocr/pixeltools/components.h"
#include "ocr/pixeltools/grouping.h"
#include "ocr/pixeltools/grouping_fixture.h"
#include "testsupport/linerender/line_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct SFont {
  const char* path;
  int32_t face;
};

struct SCharSet {
  const char* name;
  uint16_t word;
  std::vector<SFont> fonts;
  std::vector<std::u32string> words;
  const char32_t* joiner;
};

const std::vector<SCharSet>& CharSets() {
  static const std::vector<SCharSet> sets = {
      {"Latin", 0x0600,
       {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0},
        {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 0},
        {"/usr/share/fonts/truetype/freefont/FreeSans.ttf", 0}},
       {U"the", U"scanned", U"line", U"of", U"printed", U"text", U"pen", U"reads", U"quickly", U"words,", U"jump",
        U"over", U"lazy", U"dogs.", U"Page", U"42", U"(brackets)", U"high-quality", U"Zebra", U"yield", U"gift"},
       U" "},
      {"Greek", 0x1A00,
       {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0},
        {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", 0},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0}},
       {U"καλημέρα", U"κόσμε", U"η", U"γραμμή", U"του", U"κειμένου", U"διαβάζει", U"ψηφία", U"λέξεις,", U"ξένος",
        U"φως.", U"Αθήνα", U"ζωή", U"θάλασσα", U"12"},
       U" "},
      {"Japanese", 0x04D0,
       {{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
        {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0}},
       {U"日本語", U"の", U"文章", U"を", U"読む", U"。", U"ペン", U"スキャナ", U"で", U"行", U"が", U"見える", U"、",
        U"東京", U"漢字", U"かな"},
       U""},
      {"Korean", 0x05D0,
       {{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 1},
        {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 1}},
       {U"한국어", U"문장", U"을", U"읽는", U"펜", U"스캐너", U"입니다.", U"글자", U"가", U"보인다", U"서울", U"하늘"},
       U" "},
  };
  return sets;
}

std::u32string Words(const SCharSet& set, std::mt19937& random, int32_t count) {
  std::uniform_int_distribution<size_t> pick(0, set.words.size() - 1);
  std::u32string text;
  for (int32_t i = 0; i < count; ++i) {
    if (i) text += set.joiner;
    text += set.words[pick(random)];
  }
  return text;
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18)), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) out += Utf8(c);
  return out;
}

// True when a character of the line covers b as the scoring counts it: b's
// centre row crosses the character's box, which overlaps b's.
bool Covers(const pixeltools::_BNODE* line, const linerender::SCharBox& b) {
  const int32_t cy = (b.bottom + b.top) / 2;
  for (const pixeltools::_BNODE* c = line->child; c; c = c->next) {
    const pixeltools::_MYRECT& r = c->rect;
    if (r.left <= b.right && r.right >= b.left && cy >= r.bottom && cy <= r.top) return true;
  }
  return false;
}

bool Present(const pixeltools::_BLIST& list, const linerender::SCharBox& b) {
  for (const pixeltools::_BNODE* g = list.pHead; g; g = g->next)
    for (const pixeltools::_BNODE* l = g->child; l; l = l->next)
      if (Covers(l, b)) return true;
  return false;
}

// Runs the grouping's stages one by one, in the driver's order, calling
// after(stage, list) after each. "chaining" includes the join of stacked
// pieces and the second tail removal that run before the characters are
// chained; "choice" is the choice of the scanned line, after which only the
// first line of the first group counts.
template <typename F>
void RunStages(pixeltools::CHDBitmap* image, uint16_t charSet, F after, int32_t layout = 17, int16_t noise = 0) {
  using namespace pixeltools;
  _BLIST list{};
  if (!list.Constructor(1000, 500)) return;
  const auto* h = reinterpret_cast<const uint8_t*>(image->pHeader);
  const auto* p = reinterpret_cast<const uint8_t*>(image->pPalette);
  SEGMENTATION::_SETTINGS settings{};
  settings.wCharSet = charSet;
  if (Extract_Eight_Connected_Components(h, p, image->pBits, &list)) {
    after("components", list);
    Noise_Filter1(h, p, image->pBits, &list, noise, noise);
    after("noise-filter", list);
    CGroupingLumenta g(image);
    g.settings = &settings;
    g.layout = layout;
    g.charSetGroup = static_cast<uint16_t>(charSet & 0xFF00);
    g.settingsFlags = 0;
    g.charSetWord = charSet;
    CRemoveNoiseFilter filter(image);
    filter.DeleteNoiseLine(list);
    after("size-filter", list);
    g.RemoveTailNoiseBlock(list);
    after("tail", list);
    g.Primary_Merge(list);
    after("merge", list);
    g.Primary_Grouping_4_Lum1(list);
    after("chaining", list);
    g.ProjectLineAndMergeCharacter(list);
    after("projection", list);
    if (charSet & ~0xC0u) g.Cut_Connect_Char(list, image);
    after("cut", list);
    g.DeleteNoiseLine(list);
    after("small-lines", list);
    g.FindRealGroup(list);
    after("choice", list);
    g.RemoveNoise(list);
    after("final-noise", list);
  }
  list.Destructor();
}

// Names for each lost character the stage after which no character of the
// list covers it any more, with where the character starts (per cent of the
// width).
std::string LostAt(pixeltools::CHDBitmap* image, uint16_t charSet, const std::vector<linerender::SCharBox>& lost,
                   std::string* firstStage) {
  std::vector<std::string> where(lost.size());
  RunStages(image, charSet, [&](const char* stage, const pixeltools::_BLIST& list) {
    const bool firstLineOnly = std::string(stage) == "choice" || std::string(stage) == "final-noise";
    for (size_t i = 0; i < lost.size(); ++i) {
      if (!where[i].empty()) continue;
      const bool present = firstLineOnly ? list.pHead && list.pHead->child && Covers(list.pHead->child, lost[i])
                                         : Present(list, lost[i]);
      if (!present) where[i] = stage;
    }
  });
  // A character the stages' test still finds after the last stage failed
  // only the scoring's own test; it counts as lost at the end.
  for (std::string& w : where)
    if (w.empty()) w = "final-noise";
  std::string out;
  if (!where.empty()) *firstStage = where[0];
  for (size_t i = 0; i < lost.size(); ++i)
    out += " " + Utf8(lost[i].code) + "@" + std::to_string(100 * lost[i].left / image->pHeader->biWidth) + "%:" + where[i];
  return out;
}

// Prints the groups and lines with their character boxes (left, bottom,
// right, top) after each stage from the chaining on, to follow one fixture
// through the grouping.
void PrintStages(pixeltools::CHDBitmap* image, uint16_t charSet, int32_t layout = 17, int16_t noise = 0) {
  RunStages(image, charSet, [](const char* stage, const pixeltools::_BLIST& list) {
    const std::string name = stage;
    if (name != "merge" && name != "chaining" && name != "projection" && name != "cut" && name != "small-lines" &&
        name != "choice" && name != "final-noise")
      return;
    std::printf("after %s:\n", stage);
    int32_t gi = 0;
    for (const pixeltools::_BNODE* g = list.pHead; g; g = g->next, ++gi) {
      int32_t li = 0;
      for (const pixeltools::_BNODE* l = g->child; l; l = l->next, ++li) {
        const pixeltools::_MYRECT& r = l->rect;
        std::printf("  group %d line %d [%d %d %d %d]:", gi, li, r.left, r.bottom, r.right, r.top);
        for (const pixeltools::_BNODE* c = l->child; c; c = c->next)
          std::printf(" (%d %d %d %d)", c->rect.left, c->rect.bottom, c->rect.right, c->rect.top);
        std::printf("\n");
      }
    }
  }, layout, noise);
}

// The stages of one line image file, grouped as the pipeline groups it.
int PrintFileStages(const std::string& arg) {
  const size_t colon = arg.rfind(':');
  const std::string path = colon == std::string::npos ? arg : arg.substr(0, colon);
  const uint16_t charSet =
      colon == std::string::npos ? 0x0600 : static_cast<uint16_t>(std::strtoul(arg.c_str() + colon + 1, nullptr, 16));
  std::vector<uint8_t> bytes;
  linerender::SLineImage line;
  std::string error;
  if (!linerender::ReadFileBytes(path, &bytes, &error) || !linerender::DecodeBmp(bytes.data(), bytes.size(), &line, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  auto image = pixeltools::test::FromLineImage(line);
  if (!image) {
    std::fprintf(stderr, "%s: no memory for a %d x %d image\n", path.c_str(), line.width, line.height);
    return 1;
  }
  PrintStages(image.get(), charSet, 19, 2);
  return 0;
}

// The longest start of a neighbouring line, cut at a word's end (at any
// character for text without spaces), whose ink ends at column right or
// before; one space when not even the first word fits.
std::u32string EndBefore(const linerender::CLineRenderer& renderer, const std::u32string& line,
                         const linerender::SRenderOptions& o, int32_t right, bool byWords) {
  linerender::SRenderOptions plain;
  plain.pixelSize = o.pixelSize;
  plain.margin = o.margin;
  linerender::SLineImage image;
  std::string error;
  if (!renderer.Render(line, plain, &image, &error)) return U" ";
  size_t fits = line.size();  // characters before the first one that reaches past right
  for (const linerender::SCharBox& b : image.boxes)
    if (b.right > right) fits = std::min<size_t>(fits, b.index);
  if (fits == line.size()) return line;
  if (byWords) {
    while (fits > 0 && line[fits] != U' ') --fits;
  }
  while (fits > 0 && line[fits - 1] == U' ') --fits;
  return fits ? line.substr(0, fits) : U" ";
}

// The larger of the two neighbours' visible ink heights (rows holding ink of
// the rendering with neighbours but not of the one without), in per cent of
// the scanned line's ink height.
int32_t NeighbourShare(const linerender::SLineImage& full, const linerender::SLineImage& alone) {
  int32_t lineTop = 0, lineBottom = full.height;
  for (const linerender::SCharBox& b : full.boxes) {
    lineTop = std::max(lineTop, static_cast<int32_t>(b.top));
    lineBottom = std::min(lineBottom, static_cast<int32_t>(b.bottom));
  }
  if (lineTop < lineBottom) return 0;
  int32_t aboveLow = full.height, belowHigh = -1;
  for (int32_t y = 0; y < full.height; ++y)
    for (int32_t x = 0; x < full.width; ++x)
      if (full.IsInk(x, y) && !alone.IsInk(x, y)) {
        if (2 * y > lineTop + lineBottom) aboveLow = std::min(aboveLow, y);
        else belowHigh = std::max(belowHigh, y);
        break;
      }
  const int32_t visible = std::max(full.height - aboveLow, belowHigh + 1);
  return 100 * visible / (lineTop - lineBottom + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* file = std::getenv("PIXELTOOLS_ACCURACY_FILE")) return PrintFileStages(file);
  const int32_t perSet = argc > 1 ? std::atoi(argv[1]) : 55;
  const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 29;
  if (perSet < 1) return 2;
  std::printf("%-9s %5s %5s %7s %9s %10s %12s\n", "set", "lines", "ok", "rate", "missing", "neighbour", "extras kept");
  int32_t total = 0, totalOk = 0;
  for (const SCharSet& set : CharSets()) {
    std::mt19937 random(seed ^ set.word);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int32_t ok = 0, missing = 0, neighbour = 0, extras = 0, lines = 0;
    // The same counts over the fixtures whose neighbours show at most 75 % of
    // a line's height (a partial neighbour, as a pen's window shows it).
    int32_t partialLines = 0, partialOk = 0;
    std::vector<std::string> failures;
    std::map<std::string, int32_t> kindCounts;  // failing fixtures by kind
    for (int32_t i = 0; i < perSet; ++i) {
      const SFont& font = set.fonts[static_cast<size_t>(i) % set.fonts.size()];
      linerender::CLineRenderer renderer;
      std::string error;
      if (!renderer.Open(font.path, font.face, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      linerender::SRenderOptions o;
      o.pixelSize = 26 + static_cast<int32_t>(unit(random) * 20);
      o.seed = seed + static_cast<uint32_t>(i);
      o.margin = o.pixelSize / 3;
      if (unit(random) < 0.8) o.above = Words(set, random, 6);
      if (unit(random) < 0.8) o.below = Words(set, random, 6);
      // A pen's window cuts the neighbouring lines: besides the margin, up to
      // half an em of each shows, so a neighbour shows about a quarter to
      // three quarters of its height, never a whole line.
      o.neighbourExtent = static_cast<int32_t>(unit(random) * o.pixelSize / 2);
      std::string kinds;
      if (unit(random) < 0.5) o.specks = 3 + static_cast<int32_t>(unit(random) * 8), kinds += " specks";
      if (unit(random) < 0.25) o.rule = true, kinds += " rule";
      if (unit(random) < 0.25) o.borderPieces = true, kinds += " border";
      if (unit(random) < 0.15) o.bars = 1 + static_cast<int32_t>(unit(random) * 2), kinds += " bars";
      if (unit(random) < 0.3) o.blur = 0.5, o.noise = 0.05, kinds += " degraded";
      const std::u32string text = Words(set, random, 4 + static_cast<int32_t>(unit(random) * 4));
      if (o.bars > 1) {
        // A bar at the right ends the column: the neighbouring lines stop
        // before it as the scanned line does, and do not run through it.
        linerender::SRenderOptions plain;
        plain.pixelSize = o.pixelSize;
        plain.margin = o.margin;
        linerender::SLineImage line;
        if (!renderer.Render(text, plain, &line, &error)) {
          std::fprintf(stderr, "%s\n", error.c_str());
          return 1;
        }
        const int32_t textRight = line.width - o.margin - 1;  // the bar starts 4 columns after it
        const bool byWords = *set.joiner != 0;
        if (!o.above.empty()) o.above = EndBefore(renderer, o.above, o, textRight, byWords);
        if (!o.below.empty()) o.below = EndBefore(renderer, o.below, o, textRight, byWords);
      }
      linerender::SLineImage full, alone;
      if (!renderer.Render(text, o, &full, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      linerender::SRenderOptions quiet = o;
      if (!quiet.above.empty()) quiet.above = U" ";
      if (!quiet.below.empty()) quiet.below = U" ";
      renderer.Render(text, quiet, &alone, &error);
      auto image = pixeltools::test::FromLineImage(full);
      const pixeltools::test::SGrouped g = pixeltools::test::GroupImage(image.get(), set.word);
      const pixeltools::test::SScore s = pixeltools::test::Score(g, full, alone);
      ++lines;
      const int32_t share = NeighbourShare(full, alone);
      if (share <= 75) ++partialLines, partialOk += s.Ok();
      if (const char* dump = std::getenv("PIXELTOOLS_ACCURACY_DUMP");
          dump && std::string(dump) == std::string(set.name) + ":" + std::to_string(i)) {
        // Writes the fixture and both box lists, to look into one case.
        std::string writeError;
        linerender::WriteFileBytes("fixture.bmp", linerender::EncodeBmp(full), &writeError);
        std::printf("size %d margin %d extent %d specks %d rule %d border %d bars %d blur %.2f noise %.2f\n", o.pixelSize,
                    o.margin, o.neighbourExtent, o.specks, o.rule, o.borderPieces, o.bars, o.blur, o.noise);
        std::printf("text %s\nabove %s\nbelow %s\n", Utf8(text).c_str(), Utf8(o.above).c_str(), Utf8(o.below).c_str());
        for (const linerender::SCharBox& b : full.boxes) std::printf("truth %d %d %d %d\n", b.left, b.bottom, b.right, b.top);
        for (const pixeltools::_MYRECT& r : g.kept) std::printf("kept %d %d %d %d\n", r.left, r.bottom, r.right, r.top);
        if (std::getenv("PIXELTOOLS_ACCURACY_STAGES")) PrintStages(image.get(), set.word);
      }
      if (s.Ok()) {
        ++ok;
      } else {
        missing += s.missing;
        neighbour += s.neighbour;
        std::string stage;
        const std::string lost = LostAt(image.get(), set.word, s.lost, &stage);
        ++kindCounts[s.neighbour ? "neighbour ink kept" : "lost at " + stage];
        if (failures.size() < 8)
          failures.push_back(std::to_string(i) + ":" + (s.missing ? " missing" : "") + (s.neighbour ? " neighbour" : "") +
                             " shown " + std::to_string(share) + "% [" + (o.above.empty() ? "" : "above ") + (o.below.empty() ? "" : "below") + kinds + "]" +
                             (lost.empty() ? "" : " lost" + lost));
      }
      // Kept marks that are neither text of the line nor of its neighbours.
      for (const pixeltools::_MYRECT& r : g.kept) {
        bool truth = false;
        for (const linerender::SCharBox& b : full.boxes)
          truth = truth || (r.left <= b.right && r.right >= b.left && r.bottom <= b.top && r.top >= b.bottom);
        if (!truth) {
          ++extras;
          break;
        }
      }
    }
    total += lines;
    totalOk += ok;
    std::printf("%-9s %5d %5d %6.1f%% %9d %10d %12d\n", set.name, lines, ok, 100.0 * ok / lines, missing, neighbour,
                extras);
    std::printf("    with partial neighbours (<= 75%% of a line shown): %d/%d\n", partialOk, partialLines);
    std::string kindsLine;
    for (const auto& [kind, count] : kindCounts) kindsLine += (kindsLine.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    if (!kindsLine.empty()) std::printf("    failing kinds: %s\n", kindsLine.c_str());
    for (const std::string& f : failures) std::printf("    failing %s\n", f.c_str());
  }
  std::printf("all       %5d %5d %6.1f%%\n", total, totalOk, 100.0 * totalOk / total);
  return 0;
}
