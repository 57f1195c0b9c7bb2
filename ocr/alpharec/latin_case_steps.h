#pragma once

// The case passes of the Turkish (code page 1254) and Eastern European
// (code page 1250) builds: dictionary words take one case throughout, and
// letters whose two cases look alike take the case of their neighbours.

#include "ocr/alpharec/engine.h"

#include <cstdint>

// The other case of a letter's code; 0 when it has none. Turkish pairs i
// with İ and ı with I, as the language does.
uint16_t TurkishCasePartner(uint16_t code);
uint16_t CentralCasePartner(uint16_t code);

// The word pass both builds share: every word of at least minLetters
// letters that the dictionary holds (a word cut short by the collector is
// never looked up) is written in its majority case from the second letter
// on: with more capitals every small letter, the first included, turns
// capital; with more small letters every capital after the first turns
// small. A turned letter's partner comes to the head, as a candidate or in
// place of the last one.
void CaseWordsByDictionary(_BNODE* line, bool slash, int32_t minLetters, uint16_t (*partner)(uint16_t));

// CheckUpperOrLower of the Turkish build: the word pass (words of four
// letters and more), then ç ö ü ş i and their capitals by their neighbours.
void CheckUpperOrLowerTurkish(_BNODE* line, _BLIST_GRR& list, bool slash);
// CheckUpperOrLower of the Eastern European build: the word pass, then the
// capitals that look like their small letters (Š Ś Ž Ź Ż Ć Ç Č Ó Ô Ő Ö Ů Ú
// Ű Ü) by their neighbours.
void CheckUpperOrLowerEastern(_BNODE* line, _BLIST_GRR& list, bool slash);
