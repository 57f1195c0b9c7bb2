// tvo-cjk-train: trains the template file of a CJK recognizer build from
// fonts and reports its accuracy on faces held out of training.

#include "ocr/cjkcore/cjk_features.h"
#include "ocr/cjkcore/cjk_match.h"
#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/hangulrec/hangulrec.h"
#include "ocr/kanjirec/kanjirec.h"
#include "ocr/libfolder/lib_folder.h"
#include "ocr/hanzirec/hanzirec.h"
#include "tools/cjk_train/chinese_set.h"
#include "tools/cjk_train/cjk_trainer.h"
#include "tools/cjk_train/jis_set.h"
#include "tools/cjk_train/ksc_set.h"
#include "tools/common/args.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-cjk-train";

// Training faces (path:face), regular and bold; the held-out faces are the
// Korean faces of the Noto CJK collections.
const char* const kKoreanFonts[] = {
    "/usr/share/fonts/truetype/nanum/NanumGothic.ttf:0",
    "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf:0",
    "/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf:0",
    "/usr/share/fonts/truetype/nanum/NanumMyeongjoBold.ttf:0",
    "/usr/share/fonts/truetype/nanum/NanumBarunGothic.ttf:0",
    "/usr/share/fonts/truetype/unfonts-core/UnBatang.ttf:0",
    "/usr/share/fonts/truetype/unfonts-core/UnBatangBold.ttf:0",
    "/usr/share/fonts/truetype/unfonts-core/UnDotum.ttf:0",
    "/usr/share/fonts/truetype/unfonts-core/UnDotumBold.ttf:0",
};
// No entry here may also stand in the training list: main refuses to run when a face is in both.
const char* const kKoreanHeldOut[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc:1",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc:1",
};

// As the pen delivers print: clean, thinned, thickened, broken and turned,
// touching its neighbours.
const cjk_train::SVariant kTraining[] = {
    {"clean 32", 32, 0, 0.5, 0, 0, 1, 0},
    {"clean 44", 44, 0, 0.5, 0, 0, 1, 0},
    {"thin 36", 36, 0.6, 0.5, 1, 0, 1, 0},
    {"thick 26", 26, 0.6, 0.5, -1, 0, 1, 0},
    {"broken, turned 40", 40, 0.5, 0.5, 0, 0.6, 1, 1.5},
    {"touching 34", 34, 0.5, 0.5, 0, 0, 1, 0, 0.08},
};
// Keep the clean 32 entry first. main takes variant 0 as the clean render for the distance and
// pre-classifier figures, and prints them as clean 32 px.
const cjk_train::SVariant kHeldOutVariants[] = {
    {"clean 32", 32, 0, 0.5, 0, 0, 1, 0},
    {"clean 48", 48, 0, 0.5, 0, 0, 1, 0},
    {"degraded 32", 32, 0.9, 0.55, 0, 0, 1, 1},
    {"thinned 40", 40, 0.6, 0.5, 1, 0, 1, 0},
    {"broken 40", 40, 0.5, 0.5, 0, 1.0, 1, 0},
    {"touching 36", 36, 0.5, 0.5, 0, 0, 1, 0, 0.08},
};

// Japanese training faces; the held-out faces are Noto Serif CJK JP and VL
// Gothic.
const char* const kJapaneseFonts[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf:0",
    "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf:0",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc:0",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc:0",
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf:0",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc:0",
};
const char* const kJapaneseHeldOut[] = {
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc:0",
    "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf:0",
};
constexpr char32_t kKanaNeighbours[] = U"のにはをたがでてとしれさあいうかな";
// Three sizes clean, thinned, thickened, broken and turned up to 2 degrees,
// touching kana neighbours.
const cjk_train::SVariant kJapaneseTraining[] = {
    {"clean 32", 32, 0, 0.5, 0, 0, 1, 0},
    {"clean 44", 44, 0, 0.5, 0, 0, 1, 0},
    {"blurred, turned 28", 28, 0.8, 0.5, 0, 0, 1, 2.0},
    {"thin 36", 36, 0.6, 0.5, 1, 0, 1, 0},
    {"thick 26", 26, 0.6, 0.5, -1, 0, 1, 0},
    {"broken, turned 40", 40, 0.5, 0.5, 0, 0.6, 1, 1.5},
    {"touching 34", 34, 0.5, 0.5, 0, 0, 1, 0, 0.08, kKanaNeighbours},
};
// The quick check: one face, one size, clean and degraded.
const cjk_train::SVariant kJapaneseQuick[] = {
    {"clean 32", 32, 0, 0.5, 0, 0, 1, 0},
    {"degraded 32", 32, 0.9, 0.55, 0, 0.3, 1, 1},
};
// As in the Korean list, the clean 32 render has to stay at index 0.
const cjk_train::SVariant kJapaneseHeldOutVariants[] = {
    {"clean 32", 32, 0, 0.5, 0, 0, 1, 0},
    {"clean 48", 48, 0, 0.5, 0, 0, 1, 0},
    {"degraded 32", 32, 0.9, 0.55, 0, 0, 1, 1},
    {"thinned 40", 40, 0.6, 0.5, 1, 0, 1, 0},
    {"broken 40", 40, 0.5, 0.5, 0, 1.0, 1, 0},
    {"touching 36", 36, 0.5, 0.5, 0, 0, 1, 0, 0.08, kKanaNeighbours},
};

