#pragma once

// The alphabetic recognizer engine, written once and compiled into every
// build: each build supplies its class tables and model through AlphaBuild()
// and exports the entry points below under its own names.

#include "ocr/alpharec/block_list.h"
#include "ocr/alpharec/classifier.h"
#include "ocr/alpharec/word_format.h"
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

// The countries of a build whose callers name one: the letters each country
// enables, its dictionary and how the flags widen. The builds without
// countries keep the defaults: subsets 2 to 7 widen the flags and the build's
// one dictionary is mapped by a counted start.
struct SCountryPolicy {
  // Letters requested with a country from 2 to this widen the flags by
  // 2 << country.
  int16_t widenLast = 7;
  // The countries with a letter table, and the first class the tables cover
  // (the classes before it keep their valid-character words).
  int16_t firstCountry = 0;
  int16_t lastCountry = -1;
  int32_t firstLetterClass = 0;
  // One row per country from firstCountry, classCount - firstLetterClass
  // words each; null: the build has no countries.
  const uint16_t* letters = nullptr;
  // The dictionary file of each country from firstCountry (null: none).
  const char* const* dictNames = nullptr;
  // Starts are not counted: every start maps the dictionary of its country
  // (or none) in place of the one mapped before, and every stop unmaps it.
  bool uncountedStart = false;
  // A flag bit under which a small or flat mark may also read "o" or "a"
  // (a raised ordinal vowel); 0: never.
  uint16_t raisedVowelFlag = 0;
};

// The boxes of a line result, in rows counted from the bottom: the Greek
// build writes the right edge and the top one past the box (left, right + 1,
// height - 1 - top, height - bottom); the English build writes them on the
// box (left, right, height - top, height - bottom). Hosts read both alike.
enum class ELineBoxes : uint8_t { kPastTheEnd, kOnTheBox };

// The line dictionary and the words taken from a line.
struct SWordPolicy {
  const char* dictName = nullptr;  // the file beside the library
  const char* dictTag = nullptr;   // the tag handed to the mapping (not checked)
  int32_t maxLength = 30;          // longest word of the dictionary
  int32_t storedLength = 21;       // characters the current word of a line keeps
  EWordFold fold = EWordFold::kGreek;
  uint16_t reviseTopLimit = 2100;  // top score above which any candidate may correct a word
  bool symbolTopRevisable = true;  // any candidate of a symbol read first may correct a word
  // A candidate that corrects a word must be a letter by its character-set
  // attribute; off, by its valid-character word, which holds no letter bit
  // for letters that a subset or a country switches on.
  bool reviseLettersByAttribute = false;
};

// How each step runs in a build. Every row defaults to the engine's own form
// (that of the Greek build); a build names the rows it differs in, so a new
// build adds rows here, not branches in the steps.

// The line pipeline (EngineRecogLine and the final conversion).
struct SLinePolicy {
  // Specks of at most 2 x 2 pixels go before the line box and the dense-line
  // test are measured.
  bool dropSpecks = false;
  // The first cut pass knows lines of wide characters (WideCharacters).
  bool wideCharacterLines = false;
  // The second template set re-reads the line after the cuts.
  bool secondOpinion = false;
  // The engine's spell check and script pass run between RemoveNonChar and
  // DictProof.
  bool spellAndScriptPass = true;
  // A character that lost every candidate stays, read as a space with the
  // worst score (its box still tells where ink stood).
  bool keepEmptyCharacters = false;
  // The lexical passes, the dictionary proof, the case pass and the final
  // spell check run. Off, the driver passes over them and the decision
  // trace names each as not built.
  bool wordPasses = true;
  // A one-character result the classifier cannot read is the one candidate
  // 0x20 with score 0 (else no candidate).
  bool unreadCharAsSpace = false;
  // The dense-line test of the Western European build (EstimateCcAmount_neu).
  bool closeComponentsRefused = false;
};

