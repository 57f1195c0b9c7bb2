// The Greek build's description for the engine.
#include "ocr/alpharecGR/greek_tables.h"

namespace {

// Gathers the Greek class tables, language rules, model and dictionary name into one SAlphaBuild,
// through which the shared engine learns which alphabet it serves. The rule tables go in as bare
// pointers without names or lengths, so a table's place in this list is the one thing that tells
// it from its neighbours. A new or moved entry must therefore keep step with the engine's own
// numbering of the rules.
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

// The description is built on the first call and lives until the program ends; later calls return
// the same object, and C++ makes that first construction thread-safe. It stores addresses, so the
// tables must stay in place. Three counts follow their arrays through size(), while classCount and
// lookAlikeGroups are separate constants to keep in step by hand.
const SAlphaBuild& AlphaBuild() {
  // Every step in the engine's own form.
  static const SAlphaBuild kBuild{
      .classCount = kGreekClasses,
      .asciiClasses = 94,  // subset 1: Latin letters, digits and ASCII symbols only
      .index2Code = _EnglishIndex2Code_grr.data(),
      .code2Index = _EnglishCode2Index_grr.data(),
      .validChars = _pValidChars_grr.data(),
      .categories = kGreekCategories.data(),
      .categoryRanges = static_cast<int32_t>(kGreekCategories.size()),
      .rules = kGreekRules,
      .layoutAttr = kGreekLayoutAttr.data(),
      .flatSet = kGreekFlatSet.data(),
      .flatCount = static_cast<int32_t>(kGreekFlatSet.size()),
      .smallSet = kGreekSmallSet.data(),
      .smallCount = static_cast<int32_t>(kGreekSmallSet.size()),
      .lookAlikeMembers = kGreekLookAlikes.data(),
      .lookAlikeSizes = kGreekLookAlikeSizes.data(),
      .lookAlikeGroups = kGreekLookAlikeGroups,
      .reorderTop = kGreekCapitalPi,
      .reorderSecond = kGreekSmallPi,
      .model1 = &kGreekModel1,
      .libraryName = "alpharecGR",
      .words = {.dictName = "dict_gr.dat", .dictTag = "DGR2"},
  };
  return kBuild;
}
