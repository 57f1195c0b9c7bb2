// The Eastern European build's description for the engine.
#include "ocr/alpharec/latin_build_steps.h"
#include "ocr/alpharec/latin_case_steps.h"
#include "ocr/alpharec/postprocess.h"
#include "ocr/alpharecEEU/eastern_tables.h"

namespace {

const SAlphaVariants kEasternVariants{
    .checkUpperOrLower = CheckUpperOrLowerEastern,
};

// The cut refusals of this build: the Russian ones but d into c and l, and
// h into a stroke and 0xFD (ý in code page 1250).
constexpr SCutRefusal kEasternCutRefusals[] = {
    {{'W', 'w'}, {'v', 'V'}, {'v', 'V'}, 0xFFFF},
    {{'m'}, {'r'}, {'n'}, 0xFFFF},
    {{'M'}, {'n'}, {'n'}, 2099},
};

// The steps of the Turkish build with this build's cut refusals and the
// accented-O rule at the end of the character rules.
SStepPolicies EasternSteps() {
  SStepPolicies p = TurkishFamilySteps(
      kEasternCutRefusals, static_cast<int32_t>(sizeof(kEasternCutRefusals) / sizeof(kEasternCutRefusals[0])));
  p.rules.accentedOToSix = EAccentedOSix::kBeyondPresent;
  return p;
}

// The merges' word helpers keep 15 letters.
const SLaterStepParams& EasternLaterSteps() {
  static const SLaterStepParams params = TurkishFamilyLaterSteps(15);
  return params;
}

}  // namespace

const SAlphaBuild& AlphaBuild() {
  static const SAlphaBuild kBuild{
      .classCount = kEasternClasses,
      .asciiClasses = kEasternFirstAccented,
      .index2Code = kEasternIndex2Code.data(),
      .code2Index = kEasternCode2Index.data(),
      .validChars = kEasternValidChars.data(),
      .categories = kEasternCategories.data(),
      .categoryRanges = static_cast<int32_t>(kEasternCategories.size()),
      .rules = kEasternRules,
      .layoutAttr = kEasternLayoutAttr.data(),
      .flatSet = kEasternFlatSet.data(),
      .flatCount = static_cast<int32_t>(kEasternFlatSet.size()),
      .smallSet = kEasternSmallSet.data(),
      .smallCount = static_cast<int32_t>(kEasternSmallSet.size()),
      .lookAlikeMembers = kEasternLookAlikes.data(),
      .lookAlikeSizes = kEasternLookAlikeSizes.data(),
      .lookAlikeGroups = kEasternLookAlikeGroups,
      .model1 = &kEasternModel1,
      .libraryName = "alpharecEEU",
      .words = {.dictName = "dict_eeu.dat",
                .dictTag = "DES2",
                .maxLength = 25,
                .storedLength = 15,
                .fold = EWordFold::kCentral,
                .reviseLettersByAttribute = true},
      .countries = {.widenLast = 15,
                    .firstCountry = kEasternFirstCountry,
                    .lastCountry = kEasternLastCountry,
                    .firstLetterClass = kEasternFirstAccented,
                    .letters = kEasternCountryLetters.data()},
      .laterSteps = &EasternLaterSteps(),
      .variants = &kEasternVariants,
      .steps = EasternSteps(),
  };
  return kBuild;
}
