#pragma once
// Prints what a compiled glossary holds, as its readers see it: the
// properties raw and in their readable form (embedded property files
// optionally written into a folder), and every definition with its term,
// the other terms that list it, its text, its term properties by tag and
// its markup events.

#include <cstddef>
#include <string>

namespace tvddump {

struct SContentOptions {
  bool properties = false;
  bool terms = false;
  // Not empty: property files are written into this folder (which must exist).
  std::string extractFolder;
};

// 0 and the dump in out; 1 and a message in error when the file cannot be
// opened as a compiled glossary. Damaged parts are reported inside the dump;
// *unwritten, when given, gets the number of property files that could not
// be written into the extract folder.
int DumpGlossaryContent(const std::string& path, const SContentOptions& options, std::string& out, std::string& error,
                        size_t* unwritten = nullptr);

}  // namespace tvddump
