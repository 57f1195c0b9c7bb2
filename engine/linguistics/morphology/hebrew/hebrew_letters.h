/*
 * Numbers the 27 letter forms from 0x80 to 0x9A in alphabetical order, each final form directly
 * before its regular one: kFinalMem is 0x8D and kMem 0x8E.
 */
#pragma once
// The letters of the Hebrew analyser's letter form.

#include <cstdint>

namespace HebrewLetters {
// Each value is the letter's code page 1255 byte less 0x60, so alef, 0xE0 there, is 0x80 here.
inline constexpr uint8_t kAlef = 0x80, kBet = 0x81, kGimel = 0x82, kDalet = 0x83, kHe = 0x84, kVav = 0x85,
                         kZayin = 0x86, kHet = 0x87, kTet = 0x88, kYod = 0x89, kFinalKaf = 0x8A, kKaf = 0x8B,
                         kLamed = 0x8C, kFinalMem = 0x8D, kMem = 0x8E, kFinalNun = 0x8F, kNun = 0x90,
                         kSamekh = 0x91, kAyin = 0x92, kFinalPe = 0x93, kPe = 0x94, kFinalTsadi = 0x95,
                         kTsadi = 0x96, kQof = 0x97, kResh = 0x98, kShin = 0x99, kTav = 0x9A;
}  // namespace HebrewLetters
