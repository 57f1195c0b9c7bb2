// tvo-engine map: builds the map of installed glossaries from a
// configuration without starting the server, the way a start takes it over
// (or by a scan of the glossaries folder), and prints how it was filled,
// every glossary, the glossary files read in full and the time it took.

#include "engine/foundation/files/bfile.h"
#include "platform/files/byte_order.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/registry/server_reg.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/content/lookup_files_settings.h"
#include "engine/server/core/init_params.h"
#include "engine/server/core/trans_context.h"
#include "tools/common/args.h"
#include "tools/engine/engine_tool.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

namespace EngineMap {

constexpr char kToolName[] = "tvo-engine";

const char* TakeOverName(EContentMapTakeOver takeOver) {
  switch (takeOver) {
    case EContentMapTakeOver::contentMap:
      return "content map";
    case EContentMapTakeOver::scan:
      return "scan";
    case EContentMapTakeOver::version4:
      return "version-4 layout";
    case EContentMapTakeOver::none:
      break;
  }
  return "none";
}

// What a stat tells of the content map file, to say whether the take-over
// wrote it.
struct SFileState {
  bool exists = false;
  uint64_t size = 0;
  int64_t modified = 0;
  bool operator==(const SFileState&) const = default;
};

SFileState StateOf(const std::string& path) {
  SFileInfo info;
  SFileState state;
  if (FileEnvironment().Stat(path, info) == 0) {
    state.exists = true;
    state.size = info.size;
    state.modified = info.modifiedNanoseconds;
  }
  return state;
}

// One tab-separated line per glossary, in URI order.
// Wide text as UTF-8 onto line; text that is not all Unicode scalar values
// goes through the general conversion.
void AppendWideAsUtf8(std::string& line, const TVO::BaseString<wchar_t>& text) {
  const size_t start = line.size();
  for (const wchar_t c : text) {
    if (!AppendUtf8(line, static_cast<uint32_t>(c))) {
      line.resize(start);
      line += UtfString(text).c_str();
      return;
    }
  }
}

// One table line a glossary, written at once: a map of a thousand
// glossaries prints a thousand lines at every take-over the benchmark times.
void PrintGlossaries(CLookupFilesReference& map, std::ostream& out) {
  std::string lines = "URI\ttitle\tfile\tusers\tversion\tbytes cached\n";
  for (const TVO::BaseString<char>& uri : map.GetInstalledURIs()) {
    CLookupFileAttributes* entry = map.GetLookupFileAttributes(uri, false);
    if (entry == nullptr) continue;
    uint64_t cached = 0;
    if (CTablesCache* cache = entry->GetCachedTables()) {
      cached = cache->GetCacheSize();
      cache->Release();
    }
    lines.append(uri.data(), uri.size()).push_back('\t');
    AppendWideAsUtf8(lines, entry->WideTitle);
    lines.push_back('\t');
    AppendWideAsUtf8(lines, entry->FilePath);
    lines += '\t' + std::to_string(entry->GetInstallationCounter()) + '\t' + std::to_string(entry->ToVersionID) + '\t' +
             std::to_string(cached) + '\n';
    entry->DereferenceObject(nullptr);
  }
  out << lines;
}

struct SNamesDeleter {
  void operator()(IBServerReg* tree) const { tree->Release(); }
};

}  // namespace EngineMap

int CheckGlossariesFolder(const std::string& configurationPath, const TVSInitParams& params, std::string& folder) {
  using EngineMap::kToolName;
  if (!NarrowFilePath(params.glossariesFolder, folder) || folder.empty()) {
    return ToolArgs::Fail(kToolName, configurationPath + ": no glossaries folder configured");
  }
  SFileInfo info;
  if (FileEnvironment().Stat(folder, info) != 0) {
    return ToolArgs::Fail(kToolName, folder, ENOENT);
  }
  if (!info.isFolder) {
    return ToolArgs::Fail(kToolName, folder, ENOTDIR);
  }
  return ToolArgs::kExitOk;
}

int RunEngineMap(const std::string& configurationPath, bool scan, std::ostream& out) {
  using namespace EngineMap;
  TVSInitParams params;
  if (const int status = ReadEngineParameters(configurationPath, params, out); status != ToolArgs::kExitOk) {
    return status;
  }
  std::string folder;
  if (const int status = CheckGlossariesFolder(configurationPath, params, folder); status != ToolArgs::kExitOk) {
    return status;
  }
  const std::unique_ptr<IBServerReg, SNamesDeleter> names(LoadContentMapNames(params.savedMapNamesFile));
  CDefaultTransContext context(params, nullptr);
  // No server behind the map: a save writes the content map file itself.
  // The map lives until the process ends: releasing every entry one by one
  // at exit would only add to the time the tool takes.
  static CLookupFilesReference* kept = nullptr;
  kept = new CLookupFilesReference(nullptr, nullptr, LookupFilesSettingsFrom(params, names.get()));
  CLookupFilesReference& map = *kept;
  const std::string contentMapPath = UtfString(map.GetGlossariesFolder()) + "tvdmpers.dat";
  const SFileState before = StateOf(contentMapPath);

  const auto start = std::chrono::steady_clock::now();
  EContentMapTakeOver takeOver = EContentMapTakeOver::scan;
  if (scan) {
    if (!map.BuildContentMap(&context)) {
      return ToolArgs::Fail(kToolName, folder + ": the glossaries folder cannot be read");
    }
  } else {
    if (!map.RestoreContentMap(&context)) {
      std::vector<std::string> names;
      if (FileEnvironment().ListFolder(folder, names) != 0) {
        return ToolArgs::Fail(kToolName, folder + ": the glossaries folder cannot be read");
      }
      return ToolArgs::Fail(kToolName, folder + "cslock.dat: the shared folder's lock cannot be taken (0xC0BB0041)");
    }
    takeOver = map.GetLastTakeOver();
  }
  const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  out << "glossaries folder: " << UtfString(map.GetGlossariesFolder()) << '\n';
  out << "shared glossary folder: " << (map.IsSharedFolder() ? "true" : "false") << '\n';
  out << "take-over: " << TakeOverName(takeOver) << '\n';
  out << "content map file: " << (StateOf(contentMapPath) == before ? "unchanged" : "written") << '\n';
  out << "glossaries: " << map.GetNumberOfEntries() << '\n';
  PrintGlossaries(map, out);
  out << "glossary files opened: " << map.GetGlossaryFilesRead() << '\n';
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", milliseconds);
  out << "time: " << time << " ms\n";
  return ToolArgs::kExitOk;
}
