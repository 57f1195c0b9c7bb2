/*
 * Keeps one process-wide call log and one script, through which the fakes and the test talk to
 * each other. The test fills Script, the fakes read it and add lines with Log, and the test reads
 * the lines back. Reset has to come between tests, or old lines and leftover answers carry over.
 */
#include "testsupport/fakekernels/fake_log.h"

#include <cstdarg>
#include <cstdio>

namespace fakekernels {

namespace {
// Never destroyed: a fake closed at exit still logs its unloading.
std::vector<std::string>& Lines() {
  static auto* lines = new std::vector<std::string>;
  return *lines;
}
}  // namespace

std::vector<SChar> Reading(const std::string& text, uint16_t score) {
  std::vector<SChar> chars;
  for (const char c : text) chars.push_back({static_cast<uint8_t>(c), score});
  return chars;
}

SScript& Script() {
  static auto* script = new SScript;
  return *script;
}

void Log(const char* format, ...) {
  // A line longer than 511 characters is cut.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Lines().emplace_back(text);
}

const std::vector<std::string>& Calls() { return Lines(); }

std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : Lines())
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

std::string CallsText() {
  std::string text;
  for (const std::string& line : Lines()) text += line + "\n";
  return text;
}

void Reset() {
  Lines().clear();
  // Assigned in place, so references from Script stay valid.
  Script() = SScript{};
}

}  // namespace fakekernels