// Chinese training faces (simplified and traditional forms of Noto Sans,
// the AR PL faces, WenQuanYi Zen Hei); the held-out faces are Noto Serif CJK
// SC or TC and WenQuanYi Micro Hei.
const char* const kGbFonts[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc:2",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc:2",
    "/usr/share/fonts/truetype/arphic/uming.ttc:0",
    "/usr/share/fonts/truetype/arphic/ukai.ttc:0",
    "/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf:0",
    "/usr/share/fonts/truetype/arphic-gkai00mp/gkai00mp.ttf:0",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc:0",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc:3",
};
const char* const kGbHeldOut[] = {
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc:2",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc:0",
};
const char* const kBig5Fonts[] = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc:3",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc:3",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc:4",
    "/usr/share/fonts/truetype/arphic/uming.ttc:2",
    "/usr/share/fonts/truetype/arphic/uming.ttc:1",
    "/usr/share/fonts/truetype/arphic/ukai.ttc:2",
    "/usr/share/fonts/truetype/arphic-bsmi00lp/bsmi00lp.ttf:0",
    "/usr/share/fonts/truetype/arphic-bkai00mp/bkai00mp.ttf:0",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc:0",
};
const char* const kBig5HeldOut[] = {
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc:3",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc:0",
};
constexpr char32_t kHanziNeighbours[] = U"的一是不了在人有我他这中大来上国个";
// The string above with 这, 来, 国 and 个 in their traditional forms.
constexpr char32_t kTradNeighbours[] = U"的一是不了在人有我他這中大來上國個";
// Used for both Chinese sets; ChineseBuild swaps the neighbours of the touching entry for the
// traditional set.
const cjk_train::SVariant kChineseTraining[] = {
    {"clean 32", 32, 0, 0.5, 0, 0, 1, 0},
    {"clean 44", 44, 0, 0.5, 0, 0, 1, 0},
    {"blurred, turned 28", 28, 0.8, 0.5, 0, 0, 1, 2.0},
    {"thin 36", 36, 0.6, 0.5, 1, 0, 1, 0},
    {"thick 26", 26, 0.6, 0.5, -1, 0, 1, 0},
    {"broken, turned 40", 40, 0.5, 0.5, 0, 0.6, 1, 1.5},
    {"touching 34", 34, 0.5, 0.5, 0, 0, 1, 0, 0.08, kHanziNeighbours},
};
const cjk_train::SVariant kChineseHeldOutVariants[] = {
    {"clean 32", 32, 0, 0.5, 0, 0, 1, 0},
    {"clean 48", 48, 0, 0.5, 0, 0, 1, 0},
    {"degraded 32", 32, 0.9, 0.55, 0, 0, 1, 1},
    {"thinned 40", 40, 0.6, 0.5, 1, 0, 1, 0},
    {"broken 40", 40, 0.5, 0.5, 0, 1.0, 1, 0},
    {"touching 36", 36, 0.5, 0.5, 0, 0, 1, 0, 0.08, kHanziNeighbours},
};

// The traditional set's renders touch traditional neighbours.
std::vector<cjk_train::SVariant> WithNeighbours(std::vector<cjk_train::SVariant> variants, const char32_t* neighbours) {
  // Works on its own copy, so the shared tables keep their neighbours. Variants that do not touch
  // have no use for neighbours and are left alone.
  for (cjk_train::SVariant& v : variants)
    if (v.touching > 0) v.neighbours = neighbours;
  return variants;
}

