// alpharec_train: trains the template classifier of the Greek recognizer and
// writes its model tables as C++ source, with a report of its accuracy on a
// font held out of training.

#include "platform/files/byte_order.h"
#include "ocr/alpharecEN/english_tables.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecNEU/western_tables.h"
#include "ocr/alpharecRus/russian_tables.h"
#include "ocr/alpharecTKY/turkish_tables.h"
#include "ocr/alpharecEEU/eastern_tables.h"
#include "tools/alpharec_train/pen_samples.h"
#include "tools/alpharec_train/trainer.h"
#include "testsupport/linerender/line_renderer.h"
#include "tools/common/args.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-alpharec-train";

const char kTrueType[] = "/usr/share/fonts/truetype/";
const char kTexGyre[] = "/usr/share/texmf/fonts/opentype/public/tex-gyre/";
const char* const kDefaultFonts[] = {
    "dejavu/DejaVuSans.ttf",
    "dejavu/DejaVuSans-Bold.ttf",
    "dejavu/DejaVuSerif.ttf",
    "dejavu/DejaVuSerif-Bold.ttf",
    "dejavu/DejaVuSansCondensed.ttf",
    "dejavu/DejaVuSansMono.ttf",
    "dejavu/DejaVuSerifCondensed.ttf",
    "dejavu/DejaVuSerifCondensed-Bold.ttf",
    "dejavu/DejaVuSansMono-Bold.ttf",
    "liberation/LiberationSans-Regular.ttf",
    "liberation/LiberationSans-Bold.ttf",
    "liberation/LiberationSansNarrow-Regular.ttf",
    "liberation/LiberationMono-Regular.ttf",
    "liberation/LiberationMono-Bold.ttf",
    "freefont/FreeSans.ttf",
    "freefont/FreeSansBold.ttf",
    "freefont/FreeSerif.ttf",
    "freefont/FreeSerifBold.ttf",
    "freefont/FreeMono.ttf",
    "freefont/FreeMonoBold.ttf",
};
// Book and grotesque faces of another maker, added with --more-fonts; the
// faces of the held-out list are not among them.
const char* const kMoreFonts[] = {
    "texgyrepagella-regular.otf",
    "texgyrepagella-bold.otf",
    "texgyrebonum-regular.otf",
    "texgyreschola-regular.otf",
    "texgyreschola-bold.otf",
    "texgyreheros-bold.otf",
    "texgyreheroscn-bold.otf",
    "texgyreadventor-regular.otf",
    "texgyrecursor-regular.otf",
};
// The second opinion of the English build: faces the first set never sees.
const char* const kSecondSetFonts[] = {
    "dejavu/DejaVuSans-Oblique.ttf",
    "dejavu/DejaVuSans-ExtraLight.ttf",
    "dejavu/DejaVuSerif-Italic.ttf",
    "dejavu/DejaVuSansCondensed-Bold.ttf",
    "dejavu/DejaVuSerifCondensed-Italic.ttf",
    "dejavu/DejaVuSansMono-Oblique.ttf",
    "liberation/LiberationSans-Italic.ttf",
    "liberation/LiberationSans-BoldItalic.ttf",
    "liberation/LiberationSansNarrow-Bold.ttf",
    "liberation/LiberationMono-Italic.ttf",
    "freefont/FreeSansOblique.ttf",
    "freefont/FreeSansBoldOblique.ttf",
    "freefont/FreeSerifItalic.ttf",
    "freefont/FreeSerifBoldItalic.ttf",
    "freefont/FreeMonoOblique.ttf",
};

// The held-out list: one font path a line, '#' comments.
bool ReadFontList(const std::string& path, std::vector<std::string>* fonts, std::string* problem) {
  std::string bytes;
  if (!ToolArgs::ReadInput(path, bytes, *problem)) return false;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    line.erase(std::min(line.find('#'), line.size()));
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    fonts->push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
  }
  if (fonts->empty()) {
    *problem = path + ": names no font";
    return false;
  }
  return true;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The recognizer builds the trainer makes template sets for: their classes,