// The noise steps before classification (EraseNoiseOfOtherLine,
// Merge_Inside_Block2).
struct SCleanupPolicy {
  // An isolated flat stroke at the bottom band's top (an underscore) and the
  // dot of an i or j over a narrow stem survive the other-line filter.
  bool keepUnderscoresAndDots = false;
  // A small mark over a narrow stem joins it up to a third of the major
  // height above.
  bool joinDotOverStem = false;
  // A flat mark no wider than the major height whose middle stands over a
  // letter's body of any width (a dot of a yo, the breve of a short i) joins
  // it up to a third of the major height above: on a line of x-height
  // letters the major height is the body's, and a quarter of it is less
  // than the gap under a bold mark.
  bool joinMarkOverBody = false;
  // Three flat strokes one over another join into one character.
  bool joinThreeFlatStrokes = true;
  // Two overlapping components stay apart by the wide-over-narrow test when
  // the wider is more than this many tenths of the narrower's width (and the
  // narrower is low, level with the wider's foot and far from its ink).
  int32_t wideOverNarrowTenths = 30;
};

// Space insertion (Insert_Space).
struct SSpacePolicy {
  // The mean gap is taken over the characters, not the gaps, on long
  // lines with few gaps.
  bool meanOverCharacters = true;
  // A gap past the median gap plus half a major width is a word gap
  // whatever stands beside it.
  bool medianWordGap = false;
  // Lines taller than 49 pixels take narrow gaps up to the larger limit.
  bool tallLineLimit = true;
  // A one-letter word ("a", "I") takes a narrow space on either side.
  bool oneLetterWords = false;
  // A thin stroke refuses a narrow gap except beside a capital with a wide
  // gap; on lines of wide characters a narrow gap must reach 7/12 of the
  // larger limit.
  bool thinStrokeBesideCapital = false;
  // The larger limit widens to half the major width only when most
  // characters are followed by a gap, the mean gap is above a twelfth of the
  // major width and no gap is more than 2.4 times the mean (else whenever
  // the major width is above twice the limit).
  bool evenGapsForHalfWidth = false;
  // A space node holds ten candidate classes 0 without a count, distances
  // 0x1010, no layout.
  bool bareSpaceNodes = false;
  // The line's last character takes a space for a gap between the limits
  // when the gap is at least 14/5 of the mean gap (else never).
  bool lastCharacterByMeanGap = false;
};

// The vertical split of bodies and marks (VerticalCut).
struct SVerticalCutPolicy {
  // Only the body is kept: no style tables, no iota to give the piece to,
  // the body read as cut without narrowing; a wide fair i or j on an italic
  // line ends the step.
  bool bodyOnly = false;
  // A mark cut off above a body is tried with a following i or capital iota
  // as one letter with a dialytika (code page 1253); other code pages have
  // other letters at those codes.
  bool markToNextIota = true;
  // The kept part is narrowed to its ink before it is read.
  bool shrinkBody = true;
  // 0: a letter marked in the build's style table for letters with marks
  // apart is never split. Else it is split like any other, but that a letter
  // of a class above 94 so marked is left whole when the kept part holds
  // less than this many times the ink of the part cut off.
  uint8_t markedLetterInkRatio = 0;
};

// The re-ranking by layout (ReSortByLayoutInfo).
struct SLayoutPolicy {
  // A c read first with G and C behind takes the C.
  bool cToCOverG = true;
  // A flat double quote keeps the ordinary factor, as a tilde does.
  bool flatDoubleQuote = false;
  // A small letter of definite x-height outweighs its tall look-alike.
  bool wornSmallLetters = false;
  // A line without a separate top line is judged by the letters whose small
  // and capital forms differ in shape: one whose forms differ only in size
  // (most Cyrillic letters) tells nothing, and a line with no tall letter
  // of a shape of its own is read as small letters.
  bool caseFromShapesOnly = false;
  // The Western European re-ranking (ReSortByLayoutInfo_neu): the ratio
  // lowers for a far fitting candidate, a comma and a look-alike have their
  // own ratios, and a c read first gives way to a C behind its G.
  bool westernResort = false;
  // In this country a small raised mark fits "a" and "o" read first (0: none).
  int16_t raisedVowelCountry = 0;
  // Rows a narrow mark may stand above half the usual height and still be
  // measured a small mark.
  int32_t smallMarkSlack = 0;
};