// What the trainer needs of a recognizer build.
struct SBuild {
  const char* set;
  // The base name the output must have for the accuracy to be measured; under another name main
  // stops after training.
  const char* fileName;
  // Table sizes of the template file. Training, the extra records and the report all take their
  // dimensions from here, so they must agree with what checkFile expects.
  cjkcore::STemplateCounts counts;
  // For the Chinese sets this reads tables that classCharacters fills, so it is valid for the
  // additional classes only after that call.
  uint16_t (*classCode)(int32_t);
  // Fills one code point for each class; a class left at 0 is neither rendered nor trained.
  bool (*classCharacters)(std::vector<char32_t>*, std::string*);
  std::vector<std::string> fonts, heldOut;
  std::vector<cjk_train::SVariant> training, heldOutVariants;
  // How many faces a quick run takes from the front of the default list; faces given with --font
  // are all used.
  int32_t quickFonts;
  int32_t quickEvery;                      // every n-th class in a quick run
  std::vector<cjk_train::SVariant> quick;  // a quick run's variants (empty: the training ones)
  const char* rangeNames[3];
  // Must return 0, 1 or 2: the value indexes rangeNames and picks the block of rows in main's
  // result table.
  int32_t (*rangeOf)(int32_t);
  // Returns 0 when the character was read. main passes null as the last argument.
  int16_t (*recogChar)(CharInfo*, _RECOGRESULT*, const uint8_t*);
  void (*freeDatabase)();
  // Run on the trained bytes before they are written; on false the string holds the reason.
  bool (*checkFile)(const uint8_t*, size_t, std::string*);
};

int32_t KoreanRange(int32_t cls) { return cls < kHanjaBase ? 0 : cls < kFullSymbolBase ? 1 : 2; }
int32_t JapaneseRange(int32_t cls) {
  return cls < kanjirec::kLevel1Start ? 0 : cls < kanjirec::kFullSymStart ? 1 : 2;
}
// Fits the Korean check to the checkFile signature. The counts repeat those in KoreanBuild and
// have to change together with them; the view itself is dropped.
bool KoreanCheck(const uint8_t* data, size_t length, std::string* why) {
  cjkcore::STemplateFile view;
  return cjkcore::ViewTemplateFile(data, length, {kClassEnd, kTemplateCount, kMemberSlots, kHangulClasses, 6},
                                   hangulrec::ClassCode, hangulrec::CheckComponentRecords, &view, why);
}
int16_t KoreanRecog(CharInfo* info, _RECOGRESULT* result, const uint8_t* favoured) {
  // The classes read back include Hanja, so the switch is set here, in the one build that needs
  // it, and not in main's shared reader.
  info->wHanja = 1;
  return RecogCharKSC(info, result, favoured);
}
int16_t JapaneseRecog(CharInfo* info, _RECOGRESULT* result, const uint8_t* row) {
  info->wExtSet = 1;
  return kanjirec::RecogChar(info, result, row);
}

SBuild KoreanBuild() {
  // The values are positional and follow the field order of SBuild. The empty quick list means
  // that a quick Korean run trains on the full variants, keeps no renders and goes on to the
  // held-out report.
  return SBuild{"ksc", "kocr", {kClassEnd, kTemplateCount, kMemberSlots, kHangulClasses, 6}, hangulrec::ClassCode,
                cjk_train::KoreanClassCharacters,
                {std::begin(kKoreanFonts), std::end(kKoreanFonts)}, {std::begin(kKoreanHeldOut), std::end(kKoreanHeldOut)},
                {std::begin(kTraining), std::end(kTraining)}, {std::begin(kHeldOutVariants), std::end(kHeldOutVariants)},
                4, 50, {}, {"Hangul", "Hanja", "other"}, KoreanRange, KoreanRecog, FreeDatabase, KoreanCheck};
}
SBuild JapaneseBuild() {
  // The two zeros say that this build has no extra records, so the records buffer in main comes
  // out empty.
  return SBuild{"jis", "jocr", {kanjirec::kClassEnd, kanjirec::kTemplateCount, kanjirec::kMemberSlots, 0, 0},
                kanjirec::ClassCode, cjk_train::JapaneseClassCharacters,
                {std::begin(kJapaneseFonts), std::end(kJapaneseFonts)},
                {std::begin(kJapaneseHeldOut), std::end(kJapaneseHeldOut)},
                {std::begin(kJapaneseTraining), std::end(kJapaneseTraining)},
                {std::begin(kJapaneseHeldOutVariants), std::end(kJapaneseHeldOutVariants)},
                1, 10, {std::begin(kJapaneseQuick), std::end(kJapaneseQuick)}, {"kana", "kanji", "other"},
                JapaneseRange, JapaneseRecog, kanjirec::FreeDatabase, kanjirec::CheckTemplateFile};
}

