#pragma once

// The English build's forms of the engine's steps that differ in more than
// constants: the spell dictionary and its check of the coded line, the
// clean-up of a line's ends and apostrophes, and the case choice inside
// dictionary words.

#include "ocr/alpharec/engine.h"

#include <cstdint>

int32_t LoadSpellChkDict();
int32_t FreeSpellChkDict();
void FreeSpellChkDictVoid();
void SpellChkEnglish(_BNODE* line, _BLIST_GRR& list);
void RemoveSpuriousSpacesEnglish(_BLIST_GRR& list, _BNODE* line, uint16_t majorHeight);
void RemoveNonCharEnglish(_BLIST_GRR& list, _BNODE* line, uint16_t majorWidth, uint16_t majorHeight);
void CheckUpperOrLowerEnglish(_BNODE* line, _BLIST_GRR& list, bool slash);
bool SimilarCharDiscriminateEnglish(const uint8_t* norm, const CharInfo* info, _RECOGRESULT* result,
                                    bool secondPass);
