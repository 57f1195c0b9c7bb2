#pragma once

// The alphabetic recognizer engine, written once and compiled into every
// build: each build supplies its class tables and model through AlphaBuild()
// and exports the entry points below under its own names.

#include "ocr/alpharec/block_list.h"
#include "ocr/alpharec/classifier.h"
#include "ocr/shared/alpharec_records.h"

#include <cstdint>

inline constexpr int32_t kMaxClasses = 256;

// A range of classes with one character category (3 small letter, 5 capital,
// 8 digit, 16 symbol).
struct SClassRange {
  uint16_t first;
  uint16_t last;
  uint8_t category;
};

// Per-class rule tables of a build: one byte per class, non-zero = member.
enum ERuleTable : int32_t {
  kRuleWordSeparate,
  kRuleMayLetter2Symbol,
  kRuleSimilarUpLower,
  kRuleGrijStyle,
  kRuleEuropeijStyle,
  kRuleMayNotLetter,
  kRuleLayoutEasyWrong,
  kRuleCanBeLayoutRef,
  kRuleCanBeLayoutRefWeak,
  kRuleMayBeRightPart,
  kRuleMayBeLeftPart,
  kRuleMergeEasyWrong,
  kRuleWordNonExistSymbol,
  kRuleSymbolImportant,
  kRuleHighErrorRate,
  kRuleItalicRef,
  kRuleNoLexicalAnalyze,
  kRuleLexicalAnalyzeConfused,
  kRuleLexicalSkimSymbol,
  kRuleLexicalSeparateSymbol,
  kRuleWordHeadl2I,
  kRuleTableCount
};

struct SAlphaVariants;
struct SLaterStepParams;

// The boxes of a line result, in rows counted from the bottom: the Greek
// build writes the right edge and the top one past the box (left, right + 1,
// height - 1 - top, height - bottom); the English build writes them on the
// box (left, right, height - top, height - bottom). Hosts read both alike.
enum class ELineBoxes : uint8_t { kPastTheEnd, kOnTheBox };

struct SAlphaBuild {
  int32_t classCount;
  int32_t firstAlphabetClasses;  // classes left valid by subset 1
  const uint16_t* index2Code;    // code per class
  const uint16_t* validChars;    // category mask per class: 1 letter, 2 digit, 4 symbol
  const SClassRange* categories;
  int32_t categoryRanges;
  const uint16_t* lookAlikeMembers;  // look-alike groups, one after another
  const uint8_t* lookAlikeSizes;
  int32_t lookAlikeGroups;
  int32_t reorderTop;     // when this class comes first ...
  int32_t reorderSecond;  // ... this one, found further down, moves to second place (-1: none)
  const SAlphaModel* model1;
  const char* dictName;
  const char* dictTag;
  const uint16_t* code2Index;               // 256 entries: the class of each code, 255 for none
  const uint8_t* const* rules;              // kRuleTableCount tables of classCount bytes
  const uint16_t* layoutAttr;               // layout attribute of each class
  const uint16_t* flatSet;                  // the classes a flat shape may be
  int32_t flatCount;
  const uint16_t* smallSet;                 // the classes a small shape may be
  int32_t smallCount;
  const SAlphaModel* model2;                // second template set; null in builds with one set
  const char* libraryName;                  // names the library in its diagnostics
  // Constants and tables of the rule merge, the post-processing rules and the
  // spell check; null: the engine's own (those of the Greek build).
  const SLaterStepParams* laterSteps;
  // What builds differ in beyond their tables. The Greek build: 30, false,
  // 21, 2100, 1799, null.
  int32_t maxWordLength;      // longest word of the line dictionary
  bool asciiFolding;          // words fold A-Z only (else also the Greek capitals)
  int32_t storedWordLength;   // characters the current word of a line keeps
  uint16_t reviseTopLimit;    // top score above which any candidate may correct a word
  uint16_t italicRefLimit;    // largest top score of a reference for the italic decision
  const SAlphaVariants* variants;  // the steps this build runs in its own form; null: none
  // How the boxes of the line result are written (EngineGetResult).
  ELineBoxes lineBoxes = ELineBoxes::kPastTheEnd;
};

// The steps a build runs in a form of its own, beside the engine's; each
// null member means the engine's step.
struct SAlphaVariants {
  // A second data file opened and closed with the dictionary.
  int32_t (*openSecondDictionary)();
  void (*closeSecondDictionary)();
  // Latin line order: the speck filter, the second classifier pass, no
  // script decision, and the spell check after the codes.
  bool latinPipeline;
  void (*spellCheckCodes)(_BNODE* line, _BLIST_GRR& list);
  void (*removeNonChar)(_BLIST_GRR& list, _BNODE* line, uint16_t majorWidth, uint16_t majorHeight);
  void (*checkUpperOrLower)(_BNODE* line, _BLIST_GRR& list, bool slash);
  // The look-alike rules of a build; secondPass is set in the second classifier pass.
  bool (*similarChars)(const uint8_t* norm, const struct CharInfo* info, struct _RECOGRESULT* result,
                       bool secondPass);
  // Cutting: the cut-column margin is a quarter of the major width on lines
  // of wide characters; an M or W that reads well is not cut by the first pass.
  bool latinCutting;
  // The lexical pass, the look-alike rules and the particular merge in their
  // Latin forms: no apostrophe rule, no slash slant test in the re-ranking,
  // the stroke group's shorter I rule and tail, the ':' join into F, and no
  // rules for the letters that look alike only in Greek fonts.
  bool latinRules;
};

