/*
 * Brings a compiled glossary from disk to a state in which searches can use it. The file's header
 * is first tried on a throwaway object, then a reader pulls attributes, section table and source
 * characters into a plain record, and the installed glossary with its cache is built from that
 * record. Exceptions thrown while the file is read are turned into negative codes at that step,
 * and callers pass such codes on. Attaching a search is a separate step, in which the search gets
 * references of its own.
 */
#include "engine/glossary/search/glossary_loader.h"
#include "engine/foundation/strings/thrown_text.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/files/file_times.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/tvd/glossary_log.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"

namespace {

// The set top bit makes 0xC0BB000A negative as an int, so callers can test for failure with read <
// 0.
constexpr int kReaderFailure = static_cast<int>(0xC0BB000Au);
constexpr int kMemoryFailure = static_cast<int>(0xC0B60042u);
constexpr int kWarning = static_cast<int>(0x80BB0009u);
constexpr int kInformation = static_cast<int>(0x40BB0008u);

// Writes the reader's warnings and notes to the engine's log.
class CLoaderGlossaryLog : public IGlossaryLog {
public:
  int32_t QueryInterface(uint32_t interfaceId, void** out) override {
    if (interfaceId != kInterfaceId) {
      *out = nullptr;
      return -1;
    }
    *out = this;
    return 0;
  }
  // Reference counting is idle here: the object lives on the stack of ReadGlossaryFileContents, so
  // no count may ever lead to its deletion.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  void AddWarning(int32_t code, BSTR text) override {
    TVO::BaseString<wchar_t> line;
    // The length is passed as a precision, so the BSTR's own length decides where the text ends.
    line.Format(L"Warning %d: %.*ls", code, static_cast<int>(SysStringLen(text)), text);
    ReportLog(kWarning, line.c_str());
  }
  void AddInformation(const wchar_t* text) override { ReportLog(kInformation, text); }
};

}  // namespace

int ReadGlossaryFileContents(const TVO::BaseString<wchar_t>& path, SGlossaryFileContents& out) {
  out.attributes.FilePath = path;
  out.properties.clear();
  try {
    CLoaderGlossaryLog log;
    CTVDFileInterpreter reader(path, nullptr);
    reader.SetGlossaryLog(&log);
    reader.ReadGlossaryPropertyOffsets();
    reader.ReadRawAttributes(out.attributes);
    out.attributes.CalculateComplexAttributes();
    BFileTime time;
    if (!BFile::GetFileModificationTime(path, time)) {
      return ReportLog(GlossarySearchCodes::kOpenFailed, path.c_str());
    }
    out.attributes.FileTime = time.GetTime();
    out.sections = reader;
    if (out.keepProperties) {
      for (int id = 0; id < reader.GetNumberOfGlossaryProperties(); ++id) {
        CBufferPointer bytes;
        reader.GetGlossaryPropertyBufferByIndex(id, bytes);
        // Properties without bytes leave gaps in the ids: with 0 and 2 present and 1 empty, the
        // list holds the ids 0 and 2 and no entry for 1.
        if (bytes.GetLength() > 0) {
          out.properties.emplace_back(id, std::string(reinterpret_cast<const char*>(bytes.Get()), bytes.GetLength()));
        }
      }
    }
    reader.ReadSourceCharacters(out.sourceCharacters);
    out.headerDateVersion = reader.GetDateVersion();
    out.phoneticRules = reader.GetPhoneticRules();
  } catch (const COutOfMemoryException&) {
    return ReportLog(kMemoryFailure);
  } catch (...) {
    return ReportLog(kReaderFailure, TakeThrownText().c_str());
  }
  return 0;
}

int LoadInstalledGlossary(const TVO::BaseString<wchar_t>& path, const SGlossaryLoadOptions& options,
                          CLookupFileAttributes*& installed) {
  installed = nullptr;
  {
    // The header check of an installed glossary, before the reader sees the
    // file, so that a damaged or foreign file gets its own message.
    SCommonDictionaryAttributes attributes;
    attributes.FilePath = path;
    uint64_t budget = 1;
    bool filled = false;
    int result = 0;
    auto* probe = new CLookupFileAttributes(attributes, CGlossarySectionsPointer(), nullptr, nullptr, nullptr, 0,
                                            budget, false, L"", L"", L"", filled, result, true);
    // Gives up the probe's first reference. The verdict outlives the probe, because the
    // constructor wrote it into the local result.
    probe->DereferenceObject(nullptr);
    if (result < 0) {
      return result;
    }
  }
  SGlossaryFileContents contents;
  if (const int read = ReadGlossaryFileContents(path, contents); read < 0) {
    return read;
  }
  uint64_t budget = options.cacheBudget;
  bool filled = false;
  int result = 0;
  const bool withoutCache = false;
  auto* glossary = new CLookupFileAttributes(contents.attributes, contents.sections, options.priorities, nullptr,
                                             options.servingTimes, 0, budget, false, L"", contents.sourceCharacters,
                                             options.remotePath, filled, result, withoutCache, options.reading);
  // The object exists even when its construction reports an error, so its reference must be given
  // up here; installed stays null.
  if (result < 0) {
    glossary->DereferenceObject(nullptr);
    return result;
  }
  // Set before any search attaches, since an attach through a file server compares this version
  // with the one in the remote file's header.
  glossary->SetHeaderDateVersion(contents.headerDateVersion);
  glossary->SetPhoneticRules(contents.phoneticRules);
  installed = glossary;
  return 0;
}

int AttachGlossarySearch(CLookupFileAttributes* installed, CGlossarySearch& search, IBSTransContext* context,
                         CNetworkFileReadersVector* servers) {
  installed->AddObjectReference(&search);
  const int allowed = installed->CanAttach(context);
  if (allowed < 0) {
    installed->DereferenceObject(&search);
    return allowed;
  }
  CTablesCache* cache = installed->GetCachedTables();
  const int result = search.Assign(installed, cache, context, servers);
  // Assign took its own reference, so the one that came with GetCachedTables is returned whether
  // or not the attach succeeded.
  if (cache != nullptr) {
    cache->Release();
  }
  return result;
}
