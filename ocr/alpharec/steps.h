#pragma once

// The steps of the line pipeline after the components are extracted: cleanup
// and merging of components, spaces, recognition services, layout, the
// dictionary and script decisions, and the image and candidate operations
// they share. All work on one line's block list with class indexes until
// Index2Code_grr turns them into codes.

#include "ocr/alpharec/engine.h"

#include <cstdint>

// ---- box helpers -------------------------------------------------------------

inline int32_t BoxWidth(const MYRECT& b) { return b.right - b.left + 1; }
inline int32_t BoxHeight(const MYRECT& b) { return (b.top >= b.bottom ? b.top - b.bottom : b.bottom - b.top) + 1; }
inline uint16_t TopClass(const _BNODE* n) { return n->result.codes[0]; }
inline uint16_t TopScore(const _BNODE* n) { return n->result.scores[0]; }
// The class of a node's top candidate as a code; 0 for a blank node or one
// without candidates.
inline uint16_t TopCode(const _BNODE* n) {
  return n->blank != 0 || n->result.count == 0 ? 0 : CodeOfClass(n->result.codes[0]);
}
uint8_t CategoryOf(uint16_t cls);

// ---- component cleanup and merging ---------------------------------------------

int32_t EraseNoiseOfOtherLine(_BLIST_GRR& list, _BNODE* line, int32_t gapLimit, uint16_t majorHeight);
int32_t Estimate_Italic(_BLIST_GRR& list, const CC_Label& label, const _BITMAPPTR* image);
int32_t TrueDistOfTwo_grr(const _BNODE* a, const _BNODE* b, const CC_Label& label, int32_t width);
int32_t Merge_Inside_Block2(_BNODE* line, _BLIST_GRR& list, bool italic, CC_Label& label, int32_t width,
                            uint16_t majorWidth, uint16_t majorHeight, int32_t componentCount);

// ---- spaces and the vertical cut -------------------------------------------------

int32_t Insert_Space(_BNODE* line, _BLIST_GRR& list, uint16_t majorWidth, bool italic);
// italic: read by the Latin builds only, whose cut stops at a wide i or j
// on an italic line.
void VerticalCut_grr(_OCRENGINE* engine, _BNODE* line, uint16_t majorWidth, uint16_t majorHeight,
                     const uint16_t* valid, int16_t flags, bool italic = false);
void X_Shrink(uint8_t* image, MYRECT& box);

// ---- recognition services ------------------------------------------------------------

uint16_t ShapeKind(const MYRECT& box, uint16_t majorWidth, uint16_t majorHeight);
int32_t RecogOneChar_grr(_OCRENGINE* engine, _BNODE* node, uint16_t majorWidth, uint16_t majorHeight,
                         const uint16_t* valid, int16_t flags);
int32_t OCR_Char2_grr(_OCRENGINE* engine, const uint8_t* image, const MYRECT& box, _RECOGRESULT& out,
                      uint16_t majorWidth, uint16_t majorHeight, const uint16_t* valid, int16_t flags);
void SimilarCharDiscriminate_grr(const uint8_t* norm, const CharInfo* info, _RECOGRESULT* result);
uint16_t GetTopConfidence_grr(const _RESULT* result, const uint16_t (*sameShape)[10], const uint8_t* counts);
uint16_t GetCostLayoutFit_grr(const uint16_t* codes, const uint16_t* scores, uint16_t count, uint16_t layout);
int32_t DetermineItalicOrNot_grr(const _BNODE* line);
void RemoveNonChar(_BLIST_GRR& list, _BNODE* line, uint16_t majorWidth, uint16_t majorHeight);
void InsertSimilarChar(_RECOGRESULT* result);
void MoveToHead_grr(_RECOGRESULT* result, uint16_t position);
// The second template set's opinion on doubtful characters; slash keeps a
// '/' between letters inside the words looked up (the line is italic).
int32_t OCR_Line_MultiClassifier(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, const uint16_t* valid,
                                 bool slash, int16_t flags);
// A node takes the second template set's candidates when their top differs
// and the old top is often wrong or the new one is an important symbol.
void TakeSecondOpinion(_BNODE* node, const _RECOGRESULT& fresh);
bool SimilarCharDiscriminateEnglish(const uint8_t* norm, const CharInfo* info, _RECOGRESULT* result,
                                    bool secondPass);
