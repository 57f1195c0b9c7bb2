#pragma once

// The step policies of the Turkish build, which the Eastern European build
// runs as well: the Russian build's component merge, re-ranking, cuts and
// vertical split; spaces that take every gap to the word-gap estimate; and
// the broken-character merge of the Latin builds with words of up to 14
// letters, the overlap rule below 2100, no n and 7 into m and no third w
// kept before a stop; a letter with a mark apart split by the vertical cut
// only when the mark holds less than a twelfth of the body's ink. Each build
// adds its cut refusals.

#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/postprocess.h"

inline SStepPolicies TurkishFamilySteps(const SCutRefusal* refusals, int32_t refusalCount) {
  SStepPolicies p;
  p.line.spellAndScriptPass = false;
  p.rules.greekLetterRules = false;
  p.verticalCut.markToNextIota = false;
  p.verticalCut.markedLetterInkRatio = 12;
  p.cleanup.joinMarkOverBody = true;
  p.spaces.tallLineLimit = false;
  p.ruleMerge.wordLimit = 14;
  p.ruleMerge.symbolChecks = false;
  p.ruleMerge.overlapRuleScoreLimit = true;
  p.ruleMerge.quotePairRules = false;
  p.ruleMerge.nSevenMakesM = false;
  p.ruleMerge.keepThirdWBeforeStop = false;
  p.ruleMerge.wideDashApartFromDigits = true;
  p.ruleMerge.appendJoinAtWordEnd = true;
  p.cutting.refusals = refusals;
  p.cutting.refusalCount = refusalCount;
  p.cutting.limits = kHOnlyCutLimits;
  p.cutting.limitCount = 1;
  p.cutting.wideNodeLimit = false;
  return p;
}

// The rule merge and the lexical pass of both builds: without their rules for
// Greek letters (other letters at those codes in code pages 1254 and 1250),
// the merges' word helpers keeping wordLetters letters.
inline SLaterStepParams TurkishFamilyLaterSteps(int32_t wordLetters) {
  SLaterStepParams p = DefaultLaterStepParams();
  p.wordLetters = wordLetters;
  p.greekMergeRules = false;
  p.periodToIota = false;
  return p;
}
