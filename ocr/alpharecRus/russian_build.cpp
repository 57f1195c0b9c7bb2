// The Russian build's description for the engine.
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharec/russian_steps.h"
#include "ocr/alpharecRus/russian_tables.h"

namespace {

const SAlphaVariants kRussianVariants{
    .checkUpperOrLower = CheckUpperOrLowerRussian,
    .scriptPass = CheckRussiaOrEnglish,
};

// The cut refusals of this build: the engine's but for m into ef and n.
constexpr SCutRefusal kRussianCutRefusals[] = {
    {{'W', 'w'}, {'v', 'V'}, {'v', 'V'}, 0xFFFF},
    {{'d'}, {'c'}, {'l'}, 0xFFFF},
    {{'m'}, {'r'}, {'n'}, 0xFFFF},
    {{'M'}, {'n'}, {'n'}, 2099},
    {{'h'}, {'l', 'I', '1'}, {0xFD}, 2099},
};

// The engine's steps but for the script pass in place of the spell check,
// and the cut limits of the Latin builds.
SStepPolicies RussianSteps() {
  SStepPolicies p;
  p.line.spellAndScriptPass = false;
  p.rules.greekLetterRules = false;
  p.verticalCut.markToNextIota = false;
  p.cleanup.joinMarkOverBody = true;
  p.ruleMerge.joinNumero = true;
  p.ruleMerge.joinClearLetters = true;
  p.layout.caseFromShapesOnly = true;
  p.rules.numeroRule = true;
  p.cutting.refusals = kRussianCutRefusals;
  p.cutting.refusalCount = static_cast<int32_t>(sizeof(kRussianCutRefusals) / sizeof(kRussianCutRefusals[0]));
  p.cutting.limits = kHOnlyCutLimits;
  p.cutting.limitCount = 1;
  p.cutting.wideNodeLimit = false;
  return p;
}

// The rule merge and the lexical pass without their rules for Greek letters
// (other letters in code page 1251).
const SLaterStepParams& RussianLaterSteps() {
  static const SLaterStepParams params = [] {
    SLaterStepParams p = DefaultLaterStepParams();
    p.greekMergeRules = false;
    p.periodToIota = false;
    return p;
  }();
  return params;
}

}  // namespace

const SAlphaBuild& AlphaBuild() {
  static const SAlphaBuild kBuild{
      .classCount = kRussianClasses,
      .asciiClasses = kRussianFirstCyrillic,  // subset 1: Latin letters, digits and ASCII symbols only
      .index2Code = kRussianIndex2Code.data(),
      .code2Index = kRussianCode2Index.data(),
      .validChars = kRussianValidChars.data(),
      .categories = kRussianCategories.data(),
      .categoryRanges = static_cast<int32_t>(kRussianCategories.size()),
      .rules = kRussianRules,
      .layoutAttr = kRussianLayoutAttr.data(),
      .flatSet = kRussianFlatSet.data(),
      .flatCount = static_cast<int32_t>(kRussianFlatSet.size()),
      .smallSet = kRussianSmallSet.data(),
      .smallCount = static_cast<int32_t>(kRussianSmallSet.size()),
      .lookAlikeMembers = kRussianLookAlikes.data(),
      .lookAlikeSizes = kRussianLookAlikeSizes.data(),
      .lookAlikeGroups = kRussianLookAlikeGroups,
      .model1 = &kRussianModel1,
      .libraryName = "alpharecRus",
      .words = {.dictName = "dict_rus.dat", .dictTag = "DRU2", .maxLength = 25, .fold = EWordFold::kCyrillic},
      .laterSteps = &RussianLaterSteps(),
      .variants = &kRussianVariants,
      .steps = RussianSteps(),
  };
  return kBuild;
}
