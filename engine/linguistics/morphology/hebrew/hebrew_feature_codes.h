#pragma once
// The feature codes of the verb root records of a Hebrew morphology
// dictionary: one code for each stem and tense group that the conjugation
// patterns tell apart. The dictionary converter writes them into root
// records; the conjugation patterns (generated from
// tools/morphology_tables/hebrew.md, which names these codes) test them.
// Codes 0 to 31 are bits of feature word 1, 32 to 63 of word 2, 64 to 95 of
// word 3 and 96 to 127 of word 4. Codes 32 to 41 are kept free: in noun
// records they are the particle restrictions.

namespace HebrewFeatureCodes {
// One code a line: name = value.
enum EVerbFeature : int {
  kKalPastMerged = 0,      // past, the last root letter merged into the suffix
  kKalPast = 1,            // simple stem, past
  kKalFuture = 2,          // simple stem, future
  kKalPresent = 3,         // simple stem, present participle
  kFinalHePast = 4,        // roots ending in he, past
  kPielFuture = 5,         // intensive stem, future
  kFinalHeFuture = 6,      // roots ending in he, simple stem, future
  kKalImperative = 7,      // simple stem, imperative
  kKalInfinitive = 8,      // simple stem, infinitive
  kPielPast = 9,           // intensive stem, past
  kPielPresent = 10,       // intensive stem, present
  kPielInfinitive = 11,    // intensive stem, infinitive and imperative
  kHifilPast = 12,         // causative stem, past
  kHifilPresent = 13,      // causative stem, present
  kHifilFuture = 14,       // causative stem, future
  kHifilInfinitive = 15,   // causative stem, infinitive and imperative
  kHufalPast = 16,         // causative passive, past
  kHufalPresent = 17,      // causative passive, present
  kHufalFuture = 18,       // causative passive, future
  kNifalPast = 19,         // simple passive, past and present
  kNifalFuture = 20,       // simple passive, future
  kNifalInfinitive = 21,   // simple passive, infinitive and imperative
  kHitpaelPast = 22,       // reflexive stem, past and imperative
  kHitpaelPresent = 23,    // reflexive stem, present
  kHitpaelFuture = 24,     // reflexive stem, future
  kHitpaelInfinitive = 25, // reflexive stem, infinitive
  kPualPast = 26,          // intensive passive, past
  kPualPresent = 27,       // intensive passive, present
  kPualFuture = 28,        // intensive passive, future
  kHollowPast = 29,        // roots with a middle vav or yod, past and present
  kHollowFuture = 30,      // roots with a middle vav or yod, future, infinitive, imperative
  kFinalHePresent = 31,    // roots ending in he, present, infinitive, imperative
  kHollowHifilPlural = 51, // causative stem of hollow roots, feminine plural
  kHollowHifilShort = 60,  // causative stem of hollow roots, short forms
  kKalFuturePlural = 64,   // simple stem, future with a plural suffix
  kHiptaelPast = 65,       // reflexive stem with the sibilant exchanged, past
  kHiptaelPresent = 66,    // the same, present
  kHiptaelFuture = 67,     // the same, future
  kHiptaelInfinitive = 68, // the same, infinitive
  kHitpaelHollow = 69,     // reflexive stem of hollow and doubled roots
  kHollowHifil = 70,       // causative stem of hollow roots
  kFinalHePiel = 88,       // roots ending in he, intensive stem
  kFinalHeHifil = 96,      // roots ending in he, causative stem
  kFinalHeNifal = 97,      // roots ending in he, simple passive and causative passive
  kFirstNun = 98,          // roots whose first letter nun falls out, causative stem
  kDoubledRoot = 99,       // doubled roots written with two letters: causative stem
  kMergedLast = 100,       // past, the last root letter merged into the suffix: stems other than the simple
  kTavAssimilated = 101,   // reflexive stem, its tav assimilated to the first root letter
  kPolel = 102,            // intensive stem of doubled and hollow roots (the last letter doubled)
  kFirstYodFuture = 103,   // roots whose first letter yod or he falls out, simple stem, future
  kFinalHeHitpael = 105,   // roots ending in he, reflexive stem
};
}  // namespace HebrewFeatureCodes
