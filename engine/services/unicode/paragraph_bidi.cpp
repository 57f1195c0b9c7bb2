// The bidirectional algorithm for one paragraph whose direction the caller
// gives. Explicit levels, weak and neutral types, implicit levels, then
// reversal of the runs from the highest level down. Departures from the
// standard form, kept because stored text and callers rely on them:
// embeddings beyond the depth limit are dropped without counting, paragraph
// and segment separators are plain neutrals, the number rules W4 and W5 see
// neighbours across level runs, the last run ends on the paragraph's
// direction, and there is no line breaking, no trailing-whitespace rule and
// no mirroring.
#include "engine/foundation/threads/crash_guard.h"
#include "engine/services/unicode/unicode_properties.h"

#include <algorithm>
#include <vector>

namespace {

using Status = std::vector<SContextCharacterBidiStatus>;

constexpr int32_t kMaxLeftToRightPushLevel = 59;
constexpr int32_t kMaxRightToLeftPushLevel = 60;

BidiClass DirectionOfLevel(int32_t level) { return (level & 1) != 0 ? BidiClass::R : BidiClass::L; }

bool IsNeutral(BidiClass cls) {
  return cls == BidiClass::B || cls == BidiClass::S || cls == BidiClass::WS || cls == BidiClass::ON;
}

// One run of entries of the same level, with its start and end types.
struct SLevelRun {
  size_t begin;
  size_t end;
  BidiClass sor;
  BidiClass eor;
};

Status ExtractCharactersStatusVector(const wchar_t* text, int length, int32_t paragraphLevel) {
  TVO_CRASH_GUARD(guard, L"BD::ECSV()");
  Status status;
  status.reserve(static_cast<size_t>(length));
  std::vector<SEmbeddingStatus> stack;
  int32_t level = paragraphLevel;
  OverrideStatusType override = kOverrideNeutral;
  for (int i = 0; i < length; ++i) {
    const STvoUnicodeCharacterEntry* entry = CUnicodeCharacterProperties::FindUnicodeCharEntry(text[i]);
    BidiClass cls = entry != nullptr ? entry->bidi : BidiClass::ON;
    switch (cls) {
      case BidiClass::LRE:
      case BidiClass::LRO:
        if (level <= kMaxLeftToRightPushLevel) {
          stack.push_back({level, override});
          level = (level + 2) & ~1;
          override = cls == BidiClass::LRE ? kOverrideNeutral : kOverrideLeftToRight;
        }
        break;
      case BidiClass::RLE:
      case BidiClass::RLO:
        if (level <= kMaxRightToLeftPushLevel) {
          stack.push_back({level, override});
          level = (level + 1) | 1;
          override = cls == BidiClass::RLE ? kOverrideNeutral : kOverrideRightToLeft;
        }
        break;
      case BidiClass::PDF:
        if (!stack.empty()) {
          level = stack.back().level;
          override = stack.back().override;
          stack.pop_back();
        }
        break;
      case BidiClass::BN:
        break;
      default:
        if (override == kOverrideLeftToRight) {
          cls = BidiClass::L;
        } else if (override == kOverrideRightToLeft) {
          cls = BidiClass::R;
        }
        status.push_back({i, level, cls});
        break;
    }
  }
  return status;
}

std::vector<SLevelRun> FindLevelRuns(const Status& status, int32_t paragraphLevel) {
  const BidiClass paragraphType = DirectionOfLevel(paragraphLevel);
  std::vector<SLevelRun> runs;
  size_t begin = 0;
  while (begin < status.size()) {
    size_t end = begin + 1;
    while (end < status.size() && status[end].level == status[begin].level) {
      ++end;
    }
    // At each border the higher of the two levels decides; before the first
    // run that is the paragraph's level.
    const int32_t levelBefore = runs.empty() ? paragraphLevel : status[begin - 1].level;
    BidiClass sor = DirectionOfLevel(std::max(levelBefore, status[begin].level));
    BidiClass eor = end < status.size() ? DirectionOfLevel(std::max(status[begin].level, status[end].level))
                                        : paragraphType;
    runs.push_back({begin, end, sor, eor});
    begin = end;
  }
  return runs;
}

void ReplaceNSMWithPrev(Status& status, const std::vector<SLevelRun>& runs) {
  TVO_CRASH_GUARD(guard, L"BD::RNSMWP()");
  for (const SLevelRun& run : runs) {
    BidiClass prev = run.sor;
    for (size_t i = run.begin; i < run.end; ++i) {
      if (status[i].cls == BidiClass::NSM) {
        status[i].cls = prev;
      }
      prev = status[i].cls;
    }
  }
}

// Within each level run, an EN whose nearest preceding strong type (or sor)
// is `trigger` becomes `replacement`; AL counts as strong only when asked.
void ReplaceNumbersAfterStrongType(Status& status, const std::vector<SLevelRun>& runs, bool arabicIsStrong,
                                   BidiClass trigger, BidiClass replacement) {
  for (const SLevelRun& run : runs) {
    BidiClass strong = run.sor;
    for (size_t i = run.begin; i < run.end; ++i) {
      BidiClass cls = status[i].cls;
      if (cls == BidiClass::R || cls == BidiClass::L || (arabicIsStrong && cls == BidiClass::AL)) {
        strong = cls;
      } else if (cls == BidiClass::EN && strong == trigger) {
        status[i].cls = replacement;
      }
    }
  }
}

void ReplaceEuropeanNumbersNearArabicLetters(Status& status, const std::vector<SLevelRun>& runs) {
  TVO_CRASH_GUARD(guard, L"BD::RENNAL()");
  ReplaceNumbersAfterStrongType(status, runs, true, BidiClass::AL, BidiClass::AN);
}

void SetArabicLettersAsGenerallyRightDirected(Status& status) {
  TVO_CRASH_GUARD(guard, L"BD::SALAGRD()");
  for (SContextCharacterBidiStatus& s : status) {
    if (s.cls == BidiClass::AL) {
      s.cls = BidiClass::R;
    }
  }
}

void SetMatchingSeparatorsBetweenNumbersAsNumbers(Status& status) {
  TVO_CRASH_GUARD(guard, L"BD::SMSBNAN()");
  for (size_t i = 1; i + 1 < status.size(); ++i) {
    BidiClass before = status[i - 1].cls;
    BidiClass after = status[i + 1].cls;
    BidiClass cls = status[i].cls;
    if ((cls == BidiClass::ES || cls == BidiClass::CS) && before == BidiClass::EN && after == BidiClass::EN) {
      status[i].cls = BidiClass::EN;
    } else if (cls == BidiClass::CS && before == BidiClass::AN && after == BidiClass::AN) {
      status[i].cls = BidiClass::AN;
    }
  }
}

void SetEuropeanTerminatorsAdjacentToNumbers(Status& status) {
  TVO_CRASH_GUARD(guard, L"BD::SETATN()");
  size_t i = 0;
  while (i < status.size()) {
    if (status[i].cls != BidiClass::ET) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < status.size() && status[end].cls == BidiClass::ET) {
      ++end;
    }
    bool nextToNumber = (i > 0 && status[i - 1].cls == BidiClass::EN) ||
                        (end < status.size() && status[end].cls == BidiClass::EN);
    if (nextToNumber) {
      for (size_t k = i; k < end; ++k) {
        status[k].cls = BidiClass::EN;
      }
    }
    i = end;
  }
}

