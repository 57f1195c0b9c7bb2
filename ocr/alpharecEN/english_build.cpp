// The English build's description for the engine.
#include "ocr/alpharec/english_steps.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharecEN/english_tables.h"

namespace {

const SAlphaVariants kEnglishVariants{
    .openSecondDictionary = LoadSpellChkDict,
    .closeSecondDictionary = FreeSpellChkDictVoid,
    .spellCheckCodes = SpellChkEnglish,
    .removeNonChar = RemoveNonCharEnglish,
    .checkUpperOrLower = CheckUpperOrLowerEnglish,
    .similarChars = SimilarCharDiscriminateEnglish,
};

// The cut refusals and limits of this build: w into v v and m into r n; an h
// alone cuts from 1700.
constexpr SCutRefusal kEnglishCutRefusals[] = {
    {{'W', 'w'}, {'v', 'V'}, {'v', 'V'}, 0xFFFF},
    {{'m'}, {'r'}, {'n'}, 0xFFFF},
};

// The Latin forms of the steps.
SStepPolicies EnglishSteps() {
  SStepPolicies p;
  p.line.dropSpecks = true;
  p.line.wideCharacterLines = true;
  p.line.secondOpinion = true;
  p.line.spellAndScriptPass = false;
  p.line.keepEmptyCharacters = true;
  p.cleanup.keepUnderscoresAndDots = true;
  p.cleanup.joinDotOverStem = true;
  p.cleanup.joinThreeFlatStrokes = false;
  p.spaces.meanOverCharacters = false;
  p.spaces.medianWordGap = true;
  p.spaces.tallLineLimit = false;
  p.spaces.oneLetterWords = true;
  p.spaces.thinStrokeBesideCapital = true;
  p.spaces.evenGapsForHalfWidth = true;
  p.spaces.bareSpaceNodes = true;
  p.verticalCut.bodyOnly = true;
  p.layout.cToCOverG = false;
  p.layout.flatDoubleQuote = true;
  p.layout.wornSmallLetters = true;
  p.cutting.refuseOwnClassAndSpeck = false;
  p.cutting.reorderPiecesByLayout = false;
  p.cutting.dropFarWeakColumn = true;
  p.cutting.vAndWPieces = false;
  p.cutting.keepFairMAndW = true;
  p.cutting.refusals = kEnglishCutRefusals;
  p.cutting.refusalCount = 2;
  p.cutting.limits = kHOnlyCutLimits;
  p.cutting.limitCount = 1;
  p.cutting.wideNodeLimit = false;
  p.ruleMerge.quoteAndTrademarkPairs = true;
  p.rules.apostropheToComma = false;
  p.rules.semicolonRule = false;
  p.rules.slashSlantTest = false;
  p.rules.uprightSlashSkip = true;
  p.rules.smallNeighboursMakeL = false;
  p.rules.strokeTail = true;
  p.rules.strokeColonToF = true;
  p.rules.zeroBetweenParentheses = true;
  p.rules.shortLetterRules = true;
  p.rules.joinNearFair = true;
  p.rules.widerArcGap = true;
  p.rules.emailFromFirstNode = true;
  return p;
}


// The rule merge and the post-processing rules on this build's words: at
// most 15 letters, no Greek letter rules. (The spell check of this build is
// its own, on the coded line.)
const SLaterStepParams& EnglishLaterSteps() {
  static const SLaterStepParams params = [] {
    SLaterStepParams p = DefaultLaterStepParams();
    p.wordLetters = 15;
    p.greekMergeRules = false;
    p.periodToIota = false;
    p.separators = " ,.:;?";
    p.confusions.maxConfusable = 25;
    p.confusions.maxSubstitutions = 2;
    return p;
  }();
  return params;
}

}  // namespace

const SAlphaBuild& AlphaBuild() {
  static const SAlphaBuild kBuild{
      .classCount = kEnglishClasses,
      .asciiClasses = kEnglishClasses,  // no subsets: every class stays valid
      .index2Code = _EnglishIndex2Code.data(),
      .code2Index = kEnglishCode2Index256.data(),
      .validChars = _pValidChars.data(),
      .categories = kEnglishCategories.data(),
      .categoryRanges = static_cast<int32_t>(kEnglishCategories.size()),
      .rules = kEnglishRules,
      .layoutAttr = kEnglishLayoutAttr.data(),
      .flatSet = kEnglishFlatSet.data(),
      .flatCount = static_cast<int32_t>(kEnglishFlatSet.size()),
      .smallSet = kEnglishSmallSet.data(),
      .smallCount = static_cast<int32_t>(kEnglishSmallSet.size()),
      .lookAlikeMembers = kEnglishLookAlikes.data(),
      .lookAlikeSizes = kEnglishLookAlikeSizes.data(),
      .lookAlikeGroups = kEnglishLookAlikeGroups,
      .model1 = &kEnglishModel1,
#ifdef ALPHAREC_EN_ONE_TEMPLATE_SET
      .model2 = nullptr,  // the benchmark's build without the second classifier pass
#else
      .model2 = &kEnglishModel2,
#endif
      .libraryName = "alpharec",
      .words = {.dictName = "dict_eng.dat",
                .dictTag = "DE10",
                .maxLength = 25,
                .storedLength = 15,
                .fold = EWordFold::kAscii,
                .reviseTopLimit = 2700},
      .italicRefLimit = 1699,
      .laterSteps = &EnglishLaterSteps(),
      .variants = &kEnglishVariants,
      .steps = EnglishSteps(),
      .lineBoxes = ELineBoxes::kOnTheBox,
  };
  return kBuild;
}