// The Western European look-alike rules: the engine's c/e, A/R, Q/O and F/E,
// G/C with its own quadrant share, and a poorly read H that is an R.
bool SimilarCharDiscriminateWestern(const uint8_t* norm, const CharInfo* info, _RECOGRESULT* result,
                                    bool secondPass);
int32_t OCR_CheckNoiseLine(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* line, uint16_t majorHeight,
                           const uint16_t* valid, int16_t flags);

// ---- candidate-block operations ------------------------------------------------------

void MoveToHead_grr(_RESULT* result, uint16_t position);
// Puts a class in place of the last candidate with distance 1 and moves it
// to the head; a node without candidates gets the class as its only one.
void ReplaceLastCandidate(_RESULT* result, uint16_t cls);
// Moves a class to the head: the candidate when it is one, else in place of
// the last candidate (keeping that candidate's distance when keepDistance is
// set, else with distance 1; a node without candidates gets it with
// distance 1 as its only one).
void BringClassToHead(_RESULT* result, uint16_t cls, bool keepDistance);
int32_t ReplaceBy_grr(_RESULT* result, uint16_t cls, uint16_t ratio);
int32_t ReplaceBy_grr(_RESULT* result, uint16_t cls);
int32_t InsertBy(_RESULT* result, uint16_t cls);

// ---- image operations ------------------------------------------------------------------

uint8_t* CutSubImage_grr(const uint8_t* image, MYRECT& box, uint16_t stride, uint16_t rows, uint16_t first,
                         uint16_t last);
uint8_t* MergeTwoImg_grr(MYRECT& out, const MYRECT& first, const MYRECT& second, const uint8_t* firstImage,
                         const uint8_t* secondImage);
uint8_t* MergeTwoImg_grr(MYRECT& out, const _BNODE* node);
int16_t CutConnectChar2(_OCRENGINE* engine, uint16_t majorHeight, uint16_t majorWidth, const uint16_t* valid,
                        _BNODE* left, const uint8_t* joined, MYRECT box, int16_t cut);
uint32_t CountInk(const uint8_t* image, int32_t width, int32_t height);

// ---- layout analysis -------------------------------------------------------------------

int32_t OCR_Layout_Analyze_grr(_OCRENGINE* engine, _BNODE* line, bool resort, bool recompute, bool italic);
void GetMajorSize_grr(const _BNODE* line, uint16_t& majorWidth, uint16_t& majorHeight);
int32_t GetBaseLinePos_grr(const _BNODE* line, int16_t lines[4], uint16_t majorHeight);
void DetermineLineLayoutAttr_grr(_BNODE* line, const int16_t lines[4], uint16_t majorWidth, uint16_t majorHeight,
                                 bool italic);
uint16_t DetermineLayoutAttr_grr(const MYRECT* box, const int16_t lines[4], uint16_t majorWidth,
                                 uint16_t majorHeight, bool italic);
uint16_t DetermineLayoutAttr_grr(const MYRECT& box, const _BNODE* prev, const _BNODE* next, const int16_t lines[4],
                                 uint16_t majorWidth, uint16_t majorHeight, bool italic);
int16_t AdjustBaselinePos_grr(int16_t out[4], const _BNODE* reference, const int16_t lines[4],
                              uint16_t majorHeight);
void ReSortByLayoutInfo_grr(_OCRENGINE* engine, _BNODE* node);
int32_t IsLayoutFit_grr(uint16_t cls, uint16_t layout);
// The fit of a class read at a candidate index in a country's line: the
// engine's, but that a small raised mark fits an "a" or "o" read first in the
// layout policy's raised-vowel country.
int32_t IsLayoutFit_neu(uint16_t cls, uint16_t layout, int16_t country, int32_t index);
int32_t FindLayoutFit_neu(const uint16_t* classes, uint16_t count, uint16_t layout, int32_t start, int16_t country);
void ReSortByLayoutInfo_neu(_OCRENGINE* engine, _BNODE* node);
uint8_t FindLayoutFit_grr(const uint16_t* classes, uint16_t count, uint16_t layout, int32_t start);
int32_t IsSameShape_grr(uint16_t a, uint16_t b);

// ---- dictionary and script decisions ------------------------------------------------------

