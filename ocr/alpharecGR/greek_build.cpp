// The Greek build's description for the engine.
#include "ocr/alpharecGR/greek_tables.h"

namespace {

const uint8_t* const kGreekRules[kRuleTableCount] = {
    kWordSeparate.data(),        kMayLetter2Symbol.data(),     kSimilarUpLower.data(),
    kGrijStyle.data(),           kEuropeijStyle.data(),        kMayNotLetter.data(),
    kLayoutEasyWrong.data(),     kCanBeLayoutRef.data(),       kCanBeLayoutRefWeak.data(),
    kMayBeRightPartOfChar.data(), kMayBeLeftPartOfChar.data(), kMergeEasyWrong.data(),
    kWordNonExistSymbol.data(),  kSymbolImportant.data(),      kHighErrorRate.data(),
    kItalicRef.data(),           kNoLexicalAnalyze.data(),     kLexicalAnalyzeConfused.data(),
    kLexicalSkimSymbol.data(),   kLexicalSeparateSymbol.data(), kWordHeadl2I.data(),
};

}  // namespace

const SAlphaBuild& AlphaBuild() {
  static const SAlphaBuild kBuild{
      kGreekClasses,
      94,  // subset 1: Latin letters, digits and ASCII symbols only
      _EnglishIndex2Code_grr.data(),
      _pValidChars_grr.data(),
      kGreekCategories.data(),
      static_cast<int32_t>(kGreekCategories.size()),
      kGreekLookAlikes.data(),
      kGreekLookAlikeSizes.data(),
      kGreekLookAlikeGroups,
      kGreekCapitalPi,
      kGreekSmallPi,
      &kGreekModel1,
      "dict_gr.dat",
      "DGR2",
      _EnglishCode2Index_grr.data(),
      kGreekRules,
      kGreekLayoutAttr.data(),
      kGreekFlatSet.data(),
      static_cast<int32_t>(kGreekFlatSet.size()),
      kGreekSmallSet.data(),
      static_cast<int32_t>(kGreekSmallSet.size()),
      nullptr,
      "alpharecGR",
      nullptr,  // the engine's own merge, post-processing and spell-check constants
      30,
      false,
      21,
      2100,
      1799,
      nullptr,
  };
  return kBuild;
}