// A cut the cut search refuses: a node read as one of `whole` would become a
// left piece read as one of `left` and a right piece read as one of `right`
// (zero-terminated code lists), when the node's top score is at most maxTop.
struct SCutRefusal {
  uint16_t whole[4];
  uint16_t left[4];
  uint16_t right[4];
  uint16_t maxTop;
  // Further, the score to beat at most this (0xFFFF: any), and the cut mode
  // the row holds in (0xFF: every mode).
  uint16_t maxToBeat = 0xFFFF;
  uint8_t onlyMode = 0xFF;
};
// The engine's refusals (those of the Greek build).
inline constexpr SCutRefusal kEngineCutRefusals[] = {
    {{'W', 'w'}, {'v', 'V'}, {'v', 'V'}, 0xFFFF},
    {{'d'}, {'c'}, {'l'}, 0xFFFF},
    {{'m'}, {'r'}, {'n'}, 0xFFFF},
    {{'m'}, {0xD4, 0xF4}, {'n'}, 0xFFFF},
    {{'M'}, {'n'}, {'n'}, 2099},
    {{'h'}, {'l', 'I', '1'}, {0xFD}, 2099},
};

// The distance from which a node of one of `codes` (zero-terminated) is worth
// cutting in CutTwoConnectChar, when it is wider than widerThan / 10 usual
// heights (0: at any width).
struct SCutLimit {
  uint16_t codes[6];
  int32_t widerThan;
  uint16_t limit;
};
inline constexpr SCutLimit kEngineCutLimits[] = {
    {{'h', 'w', 'm', 'M', 'W'}, 0, 1700},
    {{0xD0, 0xF0}, 13, 1600},
    {{0xF3}, 13, 1400},
};
// The Latin builds' limits: an h alone cuts from 1700.
inline constexpr SCutLimit kHOnlyCutLimits[] = {{{'h'}, 0, 1700}};

// The cut of touching characters (Cut_Connect_Char3, OcrFindOneCutPoint,
// CutTwoConnectChar).
struct SCutPolicy {
  // A split into the node's own class and a speck is refused.
  bool refuseOwnClassAndSpeck = true;
  // Both pieces are re-ranked by layout before the refusals read them.
  bool reorderPiecesByLayout = true;
  // A far column whose left piece reads worse than a well-read node goes.
  bool dropFarWeakColumn = false;
  // The choice between pieces knows the v and w cases.
  bool vAndWPieces = true;
  // An M or W that reads well is not cut by the first pass.
  bool keepFairMAndW = false;
  const SCutRefusal* refusals = kEngineCutRefusals;
  int32_t refusalCount = static_cast<int32_t>(sizeof(kEngineCutRefusals) / sizeof(kEngineCutRefusals[0]));
  const SCutLimit* limits = kEngineCutLimits;
  int32_t limitCount = static_cast<int32_t>(sizeof(kEngineCutLimits) / sizeof(kEngineCutLimits[0]));
  // A node wider than 1.5 of its own heights, not reaching the top band,
  // needs only 1700 when no row above named its code.
  bool wideNodeLimit = true;
  // The Western European rows. The first pass also tries a narrow or close
  // node that is at least 5/9 as wide as high and reads at 3000 or worse
  // (3500 for m, M, w and W).
  bool rescueWideOrPoor = false;
  // A w, W, m or M between two digits may be cut into pieces reading up to
  // 2699 each (a 1 and an n of "1n" misread).
  bool digitContext = false;
  // The dictionary pass lowers the score to beat of a found word of more
  // than 5 letters to 2/3, and cuts the nodes of words it does not know (and
  // symbols) in mode 4, which is mode 3 but for its refusals.
  bool westernModes = false;
  // A piece reading ":" passes the pieces' cost limits (as an F cut into a
  // stroke and a colon); else such a column is never taken.
  bool colonPiecesExempt = false;
};

