#pragma once
// An engine home for tests and demonstrations: the folders a configuration
// names (glossaries, temporary files, installation, the two dispatch
// folders), the configuration itself, the names schema, classifications,
// better glossary names, glossary localisation, the common-words list and a
// phonetic data file stamped with the test key, and compiled glossaries made
// from installed FreeDict dictionaries, from glossary files and from sample
// descriptions. Everything is made by the project's own builders; nothing is
// copied from a fixture written by hand.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace EngineHome {

// One glossary to put into the home.
struct SGlossarySource {
  enum class EKind { freedict, file, sample };
  EKind kind = EKind::freedict;
  // freedict: the pair ("eng-fra") of /usr/share/dictd/freedict-PAIR;
  // file: a glossary source (.tvg) or compiled glossary (.tvd);
  // sample: a sample description file (tools/lookup/samples).
  std::string name;
  // freedict only: the first `entries` index lines; 0 for all of them.
  uint64_t entries = 0;
};

struct SOptions {
  std::string folder;  // the home; made when missing
  std::vector<SGlossarySource> glossaries;
  // This many more glossaries, slices of the first FreeDict dictionary
  // named (eng-fra when none is), each with a URI of its own.
  uint32_t many = 0;
  bool sharedGlossaryFolder = false;
  // FreeDict glossaries get the inflected forms of the installed hunspell
  // dictionary of their source language ("houses" finds "house"); slower.
  bool inflections = false;
  std::string dictdFolder = "/usr/share/dictd";
};

// A glossary as the home holds it.
struct SGlossary {
  std::string path;  // the compiled glossary in the glossaries folder
  std::string uri;
  std::string title;
  int32_t sourceLanguage = -1;
  int32_t targetLanguage = -1;
};

struct SHome {
  std::string configuration;  // CSConfig.xml
  std::string stampKey;       // the test key's public half, beside the phonetic data
  std::string phoneticData;
  std::vector<SGlossary> glossaries;
};

// The classification group of the home's automatic glossaries, and the
// group that every home glossary is classified under as well.
inline constexpr char kAutomaticGroup[] = "AUTO";
inline constexpr char kFallbackGroup[] = "QU";

// Parses a --glossary value: "freedict:PAIR" or "freedict:PAIR:N" (the
// first N index lines), else the name of a glossary file. False with the
// mistake in error.
bool ParseGlossaryOption(const std::string& text, SGlossarySource& source, std::string& error);

// Makes the home; progress gets one line per step. False with the file and
// the cause in error.
bool Make(const SOptions& options, SHome& home, const std::function<void(const std::string&)>& progress,
          std::string& error);

}  // namespace EngineHome
