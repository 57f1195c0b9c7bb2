// The compiled-glossary dumper's walks over a damaged file: every section
// (header, section table, properties, hash buckets, word and definition
// records, translation offsets, embedded files, source characters, the
// words sequence), then the content dump (properties raw and readable,
// every definition with its terms, text, term properties and markup
// events). Byte 0, bit 0: the property files are also written into a
// folder; the rest is the file, in an in-memory file environment. A dump
// either finishes or says why not.
#include "fuzz/memory_files.h"
#include "tools/tvddump/content_dump.h"
#include "tools/tvddump/tvd_dump.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;
  const std::string path = "/fuzz.tvd";
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open(path, "wb", 0644);
    if (!file || file->Write(data + 1, size - 1) != static_cast<int64_t>(size - 1)) std::abort();
  }
  std::string out, error;
  if (tvddump::DumpTVDFile(path, tvddump::SDumpOptions{}, out, error) != 0 && error.empty()) std::abort();
  tvddump::SContentOptions content;
  content.properties = true;
  content.terms = true;
  if ((data[0] & 1) != 0) {
    content.extractFolder = "/extracted";
    EmptyFuzzMemoryFolder(content.extractFolder);
  }
  out.clear();
  error.clear();
  if (tvddump::DumpGlossaryContent(path, content, out, error) != 0 && error.empty()) std::abort();
  return 0;
}
