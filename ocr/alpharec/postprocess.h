#pragma once

// The steps after the first cut: the merge of broken characters by rules, the
// lexical pass with its look-alike rules, the particular merges and re-cuts
// they share, the web-address check and the spell check against the line
// dictionary. Everything works on class indexes.

#include "ocr/alpharec/spell_candidates.h"
#include "ocr/alpharec/steps.h"

#include <cstdint>

// Constants and tables that differ between builds.
struct SLaterStepParams {
  // Letters taken of a word by the merges' word helpers.
  int32_t wordLetters;
  // The rule merge's character rules that need the Greek letters (capitals
  // with tonos, pi, eta, iota with dialytika, guillemets, M from lambdas).
  bool greekMergeRules;
  // The lexical pass's period-to-iota step.
  bool periodToIota;
  // Spell check: word separators, the confusion tables and the depth of the
  // search.
  const char* separators;
  SConfusionTables confusions;
  // A word no confusion makes a dictionary word may still be one of the
  // fixed special cases (SpecailCaseSearch).
  bool specialCases = false;
  // The spell check of the coded line leaves the words of an e-mail or web
  // address (a run between spaces that holds an @ or www) as they were read:
  // they are no words of the language, and "sponger.com" became
  // "sponger.coin".
  bool addressesAsRead = false;
};

// The engine's own values (those of the Greek build).
const SLaterStepParams& DefaultLaterStepParams();
// The build's values, or the engine's own when the build has none.
const SLaterStepParams& LaterStepParams();

// ---- shared by the merges and the rules -------------------------------------------------

// The node takes a joined image and box with its recognition result and
// layout word; its old image is freed.
void TakeJoinedResult(_BNODE* node, uint8_t* image, const MYRECT& box, const _RECOGRESULT& r, uint16_t layout,
                      uint8_t level);
// Layout-fit cost of a node's own candidates under its own layout word.
uint16_t NodeLayoutCost(const _BNODE* node);

// ---- rule merge ---------------------------------------------------------------------------

// (declared in steps.h: Merge_Broken_Char2)

// ---- particular merges and the web-address check -------------------------------------------

// Brings the targets forward in a joined image's candidates: each target
// below the top has its distance cut to 0.9 and moves before every
// candidate farther than that.
void SteerTargets(_RECOGRESULT& r, const uint16_t* targets, int16_t targetCount);
// targetRequired: the join stands only when the joined shape reads as the
// first target (the Latin builds' ':' join into F).
bool ParticularMerge(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* left, _BNODE* right, uint16_t majorHeight,
                     uint16_t majorWidth, const uint16_t* targets, int16_t targetCount, bool close,
                     const uint16_t* valid, bool targetRequired = false);

// How far apart a '(' and a ')' may stand to be tried as one round letter.
int32_t RoundJoinGapLimit(const _BNODE* open, const _BNODE* close, uint16_t majorHeight);

// ---- lexical pass and look-alike rules -------------------------------------------------------

void GetContextInfo_grr(const _BNODE* node, const _BNODE* prev, const _BNODE* next, uint8_t& prevCat,
                        uint8_t& nextCat, const uint8_t* charSetAttr, bool& noNeighbour, bool& prevSkipped,
                        bool& nextSkipped);
void EstimateCharItalic_grr(const uint8_t* image, int16_t width, int16_t height, int32_t& ratio, int32_t& diagonal);
void CaseByCaseHandle(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, _RESULT* result, uint8_t expected,
                      uint16_t layout, uint16_t prevCat, uint16_t nextCat, uint16_t majorHeight, uint16_t majorWidth,
                      bool italic, bool prevSkipped, bool nextSkipped, const uint16_t* valid, bool secondPass);
// Position of a class among candidates 1 .. count-1; -1 when absent.
int32_t CandidatePosition(const _RESULT* result, uint16_t cls);

// Stroke profile of the seven and one tests; false when it cannot be measured.
struct SStrokeProfile {
  int32_t lowAvg = 0;
  int32_t topAvg = 0;
  int32_t max10 = 0;
  int32_t h53 = 0;
  int32_t ratio = 0;
  int32_t diagonal = 0;
};
bool MeasureStrokeProfile(const uint8_t* image, int32_t width, int32_t height, SStrokeProfile& out);
// Cut columns of an over-wide W or M (at most width entries); the count.
int32_t WideLetterCuts(const uint8_t* image, int32_t width, int32_t height, uint16_t majorWidth, int32_t* cuts);

// ---- spell check ----------------------------------------------------------------------------------

// The confusion search and the string distance over the build's line
// dictionary with the build's tables (spell_candidates.h has the forms that
// take both as arguments).
int32_t StrMatch(const char* word, StrCandType* candidates, int32_t& count);
int32_t GetApproximateStrE(const char* word, StrCandType* candidates, int32_t& count, int32_t mask, int32_t base,
                           const FixStruct* fixes, int16_t fixCount);
int32_t CalStrDist(const char* recognised, const char* reference);
// Rewrites the nodes of a word from the recognised text to a candidate.
// codes: the line holds codes (after Index2Code), not classes.
void ApplySpellCandidate(_BNODE* first, _BLIST_GRR& list, int32_t length, const StrCandType& candidate,
                         bool codes = false);
// The spell check of a coded line (the Latin builds with a country
// dictionary): words of at least 3 characters between the separators, the
// first word of the line before its first separator from 4, a word cut by a
// hyphen at the line's end never.
void SpellChkCodes(_BNODE* line, _BLIST_GRR& list);
