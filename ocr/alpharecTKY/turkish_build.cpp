// The Turkish build's description for the engine.
#include "ocr/alpharec/latin_build_steps.h"
#include "ocr/alpharec/latin_case_steps.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharecTKY/turkish_tables.h"

namespace {

const SAlphaVariants kTurkishVariants{
    .checkUpperOrLower = CheckUpperOrLowerTurkish,
};

// The cut refusals of this build: the Russian ones, and an n never cut into
// r and dotless i, a ü or Ü never into two i.
constexpr SCutRefusal kTurkishCutRefusals[] = {
    {{'W', 'w'}, {'v', 'V'}, {'v', 'V'}, 0xFFFF},
    {{'d'}, {'c'}, {'l'}, 0xFFFF},
    {{'m'}, {'r'}, {'n'}, 0xFFFF},
    {{'M'}, {'n'}, {'n'}, 2099},
    {{'h'}, {'l', 'I', '1'}, {0xFD}, 2099},
    {{'n'}, {'r'}, {0xFD}, 0xFFFF},
    {{0xFC, 0xDC}, {'i'}, {'i'}, 0xFFFF},
};

// The merges' word helpers keep 21 letters, as the engine's do.
const SLaterStepParams& TurkishLaterSteps() {
  static const SLaterStepParams params = TurkishFamilyLaterSteps(21);
  return params;
}

}  // namespace

const SAlphaBuild& AlphaBuild() {
  static const SAlphaBuild kBuild{
      .classCount = kTurkishClasses,
      .asciiClasses = kTurkishFirstLetter,
      .index2Code = kTurkishIndex2Code.data(),
      .code2Index = kTurkishCode2Index.data(),
      .validChars = kTurkishValidChars.data(),
      .categories = kTurkishCategories.data(),
      .categoryRanges = static_cast<int32_t>(kTurkishCategories.size()),
      .rules = kTurkishRules,
      .layoutAttr = kTurkishLayoutAttr.data(),
      .flatSet = kTurkishFlatSet.data(),
      .flatCount = static_cast<int32_t>(kTurkishFlatSet.size()),
      .smallSet = kTurkishSmallSet.data(),
      .smallCount = static_cast<int32_t>(kTurkishSmallSet.size()),
      .lookAlikeMembers = kTurkishLookAlikes.data(),
      .lookAlikeSizes = kTurkishLookAlikeSizes.data(),
      .lookAlikeGroups = kTurkishLookAlikeGroups,
      .model1 = &kTurkishModel1,
      .libraryName = "alpharecTKY",
      .words = {.dictName = "dict_tky.dat",
                .dictTag = "DTK2",
                .maxLength = 25,
                .fold = EWordFold::kTurkish,
                .reviseLettersByAttribute = true},
      // Subset 2 is the one "country" with letters: it makes the Turkish
      // letters valid whenever the flags ask for letters.
      .countries = {.firstCountry = kTurkishSubset,
                    .lastCountry = kTurkishSubset,
                    .firstLetterClass = kTurkishFirstLetter,
                    .letters = kTurkishSubsetLetters.data()},
      .laterSteps = &TurkishLaterSteps(),
      .variants = &kTurkishVariants,
      .steps = TurkishFamilySteps(kTurkishCutRefusals, static_cast<int32_t>(sizeof(kTurkishCutRefusals) /
                                                                           sizeof(kTurkishCutRefusals[0]))),
  };
  return kBuild;
}