void SetSeparatorsAndTerminatorsToNeutrals(Status& status) {
  TVO_CRASH_GUARD(guard, L"BD::SSATNN()");
  for (SContextCharacterBidiStatus& s : status) {
    switch (s.cls) {
      case BidiClass::ES:
      case BidiClass::ET:
      case BidiClass::CS:
      case BidiClass::B:
      case BidiClass::S:
        s.cls = BidiClass::ON;
        break;
      default:
        break;
    }
  }
}

void SetEuropeanNumbersLeft(Status& status, const std::vector<SLevelRun>& runs) {
  TVO_CRASH_GUARD(guard, L"BD::SENL()");
  ReplaceNumbersAfterStrongType(status, runs, false, BidiClass::L, BidiClass::L);
}

// After the weak rules only L, R, EN, AN and neutrals are left; numbers
// count as right-to-left for the neutral rules.
BidiClass StrongForNeutrals(BidiClass cls) { return cls == BidiClass::L ? BidiClass::L : BidiClass::R; }

void ResolveNeutralsBySurroundingDirection(Status& status, const std::vector<SLevelRun>& runs) {
  TVO_CRASH_GUARD(guard, L"BD::RNBSD()");
  for (const SLevelRun& run : runs) {
    size_t i = run.begin;
    while (i < run.end) {
      if (!IsNeutral(status[i].cls)) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < run.end && IsNeutral(status[end].cls)) {
        ++end;
      }
      BidiClass before = i > run.begin ? StrongForNeutrals(status[i - 1].cls) : run.sor;
      BidiClass after = end < run.end ? StrongForNeutrals(status[end].cls) : run.eor;
      if (before == after) {
        for (size_t k = i; k < end; ++k) {
          status[k].cls = before;
        }
      }
      i = end;
    }
  }
}

