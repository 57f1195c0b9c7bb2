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
    p.confusions = WesternConfusionTables();
    p.specialCases = true;
    p.addressesAsRead = true;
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
