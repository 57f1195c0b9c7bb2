#pragma once
// The report of tvo-markupscan: the tags of a markup text with their byte
// positions, its charset runs and its file links, as the engine's scanner
// finds them.

#include <string>

namespace markupscan {

struct SScanOptions {
  // Narrow text in a Windows charset (the charset in force at the start),
  // or UTF-8 scanned as wide text (positions then count four bytes a
  // character, as the engine's wide strings do).
  bool wide = false;
  unsigned char charset = 0;
};

std::string ScanReport(const std::string& markup, const SScanOptions& options);

}  // namespace markupscan