void ResolveNeutralsByEmbeddingDirection(Status& status) {
  TVO_CRASH_GUARD(guard, L"BD::RNBED()");
  for (SContextCharacterBidiStatus& s : status) {
    if (IsNeutral(s.cls)) {
      s.cls = DirectionOfLevel(s.level);
    }
  }
}

void ResolveImplicitLevels(Status& status) {
  TVO_CRASH_GUARD(guard, L"BD::RIL()");
  for (SContextCharacterBidiStatus& s : status) {
    if ((s.level & 1) == 0) {
      if (s.cls == BidiClass::R) {
        s.level += 1;
      } else if (s.cls == BidiClass::AN || s.cls == BidiClass::EN) {
        s.level += 2;
      }
    } else if (s.cls == BidiClass::L || s.cls == BidiClass::EN || s.cls == BidiClass::AN) {
      s.level += 1;
    }
  }
}

int32_t FindHeighestEmbeddingLevelNumber(const Status& status) {
  TVO_CRASH_GUARD(guard, L"BD::FHELN()");
  int32_t highest = 0;
  for (const SContextCharacterBidiStatus& s : status) {
    highest = std::max(highest, s.level);
  }
  return highest;
}

// Reverses each maximal sequence of entries at or above each level, from
// the highest level down to 1, as spans of the output (characters that have
// no entry inside a span move with it).
void ReverseCharacterSequences(const Status& status, wchar_t* output, int* positions) {
  TVO_CRASH_GUARD(guard, L"BD::RCSs");
  for (int32_t level = FindHeighestEmbeddingLevelNumber(status); level >= 1; --level) {
    size_t i = 0;
    while (i < status.size()) {
      if (status[i].level < level) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end + 1 < status.size() && status[end + 1].level >= level) {
        ++end;
      }
      int32_t first = status[i].index;
      int32_t last = status[end].index;
      std::reverse(output + first, output + last + 1);
      if (positions != nullptr) {
        std::reverse(positions + first, positions + last + 1);
      }
      i = end + 1;
    }
  }
}

}  // namespace

void CUnicodeCharacterProperties::ParagraphBidi(const wchar_t* text, int length, TextCharacterDirection direction,
                                                wchar_t* output, int* positions) {
  TVO_CRASH_GUARD(guard, L"UCP::PBidi tx=\"%.*ls\"; dir=%d", length, text, static_cast<int>(direction));
  if (text == nullptr || output == nullptr || length <= 0) {
    return;
  }
  bool ended = false;
  for (int i = 0; i < length; ++i) {
    ended = ended || text[i] == 0;
    output[i] = ended ? 0 : text[i];
    if (positions != nullptr) {
      positions[i] = i;
    }
  }
  int32_t paragraphLevel = direction == kTextRightToLeft ? 1 : 0;

  Status status = ExtractCharactersStatusVector(text, length, paragraphLevel);
  std::vector<SLevelRun> runs = FindLevelRuns(status, paragraphLevel);
  ReplaceNSMWithPrev(status, runs);
  ReplaceEuropeanNumbersNearArabicLetters(status, runs);
  SetArabicLettersAsGenerallyRightDirected(status);
  SetMatchingSeparatorsBetweenNumbersAsNumbers(status);
  SetEuropeanTerminatorsAdjacentToNumbers(status);
  SetSeparatorsAndTerminatorsToNeutrals(status);
  SetEuropeanNumbersLeft(status, runs);
  ResolveNeutralsBySurroundingDirection(status, runs);
  ResolveNeutralsByEmbeddingDirection(status);
  ResolveImplicitLevels(status);
  ReverseCharacterSequences(status, output, positions);
}
