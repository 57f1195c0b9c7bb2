// alpharec_train: trains the template classifier of the Greek recognizer and
// writes its model tables as C++ source, with a report of its accuracy on a
// font held out of training.

#include "engine/foundation/utils/byte_order.h"
#include "ocr/alpharecEN/english_tables.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "tools/alpharec_train/trainer.h"
#include "tools/common/args.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-alpharec-train";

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
  std::vector<std::pair<int32_t, std::pair<uint16_t, uint16_t>>> top;
  for (const auto& [pair, n] : counted) top.emplace_back(n, pair);
  std::sort(top.rbegin(), top.rend());
  std::string line = "  most frequent confusions (truth>read):";
  for (size_t i = 0; i < top.size() && i < 12; ++i) {
    line += " " + Utf8(classes.unicode[top[i].second.first]) + ">" + Utf8(classes.unicode[top[i].second.second]) +
            "x" + std::to_string(top[i].first);
  }
  std::fprintf(out, "%s\n", line.c_str());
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
  int64_t seed = options.seed, setNumber = 1;
  std::string build = "greek";
  ToolArgs::CParser args(kProgram,
                         "Renders every class of a recognizer build in the fonts at four sizes and four degradations, "
                         "trains the template classifier, writes its model tables as C++ source and reports its "
                         "accuracy on a font held out of training.");
  args.Custom("font", 0, "FILE", [&](const std::string& value) {
    fonts.push_back(value);
    return std::string();
  }, "a training font; repeatable", "the DejaVu, Liberation and FreeFont faces listed in the source", true);
  args.Text("heldout", 0, "FILE", &heldOut, "the font the accuracy is measured on");
  args.Integer("seed", 0, "N", &seed, 0, INT32_MAX, "the seed of the renders' degradations");
  args.Decimal("scale", 0, "S", &options.scale, 1e-6, 1e9, "the quantisation scale of the model's values");
  args.Decimal("ridge", 0, "R", &options.minRidge, 1e-9, 1e9, "the smallest ridge of the discriminant fit");
  args.Flag("quick", 0, &quick, "trains on one size and variant only");
  args.Flag("touching", 0, &touching,
            "adds renders of every letter and digit between two letters that touch it, cut out between their boxes "
            "as a blob of touching letters is cut");
  args.Flag("rotated", 0, &rotated, "adds renders turned by 2 degrees either way and then blurred");
  args.Choice("build", 0, {"greek", "english"}, &build, "the recognizer build whose classes are trained");
  args.Integer("set", 0, "N", &setNumber, 1, 2,
               "the template set: 2 (English build only) trains the second set on other data: the upright faces "
               "with the slanted and light ones, at other sizes and with heavier degradations");
  args.Text("out", 'o', "FILE.cpp", &outPath,
            "where the model tables' source goes (required; replaced atomically). - writes it to standard output "
            "and the report to standard error");
  args.Epilog("The report goes to standard output. A full run takes minutes.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (outPath.empty()) return args.UsageError("--out is required");
  english = build == "english";
  set = static_cast<int32_t>(setNumber);
  options.seed = static_cast<uint32_t>(seed);
  if (set == 2 && !english) return args.UsageError("only the English build has a second template set");
  // Training takes minutes: a folder that is not there is found before it.
  if (outPath != "-") {
    const size_t slash = outPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : outPath.substr(0, slash);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return ToolArgs::Fail(kProgram, folder, errno);
    if (!S_ISDIR(info.st_mode)) return ToolArgs::Fail(kProgram, folder, ENOTDIR);
  }
  std::FILE* report = outPath == "-" ? stderr : stdout;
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
  // FreeType tells only that a face cannot be opened; the file helpers say
  // why, before any work is done.
  for (const std::string& font : fonts) {
    std::string bytes, problem;
    if (!ToolArgs::ReadInput(font, bytes, problem)) return ToolArgs::Fail(kProgram, problem);
  }
  {
    std::string bytes, problem;
    if (!ToolArgs::ReadInput(heldOut, bytes, problem)) return ToolArgs::Fail(kProgram, problem);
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
      return ToolArgs::Fail(kProgram, fonts[f] + ": " + error);
    }
  }
  std::fprintf(report, "%zu training characters from %zu fonts\n", samples.size(), fonts.size());
  alpharec_train::SModelTables model;
  if (!alpharec_train::Train(samples, classCount, options, &model, &error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  int32_t templates = 0;
  for (const auto& t : model.templates) templates += static_cast<int32_t>(t.size() / kTransDim);
  std::fprintf(report, "model: %d templates, scale %.0f, ridge %.2f, %.3f %% of values clamped\n", templates, model.scale,
              model.ridge, 100 * model.saturated);
  Report(report, "training fonts", alpharec_train::Evaluate(model, classes, samples), classes);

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
      return ToolArgs::Fail(kProgram, heldOut + ": " + error);
    }
    Report(report, pass == 0   ? "held-out font, clean renders"
           : pass == 1 ? "held-out font, degraded renders"
                       : "held-out font, touching renders",
           alpharec_train::Evaluate(model, classes, test), classes);
  }

  {
    char ridge[32];
    std::snprintf(ridge, sizeof(ridge), "%.2f", options.minRidge);
    std::string provenance = "// Made by: tvo-alpharec-train --seed " + std::to_string(options.seed) + " --scale " +
                             std::to_string(static_cast<int>(options.scale)) + " --ridge " + ridge +
                             (english ? " --build english --set " + std::to_string(set) : std::string()) +
                             (quick ? " --quick" : "") + (touching ? " --touching" : "") +
                             (rotated ? " --rotated" : "") + " --out FILE\n// Training fonts:";
    for (const std::string& f : fonts) provenance += " " + f.substr(f.find_last_of('/') + 1);
    provenance += "\n// Held out: " + heldOut.substr(heldOut.find_last_of('/') + 1);
    std::string source;
    if (english) {
      source = alpharec_train::ModelSource(model, "ocr/alpharecEN/english_tables.h",
                                         set == 2 ? "kEnglishModel2" : "kEnglishModel1", provenance,
                                         std::to_string(set));
    } else {
      source = alpharec_train::ModelSource(model, "ocr/alpharecGR/greek_tables.h", "kGreekModel1", provenance);
    }
    if (!ToolArgs::WriteOutput(outPath, source, error)) return ToolArgs::Fail(kProgram, error);
    std::fprintf(report, "wrote %s\n", outPath.c_str());
  }
  return 0;
}
