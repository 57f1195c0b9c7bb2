// The scanner's configuration reader on arbitrary file contents. A file it
// accepts is written back when the configuration goes, and that file must
// read back to the same settings and be written again byte for byte; a file
// it refuses is kept aside and the defaults are written in its place.
#include "scanner/core/config_data.h"

#include "platform/files/file_environment.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct SSnapshot {
  uint16_t values[13];
  std::vector<std::pair<std::string, std::string>> pages;
  bool operator==(const SSnapshot&) const = default;
};

SSnapshot Take(const Lumenta::CConfigData& c) {
  return {{c.recogLang, c.supportHK, c.outputLang, c.scanDirection, c.scanDirectionImage, c.scanMode, c.charSet,
           c.directionDetect, c.directionDetectImage, c.uiLang, c.addSpace, c.windowLeft, c.windowTop},
          c.GetWebPages()};
}

std::string ReadAll(const std::string& path) {
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "rb", 0);
  if (!file) return {};
  std::string bytes;
  char buf[4096];
  for (int64_t n; (n = file->Read(buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  memory.MakeFolder("/cfg", 0700);
  const std::string path = "/cfg/LMLUPenConfig.xml";
  {
    std::unique_ptr<IFile> file = memory.Open(path, "wb", 0600);
    if (!file || file->Write(data, size) != static_cast<int64_t>(size)) std::abort();
  }
  Lumenta::SConfigOptions options;
  options.folder = "/cfg";
  options.getenv = [](const char*) -> const char* { return nullptr; };
  SSnapshot first;
  {
    Lumenta::CConfigData config(options);
    first = Take(config);
  }
  SFileInfo info;
  const bool refused = memory.Stat(path + ".bad", info) == 0;
  if (refused && ReadAll(path + ".bad") != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  const std::string written = ReadAll(path);
  SSnapshot second;
  {
    Lumenta::CConfigData config(options);
    second = Take(config);
  }
  if (!(first == second)) std::abort();
  if (ReadAll(path) != written) std::abort();
  return 0;
}