// Checks a dictionary image: offsets inside the file and increasing, each
// length group a whole number of words, sorted. False with a reason.
bool CheckDictionaryImage(const uint8_t* data, uint32_t size, const char** reason);
// The dictionary the searches use (null: none); tests and fuzzing set their own.
void SetDictionaryImage(const uint8_t* data, uint32_t size);
bool HaveDictionary();
int32_t WordSearch_grr(const char* word, int32_t unused);
// False when no dictionary word has this length and these first two bytes
// (case folded), so that WordSearch_grr of any such word would not find it;
// true when it might. Lets a search over many spellings skip building most.
bool WordMayBeInDictionary(int32_t length, uint8_t first, uint8_t second);
// WordSearch_grr, telling as well whether the entry found is spelled exactly
// as the word, case included.
int32_t WordSearchSpelling(const char* word, bool* exact);
int32_t StrNiCmp(const char* a, const char* b, int16_t n);
uint8_t FoldByte(uint8_t c);
// The fold of the words taken from a line (GetWord_grr).
uint8_t LineWordFold(uint8_t c);
// The next word of a line, folded, at most the build's stored word length;
// cutShort (when given) tells that the word had more letters than it kept:
// such a word is never searched, as its first letters may spell another.
int32_t GetWord_grr(_BNODE* from, _BNODE*& first, _BNODE*& after, char* word, bool slash,
                    bool* cutShort = nullptr);
int32_t GetNumberCount_grr(const char* word);
int32_t ReviseByDict_grr(_BNODE* node, char* word, int32_t position, bool slash);
void DictProof(_BNODE* line, _BLIST_GRR& list, _OCRENGINE* engine, bool slash);
void CheckUpperOrLower(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, bool slash);
void CheckGreeceOrEnglish(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, uint16_t majorHeight,
                          uint16_t majorWidth, bool italic, const uint16_t* valid);
int32_t IsGrEngSameShapeCode(uint8_t code, uint16_t layout, uint16_t topScore, int16_t height,
                             uint16_t majorHeight);
uint8_t CharEng2Gr(uint8_t c);
uint8_t CharGr2Eng(uint8_t c);
int32_t StrGr2Eng(const char* source, char* destination);
int32_t StrEng2Gr(const char* source, char* destination);
uint16_t ConvertEng2Gr(uint16_t cls);
uint16_t ConvertGr2Eng(uint16_t cls);

// ---- steps that the cutting, merging and post-processing rules fill --------------------------

int32_t Cut_Connect_Char3(_OCRENGINE* engine, const _BITMAPPTR* image, _BLIST_GRR& list, int32_t mode, bool italic,
                          uint16_t majorWidth, const uint16_t* valid, int16_t flags, bool wideCharacters = false);
int32_t Merge_Broken_Char2(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, const _BITMAPPTR* image,
                           uint16_t majorWidth, uint16_t majorHeight, bool italic, const uint16_t* valid,
                           int16_t flags);
// image: the line image the boxes are in, for the rules that read it again
// (null: those rules do nothing).
int32_t LexicalAnalyze(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* line, const uint8_t* charSetAttr,
                       uint16_t majorHeight, uint16_t majorWidth, bool italic, const uint16_t* valid, int32_t pass,
                       const _BITMAPPTR* image = nullptr);
int32_t MergeBrokenByDict(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, const _BITMAPPTR* image,
                          uint16_t majorWidth, uint16_t majorHeight, bool italic, const uint16_t* valid,
                          int16_t flags);
int32_t CutTwoConnectChar(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, uint16_t majorWidth,
                          uint16_t majorHeight, bool italic, const uint16_t* valid, int16_t flags,
                          const uint8_t* charSetAttr);
void SpellChk(_BNODE* line, _BLIST_GRR& list);
void CheckEmailComma(_BNODE* line, _BLIST_GRR& list, uint16_t majorWidth);

// ---- exported profile functions ----------------------------------------------------------------

extern "C" {
__attribute__((visibility("default"))) void UpProfileProjection_grr(const uint8_t* image, int16_t width,
                                                                     int16_t height, uint16_t* out);
__attribute__((visibility("default"))) void DownProfileProjection_grr(const uint8_t* image, int16_t width,
                                                                       int16_t height, uint16_t* out);
__attribute__((visibility("default"))) void HProjection_grr(const uint8_t* image, int16_t width, int16_t height,
                                                             uint16_t* out);
__attribute__((visibility("default"))) void VProjection_grr(const uint8_t* image, int16_t width, int16_t height,
                                                             uint16_t* out);
__attribute__((visibility("default"))) void HContourProfile_grr(const uint8_t* image, int16_t width,
                                                                 int16_t height, uint16_t* out);
__attribute__((visibility("default"))) void VContourProfile_grr(const uint8_t* image, int16_t width,
                                                                 int16_t height, uint16_t* out);
}
