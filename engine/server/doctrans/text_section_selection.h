#pragma once
// Cuts a text that is longer than a translation provider may receive down
// to a section around the click: whole sentences on both sides while the
// section stays within the limit, else the clicked line, else one word on
// a side. Every step scans no further than the limit allows, so the time is
// linear in the part of the text that could still fit, whatever the text
// holds (no spaces, no periods, runs of periods).

#include <cstdint>

class CTextSectionSelection {
public:
  // The text is borrowed for the selection's life. A click below 0 or
  // outside the text counts as a click on the first character.
  CTextSectionSelection(const wchar_t* text, int32_t length, int32_t click, int32_t limit);
  virtual ~CTextSectionSelection() = default;

  // True when a section was chosen; false when the text already fits (or
  // the limit is below 1: no section can be chosen), the results then
  // being the whole text.
  bool SelectSection();
  // The section's first and last character.
  int32_t GetSelectFrom() const { return m_selectFrom; }
  int32_t GetSelectTo() const { return m_selectTo; }

  void GoForwardOneSentence();
  void GoBackOneSentence();
  void GoForwardOneLine();
  void GoBackOneLine();
  void GoForwardOneWord();
  void GoBackOneWord();

private:
  // Whether the period at position ends a sentence: white space or a
  // control character follows it, and the word before it holds no other
  // period (an abbreviation such as "e.g.").
  bool EndsSentence(int32_t position) const;
  // Whether a section may end at position: the text's end, before a space
  // or a line feed, or at a sentence end.
  bool EndsAtBoundary(int32_t position) const;
  void GoForwardTo(wchar_t separator);
  void GoBackTo(wchar_t separator);

  const wchar_t* m_text;
  int32_t m_length;
  int32_t m_click;
  int32_t m_limit;
  int32_t m_backBoundary;
  int32_t m_sectionStart;
  int32_t m_sectionEnd;
  bool m_forward;
  bool m_back;
  int32_t m_selectFrom;
  int32_t m_selectTo;
};
