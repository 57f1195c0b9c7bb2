// The Greek build's description for the engine.
#include "ocr/alpharecGR/greek_tables.h"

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
  };
  return kBuild;
}