// same-shape groups and where their model source goes.
struct STrainBuild {
  const char* name;
  const char32_t* unicode;
  int32_t classCount;
  const uint16_t* lookAlikes;
  const uint8_t* lookAlikeSizes;
  int32_t lookAlikeGroups;
  const char* header;        // the tables header the model source includes
  const char* modelSymbols;  // the model's name; a second set ends in 2 instead of 1
  bool twoSets;
};

const STrainBuild kBuilds[] = {
    {"greek", kGreekClassUnicode.data(), kGreekClasses, kGreekLookAlikes.data(), kGreekLookAlikeSizes.data(),
     kGreekLookAlikeGroups, "ocr/alpharecGR/greek_tables.h", "kGreekModel1", false},
    {"english", kEnglishClassUnicode.data(), kEnglishClasses, kEnglishLookAlikes.data(),
     kEnglishLookAlikeSizes.data(), kEnglishLookAlikeGroups, "ocr/alpharecEN/english_tables.h", "kEnglishModel1",
     true},
    {"russian", kRussianClassUnicode.data(), kRussianClasses, kRussianLookAlikes.data(),
     kRussianLookAlikeSizes.data(), kRussianLookAlikeGroups, "ocr/alpharecRus/russian_tables.h", "kRussianModel1",
     false},
    {"western", kWesternClassUnicode.data(), kWesternClasses, kWesternLookAlikes.data(),
     kWesternLookAlikeSizes.data(), kWesternLookAlikeGroups, "ocr/alpharecNEU/western_tables.h", "kWesternModel1",
     false},
    {"turkish", kTurkishClassUnicode.data(), kTurkishClasses, kTurkishLookAlikes.data(),
     kTurkishLookAlikeSizes.data(), kTurkishLookAlikeGroups, "ocr/alpharecTKY/turkish_tables.h", "kTurkishModel1",
     false},
    {"eastern", kEasternClassUnicode.data(), kEasternClasses, kEasternLookAlikes.data(),
     kEasternLookAlikeSizes.data(), kEasternLookAlikeGroups, "ocr/alpharecEEU/eastern_tables.h", "kEasternModel1",
     false},
};

alpharec_train::SClassSet ClassesOf(const STrainBuild& build) {
  alpharec_train::SClassSet set;
  set.unicode.assign(build.unicode, build.unicode + build.classCount);
  set.lookAlikeGroup.assign(static_cast<size_t>(build.classCount), -1);
  size_t at = 0;
  for (int32_t g = 0; g < build.lookAlikeGroups; ++g) {
    for (int32_t m = 0; m < build.lookAlikeSizes[g]; ++m) set.lookAlikeGroup[build.lookAlikes[at++]] = g;
  }
  return set;
}

// Says which faces lack characters of the build (they are trained or
// measured on the characters they have).
void ReportMissingGlyphs(std::FILE* report, const std::vector<std::string>& fonts,
                         const alpharec_train::SClassSet& classes) {
  for (const std::string& font : fonts) {
    linerender::CLineRenderer renderer;
    std::string error;
    if (!renderer.Open(font, 0, &error)) continue;
    int32_t missing = 0;
    for (char32_t u : classes.unicode) missing += renderer.HasGlyph(u) ? 0 : 1;
    if (missing > 0) std::fprintf(report, "%s lacks %d of the %zu classes\n", BaseName(font).c_str(), missing,
                                  classes.unicode.size());
  }
}

// Other sizes and heavier degradations than the first set's.
std::vector<alpharec_train::SVariant> SecondSetVariants(bool quick) {
  std::vector<alpharec_train::SVariant> v;
  for (int32_t size : {16, 24, 32, 44, 56}) {
    v.push_back({size, 1.0, 0.45, 0, 0});    // blurred
    if (quick) break;
    v.push_back({size, 1.1, 0.3, 0, 0});     // very heavy ink
    v.push_back({size, 0.9, 0.7, 0, 0});     // very light ink
    v.push_back({size, 0.8, 0.5, 0.2, 0});   // rough edges
  }
  return v;
}

