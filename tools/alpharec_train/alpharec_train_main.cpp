// alpharec_train: trains the template classifier of the Greek recognizer and
// writes its model tables as C++ source, with a report of its accuracy on a
// font held out of training.

#include "engine/foundation/utils/byte_order.h"
#include "ocr/alpharecEN/english_tables.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "tools/alpharec_train/trainer.h"
#include "tools/linerender/number_args.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: tvo-alpharec-train [--font FILE]... [--heldout FILE] [--seed N] [--scale S]\n"
    "                      [--ridge R] [--quick] [--touching] [--rotated]\n"
    "                      [--build greek|english] [--set 1|2]\n"
    "                      [--out FILE.cpp]\n"
    "Renders every class of the build (default: Greek) in the fonts (default: the\n"
    "DejaVu, Liberation and FreeFont faces listed in the source) at four sizes and\n"
    "four degradations, trains the model and reports its accuracy on the held-out\n"
    "font (default: Liberation Serif). --quick trains on one size and variant only.\n"
    "--touching adds renders of every letter and digit between two letters that\n"
    "touch it, cut out between their boxes as a blob of touching letters is cut;\n"
    "--rotated adds renders turned by 2 degrees either way and then blurred.\n"
    "--set 2 (English build) trains the second template set on other data: the\n"
    "upright faces with the slanted and light ones, at other sizes and with\n"
    "heavier degradations.\n"
    "Writes the model tables to --out when given.\n";

const char kFontDir[] = "/usr/share/fonts/truetype/";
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
const char kDefaultHeldOut[] = "liberation/LiberationSerif-Regular.ttf";

alpharec_train::SClassSet GreekClasses() {
  alpharec_train::SClassSet set;
  set.unicode.assign(kGreekClassUnicode.begin(), kGreekClassUnicode.end());
  set.lookAlikeGroup.assign(kGreekClasses, -1);
  size_t at = 0;
  for (int32_t g = 0; g < kGreekLookAlikeGroups; ++g) {
    for (int32_t m = 0; m < kGreekLookAlikeSizes[static_cast<size_t>(g)]; ++m) {
      set.lookAlikeGroup[kGreekLookAlikes[at++]] = g;
    }
  }
  return set;
}

