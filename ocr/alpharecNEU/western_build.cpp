// The Western European build's description for the engine.
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/western_steps.h"
#include "ocr/alpharecNEU/western_tables.h"

namespace {

// The dictionary of each country from 2; Holland, Sweden, Norway, Denmark,
// Finland and the all-letters country 12 have none.
constexpr const char* kCountryDictionaries[] = {
    "dict_fr.dat", "dict_ger.dat", nullptr, "dict_it.dat", "dict_sp.dat", nullptr, "dict_po.dat",
    nullptr,       nullptr,        nullptr, nullptr,
};
static_assert(sizeof(kCountryDictionaries) / sizeof(kCountryDictionaries[0]) ==
              kWesternLastCountry - kWesternFirstCountry + 1);

// The cut refusals of this build: w into v v, m into r n, U into a stroke
// and J, M into n n, d into c and a stroke, F into a stroke and a colon.
// (The d and F rows limit the score to beat, the F row holds in mode 3 only.)
constexpr SCutRefusal kWesternCutRefusals[] = {
    {{'W', 'w'}, {'v', 'V'}, {'v', 'V'}, 0xFFFF},
    {{'m'}, {'r'}, {'n'}, 0xFFFF},
    {{'U'}, {'l', 'I'}, {'J'}, 2499},
    {{'M'}, {'n'}, {'n'}, 2099},
    {{'d'}, {'c', 'C'}, {'l', 'I', '1', '|'}, 0xFFFF, 2499},
    {{'F'}, {'l', 'I'}, {':', '='}, 0xFFFF, 2499, 3},
};

const SAlphaVariants kWesternVariants{
#ifndef ALPHAREC_NEU_NO_SPELL_CHECK
    .spellCheckCodes = SpellChkCodes,
#endif
    .checkUpperOrLower = CheckUpperOrLowerWestern,
    .similarChars = SimilarCharDiscriminateWestern,
    .caseByCase = CaseByCaseWestern,
    .codedLinePass = RaisedOrdinalsWestern,
};

// The spell checker's confusions, listed as { meant, read } in code page 1252.
constexpr SConfusion kWesternConfuse1_1[] = {
    {"A", "R", 0}, {"C", "G", 0}, {"F", "E", 0}, {"G", "a", 0}, {"G", "C", 0}, {"H", "M", 0}, {"I", "l", 0},
    {"a", "o", 0}, {"a", "\xE1", 0}, {"b", "h", 0}, {"c", "o", 0}, {"e", "c", 0}, {"e", "\xE9", 0}, {"f", "E", 0},
    {"f", "l", 0}, {"f", "t", 0}, {"g", "y", 0}, {"g", "9", 0}, {"h", "b", 0}, {"i", "J", 0}, {"i", "j", 0},
    {"i", "l", 0}, {"i", "\xED", 0}, {"j", "i", 0}, {"l", "I", 0}, {"l", "J", 0}, {"l", "i", 0}, {"l", "j", 0},
    {"l", "1", 0}, {"l", "\xED", 0}, {"n", "o", 0}, {"o", "n", 0}, {"o", "u", 0}, {"o", "v", 0}, {"o", "\xF3", 0},
    {"r", "l", 0}, {"s", "5", 0}, {"t", "f", 0}, {"t", "r", 0}, {"u", "v", 0}, {"u", "o", 0}, {"u", "\xFA", 0},
    {"v", "y", 0}, {"y", "v", 0}, {"\xDF", "\xE9", 0}, {"\xE1", "\xF3", 0}, {"\xF3", "\xE1", 0}, {"\xE1", "a", 0},
    {"\xE5", "\xE8", 0}, {"\xE7", "\xF0", 0}, {"\xE9", "e", 0}, {"\xDF", "B", 0}, {"\xED", "i", 0}, {"\xED", "l", 0},
    {"\xF3", "\xEF", 0}, {"\xF3", "o", 0}, {"\xF5", "\xED", 0}, {"\xFA", "u", 0}, {"\xFC", "o", 0}, {"", "", 0},
};

constexpr SConfusion kWesternET2_1[] = {
    {"AA", "M", 0}, {"LI", "U", 0}, {"LU", "W", 0}, {"LU", "w", 0}, {"TT", "n", 0}, {"cl", "d", 0}, {"ct", "a", 0},
    {"ct", "d", 0}, {"CT", "n", 0}, {"fi", "A", 0}, {"fi", "h", 0}, {"fl", "A", 0}, {"fl", "H", 0}, {"fr", "h", 0},
    {"ft", "h", 0}, {"ft", "A", 0}, {"in", "m", 0}, {"ir", "u", 0}, {"le", "k", 0}, {"li", "U", 0}, {"li", "b", 0},
    {"ll", "u", 0}, {"il", "U", 0}, {"lj", "U", 0}, {"ll", "U", 0}, {"ln", "m", 0}, {"ni", "m", 0}, {"nn", "m", 0},
    {"re", "m", 0}, {"ri", "n", 0}, {"rn", "m", 0}, {"ro", "m", 0}, {"rr", "n", 0}, {"rr", "m", 0}, {"rt", "n", 0},
    {"ru", "m", 0}, {"ti", "U", 0}, {"tl", "d", 0}, {"tt", "u", 0}, {"re", "\xE6", 0}, {"ti", "\xFC", 0},
    {"ll", "\xFC", 0}, {"li", "\xFC", 0}, {"il", "\xFC", 0}, {"\xED\xF4", "\xF0", 0}, {"", "", 0},
};

constexpr SConfusion kWesternET1_2[] = {
    {"N", "IV", 0}, {"N", "lv", 0}, {"d", "ci", 0}, {"d", "cl", 0}, {"h", "ll", 0}, {"h", "lr", 0}, {"H", "fl", 0},
    {"m", "in", 0}, {"m", "ln", 0}, {"m", "nz", 0}, {"m", "rn", 0}, {"k", "lc", 0}, {"m", "rr", 0}, {"n", "ii", 0},
    {"n", "ri", 0}, {"n", "lt", 0}, {"v", "\\/", 0}, {"w", "vv", 0}, {"\xE6", "re", 0}, {"\xFC", "ti", 0},
    {"", "", 0},
};

constexpr SConfusion kWesternET1_3[] = {
    {"m", "iii", 0}, {"", "", 0},
};

constexpr SConfusion kWesternET2_2[] = {
    {"Li", "Ij", 0}, {"ll", "Ii", 0}, {"on", "(m", 0}, {"on", "cm", 0}, {"on", "rm", 0}, {"fu", "hl", 0},
    {"fu", "ht", 0}, {"fu", "hJ", 0}, {"kl", "ld", 0}, {"kt", "ld", 0}, {"rm", "nn", 0}, {"ur", "lu", 0},
    {"\xF4\xDE", "\xF0j", 0}, {"", "", 0},
};

constexpr SConfusion kWesternET2_3[] = {
    {"ww", "vwv", 0}, {"", "", 0},
};
constexpr SConfusion kWesternET3_1[] = {{"", "", 0}};

SStepPolicies WesternSteps() {
  SStepPolicies p;
  p.line.spellAndScriptPass = false;
  p.line.unreadCharAsSpace = true;
  p.line.closeComponentsRefused = true;
  p.rules.greekLetterRules = false;
  p.rules.apostropheToComma = false;
  p.rules.strokeTail = true;
  p.rules.strokeColonToF = true;
  p.rules.slashAfterTe = true;
  p.rules.slashBeforeSevenSkip = true;
  // Ó and ó between digits read 6, also at the end of a line (the node
  // beyond the next one may be missing here).
  p.rules.accentedOToSix = EAccentedOSix::kBeyondOptional;
  p.verticalCut.markToNextIota = false;
  p.verticalCut.shrinkBody = false;
  p.cleanup.joinThreeFlatStrokes = false;
  p.cleanup.joinMarkOverBody = true;
  p.cleanup.wideOverNarrowTenths = 28;
  p.spaces.meanOverCharacters = false;
  p.spaces.tallLineLimit = false;
  p.spaces.lastCharacterByMeanGap = true;
  p.ruleMerge.wordLimit = 20;
  p.ruleMerge.symbolChecks = false;
  p.ruleMerge.overlapRuleScoreLimit = false;
  p.ruleMerge.quotePairRules = false;
  p.ruleMerge.nSevenMakesM = true;
  p.ruleMerge.keepThirdWBeforeStop = true;
  p.ruleMerge.wideDashApartFromDigits = true;
  p.ruleMerge.appendJoinAtWordEnd = true;
  p.layout.westernResort = true;
  p.layout.raisedVowelCountry = 5;
  p.layout.smallMarkSlack = 1;
  p.cutting.refusals = kWesternCutRefusals;
  p.cutting.refusalCount = static_cast<int32_t>(sizeof(kWesternCutRefusals) / sizeof(kWesternCutRefusals[0]));
  p.cutting.limits = kHOnlyCutLimits;
  p.cutting.limitCount = 1;
  p.cutting.wideNodeLimit = false;
  p.cutting.rescueWideOrPoor = true;
  p.cutting.digitContext = true;
  p.cutting.westernModes = true;
  p.cutting.colonPiecesExempt = true;
  return p;
}

// The rule merge without its rules for Greek letters (other letters in code
// page 1252).
const SLaterStepParams& WesternLaterSteps() {
  static const SLaterStepParams params = [] {
    SLaterStepParams p = DefaultLaterStepParams();
    p.greekMergeRules = false;
    p.periodToIota = false;
    p.maxSubstitutions = 2;
    p.confuse1_1 = kWesternConfuse1_1;
    p.et1_2 = kWesternET1_2;
    p.et1_3 = kWesternET1_3;
    p.et2_1 = kWesternET2_1;
    p.et2_2 = kWesternET2_2;
    p.et2_3 = kWesternET2_3;
    p.et3_1 = kWesternET3_1;
    p.specialCases = true;
    return p;
  }();
  return params;
}

}  // namespace