std::vector<alpharec_train::SVariant> TrainingVariants(bool quick, bool touching, bool rotated) {
  std::vector<alpharec_train::SVariant> v;
  for (int32_t size : {20, 28, 36, 48}) {
    v.push_back({size, 0, 0.5, 0, 0});       // clean
    if (quick) break;
    v.push_back({size, 0.8, 0.35, 0, 0});    // heavy ink
    v.push_back({size, 0.6, 0.6, 0, 0});     // light ink
    v.push_back({size, 0.6, 0.5, 0.12, 0});  // noisy edges
    if (rotated) v.push_back({size, 0.7, 0.5, 0, 0, 0, 2.0});  // turned, then blurred
    if (touching) {
      // Cut out of letters that touch it: tracking of a sixteenth of the
      // size (at least a pixel), clean and with heavy ink.
      const int32_t tracking = -std::max(1, size / 16);
      v.push_back({size, 0, 0.5, 0, 0, tracking});
      v.push_back({size, 0.8, 0.35, 0, 0, tracking});
    }
  }
  return v;
}

// Strokes as thin and as broken as the pen delivers them: thinned by a
// pixel and with gaps cut through glyphs. With `tested`, also what is only
// measured on the held-out fonts: strokes thickened by a pixel and 1-bit
// renders at small sizes, where a thin serif face's hairlines fall apart.
// Trained on, those two made bold and touching lines read worse: templates
// of thickened letters stand for blobs of two (r and o as m), and the
// distances of right answers fell so far that the cutting passes, whose
// limits are distances, left such blobs whole.
std::vector<alpharec_train::SVariant> WornVariants(bool tested) {
  std::vector<alpharec_train::SVariant> v;
  for (int32_t size : {28, 36, 48}) {
    v.push_back({size, 0.6, 0.5, 0, 1});    // thinned
    if (tested) v.push_back({size, 0.6, 0.5, 0, -1});   // thickened
    alpharec_train::SVariant broken{size, 0.5, 0.55, 0, 0};
    broken.breakRate = 0.5;
    broken.breakWidth = size >= 40 ? 2 : 1;
    v.push_back(broken);
  }
  if (!tested) return v;
  for (int32_t size : {13, 16}) {
    v.push_back({size, 0, 0.5, 0, 0});
    v.push_back({size, 0.6, 0.6, 0, 0});    // light ink
  }
  return v;
}

// Passes of the simulated pen over print at the sizes a pen reads, steady
// and by hand (a speed wave, jitter and a little skew), over light print,
// and with lines of print above and below in the window.
std::vector<alpharec_train::SPenVariant> PenVariants(bool quick) {
  std::vector<alpharec_train::SPenVariant> v;
  for (int32_t size : {30, 38, 46}) {
    alpharec_train::SPenVariant steady;
    steady.pixelSize = size;
    v.push_back(steady);
    if (quick) break;
    alpharec_train::SPenVariant hand = steady;
    hand.speed = 14;
    hand.speedWave = 0.3;
    hand.jitter = 0.5;
    hand.skew = 1.5;
    v.push_back(hand);
    alpharec_train::SPenVariant light = hand;
    light.blur = 0.7;
    light.threshold = 0.6;
    light.skew = 0.5;
    v.push_back(light);
    alpharec_train::SPenVariant crowded = steady;
    crowded.neighbours = true;
    v.push_back(crowded);
  }
  return v;
}

void ReportPen(std::FILE* out, const char* title, const alpharec_train::SPenStats& s) {
  auto ratio = [](int64_t a, int64_t b) { return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0; };
  std::fprintf(out,
               "%s: %d passes, %d delivered, %d told apart, %d characters; stroke width %.2f px in print, %.2f px "
               "delivered; ink x%.2f; pieces a character %.2f in print, %.2f delivered\n",
               title, s.lines, s.delivered, s.aligned, s.characters, ratio(s.printInk, s.printRuns),
               ratio(s.penInk, s.penRuns), ratio(s.penInk, s.printInk), ratio(s.printPieces, s.characters),
               ratio(s.penPieces, s.characters));
}

std::string Utf8(char32_t c) {
  std::string s;
  AppendUtf8(s, c);
  return s;
}

