#pragma once
// tvo-heb: the Hebrew analyser in a terminal, over a compiled Hebrew
// morphology dictionary: the analyses of words (particle splits, the noun
// and verb findings with their feature words, the base forms), the word
// check and the spelling alternatives. Words come and go as UTF-8, shown in
// logical order, or reordered for a left-to-right terminal.

#include "engine/linguistics/morphology/hebrew/hebrew_analyser.h"

#include <ostream>
#include <string>
#include <vector>

namespace HebTool {

struct SOptions {
  bool visual = false;  // show Hebrew text in visual order
};

class CHebrewShell {
public:
  CHebrewShell(IHebrewWordSource& source, const SOptions& options) : m_source(source), m_options(options) {}

  // Each returns false when the word cannot be written in code page 1255
  // (reported on err). found tells whether the analysis, the check or the
  // alternatives found anything.
  bool Analyse(const std::string& utf8, std::ostream& out, std::ostream& err, bool& found);
  bool Check(const std::string& utf8, std::ostream& out, std::ostream& err, bool& found);
  bool Fix(const std::string& utf8, std::ostream& out, std::ostream& err, bool& found);

  // Text as the options show it.
  std::string Show(const std::string& utf8) const;

private:
  bool ToCodePage(const std::string& utf8, std::string& cp1255, std::ostream& err) const;
  std::string FromCodePage(const std::string& cp1255) const;

  IHebrewWordSource& m_source;
  SOptions m_options;
};

// The whole command line; returns the exit status.
int Run(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace HebTool