int32_t ChineseRange(hanzirec::ESet set, int32_t cls) {
  const hanzirec::SLayout& l = hanzirec::Layout(set);
  // Range 1 ends at fullStart, the same bound that closes the additional classes in the TrainCode
  // functions.
  return cls < l.level2Start ? 0 : cls < l.fullStart ? 1 : 2;
}
// The trainer reads with every class allowed: hanzi of both levels and the
// additional classes, letters and digits, from the build's own data set.
int16_t ChineseRecog(hanzirec::ESet set, CharInfo* info, _RECOGRESULT* result, const uint8_t* row) {
  // Replaces the 0xF0 that main's reader has put in wFlag; the Korean and Japanese wrappers keep
  // that value.
  info->wFlag = 0xD0;
  info->wSubset = set == hanzirec::ESet::kGb ? 32 : 16;
  info->wExtSet = 1;
  info->wHanja = 1;
  return hanzirec::RecogChar(info, result, row);
}

SBuild ChineseBuild(hanzirec::ESet set) {
  const bool gb = set == hanzirec::ESet::kGb;
  const hanzirec::SLayout& l = hanzirec::Layout(set);
  // The three null members depend on the set and are filled in by both branches below. main calls
  // them without a null test, so a new branch has to set all three.
  SBuild b{gb ? "gb" : "big5", gb ? "cocr_sim" : "cocr_trad", l.Counts(),
           gb ? cjk_train::GbTrainCode : cjk_train::Big5TrainCode,
           gb ? cjk_train::GbClassCharacters : cjk_train::Big5ClassCharacters,
           {}, {}, {std::begin(kChineseTraining), std::end(kChineseTraining)},
           {std::begin(kChineseHeldOutVariants), std::end(kChineseHeldOutVariants)},
           1, 20, {std::begin(kJapaneseQuick), std::end(kJapaneseQuick)}, {"hanzi 1", "hanzi 2", "other"},
           nullptr, nullptr, hanzirec::FreeDatabase, nullptr};
  if (gb) {
    b.fonts.assign(std::begin(kGbFonts), std::end(kGbFonts));
    b.heldOut.assign(std::begin(kGbHeldOut), std::end(kGbHeldOut));
    // The lambdas name the set as a constant and do not capture it: only a lambda without captures
    // converts to the plain function pointers of SBuild.
    b.rangeOf = [](int32_t c) { return ChineseRange(hanzirec::ESet::kGb, c); };
    b.recogChar = [](CharInfo* i, _RECOGRESULT* r, const uint8_t* p) { return ChineseRecog(hanzirec::ESet::kGb, i, r, p); };
    b.checkFile = [](const uint8_t* d, size_t n, std::string* w) { return hanzirec::CheckTemplateFile(hanzirec::ESet::kGb, d, n, w); };
  } else {
    b.fonts.assign(std::begin(kBig5Fonts), std::end(kBig5Fonts));
    b.heldOut.assign(std::begin(kBig5HeldOut), std::end(kBig5HeldOut));
    b.rangeOf = [](int32_t c) { return ChineseRange(hanzirec::ESet::kBig5, c); };
    // The renders then touch characters of the traditional script. The quick list needs no such
    // change, because neither of its variants touches a neighbour.
    b.training = WithNeighbours(b.training, kTradNeighbours);
    b.heldOutVariants = WithNeighbours(b.heldOutVariants, kTradNeighbours);
    b.recogChar = [](CharInfo* i, _RECOGRESULT* r, const uint8_t* p) { return ChineseRecog(hanzirec::ESet::kBig5, i, r, p); };
    b.checkFile = [](const uint8_t* d, size_t n, std::string* w) { return hanzirec::CheckTemplateFile(hanzirec::ESet::kBig5, d, n, w); };
  }
  return b;
}

// A font argument is "PATH" or "PATH:N", N the face within a font
// collection; a tail that is not a number of at most 9 digits is part of
// the path.
void SplitFace(const std::string& fontArgument, std::string* path, int32_t* face) {
  // The last colon decides: "/f/a.ttc:2" gives "/f/a.ttc" and face 2, while "/f/a:b.ttf" stays
  // whole with face 0.
  const size_t colon = fontArgument.rfind(':');
  *face = 0;
  *path = fontArgument;
  if (colon == std::string::npos) return;
  const std::string tail = fontArgument.substr(colon + 1);
  // Nine digits reach 999999999 at most, which fits an int32_t, so std::stoi does not throw.
  if (tail.empty() || tail.size() > 9 || tail.find_first_not_of("0123456789") != std::string::npos) return;
  *face = std::stoi(tail);
  *path = fontArgument.substr(0, colon);
}

