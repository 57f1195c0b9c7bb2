#pragma once
// Unicode answers about wide text from the built-in character table: word
// breaks, right-to-left content, paragraph direction, base letters without
// diacritics, and the visual order of a paragraph by the bidirectional
// algorithm. Reached through the process-wide object GetUCP().

#include "engine/services/unicode/unicode_table.h"

#include <cstdint>

enum TextCharacterDirection : int32_t {
  kTextLeftToRight = 0,
  kTextRightToLeft = 1,
  kTextNoDirection = 2,
};

enum OverrideStatusType : int32_t {
  kOverrideNeutral = 0,
  kOverrideLeftToRight = 1,
  kOverrideRightToLeft = 2,
};

struct SEmbeddingStatus {
  int32_t level;
  OverrideStatusType override;
};

struct SContextCharacterBidiStatus {
  int32_t index;  // position in the paragraph
  int32_t level;
  BidiClass cls;
};

class IBUnicodeCharacterProperties {
public:
  virtual bool IsWordBreakingCharacter(wchar_t ch) = 0;
  virtual bool HasRTLCharacters(const wchar_t* text, int length) = 0;
  virtual TextCharacterDirection FindParagraphDirection(const wchar_t* text, int length) = 0;
  // Writes the paragraph in visual order to output (room for length
  // characters); positions, when not null, receives for each output position
  // the paragraph index of the character shown there.
  virtual void ParagraphBidi(const wchar_t* text, int length, TextCharacterDirection direction,
                             wchar_t* output, int* positions) = 0;
  // Writes the base letters of text into output (at most capacity
  // characters) and, when map is not null, the output index of each input
  // character; returns the length the whole text needs.
  virtual int ExtractBaseComposition(const wchar_t* text, int length, bool keepCase, int capacity,
                                     wchar_t* output, int* map) = 0;

protected:
  ~IBUnicodeCharacterProperties() = default;
};

class CUnicodeCharacterProperties final : public IBUnicodeCharacterProperties {
public:
  // The entry of a code point; inside a range kept as its two ends, the
  // range's first entry (its properties hold for the whole range). Null for
  // code points that version 4.1 did not assign.
  static const STvoUnicodeCharacterEntry* FindUnicodeCharEntry(wchar_t ch);

  bool IsWordBreakingCharacter(wchar_t ch) override;
  bool HasRTLCharacters(const wchar_t* text, int length) override;
  TextCharacterDirection FindParagraphDirection(const wchar_t* text, int length) override;
  void ParagraphBidi(const wchar_t* text, int length, TextCharacterDirection direction, wchar_t* output,
                     int* positions) override;
  int ExtractBaseComposition(const wchar_t* text, int length, bool keepCase, int capacity, wchar_t* output,
                             int* map) override;
};

// U+3000 to U+9FFF.
bool IsChineseOrJapaneseCharacter(wchar_t ch);
// Up to U+1CFF, or U+1E00 to U+1FFF.
bool IsBasicLanguageCharacter(wchar_t ch);

// The process-wide Unicode service, created on first use (thread-safe, also
// during static initialisation) and never destroyed.
IBUnicodeCharacterProperties* GetUCPImpl();
IBUnicodeCharacterProperties* GetUCP();
