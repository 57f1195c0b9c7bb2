#include "engine/foundation/log/log_system.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/search/expression_search.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using WString = TVO::BaseString<wchar_t>;

constexpr int kNoDefinitionMask = 0x8000000;
constexpr int32_t kPartOfSpeechProperty = 1;
constexpr uint32_t kHebrewModeFlag = 0x2000;
// The characters of a text a step of the context analysis looks at: longer
// than the terms of any glossary seen (the longest FreeDict headwords have
// about 200 characters).
constexpr size_t kContextWindow = 320;

bool IsHebrewLetter(wchar_t c) {
  return c >= 0x05D0 && c <= 0x05EA;
}

}  // namespace

// ---- Context analysis -----------------------------------------------------------

int CGlossarySearch::AnalyzeContext(const WString& text, BXMLResult& result, bool wholeText) {
  CGlossarySearchTimer timer(m_installed);
  if (m_parser == nullptr || m_morphology == nullptr) {
    return 1;
  }
  WString trimmed = text;
  trimmed.Trim();
  // Each step sees the text from its place on, but no further than the
  // window: the parser copies what it is given and the expression search
  // cuts all of it into words, so the rest of a long text at every step
  // made the analysis grow with the square of its length and more. An entry
  // the window cannot hold is not found in a text; with wholeText the text
  // is one entry and is seen whole.
  const size_t window = wholeText ? trimmed.size() : kContextWindow;
  static const wchar_t kBlanks[] = {L' ', L'\n', L'\r', 0};
  size_t at = 0;
  int piece = 0;
  int status = 0;
  while (at < trimmed.size()) {
    const WString working(trimmed.substr(at, window));
    WString word;
    int click = 0;
    int first = 0;
    int last = -1;
    status = m_parser->GetClickedWord(working, 0, word, click, nullptr, nullptr, &first, &last, wholeText, false);
    if (status < 0) {
      return status;
    }
    CSearchTermSet terms;
    status = m_morphology->ChangeToBaseForm(word, click, first, last, this, terms);
    if (status < 0) {
      return status;
    }
    int lastPosition = last;
    if (!terms.empty()) {
      CTVDWordRecordSet records;
      for (const CSearchTerm& term : terms) {
        status = GetWordRecords(term, records);
        if (status < 0) {
          return status;
        }
      }
      ++piece;
      if (!wholeText) {
        CGlossaryExpressionsSearch expressions(this);
        expressions.GetExpressions(working, 0, records);
      }
      // The longest entry that fits the text at its place wins the piece.
      std::vector<const CTVDWordRecord*> kept;
      for (const CTVDWordRecord& record : records) {
        if (record.CompareContext(working.c_str())) {
          kept.push_back(&record);
          lastPosition = std::max(lastPosition, record.GetToPos());
        }
      }
      for (const CTVDWordRecord* record : kept) {
        if (record->GetToPos() != lastPosition) {
          continue;
        }
        const WString pieceText(working.substr(0, static_cast<size_t>(lastPosition) + 1));
        status = GetTranslations(*record, result, pieceText, piece);
        if (status < 0) {
          return status;
        }
      }
    }
    // A parser that reports no end inside the text would have the same step
    // repeated for ever: the analysis ends instead.
    if (lastPosition < 0) {
      break;
    }
    at += static_cast<size_t>(lastPosition) + 1;
    const size_t next = trimmed.find_first_not_of(kBlanks, at);
    at = next == WString::npos ? trimmed.size() : next;
  }
  return status;
}

int CGlossarySearch::GetTranslations(const CTVDWordRecord& record, BXMLResult& result, const WString& piece,
                                     int pieceNumber) {
  CTVDTranslationRecordSet translations;
  const int read = GetTranslationRecordsForWordRecord(record, translations);
  if (read < 0) {
    return read;
  }
  WString term;
  for (const char digit : std::to_string(pieceNumber)) {
    term.push_back(static_cast<wchar_t>(digit));
  }
  for (const CTVDTranslationRecord& translation : translations) {
    WString plain;
    WString xml;
    CBinaryTermPropertiesMap properties;
    const int32_t got = translation.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, xml, properties);
    if (got < 0) {
      return got;
    }
    if (xml.empty()) {
      continue;
    }
    result.AddTerm(this, nullptr, term, piece, plain, xml, properties, translation.GetOffset(), record.GetFromPos(),
                   record.GetToPos(), translation.GetSourceOffset() == record.GetOffset(), false, 0, -1);
  }
  return 0;
}