// Whether a code is in a zero-terminated list.
inline bool InCodeList(const uint16_t* list, size_t size, uint16_t code) {
  for (size_t i = 0; i < size && list[i] != 0; ++i) {
    if (list[i] == code) return true;
  }
  return false;
}

// The rule merge of broken characters (Merge_Broken_Char2's rules).
struct SRuleMergePolicy {
  // Quote pairs, the trademark sign and the Latin pair rules in place of
  // the engine's symbol checks.
  bool quoteAndTrademarkPairs = false;
  // An N and a poorly read piece after it that join into a numero sign
  // (code page 1251) are joined.
  bool joinNumero = false;
  // Two pieces of a word that join into a letter read well (below 1600 and
  // nine tenths of the better piece) are joined even when the dictionary
  // does not confirm the word, by the rule merge and the dictionary merge.
  bool joinClearLetters = false;
  // The rows below are those of the Latin-1 builds' broken-character merge
  // (Merge_Broken_Char2 and MergeBrokenByDict); the Western European build
  // sets its own, the Turkish and Eastern European builds theirs.
  // Longest word looked up, protected and weighed by both passes.
  int32_t wordLimit = 14;
  // Pairs that fail the geometry get the engine's symbol checks (marks over
  // capitals, bracket and comma pairs) before the dictionary fallback.
  bool symbolChecks = true;
  // Two pieces read v v or r n join into w or m by the overlap rule only
  // when the join reads below 2100.
  bool overlapRuleScoreLimit = true;
  // Two high commas join into a double quote; two bars never do, and a v
  // with an r never makes a w.
  bool quotePairRules = true;
  // An n and a 7 touching join into an m when the join reads well.
  bool nSevenMakesM = false;
  // A third w with a stop after it stays apart when two w stand before it
  // and no second stop follows (www. of an address).
  bool keepThirdWBeforeStop = false;
  // A "-" wider than 9 columns never joins a digit beside it.
  bool wideDashApartFromDigits = false;
  // The dictionary test of a join that ends its word appends the joined
  // letter (else refuses it).
  bool appendJoinAtWordEnd = false;
};

// Where the accented-O rule runs: never, or in one of two contexts that
// differ only at the end of a number. Read after a digit (or a letter that
// stands for one) and before a non-letter, the Eastern chain wants a node
// beyond the next one (a space or a non-letter); the Western chain also
// takes an O that ends the line after the next node.
enum class EAccentedOSix : uint8_t { kOff, kBeyondPresent, kBeyondOptional };

// The post-processing rules (LexicalAnalyze, CaseByCaseHandle, the particular
// merges).
struct SRulePolicy {
  bool apostropheToComma = true;      // a low apostrophe becomes a comma
  bool semicolonRule = true;          // ";" with ":" as a candidate compares its two ink runs
  bool slashSlantTest = true;         // "/" takes part in re-ranking only when slanted
  bool uprightSlashSkip = false;      // an upright "/" is passed over among small letters
  bool smallNeighboursMakeL = true;   // "I" between two small letters reads "l"
  bool strokeTail = false;            // a stroke without context stays; beside x-height letters it may be i
  bool strokeColonToF = false;        // a stroke and a close ":" join into F
  bool zeroBetweenParentheses = false;  // only "O" between parentheses becomes 0 (no other 0/O rule)
  bool shortLetterRules = false;      // i and ^ in short forms (^ to A), no rules for 9 B Z z W w M m r T v V
  bool joinNearFair = false;          // a join of nearly touching pieces that reads fairly is taken
  bool widerArcGap = false;           // arcs above the base line are tried up to half the major height
  bool emailFromFirstNode = false;    // an "@" marks an e-mail line also as the line's first node
  // The rules for letters that look alike only in Greek faces (code page
  // 1253: the capital iota strokes, the dialytika and omicron tests, beta,
  // rho, nu, tau, phi) and a caret read as capital lambda; off, a caret
  // reads as A and those codes (other letters in another code page) are
  // left alone.
  bool greekLetterRules = true;
  // A numero sign stays before a number; elsewhere its second candidate wins.
  bool numeroRule = false;
  // An upright "/" after "Te" or "te" that ends the word is tried as a
  // letter as in italic lines (the Western build's "Tel/" read for "Tel.").
  bool slashAfterTe = false;
  // A "/" among digits does not replace a stroke when a "7" close to it
  // follows among the candidates.
  bool slashBeforeSevenSkip = false;
  // An accented O (Ó or ó, codes 0xD3 and 0xF3 of the Latin code pages)
  // among digits reads 6 when its image has no empty row (AccentedOToSix).
  EAccentedOSix accentedOToSix = EAccentedOSix::kOff;
};