alpharec_train::SClassSet EnglishClasses() {
  alpharec_train::SClassSet set;
  set.unicode.assign(kEnglishClassUnicode.begin(), kEnglishClassUnicode.end());
  set.lookAlikeGroup.assign(kEnglishClasses, -1);
  size_t at = 0;
  for (int32_t g = 0; g < kEnglishLookAlikeGroups; ++g) {
    for (int32_t m = 0; m < kEnglishLookAlikeSizes[static_cast<size_t>(g)]; ++m) {
      set.lookAlikeGroup[kEnglishLookAlikes[at++]] = g;
    }
  }
  return set;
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

void Report(const char* title, const alpharec_train::SEvaluation& e, const alpharec_train::SClassSet& classes) {
  auto pct = [&](int32_t n) { return e.samples > 0 ? 100.0 * n / e.samples : 0.0; };
  std::printf("%s: %d characters\n", title, e.samples);
  std::printf("  top-1 %.2f %%, top-1 up to look-alikes %.2f %%, top-10 %.2f %%\n", pct(e.top1),
              pct(e.top1LookAlike), pct(e.top10));
  std::printf("  distance of right first choices: p10 %u, p50 %u, p90 %u, p99 %u, max %u\n",
              Percentile(e.rightDistances, 0.1), Percentile(e.rightDistances, 0.5), Percentile(e.rightDistances, 0.9),
              Percentile(e.rightDistances, 0.99), Percentile(e.rightDistances, 1.0));
  std::printf("  distance of wrong first choices: p10 %u, p50 %u, p90 %u (%zu wrong)\n",
              Percentile(e.wrongDistances, 0.1), Percentile(e.wrongDistances, 0.5), Percentile(e.wrongDistances, 0.9),
              e.wrongDistances.size());
  std::map<std::pair<uint16_t, uint16_t>, int32_t> counted;
  for (const auto& c : e.confusions) ++counted[c];
  std::vector<std::pair<int32_t, std::pair<uint16_t, uint16_t>>> top;
  for (const auto& [pair, n] : counted) top.emplace_back(n, pair);
  std::sort(top.rbegin(), top.rend());
  std::string line = "  most frequent confusions (truth>read):";
  for (size_t i = 0; i < top.size() && i < 12; ++i) {
    line += " " + Utf8(classes.unicode[top[i].second.first]) + ">" + Utf8(classes.unicode[top[i].second.second]) +
            "x" + std::to_string(top[i].first);
  }
  std::printf("%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> fonts;
  std::string heldOut = std::string(kFontDir) + kDefaultHeldOut, outPath;
  alpharec_train::STrainOptions options;
  bool quick = false;
  bool touching = false;
  bool rotated = false;
  bool english = false;
  int32_t set = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--quick") {
      quick = true;
      continue;
    }
    if (arg == "--touching") {
      touching = true;
      continue;
    }
    if (arg == "--rotated") {
      rotated = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "tvo-alpharec-train: missing value for %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--font") {
      fonts.push_back(value);
    } else if (arg == "--heldout") {
      heldOut = value;
    } else if (arg == "--out") {
      outPath = value;
    } else if (arg == "--seed") {
      int32_t seed = 0;
      ok = linerender::ParseInt32(value, &seed) && seed >= 0;
      options.seed = static_cast<uint32_t>(seed);
    } else if (arg == "--build") {
      english = std::string(value) == "english";
      ok = english || std::string(value) == "greek";
    } else if (arg == "--set") {
      ok = linerender::ParseInt32(value, &set) && (set == 1 || set == 2);
    } else if (arg == "--ridge") {
      ok = linerender::ParseDouble(value, &options.minRidge) && options.minRidge > 0;
    } else if (arg == "--scale") {
      ok = linerender::ParseDouble(value, &options.scale) && options.scale > 0;
    } else {
      std::fprintf(stderr, "tvo-alpharec-train: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "tvo-alpharec-train: bad value for %s\n", arg.c_str());
      return 2;
    }
  }
  if (set == 2 && !english) {
    std::fprintf(stderr, "tvo-alpharec-train: only the English build has a second template set\n");
    return 2;
  }
  if (fonts.empty()) {
    if (set == 2) {
      // The upright faces of the first set at the second set's sizes and
      // degradations, and the faces the first set never sees: a second
      // opinion that still knows the upright shapes it is asked about.
      for (const char* f : kDefaultFonts) fonts.push_back(std::string(kFontDir) + f);
      for (const char* f : kSecondSetFonts) fonts.push_back(std::string(kFontDir) + f);
    } else {
      for (const char* f : kDefaultFonts) fonts.push_back(std::string(kFontDir) + f);
    }
  }
  const alpharec_train::SClassSet classes = english ? EnglishClasses() : GreekClasses();
  const int32_t classCount = english ? kEnglishClasses : kGreekClasses;
  const std::vector<alpharec_train::SVariant> variants =
      set == 2 ? SecondSetVariants(quick) : TrainingVariants(quick, touching, rotated);
  std::vector<alpharec_train::SSample> samples;
  std::string error;
  for (size_t f = 0; f < fonts.size(); ++f) {
    if (!alpharec_train::RenderSamples(fonts[f], classes, variants, options.seed + 7919u * static_cast<uint32_t>(f),
                                       &samples, &error)) {
      std::fprintf(stderr, "tvo-alpharec-train: %s: %s\n", fonts[f].c_str(), error.c_str());
      return 1;
    }
  }
  std::printf("%zu training characters from %zu fonts\n", samples.size(), fonts.size());
  alpharec_train::SModelTables model;
  if (!alpharec_train::Train(samples, classCount, options, &model, &error)) {
    std::fprintf(stderr, "tvo-alpharec-train: %s\n", error.c_str());
    return 1;
  }
  int32_t templates = 0;
  for (const auto& t : model.templates) templates += static_cast<int32_t>(t.size() / kTransDim);
  std::printf("model: %d templates, scale %.0f, ridge %.2f, %.3f %% of values clamped\n", templates, model.scale,
              model.ridge, 100 * model.saturated);
  Report("training fonts", alpharec_train::Evaluate(model, classes, samples), classes);

  for (int pass = 0; pass < 3; ++pass) {
    std::vector<alpharec_train::SVariant> variants;
    for (int32_t size : {24, 32, 40}) {
      if (pass == 0) {
        variants.push_back({size, 0, 0.5, 0, 0});
      } else if (pass == 2) {
        variants.push_back({size, 0, 0.5, 0, 0, -std::max(1, size / 16)});
      } else {
        variants.push_back({size, 0.7, 0.4, 0, 0});
        variants.push_back({size, 0.6, 0.6, 0, 0});
        variants.push_back({size, 0.6, 0.5, 0.12, 0});
      }
    }
    std::vector<alpharec_train::SSample> test;
    if (!alpharec_train::RenderSamples(heldOut, classes, variants, options.seed + 104729u, &test, &error)) {
      std::fprintf(stderr, "tvo-alpharec-train: %s: %s\n", heldOut.c_str(), error.c_str());
      return 1;
    }
    Report(pass == 0   ? "held-out font, clean renders"
           : pass == 1 ? "held-out font, degraded renders"
                       : "held-out font, touching renders",
           alpharec_train::Evaluate(model, classes, test), classes);
  }

  if (!outPath.empty()) {
    char ridge[32];
    std::snprintf(ridge, sizeof(ridge), "%.2f", options.minRidge);
    std::string provenance = "// Made by: tvo-alpharec-train --seed " + std::to_string(options.seed) + " --scale " +
                             std::to_string(static_cast<int>(options.scale)) + " --ridge " + ridge +
                             (english ? " --build english --set " + std::to_string(set) : std::string()) +
                             (quick ? " --quick" : "") + (touching ? " --touching" : "") +
                             (rotated ? " --rotated" : "") + " --out FILE\n// Training fonts:";
    for (const std::string& f : fonts) provenance += " " + f.substr(f.find_last_of('/') + 1);
    provenance += "\n// Held out: " + heldOut.substr(heldOut.find_last_of('/') + 1);
    std::ofstream out(outPath, std::ios::binary);
    if (english) {
      out << alpharec_train::ModelSource(model, "ocr/alpharecEN/english_tables.h",
                                         set == 2 ? "kEnglishModel2" : "kEnglishModel1", provenance,
                                         std::to_string(set));
    } else {
      out << alpharec_train::ModelSource(model, "ocr/alpharecGR/greek_tables.h", "kGreekModel1", provenance);
    }
    if (!out) {
      std::fprintf(stderr, "tvo-alpharec-train: cannot write %s\n", outPath.c_str());
      return 1;
    }
    std::printf("wrote %s\n", outPath.c_str());
  }
  return 0;
}
