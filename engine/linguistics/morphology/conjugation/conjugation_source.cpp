/*
 * Turns the written rules and titles texts into their two stored values, an encoded rules blob and
 * a titles table. Both parsers split and trim lines through the same helpers, skip comments alike
 * and stop at the first malformed line. Skipped lines still count, so the number in an error
 * matches the text as written. The compile step parses the rules, then the titles, and encodes the
 * blob only once both have passed.
 */
#include "engine/linguistics/morphology/conjugation/conjugation_source.h"

#include "engine/linguistics/morphology/conjugation/conjugation_rules_format.h"

#include <cstdlib>

namespace {

// The lines of a text without their line ends (LF or CR LF).
std::vector<std::string> SourceLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
    // A text that ends in a line feed gives no extra empty line: for "a\n" this sets from to 2,
    // the size, and the loop ends.
    from = end + 1;
  }
  return lines;
}

std::string TrimmedSourceLine(const std::string& line) {
  const size_t a = line.find_first_not_of(" \t");
  if (a == std::string::npos) {
    return {};
  }
  return line.substr(a, line.find_last_not_of(" \t") - a + 1);
}

// Needs a trimmed line; otherwise an indented '#' or a line of blanks would count as content.
bool IsCommentLine(const std::string& trimmed) { return trimmed.empty() || trimmed[0] == '#'; }

// The index counts from 0 and the message from 1. The fixed false lets a parser return this call
// directly.
bool LineError(size_t index, const std::string& why, std::string& error) {
  error = "line " + std::to_string(index + 1) + ": " + why;
  return false;
}

}  // namespace

bool ParseConjugationRulesText(const std::string& text, std::vector<std::string>& structures, std::string& error) {
  structures.clear();
  const std::vector<std::string> lines = SourceLines(text);
  std::vector<size_t> lineCounts;
  size_t lastStart = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = TrimmedSourceLine(lines[i]);
    if (IsCommentLine(line)) {
      continue;
    }
    // The keyword must stand as a whole word, so a line starting with "structures" is taken as a
    // rule line.
    if (line.compare(0, 9, "structure") == 0 && (line.size() == 9 || line[9] == ' ' || line[9] == '\t')) {
      if (!structures.empty() && lineCounts.back() == 0) {
        return LineError(lastStart, "structure " + std::to_string(structures.size() - 1) + " has no rule lines",
                         error);
      }
      const std::string rest = TrimmedSourceLine(line.substr(9));
      char* end = nullptr;
      const long number = std::strtol(rest.c_str(), &end, 10);
      // A number must be there and must end at a blank or the line's end: "0 x" passes, "x" and
      // "0x" do not. A number too big for a long is clamped by strtol and then fails the order
      // check below.
      if (end == rest.c_str() || (*end != '\0' && *end != ' ' && *end != '\t')) {
        return LineError(i, "a structure line is \"structure N NAME\"", error);
      }
      if (number != static_cast<long>(structures.size())) {
        return LineError(i, "structure " + std::to_string(number) + " where structure " +
                                std::to_string(structures.size()) + " is next",
                         error);
      }
      structures.emplace_back();
      lineCounts.push_back(0);
      lastStart = i;
      continue;
    }
    if (structures.empty()) {
      return LineError(i, "a rule line before the first \"structure N\" line", error);
    }
    // The line feed is added even if the text's last line had none, because the rules parser
    // ignores a last line without one.
    structures.back() += line;
    structures.back() += '\n';
    ++lineCounts.back();
  }
  if (structures.empty()) {
    error = "no structure";
    return false;
  }
  // The loop checks a structure only when the next one starts, so the last is checked here.
  if (lineCounts.back() == 0) {
    return LineError(lastStart, "structure " + std::to_string(structures.size() - 1) + " has no rule lines", error);
  }
  return true;
}

bool ParseConjugationTitlesText(const std::string& text, std::string& table, std::string& error) {
  table.clear();
  const std::vector<std::string> lines = SourceLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = TrimmedSourceLine(lines[i]);
    if (IsCommentLine(line)) {
      continue;
    }
    const size_t hash = line.find('#');
    if (hash == std::string::npos || hash == 0) {
      return LineError(i, "a title line is \"CODE#TITLE\"", error);
    }
    if (line.find('|') != std::string::npos) {
      return LineError(i, "'|' ends a title in the table and cannot be part of one", error);
    }
    table += line;
    table += '|';
  }
  if (table.empty()) {
    error = "no title";
    return false;
  }
  return true;
}

// On failure rulesBlob keeps its old value, but titlesTable may already hold the titles before the
// bad line.
bool CompileConjugationTexts(const std::string& rules, const std::string& titles, std::string& rulesBlob,
                             std::string& titlesTable, std::string& error) {
  std::vector<std::string> structures;
  if (!ParseConjugationRulesText(rules, structures, error)) {
    error = "rules: " + error;
    return false;
  }
  if (!ParseConjugationTitlesText(titles, titlesTable, error)) {
    error = "titles: " + error;
    return false;
  }
  rulesBlob = EncodeConjugationRules(structures);
  return true;
}
