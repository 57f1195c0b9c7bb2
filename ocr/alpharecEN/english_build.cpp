// The English build's description for the engine.
#include "ocr/alpharec/english_steps.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharecEN/english_tables.h"

namespace {

const SAlphaVariants kEnglishVariants{
    LoadSpellChkDict,
    FreeSpellChkDictVoid,
    true,
    SpellChkEnglish,
    RemoveNonCharEnglish,
    CheckUpperOrLowerEnglish,
    SimilarCharDiscriminateEnglish,
    true,
    true,
};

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
    p.maxConfusable = 25;
    p.maxSubstitutions = 2;
    return p;
  }();
  return params;
}

}  // namespace

const SAlphaBuild& AlphaBuild() {
  static const SAlphaBuild kBuild{
      kEnglishClasses,
      kEnglishClasses,  // no subsets: every class stays valid
      _EnglishIndex2Code.data(),
      _pValidChars.data(),
      kEnglishCategories.data(),
      static_cast<int32_t>(kEnglishCategories.size()),
      kEnglishLookAlikes.data(),
      kEnglishLookAlikeSizes.data(),
      kEnglishLookAlikeGroups,
      -1,  // no re-order of look-alike capitals
      -1,
      &kEnglishModel1,
      "dict_eng.dat",
      "DE10",
      kEnglishCode2Index256.data(),
      kEnglishRules,
      kEnglishLayoutAttr.data(),
      kEnglishFlatSet.data(),
      static_cast<int32_t>(kEnglishFlatSet.size()),
      kEnglishSmallSet.data(),
      static_cast<int32_t>(kEnglishSmallSet.size()),
#ifdef ALPHAREC_EN_ONE_TEMPLATE_SET
      nullptr,  // the benchmark's build without the second classifier pass
#else
      &kEnglishModel2,
#endif
      "alpharec",
      &EnglishLaterSteps(),
      25,
      true,
      15,
      2700,
      1699,
      &kEnglishVariants,
      ELineBoxes::kOnTheBox,
  };
  return kBuild;
}