// Defined once by each build.
const SAlphaBuild& AlphaBuild();
// Whether this build runs the Latin forms of the post-processing rules.
inline bool LatinRules() {
  const SAlphaVariants* v = AlphaBuild().variants;
  return v != nullptr && v->latinRules;
}
// The first template set of this build, expanded on first use.
const CTemplateSet& TemplateSet1();
// The second template set, or null when the build has none.
const CTemplateSet* TemplateSet2();

// Class of a character code (255 when the build has none) and code of a class.
inline uint16_t ClassOfCode(uint32_t code) { return code < 256 ? AlphaBuild().code2Index[code] : 255; }
inline uint16_t CodeOfClass(uint32_t cls) {
  return cls < static_cast<uint32_t>(AlphaBuild().classCount) ? AlphaBuild().index2Code[cls] : 0;
}
inline uint8_t RuleOf(ERuleTable table, uint32_t cls) {
  return cls < static_cast<uint32_t>(AlphaBuild().classCount) ? AlphaBuild().rules[table][cls] : 0;
}
inline uint16_t LayoutOfClass(uint32_t cls) {
  return cls < static_cast<uint32_t>(AlphaBuild().classCount) ? AlphaBuild().layoutAttr[cls] : 0;
}

// Library state (one copy per loaded library).
int16_t KernelCount();
const void* MappedDictionary(uint32_t* length);
const uint16_t (*SameShapeChars())[10];
const uint8_t* SameShapeCharCount();
const uint8_t* CharSetAttr();

// Engine record and dictionary.
int32_t InitialOcrEngine_grr(_OCRENGINE* engine);
int32_t CloseOcrEngine_grr(_OCRENGINE* engine);
int32_t OpenTextAnalysis_grr();
void CloseTextAnalysis_grr();
int32_t InitCharAttr_grr();
void FreeCharAttr_grr();

// Recognition of one image (shape kinds: 0x0100 flat, 0x0200 narrow, 0x0400
// small in the high byte; 0 no restriction).
struct CharInfo {
  uint16_t width;
  uint16_t height;
  uint16_t kind;
  const uint8_t* image;
};

struct _RECOGRESULT {
  uint16_t count;
  uint16_t classes[kMaxCandidates];
  uint16_t second[kMaxCandidates];
  uint16_t distances[kMaxCandidates];
  int32_t flag;
};

int32_t GetCandidateSet_grr(const CharInfo* info, uint16_t* out, const uint16_t* valid, int16_t flags);
int32_t RecogOneChar_grr(_OCRENGINE* engine, const CharInfo* info, _RECOGRESULT* result, const uint16_t* valid,
                         int16_t flags);
int32_t RecogOneChar_grr(_OCRENGINE* engine, _BNODE* node, uint16_t kindSelector, const uint16_t* valid,
                         int16_t flags);
int32_t OCR_Line2(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, uint16_t majorWidth, uint16_t majorHeight,
                  const uint16_t* valid, int16_t flags);
void Index2Code_grr(_BLIST_GRR& list);
// Turns a node's candidate classes into character codes.
void NodeClassesToCodes(_BNODE* node);

// Line pipeline.
int16_t ExpandFlags(int16_t flags, int16_t subset);
void DecideCharSet(uint16_t* masks, int16_t subset);
void OCR_Noise_Filter(_BLIST_GRR& list, _BNODE* line, int32_t& count);
// The Latin builds' extra filter: every character at most 2 x 2 goes.
void OCR_Speck_Filter(_BLIST_GRR& list, _BNODE* line);
// Whether the line's characters are wide: some non-blank character is
// wider than a quarter of the major height, and those characters are on
// average wider than 1.3 times the mean character height.
bool WideCharacters(const _BNODE* line, uint16_t majorHeight);
int32_t FillCharImgData_grr(_BNODE* line, const CC_Label& label, const _BITMAPPTR* image, int32_t unused);

// Entry points, exported by each build under its own names.
int32_t EngineCtlIni();
int32_t EngineCtlClose();
int32_t EngineGetResult(_BITMAPPTR image, int16_t* result, int16_t flags, int16_t subset);
int32_t EngineGetCharResult(_BITMAPPTR image, uint8_t* result, int16_t flags, int16_t subset);
int32_t EngineRecogLine(_OCRENGINE* engine, const _BITMAPPTR* image, _BLIST_GRR* list, int16_t flags,
                        int16_t subset);
int32_t EngineRecogChar(_OCRENGINE* engine, const _BITMAPPTR* image, _BLIST_GRR* list, int16_t flags,
                        int16_t subset);
int32_t EngineRecogCharN(_OCRENGINE* engine, _BNODE* node, int16_t flags, int16_t subset);
void EngineFreeBlist(_BLIST_GRR* list);

// The score byte of a distance: distance >> 5 below 4096, else 255.
inline uint8_t ScoreByte(uint32_t distance) {
  return distance < 4096 ? static_cast<uint8_t>(distance >> 5) : 255;
}
