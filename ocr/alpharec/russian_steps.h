#pragma once

// The Russian build's forms of the engine's steps: the pass that decides
// each word's script among letters that look alike in Latin and Cyrillic,
// and the Cyrillic case pass. Codes are those of code page 1251.

#include "ocr/alpharec/engine.h"

#include <cstdint>

// Whether a code has a look-alike in the other script.
bool IsRusEngSameShapeCode(uint8_t code);
// A code's look-alike in the other script, or the code itself.
uint8_t CharEng2Rus(uint8_t code);
uint8_t CharRus2Eng(uint8_t code);
// The maps over a zero-terminated string; the destination is terminated too.
int32_t StrEng2Rus(const char* source, char* destination);
int32_t StrRus2Eng(const char* source, char* destination);
// The word pass over a line still in classes: joins the pairs that make one
// Cyrillic letter or guillemet and writes each word in the script the
// dictionary and its letters give. A class the line's valid classes and
// flags exclude (subset 1 excludes every Cyrillic one) is never written;
// valid null allows every class.
void CheckRussiaOrEnglish(_BNODE* line, _BLIST_GRR& list, bool italic, const uint16_t* valid = nullptr,
                          int16_t flags = 0);
// The Cyrillic case pass: letter by letter by the neighbours, then word by word.
void CheckUpperOrLowerRussian(_BNODE* line, _BLIST_GRR& list, bool slash);
