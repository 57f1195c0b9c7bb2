#pragma once

// The call log and the script shared by the fake recognizer kernels, the
// spy segmenters and the test that drives them. It lives in a shared library
// of its own that the test links: the fakes, opened and closed again by the
// segmentation, find it already loaded, so the log outlives every fake.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#define FAKEKERNELS_API __attribute__((visibility("default")))

namespace fakekernels {

// One character of a scripted reading: best code and its score.
struct SChar {
  uint16_t code;
  uint16_t score;
};

// A reading of text with one score for every character.
FAKEKERNELS_API std::vector<SChar> Reading(const std::string& text, uint16_t score = 10);

// One character a fake CJK line recognizer writes: best code and distance,
// box (left, top, right, bottom), candidate count and node kind (1 a
// character, 2 a space; anything else breaks the recognizers' contract).
struct SCjkChar {
  uint16_t code;
  uint16_t score;
  int16_t left, top, right, bottom;
  uint16_t count = 1;
  int32_t kind = 1;
};

struct SScript {
  // The answer of a start entry, by entry name; 1 when not listed.
  std::map<std::string, int> starts;
  // The answer of the alphabetic line entries, and the result arrays they
  // write in turn (count, then code | score << 8, left, right, top and
  // bottom as the cut's height minus a row); an empty result once these are
  // used up.
  int lineAnswer = 1;
  std::deque<std::vector<short>> lineResults;
  // The Western European single-character entry: its answer, and the best
  // codes it gives in turn (0 once they are used up).
  int neuCharAnswer = 1;
  std::deque<uint8_t> neuCodes;
  // EngDetect's answers, in turn; detectDefault once they are used up.
  std::deque<int32_t> detections;
  int32_t detectDefault = 1;
  // The readings the spy Latin-script segmenter gives the lines it reads,
  // in turn; a line read when none is left keeps its characters.
  std::deque<std::vector<SChar>> latinLines;
  // The readings the fake CJK line recognizers write, in turn: the line's
  // characters are replaced by them; a line recognized when none is left
  // keeps its characters.
  std::deque<std::vector<SCjkChar>> cjkLines;
  // The CJK single-character entry: its answer, and the candidate count it
  // writes when the answer is not negative (codes 0x3000 + i).
  int16_t charAnswer = 0;
  uint16_t charCount = 3;
  // The block list the test hands in: the spies log it as "main", any
  // other list as "copy".
  const void* mainList = nullptr;
  // The spy segmenters step aside: the driver makes the shipped ones.
  bool realSegmenters = false;
};

FAKEKERNELS_API SScript& Script();

// Appends one line to the log (printf format).
FAKEKERNELS_API void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
FAKEKERNELS_API const std::vector<std::string>& Calls();
// The log lines that start with prefix, in order.
FAKEKERNELS_API std::vector<std::string> CallsStartingWith(const std::string& prefix);
// The log, one call a line, for failure messages.
FAKEKERNELS_API std::string CallsText();
// Clears the log and resets the script.
FAKEKERNELS_API void Reset();

}  // namespace fakekernels