// Takes its own copy because it sorts. No interpolation: the index is q times the size, rounded
// down, so 200 values at 0.99 give index 198, and four values at 0.5 give the third smallest. An
// empty list gives 0.
double Quantile(std::vector<uint32_t> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // The clamp matters for q = 1, where the product equals the size and would point one past the
  // end.
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

// Runs in a fixed order: settle faces and variants, choose the class characters, render and take
// features, train, check, write and read back, then read the held-out faces with the recognizer
// itself. A failure up to the read-back ends the run with an error; a held-out face that cannot be
// rendered does so too, but by then the template file is already in place.
int main(int argc, char** argv) {
  // Both lists stay empty unless given on the command line. Naming a single face therefore
  // replaces the build's default list and does not add to it.
  std::vector<std::string> fonts, heldOut;
  std::string set = "ksc", outPath;
  bool quick = false;
  int64_t seed = 1;
  ToolArgs::CParser args(kProgram,
                         "Renders every class of a CJK recognizer build in the training fonts, clean and degraded "
                         "as the pen delivers print, trains the template file of the build and reports its accuracy "
                         "on faces held out of training.");
  std::string jieba = cjk_train::kJiebaDict;
  args.Choice("set", 0, {"ksc", "jis", "gb", "big5"}, &set,
              "the recognizer build: ksc, the Korean recognizer (template file kocr); jis, the Japanese recognizer "
              "(template file jocr); gb and big5, the Chinese recognizer's simplified (cocr_sim) and traditional "
              "(cocr_trad) sets");
  args.Text("jieba", 0, "FILE", &jieba,
            "gb: the jieba word list (dict.txt, read as data) that ranks the simplified characters whose "
            "traditional forms become the additional classes (converted by running opencc -c s2t.json)",
            cjk_train::kJiebaDict);
  args.Custom("font", 0, "FILE[:FACE]", [&](const std::string& value) {
    fonts.push_back(value);
    return std::string();
  }, "a training face; repeatable", "ksc: the Nanum and Un faces; jis: IPA Gothic, Mincho, PGothic, Noto Sans CJK JP "
     "regular and bold, WenQuanYi Zen Hei; gb: Noto Sans CJK SC regular and bold, TC, AR PL UMing and UKai CN, "
     "GB Song and Kai, WenQuanYi Zen Hei; big5: Noto Sans CJK TC regular and bold, HK, AR PL UMing TW and HK, "
     "UKai TW, Big5 Mincho and Kai, WenQuanYi Zen Hei (as listed in the source)", true);
  args.Custom("heldout", 0, "FILE[:FACE]", [&](const std::string& value) {
    heldOut.push_back(value);
    return std::string();
  }, "a face the accuracy is measured on, never trained on; repeatable",
     "ksc: Noto Sans and Serif CJK KR; jis: Noto Serif CJK JP and VL Gothic; gb: Noto Serif CJK SC and "
     "WenQuanYi Micro Hei; big5: Noto Serif CJK TC and WenQuanYi Micro Hei", true);
  // The range keeps the later casts to uint32_t exact, and adding 7777 for the held-out renders
  // cannot wrap either.
  args.Integer("seed", 0, "N", &seed, 0, INT32_MAX, "the seed of the renders' degradations");
  args.Flag("quick", 0, &quick,
            "a check of the tool, not a model to ship: ksc trains every 50th class in the first four default faces; "
            "jis trains every 10th class (gb and big5 every 20th) in the first default face at one size, clean and "
            "degraded, into the full layout, and reports how many "
            "of its own renders it reads first");
  args.Text("out", 'o', "FILE", &outPath, "where the template file goes (required; replaced atomically)");
  args.Epilog("The report goes to standard output; progress goes to standard error. A full run takes a few minutes "
              "on one core.");
  // A value here means the run is over, and it is the exit status.
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (outPath.empty()) return args.UsageError("--out is required");
  // Choice admits only the four names, so what falls through to the last arm is ksc.
  const SBuild build = set == "jis"    ? JapaneseBuild()
                       : set == "gb"   ? ChineseBuild(hanzirec::ESet::kGb)
                       : set == "big5" ? ChineseBuild(hanzirec::ESet::kBig5)
                                       : KoreanBuild();
  const int32_t classEnd = build.counts.classes;
  // Only the default list is cut in a quick run: ksc takes 4 of its 9 faces, jis 1 of its 6.
  if (fonts.empty()) fonts.assign(build.fonts.begin(), build.fonts.begin() + (quick ? build.quickFonts : static_cast<int32_t>(build.fonts.size())));
  if (heldOut.empty()) heldOut = build.heldOut;
  // Runs after the defaults are filled in, so a --font face that is one of the default held-out
  // faces is caught too. Path and face number are compared together: two different faces of one
  // collection may stand on opposite sides.
  for (const std::string& h : heldOut)
    if (std::find(fonts.begin(), fonts.end(), h) != fonts.end())
      return args.UsageError("the held-out face " + h + " is a training face too");
  // A build without quick variants trains on its full list even in a quick run.
  const std::vector<cjk_train::SVariant>& training = quick && !build.quick.empty() ? build.quick : build.training;

  // Every face is read once before minutes of rendering depend on it.
  for (const std::vector<std::string>* list : {&fonts, &heldOut})
    for (const std::string& fontArgument : *list) {
      std::string path, bytes, problem;
      int32_t face = 0;
      SplitFace(fontArgument, &path, &face);
      if (!ToolArgs::ReadInput(path, bytes, problem)) return ToolArgs::Fail(kProgram, problem);
    }
  const auto started = std::chrono::steady_clock::now();
  std::string error;
  // Has to come before classCharacters. It passes the faces really in use, so with --font the
  // additional Big5 classes are ranked by those faces and not by the defaults.
  cjk_train::SetChineseSources({jieba, fonts});
  std::vector<char32_t> unicode;
  if (!build.classCharacters(&unicode, &error)) return ToolArgs::Fail(kProgram, error);
  std::vector<int32_t> which;
  // A quick run picks by class number, for gb 0, 20, 40 and so on. The classes left out keep their
  // place in the layout and simply have no samples.
  for (int32_t c = 0; c < classEnd; ++c)
    if (unicode[c] != 0 && (!quick || c % build.quickEvery == 0)) which.push_back(c);

  std::vector<cjk_train::SSample> samples;
  std::vector<cjk_train::SImage> kept;  // a quick run's renders, read back at the end
  // Gathered over all the faces: one face that has the glyph is enough for the class to count as
  // drawn.
  std::vector<uint8_t> drawn(classEnd, 0);
  for (const std::string& fontArgument : fonts) {
    std::string path;
    int32_t face = 0;
    SplitFace(fontArgument, &path, &face);
    std::fprintf(stderr, "%s: rendering %zu classes in %s\n", kProgram, which.size(), fontArgument.c_str());
    std::vector<cjk_train::SImage> images;
    std::vector<uint8_t> present;
    if (!cjk_train::RenderImages(path, face, unicode, which, training, static_cast<uint32_t>(seed), &images, &present,
                                 &error))
      return ToolArgs::Fail(kProgram, path + ": " + error);
    for (int32_t c = 0; c < classEnd; ++c) drawn[c] |= present[c];
    for (cjk_train::SImage& image : images) {
      cjk_train::SSample s;
      s.cls = image.cls;
      // An image that yields no features is dropped, though its class still counts as drawn. That
      // is why the report gives classes without templates and classes not drawn as two figures.
      if (!cjk_train::RawFeatures(image, s.raw)) continue;
      samples.push_back(s);
      // The image is moved away only after its features are taken. Renders are kept only for
      // builds with a quick list of their own, and only the clean variant 0.
      if (quick && build.quick.size() > 0 && image.variant == 0) kept.push_back(std::move(image));
    }
  }
  // Sized from the counts: empty for a build without extra records, six bytes for each Hangul
  // class for ksc.
  std::vector<uint8_t> records(static_cast<size_t>(build.counts.extraRecords) * build.counts.extraRecordSize);
  if (set == "ksc")
    for (int32_t s = 0; s < kHangulClasses; ++s) {
      // The record of class s fills bytes 6s to 6s + 5, so class 10 starts at byte 60. The 6 is
      // the record size given in KoreanBuild.
      const auto r = cjk_train::HangulComponents(unicode[s]);
      std::copy(r.begin(), r.end(), records.begin() + s * 6);
    }
  cjk_train::STrainOptions options;
  options.seed = static_cast<uint32_t>(seed);
  std::vector<uint8_t> file;
  cjk_train::STrainReport report;
  std::fprintf(stderr, "%s: fitting %zu samples\n", kProgram, samples.size());
  if (!cjk_train::Train(samples, build.counts, build.classCode, records, options, &file, &report, &error))
    return ToolArgs::Fail(kProgram, error);
  // Laid over the bytes of file, which must stay unchanged from here on: the pre-classifier
  // measurement near the end still reads these tables.
  cjkcore::STemplateFile view = cjkcore::TablesAt(file.data(), build.counts);
  // Checked before anything is written, so a model that fails leaves an existing output file as it
  // was.
  if (!build.checkFile(file.data(), file.size(), &error))
    return ToolArgs::Fail(kProgram, "the model made fails its own checks: " + error);
  if (!ToolArgs::WriteOutput(outPath, std::string(file.begin(), file.end()), error))
    return ToolArgs::Fail(kProgram, error);
  // The file as it landed on disk is the one made.
  std::string written;
  if (!ToolArgs::ReadInput(outPath, written, error)) return ToolArgs::Fail(kProgram, error);
  // The sizes go first, or std::equal could run past the end of the shorter text. The cast is
  // needed where char is signed: byte 0xFF would compare as -1 against 255.
  if (written.size() != file.size() || !std::equal(file.begin(), file.end(), written.begin(),
                                                   [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
    return ToolArgs::Fail(kProgram, outPath + ": reads back different from what was written");
  // Covers choosing the classes, rendering, training and the read-back, but not the held-out
  // reading below.
  const double trainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::printf("template file %s: %zu bytes (read back identical) from %zu samples of %zu classes in %zu faces, %.0f s\n", outPath.c_str(),
              file.size(), samples.size(), which.size(), fonts.size(), trainSeconds);
  std::printf("scale %.2f, worst row sum %lld (32-bit limit 2147483647), member entries %d of %d\n", report.scale,
              static_cast<long long>(report.worstRowSum), report.memberEntries, build.counts.memberSlots);
  int32_t undrawn = 0;
  for (int32_t c : which)
    if (!drawn[c]) {
      // Only the first 20 are listed, but the counter goes on for the total below.
      if (undrawn++ < 20) std::printf("no training face draws class %d (U+%04X): it has no templates\n", c, static_cast<unsigned>(unicode[c]));
    }
  // Classes that were never asked for also have no samples and are taken off. With 100 classes, 30
  // of them rendered and 72 without samples, 72 - 70 leaves 2.
  std::printf("classes without templates: %d (of them not drawn by any training face: %d)\n",
              report.classesWithoutSamples - static_cast<int32_t>(classEnd - which.size()), undrawn);

  // Held-out faces, read through the recognizer over the file just written.
  const size_t slash = outPath.find_last_of('/');
  // The folder keeps its closing slash: "out/kocr" splits into "out/" and "kocr", and a bare name
  // gives "./".
  const std::string folder = slash == std::string::npos ? "./" : outPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
  // Stopping here is no failure: the template file is complete, so the exit status is 0.
  if (name != build.fileName) {
    std::printf("held-out accuracy is measured only when the file is named %s\n", build.fileName);
    return 0;
  }
  // Data the recognizer may hold is released before the folder changes, so the reads below work
  // from the new file.
  build.freeDatabase();
  szPath = folder;
  // True when the recognizer accepted the image, whatever it read. The info points straight at the
  // image's pixels, so the image has to outlive the call.
  const auto readAs = [&](cjk_train::SImage& image, _RECOGRESULT* result) {
    CharInfo info{};
    info.wFlag = 0xF0;
    info.width = image.width;
    info.height = image.height;
    info.pImage = image.pixels.data();
    return build.recogChar(&info, result, nullptr) == 0;
  };
  // Only a quick run of a build with its own quick list gets in here. It measures the training
  // renders and ends without touching the held-out faces; a quick ksc run goes on to them.
  if (!kept.empty()) {
    int32_t first = 0, n = 0;
    for (cjk_train::SImage& image : kept) {
      _RECOGRESULT result{};
      // An image the recognizer refuses is left out of n, so the percentage is of the images read.
      if (!readAs(image, &result)) continue;
      ++n;
      // The count is tested first because an empty result has no first code to compare.
      first += result.wCount > 0 && result.wCodes[0] == build.classCode(image.cls) ? 1 : 0;
    }
    std::printf("own clean renders read first: %d of %d (%.2f %%)\n", first, n, n ? 100.0 * first / n : 0.0);
    return 0;
  }
  const size_t variants = build.heldOutVariants.size();
  struct SCount { int32_t n = 0, top1 = 0, top10 = 0; };
  // One row for each range and variant, at range * variants + variant. With six variants there are
  // 18 rows, and range 1 with variant 2 is row 8.
  std::vector<SCount> table(3 * variants);
  int32_t recallHit = 0, recallN = 0;
  std::vector<uint32_t> right, wrong, rightClean, wrongClean;
  for (const std::string& fontArgument : heldOut) {
    std::string path;
    int32_t face = 0;
    SplitFace(fontArgument, &path, &face);
    std::fprintf(stderr, "%s: reading the held-out face %s\n", kProgram, fontArgument.c_str());
    std::vector<cjk_train::SImage> images;
    std::vector<uint8_t> present;
    // The shifted seed keeps the degradations from repeating the random sequence of the training
    // renders. The classes are the same ones that were trained, so a quick run is not charged for
    // those it left out.
    if (!cjk_train::RenderImages(path, face, unicode, which, build.heldOutVariants, static_cast<uint32_t>(seed) + 7777,
                                 &images, &present, &error))
      return ToolArgs::Fail(kProgram, path + ": " + error);
    for (cjk_train::SImage& image : images) {
      _RECOGRESULT result{};
      if (!readAs(image, &result)) continue;
      // For an additional GB class this is the code of the simplified character, so a drawn 國 is
      // right when the code of 国 comes back.
      const uint16_t truth = build.classCode(image.cls);
      SCount& row = table[build.rangeOf(image.cls) * variants + image.variant];
      ++row.n;
      if (result.wCount > 0 && result.wCodes[0] == truth) {
        ++row.top1;
        right.push_back(result.wDistances[0]);
        if (image.variant == 0) rightClean.push_back(result.wDistances[0]);
      } else if (result.wCount > 0) {
        // An empty result counts as a miss in the table but has no distance to record.
        wrong.push_back(result.wDistances[0]);
        if (image.variant == 0) wrongClean.push_back(result.wDistances[0]);
      }
      // Looks through the whole candidate list, the first place included, so a first-place hit
      // counts in both columns.
      for (int i = 0; i < result.wCount; ++i)
        if (result.wCodes[i] == truth) ++row.top10;
      // Measures the first matching stage alone, on the first range and the clean render: if the
      // nearest map node does not list the right class, the finer match has no chance to find it
      // there.
      if (build.rangeOf(image.cls) == 0 && image.variant == 0) {
        uint8_t raw[640];
        int16_t f[64];
        if (!cjk_train::RawFeatures(image, raw)) continue;
        // Takes the features through the matrix and means of the trained file, reducing them to
        // the 64 values that the map nodes are compared in.
        cjkcore::TransformFeature(view.matrix, view.means, 7, raw, f);
        const int32_t node = cjkcore::NearestVector(view.nodes, cjkcore::kMapNodes, 64, f, nullptr, nullptr);
        ++recallN;
        // The members of a node lie between its start and the start of the next one: starts 40 and
        // 45 mean entries 40 to 44.
        for (uint32_t m = view.nodeStarts[node]; m < view.nodeStarts[node + 1]; ++m)
          if (view.members[m] == image.cls) ++recallHit;
      }
    }
  }
  std::printf("held-out faces: top-1 / top-10 by range and variant\n");
  for (int32_t r = 0; r < 3; ++r)
    for (size_t v = 0; v < variants; ++v) {
      const SCount& row = table[r * variants + v];
      // Skips combinations nothing was read for, which also keeps the divisions below from
      // dividing by zero.
      if (row.n == 0) continue;
      std::printf("  %-7s %-12s %6d  %6.2f %%  %6.2f %%\n", build.rangeNames[r], build.heldOutVariants[v].name, row.n,
                  100.0 * row.top1 / row.n, 100.0 * row.top10 / row.n);
    }
  std::printf("pre-classifier recall, clean 32 px %s: %.2f %% of %d\n", build.rangeNames[0],
              recallN ? 100.0 * recallHit / recallN : 0.0, recallN);
  // Right reads are shown by their upper quantiles and wrong ones by their lower, because that is
  // where the two groups overlap and a distance limit would have to go.
  std::printf("first distances, right: median %.0f, 90 %% %.0f, 99 %% %.0f; wrong: 10 %% %.0f, median %.0f\n",
              Quantile(right, 0.5), Quantile(right, 0.9), Quantile(right, 0.99), Quantile(wrong, 0.1),
              Quantile(wrong, 0.5));
  // Percentage of distances strictly below or strictly above the limit. For 1500, 2000 and 2600
  // with limit 2000 and below set, only 1500 counts, giving 33.33. An empty list gives 0.
  const auto share = [](const std::vector<uint32_t>& v, uint32_t limit, bool below) {
    size_t n = 0;
    for (uint32_t d : v) n += below ? d < limit : d > limit;
    return v.empty() ? 0.0 : 100.0 * static_cast<double>(n) / static_cast<double>(v.size());
  };
  std::printf("clean 32 px first distances: right under 2000 %.2f %% of %zu, wrong over 2500 %.2f %% of %zu\n",
              share(rightClean, 2000, true), rightClean.size(), share(wrongClean, 2500, false), wrongClean.size());
  return 0;
}
