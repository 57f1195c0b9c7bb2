#include "engine/server/doctrans/text_section_selection.h"

namespace {

constexpr wchar_t kPeriod = L'.';
constexpr wchar_t kSpace = L' ';
constexpr wchar_t kLineFeed = L'\n';

bool IsWhite(wchar_t c) {
  return static_cast<uint32_t>(c) <= 32;
}

}  // namespace

CTextSectionSelection::CTextSectionSelection(const wchar_t* text, int32_t length, int32_t click, int32_t limit)
    : m_text(text),
      m_length(text != nullptr && length > 0 ? length : 0),
      m_click(click < 0 || click >= m_length ? 0 : click),
      m_limit(limit),
      m_backBoundary(m_click),
      m_sectionStart(m_click),
      m_sectionEnd(m_click),
      m_forward(m_click < m_length - 1),
      m_back(m_click > 0),
      m_selectFrom(0),
      m_selectTo(m_length - 1) {}

bool CTextSectionSelection::EndsSentence(int32_t position) const {
  if (position + 1 < m_length && !IsWhite(m_text[position + 1])) return false;
  // The word before the period: back to the nearest white space. Another
  // period inside it makes this one part of an abbreviation. The scan stops
  // at the previous period or white space, so consecutive tests never scan
  // the same characters twice.
  for (int32_t i = position - 1; i >= 0; --i) {
    if (m_text[i] == kPeriod) return false;
    if (IsWhite(m_text[i])) return true;
  }
  return true;
}

bool CTextSectionSelection::EndsAtBoundary(int32_t position) const {
  if (position >= m_length - 1) return true;
  const wchar_t next = m_text[position + 1];
  return next == kSpace || next == kLineFeed || (m_text[position] == kPeriod && EndsSentence(position));
}

void CTextSectionSelection::GoForwardOneSentence() {
  if (!m_forward) return;
  // Positions beyond the last that fits are never the answer: the step
  // would be refused there whatever is found.
  const int64_t lastFitting = static_cast<int64_t>(m_backBoundary) + m_limit - 1;
  int32_t candidate = -1;
  for (int32_t i = m_sectionEnd + 1; i < m_length && i <= lastFitting; ++i) {
    if (m_text[i] == kPeriod && EndsSentence(i)) {
      candidate = i;
      break;
    }
  }
  if (candidate < 0) {
    if (lastFitting < m_length - 1) {
      m_forward = false;
      return;
    }
    candidate = m_length - 1;
  }
  m_forward = candidate < m_length - 1;
  m_sectionEnd = candidate;
}

void CTextSectionSelection::GoBackOneSentence() {
  if (!m_back) return;
  const int64_t firstFitting = static_cast<int64_t>(m_sectionEnd) - 1 - m_limit;
  int32_t candidate = -2;
  bool found = false;
  for (int32_t i = m_backBoundary - 1; i >= 0 && i >= firstFitting; --i) {
    if (m_text[i] == kPeriod && EndsSentence(i)) {
      candidate = i;
      found = true;
      break;
    }
  }
  // Nothing found within reach but text left before it: a sentence end
  // further back (or the text's start) would not fit either.
  if ((!found && firstFitting > -2) || (found && candidate < firstFitting)) {
    m_back = false;
    return;
  }
  m_back = candidate > 0;
  m_backBoundary = candidate;
  m_sectionStart = candidate + 2;
}

void CTextSectionSelection::GoForwardTo(wchar_t separator) {
  const int64_t lastFitting = static_cast<int64_t>(m_backBoundary) + m_limit - 1;
  for (int32_t i = m_sectionEnd + 1; i < m_length && i <= lastFitting; ++i) {
    if (m_text[i] == separator) {
      m_sectionEnd = i - 1;
      return;
    }
  }
}

void CTextSectionSelection::GoBackTo(wchar_t separator) {
  if (m_backBoundary <= 0) return;
  const int64_t firstFitting = static_cast<int64_t>(m_sectionEnd) - m_limit;
  for (int32_t i = m_backBoundary - 1; i >= 0 && i >= firstFitting; --i) {
    if (m_text[i] == separator) {
      m_backBoundary = i;
      m_sectionStart = i + 1;
      return;
    }
  }
}

void CTextSectionSelection::GoForwardOneLine() {
  GoForwardTo(kLineFeed);
}

void CTextSectionSelection::GoBackOneLine() {
  GoBackTo(kLineFeed);
}

void CTextSectionSelection::GoForwardOneWord() {
  GoForwardTo(kSpace);
}

void CTextSectionSelection::GoBackOneWord() {
  GoBackTo(kSpace);
}

bool CTextSectionSelection::SelectSection() {
  if (m_length <= m_limit || m_limit < 1) return false;
  while (m_forward || m_back) {
    GoForwardOneSentence();
    GoBackOneSentence();
  }
  if (m_sectionEnd == m_click) GoForwardOneLine();
  if (m_sectionEnd == m_click) GoForwardOneWord();
  if (m_backBoundary == m_click) GoBackOneLine();
  if (m_backBoundary == m_click) GoBackOneWord();
  if (m_sectionEnd == m_click && m_backBoundary != m_click && !EndsAtBoundary(m_sectionEnd)) {
    // The sentences before the click took the room the rest of the clicked
    // word needs, and the section would end inside it: the clicked line or
    // word comes first.
    m_backBoundary = m_sectionStart = m_click;
    GoForwardOneLine();
    if (m_sectionEnd == m_click) GoForwardOneWord();
    GoBackOneLine();
    if (m_backBoundary == m_click) GoBackOneWord();
  }
  if (m_sectionStart > m_sectionEnd) m_sectionStart = m_sectionEnd;
  m_selectFrom = m_sectionStart;
  m_selectTo = m_sectionEnd;
  return true;
}