// ---- Parts of speech ------------------------------------------------------------

int CGlossarySearch::GetPOSForTerm(const wchar_t* text, int length, int& mask) {
  mask = kNoDefinitionMask;
  if (text == nullptr || length < 0) {
    return 0;
  }
  CTVDWordRecordSet records;
  const int found = GetWordRecords(CSearchTerm(kOriginPartOfSpeechQuery, text, length), records);
  if (found < 0) {
    return found;
  }
  CTVDTranslationRecordSet translations;
  for (const CTVDWordRecord& record : records) {
    const int read = GetTranslationRecordsForWordRecord(record, translations);
    if (read < 0) {
      return read;
    }
  }
  for (const CTVDTranslationRecord& translation : translations) {
    if (mask == kNoDefinitionMask) {
      mask = 0;
    }
    WString plain;
    WString xml;
    CBinaryTermPropertiesMap properties;
    const int32_t got =
        translation.GetDefinitionAndProperties(CTVDTranslationRecord::kPropertiesOnly, plain, xml, properties);
    if (got < 0) {
      return got;
    }
    CBufferPointer value;
    if (properties.Find(kPartOfSpeechProperty, value) && value.GetLength() > 0 && value.GetLength() <= 4) {
      uint32_t number = 0;
      for (uint32_t i = 0; i < value.GetLength(); ++i) {
        number = (number << 8) | value.Get()[i];
      }
      if (number >= 48 && number - 48 <= 11) {
        mask |= 1 << (number - 48);
      }
    }
  }
  return 0;
}

// ---- Context score --------------------------------------------------------------

bool CGlossarySearch::GuessContextMatch(const WString& text, int click, double& score) {
  if (click < 0) {
    return false;
  }
  if ((GlossaryTypeFlags & kHebrewModeFlag) != 0) {
    int runs = 0;
    bool inRun = false;
    for (const wchar_t c : text) {
      if (IsHebrewLetter(c)) {
        if (!inRun) {
          ++runs;
        }
        inRun = true;
      } else {
        inRun = false;
      }
    }
    score = runs >= 2 ? 1.0 : 0.0;
    return true;
  }
  score = 0.0;
  const int length = static_cast<int>(text.size());
  if (m_parser == nullptr || m_morphology == nullptr || click >= length) {
    return false;
  }
  WString word;
  int inWord = 0;
  int left = -1;
  int right = length;
  if (m_parser->GetClickedWord(text, click, word, inWord, &left, &right, nullptr, nullptr, false, false) < 0) {
    return false;
  }
  struct SKept {
    WString word;
    int first;
    int last;
  };
  std::vector<SKept> kept;
  // Backwards, then forwards, at most three legal words each way; every
  // step must move, so a parser that answers the same position ends a walk.
  for (int direction = 0; direction < 2; ++direction) {
    int position = direction == 0 ? left : right;
    int taken = 0;
    while (taken < 3 && position >= 0 && position < length) {
      int l = -1;
      int r = length;
      int first = 0;
      int last = -1;
      if (m_parser->GetClickedWord(text, position, word, inWord, &l, &r, &first, &last, false, false) < 0) {
        return false;
      }
      if (last >= first && IsLegalSourceText(text.data() + first, last - first + 1)) {
        kept.push_back({word, first, last});
        ++taken;
      }
      const int next = direction == 0 ? l : r;
      if (direction == 0 ? next >= position : next <= position) {
        break;
      }
      position = next;
    }
  }
  int counted = 0;
  for (SKept& k : kept) {
    CSearchTermSet terms;
    int inKept = 0;
    if (m_morphology->ChangeToBaseForm(k.word, inKept, k.first, k.last, this, terms) < 0) {
      continue;
    }
    bool found = false;
    for (const CSearchTerm& term : terms) {
      CTVDWordRecordSet records;
      if (GetWordRecords(term, records) < 0) {
        continue;
      }
      for (const CTVDWordRecord& record : records) {
        found = found || !record.GetDefinitionOffsets().empty();
      }
    }
    counted += found ? 1 : 0;
  }
  if (!kept.empty()) {
    score = static_cast<double>(counted) / static_cast<double>(kept.size());
  }
  return true;
}