uint32_t Percentile(std::vector<uint32_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The twelve commonest (truth, first choice) pairs after a title, one line.
void PrintConfusions(std::FILE* out, const char* title, const std::map<std::pair<uint16_t, uint16_t>, int32_t>& counted,
                     const alpharec_train::SClassSet& classes) {
  std::vector<std::pair<int32_t, std::pair<uint16_t, uint16_t>>> top;
  for (const auto& [pair, n] : counted) top.emplace_back(n, pair);
  std::sort(top.rbegin(), top.rend());
  std::string line = title;
  for (size_t i = 0; i < top.size() && i < 12; ++i) {
    line += " " + Utf8(classes.unicode[top[i].second.first]) + ">" + Utf8(classes.unicode[top[i].second.second]) +
            "x" + std::to_string(top[i].first);
  }
  std::fprintf(out, "%s\n", line.c_str());
}

// The base letter of a Latin letter with marks (U+00C0 to U+017F), 0 for
// any other character; Đ, Ł, Ø and the like have none.
char BaseLetter(char32_t c) {
  static constexpr char kBase[] =
      "AAAAAA.CEEEEIIII.NOOOOO..UUUUY..aaaaaa.ceeeeiiii.nooooo..uuuuy.yAaAaAaCcCcCcCcDd..EeEeEeEeEeGgGgGgGgHh..IiIiIiIiI"
      "...JjKk.LlLlLl....NnNnNn...OoOoOo..RrRrRrSsSsSsSsTtTt..UuUuUuUuUuUuWwYyYZzZzZz.";
  static_assert(sizeof(kBase) == 0x180 - 0xC0 + 1);
  if (c < 0xC0 || c >= 0x180) return 0;
  const char b = kBase[c - 0xC0];
  return b == '.' ? 0 : static_cast<char>(b | 0x20);
}

// The letters with marks among a build's classes, apart: they differ from
// their base letters and from each other by small marks only. Their top-1
// and how many misreadings kept the base letter and changed the mark (an
// accent confusion), changed the case alone, or read another character.
void ReportMarkedLetters(std::FILE* out, const alpharec_train::SEvaluation& e,
                         const alpharec_train::SClassSet& classes) {
  int32_t samples = 0, right = 0, accent = 0, caseOnly = 0, other = 0;
  std::map<std::pair<uint16_t, uint16_t>, int32_t> counted;
  for (size_t c = 0; c < e.classSamples.size() && c < classes.unicode.size(); ++c) {
    if (BaseLetter(classes.unicode[c]) == 0) continue;
    samples += e.classSamples[c];
    right += e.classTop1[c];
  }
  if (samples == 0) return;
  for (const auto& [truth, read] : e.misreads) {
    const char base = BaseLetter(classes.unicode[truth]);
    if (base == 0) continue;
    const char32_t r = classes.unicode[read], t = classes.unicode[truth];
    const char readBase = r < 0x80 ? static_cast<char>(r | 0x20) : BaseLetter(r);
    // The other case of the same letter: 0x20 apart in Latin-1, neighbours
    // in Latin Extended-A.
    const char32_t apart = r > t ? r - t : t - r;
    const bool otherCase = readBase == base && (t < 0x100 ? apart == 0x20 : apart == 1);
    if (otherCase) {
      ++caseOnly;
    } else if (readBase == base) {
      ++accent;
      ++counted[{truth, read}];
    } else {
      ++other;
    }
  }
  std::fprintf(out,
               "  letters with marks: %d characters, top-1 %.2f %%; misread %d with another mark or none, %d in "
               "the other case, %d as another character\n",
               samples, 100.0 * right / samples, accent, caseOnly, other);
  PrintConfusions(out, "  most frequent mark confusions (truth>read):", counted, classes);
}

void Report(std::FILE* out, const char* title, const alpharec_train::SEvaluation& e,
            const alpharec_train::SClassSet& classes) {
  auto pct = [&](int32_t n) { return e.samples > 0 ? 100.0 * n / e.samples : 0.0; };
  std::fprintf(out, "%s: %d characters\n", title, e.samples);
  std::fprintf(out, "  top-1 %.2f %%, top-1 up to look-alikes %.2f %%, top-10 %.2f %%\n", pct(e.top1),
              pct(e.top1LookAlike), pct(e.top10));
  std::fprintf(out, "  distance of right first choices: p10 %u, p50 %u, p90 %u, p99 %u, max %u\n",
              Percentile(e.rightDistances, 0.1), Percentile(e.rightDistances, 0.5), Percentile(e.rightDistances, 0.9),
              Percentile(e.rightDistances, 0.99), Percentile(e.rightDistances, 1.0));
  std::fprintf(out, "  distance of wrong first choices: p10 %u, p50 %u, p90 %u (%zu wrong)\n",
              Percentile(e.wrongDistances, 0.1), Percentile(e.wrongDistances, 0.5), Percentile(e.wrongDistances, 0.9),
              e.wrongDistances.size());
  std::map<std::pair<uint16_t, uint16_t>, int32_t> counted;
  for (const auto& c : e.confusions) ++counted[c];
  PrintConfusions(out, "  most frequent confusions (truth>read):", counted, classes);
  ReportMarkedLetters(out, e, classes);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> fonts, heldOut;
  std::string heldOutList = ALPHAREC_TRAIN_HELDOUT_LIST, outPath;
  alpharec_train::STrainOptions options;
  bool quick = false;
  bool touching = false;
  bool rotated = false;
  bool worn = false;
  bool pen = false;
  bool moreFonts = false;
  int32_t set = 1;
  int64_t seed = options.seed, setNumber = 1;
  std::string build = "greek";
  ToolArgs::CParser args(kProgram,
                         "Renders every class of a recognizer build in the fonts at four sizes and four degradations, "
                         "trains the template classifier, writes its model tables as C++ source and reports its "
                         "accuracy on fonts held out of training.");
  args.Custom("font", 0, "FILE", [&](const std::string& value) {
    fonts.push_back(value);
    return std::string();
  }, "a training font; repeatable", "the DejaVu, Liberation and FreeFont faces listed in the source", true);
  args.Custom("heldout", 0, "FILE", [&](const std::string& value) {
    heldOut.push_back(value);
    return std::string();
  }, "a font the accuracy is measured on; repeatable", "the fonts of --heldout-list", true);
  args.Text("heldout-list", 0, "FILE", &heldOutList,
            "the fonts held out of training, one path a line ('#' comments): none of them may be trained on",
            "heldout_fonts.txt beside the trainer's source");
  args.Integer("seed", 0, "N", &seed, 0, INT32_MAX, "the seed of the renders' degradations");
  args.Decimal("scale", 0, "S", &options.scale, 1e-6, 1e9, "the quantisation scale of the model's values");
  args.Decimal("ridge", 0, "R", &options.minRidge, 1e-9, 1e9, "the smallest ridge of the discriminant fit");
  args.Flag("quick", 0, &quick, "trains on one size and variant only");
  args.Flag("weighted-seeds", 0, &options.weightedSeeds,
            "seeds each class's templates at training characters drawn with chances in proportion to their "
            "distance from the templates seeded so far, instead of at the farthest one");
  args.Flag("touching", 0, &touching,
            "adds renders of every letter and digit between two letters that touch it, cut out between their boxes "
            "as a blob of touching letters is cut");
  args.Flag("rotated", 0, &rotated, "adds renders turned by 2 degrees either way and then blurred");
  args.Flag("worn", 0, &worn,
            "adds renders with strokes thinned by a pixel and with gaps cut through half the glyphs (1 pixel "
            "wide, 2 from 40 pixels); the report's worn renders also thicken strokes by a pixel and render 1-bit "
            "at 13 and 16 pixels");
  args.Flag("pen", 0, &pen,
            "adds characters cut out of lines the simulated pen delivers: print at 30, 38 and 46 pixels (400 dpi) "
            "passed over steadily, by hand (speed wave 0.3, jitter 0.5 px, skew 1.5 degrees), over light print, and "
            "with lines of print above and below");
  args.Flag("more-fonts", 0, &moreFonts,
            "adds nine TeX Gyre faces (book, grotesque, condensed, typewriter) to the default fonts");
  args.Choice("build", 0, {"greek", "english", "russian", "western", "turkish", "eastern"}, &build, "the recognizer build whose classes are trained");
  args.Integer("set", 0, "N", &setNumber, 1, 2,
               "the template set: 2 (English build only) trains the second set on other data: the upright faces "
               "with the slanted and light ones, at other sizes and with heavier degradations");
  args.Text("out", 'o', "FILE.cpp", &outPath,
            "where the model tables' source goes (required; replaced atomically). - writes it to standard output "
            "and the report to standard error");
  args.Epilog("The report goes to standard output. A full run takes minutes.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (outPath.empty()) return args.UsageError("--out is required");
  const STrainBuild* row = &kBuilds[0];
  for (const STrainBuild& b : kBuilds) {
    if (build == b.name) row = &b;
  }
  set = static_cast<int32_t>(setNumber);
  options.seed = static_cast<uint32_t>(seed);
  if (set == 2 && !row->twoSets) return args.UsageError("only the English build has a second template set");
  // Training takes minutes: a folder that is not there is found before it.
  if (outPath != "-") {
    const size_t slash = outPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : outPath.substr(0, slash);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return ToolArgs::Fail(kProgram, folder, errno);
    if (!S_ISDIR(info.st_mode)) return ToolArgs::Fail(kProgram, folder, ENOTDIR);
  }
  std::FILE* report = outPath == "-" ? stderr : stdout;
  std::vector<std::string> excluded;
  {
    std::string problem;
    if (!ReadFontList(heldOutList, &excluded, &problem)) return ToolArgs::Fail(kProgram, problem);
  }
  if (heldOut.empty()) heldOut = excluded;
  if (fonts.empty()) {
    for (const char* f : kDefaultFonts) fonts.push_back(std::string(kTrueType) + f);
    if (moreFonts) {
      for (const char* f : kMoreFonts) fonts.push_back(std::string(kTexGyre) + f);
    }
    // The second set: the upright faces of the first at the second set's
    // sizes and degradations, and the faces the first set never sees: a
    // second opinion that still knows the upright shapes it is asked about.
    if (set == 2) {
      for (const char* f : kSecondSetFonts) fonts.push_back(std::string(kTrueType) + f);
    }
  }
  // A held-out font in training would make the accuracy on it a lie.
  for (const std::string& font : fonts) {
    for (const std::string& h : excluded) {
      if (BaseName(font) == BaseName(h))
        return ToolArgs::Fail(kProgram, font + ": held out of training by " + heldOutList);
    }
  }
  // FreeType tells only that a face cannot be opened; the file helpers say
  // why, before any work is done.
  for (const std::vector<std::string>* list : {&fonts, &heldOut}) {
    for (const std::string& font : *list) {
      std::string bytes, problem;
      if (!ToolArgs::ReadInput(font, bytes, problem)) return ToolArgs::Fail(kProgram, problem);
    }
  }
  const alpharec_train::SClassSet classes = ClassesOf(*row);
  const int32_t classCount = row->classCount;
  ReportMissingGlyphs(report, fonts, classes);
  ReportMissingGlyphs(report, heldOut, classes);
  std::vector<alpharec_train::SVariant> variants =
      set == 2 ? SecondSetVariants(quick) : TrainingVariants(quick, touching, rotated);
  if (worn) {
    const auto more = WornVariants(false);
    variants.insert(variants.end(), more.begin(), more.end());
  }
  const std::vector<alpharec_train::SPenVariant> penVariants =
      pen ? PenVariants(quick) : std::vector<alpharec_train::SPenVariant>{};
  std::vector<alpharec_train::SSample> samples;
  alpharec_train::SPenStats penStats;
  std::string error;
  for (size_t f = 0; f < fonts.size(); ++f) {
    const uint32_t fontSeed = options.seed + 7919u * static_cast<uint32_t>(f);
    if (!alpharec_train::RenderSamples(fonts[f], classes, variants, fontSeed, &samples, &error) ||
        !alpharec_train::RenderPenSamples(fonts[f], classes, penVariants, fontSeed, &samples, &penStats, &error)) {
      return ToolArgs::Fail(kProgram, fonts[f] + ": " + error);
    }
  }
  std::fprintf(report, "%zu training characters from %zu fonts\n", samples.size(), fonts.size());
  if (pen) ReportPen(report, "pen lines of the training fonts", penStats);
  alpharec_train::SModelTables model;
  if (!alpharec_train::Train(samples, classCount, options, &model, &error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  int32_t templates = 0;
  for (const auto& t : model.templates) templates += static_cast<int32_t>(t.size() / kTransDim);
  std::fprintf(report, "model: %d templates, scale %.0f, ridge %.2f, %.3f %% of values clamped\n", templates, model.scale,
              model.ridge, 100 * model.saturated);
  Report(report, "training fonts", alpharec_train::Evaluate(model, classes, samples), classes);

  // The held-out fonts: clean, degraded, touching, worn and pen-delivered.
  static const char* const kPassNames[] = {"clean renders", "degraded renders", "touching renders", "worn renders",
                                           "pen-delivered lines"};
  for (int pass = 0; pass < 5; ++pass) {
    std::vector<alpharec_train::SVariant> variants;
    std::vector<alpharec_train::SPenVariant> penTest;
    if (pass == 3) variants = WornVariants(true);
    if (pass == 4) penTest = PenVariants(false);
    for (int32_t size : {24, 32, 40}) {
      if (pass == 0) {
        variants.push_back({size, 0, 0.5, 0, 0});
      } else if (pass == 2) {
        variants.push_back({size, 0, 0.5, 0, 0, -std::max(1, size / 16)});
      } else if (pass == 1) {
        variants.push_back({size, 0.7, 0.4, 0, 0});
        variants.push_back({size, 0.6, 0.6, 0, 0});
        variants.push_back({size, 0.6, 0.5, 0.12, 0});
      }
    }
    std::vector<alpharec_train::SSample> test;
    alpharec_train::SPenStats testStats;
    for (const std::string& font : heldOut) {
      if (!alpharec_train::RenderSamples(font, classes, variants, options.seed + 104729u, &test, &error) ||
          !alpharec_train::RenderPenSamples(font, classes, penTest, options.seed + 104729u, &test, &testStats,
                                            &error)) {
        return ToolArgs::Fail(kProgram, font + ": " + error);
      }
    }
    const std::string title = std::string("held-out fonts, ") + kPassNames[pass];
    if (pass == 4) ReportPen(report, title.c_str(), testStats);
    Report(report, title.c_str(), alpharec_train::Evaluate(model, classes, test), classes);
  }

  {
    char ridge[32];
    std::snprintf(ridge, sizeof(ridge), "%.2f", options.minRidge);
    std::string provenance = "// Made by: tvo-alpharec-train --seed " + std::to_string(options.seed) + " --scale " +
                             std::to_string(static_cast<int>(options.scale)) + " --ridge " + ridge +
                             (row->twoSets ? " --build " + build + " --set " + std::to_string(set)
                              : row != &kBuilds[0] ? " --build " + build
                                                   : std::string()) +
                             (quick ? " --quick" : "") + (touching ? " --touching" : "") +
                             (rotated ? " --rotated" : "") + (worn ? " --worn" : "") + (pen ? " --pen" : "") +
                             (moreFonts ? " --more-fonts" : "") +
                             (options.weightedSeeds ? " --weighted-seeds" : "") + " --out FILE\n// Training fonts:";
    for (const std::string& f : fonts) provenance += " " + BaseName(f);
    provenance += "\n// Held out:";
    for (const std::string& f : heldOut) provenance += " " + BaseName(f);
    std::string symbol = row->modelSymbols;
    if (set == 2) symbol.back() = '2';
    const std::string source =
        row->twoSets ? alpharec_train::ModelSource(model, row->header, symbol, provenance, std::to_string(set))
                     : alpharec_train::ModelSource(model, row->header, symbol, provenance);
    if (!ToolArgs::WriteOutput(outPath, source, error)) return ToolArgs::Fail(kProgram, error);
    std::fprintf(report, "wrote %s\n", outPath.c_str());
  }
  return 0;
}