struct SStepPolicies {
  SLinePolicy line{};
  SCleanupPolicy cleanup{};
  SSpacePolicy spaces{};
  SVerticalCutPolicy verticalCut{};
  SLayoutPolicy layout{};
  SCutPolicy cutting{};
  SRuleMergePolicy ruleMerge{};
  SRulePolicy rules{};
};

struct SAlphaBuild {
  // Classes and their tables.
  int32_t classCount = 0;
  int32_t asciiClasses = 0;              // classes left valid by subset 1
  const uint16_t* index2Code = nullptr;  // code per class
  const uint16_t* code2Index = nullptr;  // 256 entries: the class of each code, 255 for none
  const uint16_t* validChars = nullptr;  // category mask per class: 1 letter, 2 digit, 4 symbol
  const SClassRange* categories = nullptr;
  int32_t categoryRanges = 0;
  const uint8_t* const* rules = nullptr;  // kRuleTableCount tables of classCount bytes
  const uint16_t* layoutAttr = nullptr;   // layout attribute of each class
  const uint16_t* flatSet = nullptr;      // the classes a flat shape may be
  int32_t flatCount = 0;
  const uint16_t* smallSet = nullptr;     // the classes a small shape may be
  int32_t smallCount = 0;
  // Look-alike groups, one after another.
  const uint16_t* lookAlikeMembers = nullptr;
  const uint8_t* lookAlikeSizes = nullptr;
  int32_t lookAlikeGroups = 0;
  int32_t reorderTop = -1;     // when this class comes first ...
  int32_t reorderSecond = -1;  // ... this one, found further down, moves to second place (-1: none)
  // The template sets; the second is null in builds with one set.
  const SAlphaModel* model1 = nullptr;
  const SAlphaModel* model2 = nullptr;
  const char* libraryName = nullptr;  // names the library in its diagnostics
  SWordPolicy words{};
  SCountryPolicy countries{};
  // Largest top score of a reference for the italic decision.
  uint16_t italicRefLimit = 1799;
  // Constants and tables of the rule merge, the post-processing rules and the
  // spell check; null: the engine's own (those of the Greek build).
  const SLaterStepParams* laterSteps = nullptr;
  // The steps this build runs in a form of its own; null: none.
  const SAlphaVariants* variants = nullptr;
  SStepPolicies steps{};
  // How the boxes of the line result are written (EngineGetResult).
  ELineBoxes lineBoxes = ELineBoxes::kPastTheEnd;
};

