#pragma once

// The last correction stage of a Japanese line (understand.cpp and
// understand_kana.cpp): five passes over the settled path that re-label
// characters by their neighbours, size and position, and the kana lookups
// they are built on.

#include "ocr/kanjirec/line.h"

#include <cstdint>
#include <functional>

namespace kanjirec {

// Called after each pass with its name.
using PassObserver = std::function<void(const char* pass)>;
// Runs CorrectByContext, UnDefSimilarChar, Merge3Dot, CorrectSimChar and
// CheckSmallKana in that order.
void Understand(ParamStruct* p, const PassObserver& after = PassObserver());

// Context rules for Latin look-alikes, punctuation and vertical forms, then
// the katakana or kanji choice; never changes the path.
void CorrectByContext(ParamStruct* p);
// Letters, digits and marks that differ only in size or position.
void UnDefSimilarChar(ParamStruct* p);
// Three dots in a row become one ellipsis (not in vertical lines).
void Merge3Dot(ParamStruct* p);
// Katakana or the kanji it resembles, and letter case, by context.
void CorrectSimChar(ParamStruct* p);
// Full-size kana that are small beside their neighbours become small kana.
void CheckSmallKana(ParamStruct* p);

// -1 for 0; 1 hiragana; 2 katakana and the katakana-like marks 々 〒 ー; 0
// other single-byte codes; 3 other two-byte codes.
int32_t GetJapCodeType(uint16_t code);

// The kana lookups (codes as stored, lead byte low).
// The small-kana group 1..7 of a full-size kana and its small form; 0 (and
// small 0) for any other code.
int32_t IS_SmallKana(uint16_t code, uint16_t* small);
// 1 when code may precede a small kana of group 1, 3 or 4.
int32_t IS_PreSmallKana(uint16_t code, int32_t group);
// toKanji: the kanji a katakana resembles; else the katakana a kanji
// resembles; 0 when code is in no pair.
uint16_t IS_SimilarChar(uint16_t code, bool toKanji);
// The kana sequence number (ぁ 0 .. ヶ 180), -1 for other codes.
int32_t HiraKana2Seq(uint16_t code);
// Case of the letters with a look-alike pair (c k o p s u v w x z).
uint16_t S2B(uint16_t code);
uint16_t B2S(uint16_t code);
bool isNum(uint16_t code);
// The layout allowance of a code (percent), 0 for non-kana.
int32_t LayoutAllowance(uint16_t code);

// Sizes of the rule tables (their counts are asserted where defined).
int32_t ContextRowCount();
int32_t GeneralRuleCount();

}  // namespace kanjirec
