#pragma once
// Prints every section of a compiled glossary file: the header, the section
// table with the pointer widths, properties, hash buckets, word and
// definition records, translation offsets, embedded files, source
// characters, the words sequence and its two tables.

#include <string>

namespace tvddump {

struct SDumpOptions {
  int section = -1;  // -1: everything; otherwise only that section
};

// 0 and the dump in out; 1 and a message in error when the file cannot be
// read as a compiled glossary. Damaged records are reported inside the dump.
int DumpTVDFile(const std::string& path, const SDumpOptions& options, std::string& out, std::string& error);

}  // namespace tvddump