// The steps a build runs in a form of its own, beside the engine's; each
// null member means the engine's step.
struct SAlphaVariants {
  // A second data file opened and closed with the dictionary.
  int32_t (*openSecondDictionary)() = nullptr;
  void (*closeSecondDictionary)() = nullptr;
  // A spell check after the codes, on the coded line.
  void (*spellCheckCodes)(_BNODE* line, _BLIST_GRR& list) = nullptr;
  void (*removeNonChar)(_BLIST_GRR& list, _BNODE* line, uint16_t majorWidth, uint16_t majorHeight) = nullptr;
  void (*checkUpperOrLower)(_BNODE* line, _BLIST_GRR& list, bool slash) = nullptr;
  // The script pass of a build without the engine's spell check and script
  // pass (SLinePolicy::spellAndScriptPass off), run in their place.
  void (*scriptPass)(_BNODE* line, _BLIST_GRR& list, bool italic, const uint16_t* valid, int16_t flags) = nullptr;
  // The look-alike rules of a build; secondPass is set in the second classifier pass.
  bool (*similarChars)(const uint8_t* norm, const struct CharInfo* info, struct _RECOGRESULT* result,
                       bool secondPass) = nullptr;
  // A build's own rules for one character of the lexical pass, tried before
  // the engine's: 1 handled (the engine's rules are not run for it), -1 not
  // handled, 0 the line fails.
  int32_t (*caseByCase)(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* node, uint8_t expected, uint16_t layout,
                        uint16_t prevCat, uint16_t nextCat, uint16_t majorHeight, uint16_t majorWidth, bool italic,
                        bool secondPass, const uint16_t* valid, const _BITMAPPTR* image) = nullptr;
  // A pass over the coded line before its spell check (the engine record
  // gives the country).
  void (*codedLinePass)(_OCRENGINE* engine, _BNODE* line) = nullptr;
};

// Defined once by each build.
const SAlphaBuild& AlphaBuild();
// How each step runs in this build.
inline const SStepPolicies& Steps() { return AlphaBuild().steps; }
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
// Maps the dictionary of a country (the build's countries policy); 1 when
// one is mapped or the country has none.
int32_t OpenCountryDictionary(int16_t country);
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
// The valid-character word of every class for a subset, or for a country in
// a build with countries (DecideEuropeCharSet).
void DecideCharSet(uint16_t* masks, int16_t subset);
// The first classes' valid-character words followed by the country's letter
// table; every class's own word (no accented letter) for a country without
// a table.
void DecideEuropeCharSet(uint16_t* masks, int16_t country);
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
// The start of a build with countries: maps the country's dictionary (in
// place of any mapped before when starts are uncounted) and builds the class
// tables; 1 unless the tables cannot be built.
int32_t EngineCtlIniCountry(int16_t country);
int32_t EngineCtlClose();
int32_t EngineGetResult(_BITMAPPTR image, int16_t* result, int16_t flags, int16_t subset);
int32_t EngineGetCharResult(_BITMAPPTR image, uint8_t* result, int16_t flags, int16_t subset);
int32_t EngineRecogLine(_OCRENGINE* engine, const _BITMAPPTR* image, _BLIST_GRR* list, int16_t flags,
                        int16_t subset);
int32_t EngineRecogChar(_OCRENGINE* engine, const _BITMAPPTR* image, _BLIST_GRR* list, int16_t flags,
                        int16_t subset);
int32_t EngineRecogCharN(_OCRENGINE* engine, _BNODE* node, int16_t flags, int16_t subset);
void EngineFreeBlist(_BLIST_GRR* list);
// The one-character entries of the builds without subsets: the whole picture
// is the character (no components); kind 1 to 3 restricts the candidate
// shapes as the node form of RecogOneChar_grr does.
// subset: the subset or country the flags widen by.
int32_t EngineRecogWholeChar(_OCRENGINE* engine, _BNODE* node, int16_t kind, int16_t flags, int16_t subset = 0);
int32_t EngineGetWholeCharResult(_BITMAPPTR image, uint8_t* result, int16_t kind, int16_t flags,
                                 int16_t subset = 0);

// The score byte of a distance: distance >> 5 below 4096, else 255.
inline uint8_t ScoreByte(uint32_t distance) {
  return distance < 4096 ? static_cast<uint8_t>(distance >> 5) : 255;
}