const SAlphaBuild& AlphaBuild() {
  static const SAlphaBuild kBuild{
      .classCount = kWesternClasses,
      .asciiClasses = kWesternFirstAccented,
      .index2Code = kWesternIndex2Code.data(),
      .code2Index = kWesternCode2Index.data(),
      .validChars = kWesternValidChars.data(),
      .categories = kWesternCategories.data(),
      .categoryRanges = static_cast<int32_t>(kWesternCategories.size()),
      .rules = kWesternRules,
      .layoutAttr = kWesternLayoutAttr.data(),
      .flatSet = kWesternFlatSet.data(),
      .flatCount = static_cast<int32_t>(kWesternFlatSet.size()),
      .smallSet = kWesternSmallSet.data(),
      .smallCount = static_cast<int32_t>(kWesternSmallSet.size()),
      .lookAlikeMembers = kWesternLookAlikes.data(),
      .lookAlikeSizes = kWesternLookAlikeSizes.data(),
      .lookAlikeGroups = kWesternLookAlikeGroups,
      .model1 = &kWesternModel1,
      .libraryName = "alpharecNEU",
      .words = {.dictName = nullptr,
                .dictTag = "BR12",
                .maxLength = 30,
                .fold = EWordFold::kLatin1,
                .reviseTopLimit = 0xFFFF,
                .symbolTopRevisable = false},
      .countries = {.widenLast = 15,
                    .firstCountry = kWesternFirstCountry,
                    .lastCountry = kWesternLastCountry,
                    .firstLetterClass = kWesternFirstAccented,
                    .letters = kWesternCountryLetters.data(),
                    .dictNames = kCountryDictionaries,
                    .uncountedStart = true,
                    .raisedVowelFlag = 2 << 5},
      .laterSteps = &WesternLaterSteps(),
      .variants = &kWesternVariants,
      .steps = WesternSteps(),
  };
  return kBuild;
}
