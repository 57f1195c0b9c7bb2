// Building the words-to-glossary index and keeping it fresh.

#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/files/temporary_file.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/compiler/imported_links.h"
#include "engine/glossary/compiler/sorted_array_find.h"
#include "engine/glossary/compiler/tvd_writer.h"
#include "engine/glossary/compiler/word_entries.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/tvd/buffered_section_reader.h"
#include "engine/glossary/tvd/tvd_file_interpreter.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <memory>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Swallows the progress of the writer, so that an index build shows none.
class CIgnorantProgressReport : public CStackBasedProgressReport {
protected:
  void SetGlobalProgress(double) override {}
};

// Drops one reference of a counted glossary log.
struct SLogReleaser {
  void operator()(CBuilderLogReport* log) const { log->Release(); }
};

// Most significant byte first, whatever the byte order of the machine: 0x01020304 is stored as 01
// 02 03 04.
void PutBE32(uint32_t value, unsigned char* out) {
  out[0] = static_cast<unsigned char>(value >> 24);
  out[1] = static_cast<unsigned char>(value >> 16);
  out[2] = static_cast<unsigned char>(value >> 8);
  out[3] = static_cast<unsigned char>(value);
}

void SetIntegerProperty(CCommonLookupBuilder& writer, int id, uint32_t value) {
  unsigned char bytes[4];
  PutBE32(value, bytes);
  writer.SetGlossaryProperty(id, bytes, 4);
}

// The length leaves out the terminating zero.
void SetTextProperty(CCommonLookupBuilder& writer, int id, const char* text) {
  writer.SetGlossaryProperty(id, text, static_cast<uint32_t>(std::char_traits<char>::length(text)));
}

WString Widened(const NString& text) {
  WString out;
  if (ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, out) != 0) {
    // Text that is not valid UTF-8 is widened byte by byte, so that a log line or message still
    // shows something. The cast through unsigned char makes 0xE9 into 0x00E9; a signed char would
    // be extended to a large value.
    out.clear();
    for (char c : text) {
      out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

void CutAtZero(NString& text) {
  const size_t zero = text.find('\0');
  if (zero != NString::npos) {
    text.resize(zero);
  }
}

// A term of the glossary's code page in UTF-8, cut at its first zero byte;
// a term that does not convert is kept as it is stored.
NString ToUtf8(const NString& term, uint32_t codePage) {
  if (codePage == kUtf8CodePage) {
    NString out = term;
    CutAtZero(out);
    return out;
  }
  WString wide;
  NString out;
  if (!AllocatePWString(term, codePage, wide) || !AllocatePString(wide, kUtf8CodePage, out)) {
    out = term;
  }
  CutAtZero(out);
  return out;
}

// The view points into text and owns nothing, so the string must outlive the call that uses it.
SCommonStringPointer View(const NString& text) {
  return SCommonStringPointer(text.data(), static_cast<int32_t>(text.size()));
}

// Reruns what a glossary's import throws as a message naming the glossary,
// so that a damaged installed glossary can be found and removed.
[[noreturn]] void ThrowNamingGlossary(const NString& uri, const WString& path, const WString& reason) {
  // The text is thrown as a pointer, so whoever catches it has to delete it.
  auto* text = new BWString();
  text->Format(L"Glossary \"%ls\" (%ls) cannot be indexed: %ls", Widened(uri).c_str(), path.c_str(),
               reason.c_str());
  throw text;
}

template <class Step>
void NamingFailures(const NString& uri, const WString& path, Step step) {
  try {
    step();
  } catch (...) {
    // Only text thrown on the heap is named; anything else leaves as thrown.
    ThrowNamingGlossary(uri, path, TakeThrownText());
  }
}

}  // namespace

// The index stores nothing but the glossary's URI as the definition. GetGlossariesFromDefinition
// reads it back when a word is found.
void CGlossaryURIDefinitionParser::GetDefinition(TVO::BaseString<char>& text, CEmbeddedFilesLocation& links,
                                                 CBufferPointer& properties) {
  text = m_uri;
  links.clear();
  properties.Clear();
}

// Neither the map nor the excluded set is copied; both must outlive this object. A null excluded
// set excludes nothing.
CGlossaryIndependentLookup::CGlossaryIndependentLookup(IContentMap* map, const std::vector<NString>& order,
                                                       const std::set<NString>* excluded)
    : m_map(map), m_excluded(excluded) {
  ReportLog(W2UCodes::kInitializing);
  SetGlossariesOrderMap(order);
  CalculateUpdatedState();
}

void CGlossaryIndependentLookup::SetGlossariesOrderMap(const std::vector<NString>& order) {
  m_order.clear();
  for (size_t i = 0; i < order.size(); ++i) {
    // A URI listed twice keeps its last position: {"a", "b", "a"} gives a = 2 and b = 1.
    m_order[order[i]] = static_cast<int32_t>(i);
  }
}

bool CGlossaryIndependentLookup::IsExcluded(const NString& uri) const {
  return m_excluded != nullptr && m_excluded->count(uri) != 0;
}

// Compares file times only. A glossary that was uninstalled does not make the index stale; its
// leftover URIs are dropped when they are looked up. Without an index the state counts as updated
// only if nothing is installed.
bool CGlossaryIndependentLookup::FindWhetherIndexIsUpdated() const {
  SInstalledGlossaryCopy index;
  if (!m_map->GetLookupFileAttributes(W2UNames::kIndexURI, false, index)) {
    return m_map->GetNumberOfInstalledGlossaries() == 0;
  }
  for (const NString& uri : m_map->GetInstalledURIs()) {
    if (uri == W2UNames::kIndexURI) {
      continue;
    }
    SInstalledGlossaryCopy glossary;
    // An equal time counts as newer, because a glossary written in the same tick as the index may
    // not be in it.
    if (m_map->GetLookupFileAttributes(uri, false, glossary) && glossary.fileTime >= index.fileTime) {
      return false;
    }
  }
  return true;
}

bool CGlossaryIndependentLookup::CalculateUpdatedState() {
  m_upToDate = FindWhetherIndexIsUpdated();
  ReportLog(m_upToDate ? W2UCodes::kUpdated : W2UCodes::kNotUpdated);
  return m_upToDate;
}

// True means that a new index was built. False stands both for an index that was already up to
// date and for a failed build. The state is the one last calculated, so changes in the folder
// since then need CalculateUpdatedState first.
bool CGlossaryIndependentLookup::BuildLookupFileIfNecessary(IBSTransContext* context) {
  if (m_upToDate) {
    ReportLog(W2UCodes::kUpdated);
    return false;
  }
  return BuildLookupFile(context) >= 0;
}

int32_t CGlossaryIndependentLookup::BuildLookupFile(IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"GIL::Build()");
  ReportLog(W2UCodes::kStartBuild);
  m_lastFailure.clear();
  // Another server that keeps changing the map would otherwise keep this
  // build going for ever.
  int32_t result = 1;
  for (int round = 0; round < W2UNames::kMaximumBuildRounds && result == 1; ++round) {
    result = BuildOnce(context);
  }
  if (result == 1) {
    result = ReportLog(W2UCodes::kLockFailed);
    m_lastFailure = L"Failed to lock content directory: the map of installed glossaries kept changing.";
  }
  if (result < 0) {
    // A text set by a failing step is more precise and is kept; the bare code is the fallback. The
    // cast prints a negative code as its 32-bit pattern, -1 as 0xFFFFFFFF.
    if (m_lastFailure.empty()) {
      m_lastFailure.Format(L"The index build failed with 0x%08X.", static_cast<unsigned>(result));
    }
    return result;
  }
  ReportLog(W2UCodes::kFinishedBuild);
  return 0;
}

// Builds the index into a temporary file and then puts it in place of the old one. Returns 0, a
// negative code, or 1 if the map was rebuilt meanwhile and the work has to be repeated.
int32_t CGlossaryIndependentLookup::BuildOnce(IBSTransContext* context) {
  {
    // This lock ends with the block, so the long build below does not keep others from changing
    // the map. The exclusive lock taken after the build asks HasBeenRebuilt whether that happened.
    std::unique_ptr<IContentMapProtector> lock = m_map->Protect(IContentMap::kShared);
    if (!lock->IsLocked()) {
      m_lastFailure = L"Failed to lock content directory.";
      return ReportLog(W2UCodes::kLockFailed);
    }
  }
  const WString folder = m_map->GetGlossariesFolder();
  WString output;
  // The temporary file lies in the glossaries folder, next to where the index normally ends up, so
  // that the last step can be a rename instead of a copy.
  if (!BTemporaryFile::GetRandomFilePath(folder, W2UNames::kTemporaryPrefix, W2UNames::kTemporarySuffix, output)) {
    m_lastFailure.Format(L"No free temporary name for the index in \"%ls\".", folder.c_str());
    return ReportLog(InstallationCodes::kGeneralFailure);
  }

  // progress and log are declared before writer, which uses both, so that they outlive it on each
  // way out.
  CIgnorantProgressReport progress;
  std::unique_ptr<CBuilderLogReport, SLogReleaser> log(new CBuilderLogReport());
  std::unique_ptr<CCommonLookupBuilder> writer;
  int32_t imported = 0;
  // Keeps the first message only, because later ones tend to follow from it.
  const InstallationMessageListener listener = [this](int32_t, const WString& text) {
    if (m_lastFailure.empty() && !text.empty()) {
      m_lastFailure = text;
    }
  };
  const int32_t thrown = RunInstallationStep(
      [&] {
        writer = std::make_unique<CCommonLookupBuilder>(output, progress, CCommonLookupBuilder::kLowMemory);
        writer->SetGlossaryLog(log.get());
        SCommonDictionaryAttributes attributes;
        attributes.SourceCodePage = kUtf8CodePage;
        attributes.SourceWinCharset = 253;
        writer->SetDictionaryAttributes(attributes);
        const double seconds = static_cast<double>(std::time(nullptr));
        // Time in units of 1/1024 hour: 1,700,000,000 seconds give 483,555,555. The clamp keeps
        // the later cast to 32 bits defined, and a clock that fails with -1 gives 0.
        const double dateVersion = std::clamp(seconds * 1024.0 / 3600.0, 0.0, 4294967295.0);
        SetIntegerProperty(*writer, kPropGlossaryType, W2UNames::kIndexTypeFlags);
        SetTextProperty(*writer, kPropURI, W2UNames::kIndexURI);
        SetIntegerProperty(*writer, kPropVersionId, 1);
        SetTextProperty(*writer, kPropTitle, W2UNames::kIndexTitle);
        SetIntegerProperty(*writer, kPropDateVersion, static_cast<uint32_t>(dateVersion));
        // The same moment in whole minutes: 1,700,000,000 seconds give 28,333,333.
        SetIntegerProperty(*writer, 51, static_cast<uint32_t>(std::max(seconds, 0.0) / 60.0));
        SetIntegerProperty(*writer, kPropNumberOfEntries,
                           static_cast<uint32_t>(m_map->GetNumberOfInstalledGlossaries()));

        // One list serves both passes, the count and the import. The map may change between them,
        // so each pass asks for the attributes again and skips what is gone. The index itself is
        // skipped too, or it would be indexed into its successor.
        const std::vector<NString> uris = m_map->GetInstalledURIs();
        uint64_t total = 0;
        for (const NString& uri : uris) {
          SInstalledGlossaryCopy glossary;
          if (uri == W2UNames::kIndexURI || !m_map->GetLookupFileAttributes(uri, false, glossary)) {
            continue;
          }
          // The first pass only adds up word entries, to tell the writer what to expect before the
          // first term is added.
          NamingFailures(uri, glossary.path, [&] {
            CTVDFileInterpreter reader(glossary.path, nullptr);
            total += reader.GetNumberOfWordEntries();
          });
        }
        NString readable;
        GetReadableNumberDisplay(static_cast<long long>(std::min<uint64_t>(total, LLONG_MAX)), readable);
        ReportLog(W2UCodes::kEntriesToIndex, Widened(readable).c_str());
        // Sums beyond the range of int are cut to INT_MAX instead of wrapping to a negative
        // number.
        writer->ExpectNumberOfWordEntries(static_cast<int>(std::min<uint64_t>(total, INT_MAX)));
        writer->ExpectNumberOfDefinitions(static_cast<int>(uris.size()));

        for (const NString& uri : uris) {
          SInstalledGlossaryCopy glossary;
          // A glossary uninstalled since the list was taken is skipped.
          if (uri == W2UNames::kIndexURI || !m_map->GetLookupFileAttributes(uri, false, glossary)) {
            continue;
          }
          TVO_CRASH_GUARD(importGuard, L"GIL::ImpSrcs cp=%d, defidx=%d, path=\"%ls\"",
                          glossary.attributes.SourceCodePage, -1, glossary.path.c_str());
          const WString title = glossary.attributes.WideTitle.empty() ? Widened(glossary.attributes.Title)
                                                                      : glossary.attributes.WideTitle;
          ReportLog(W2UCodes::kIndexingGlossary, title.c_str(), Widened(uri).c_str());
          NamingFailures(uri, glossary.path, [&] {
            CTVDFileInterpreter reader(glossary.path, nullptr);
            reader.PrepareForGlossaryExtraction(false);
            // The URI goes in as a term of its own. The number returned is that of its definition,
            // which ImportSources then links to the terms of this glossary.
            const int definition =
                writer->AddTerm(true, View(uri), new CGlossaryURIDefinitionParser(uri), nullptr);
            // Without a stored code page, the Western European Windows code page 1252 is assumed.
            const int32_t codePage = glossary.attributes.SourceCodePage > 0 ? glossary.attributes.SourceCodePage
                                                                            : static_cast<int32_t>(1252);
            imported = ImportSources(reader, static_cast<uint32_t>(codePage), definition, writer.get(), context);
          });
          // Leaves the step without calling Complete, so the writer stays unfinished and imported
          // carries the code out.
          if (imported < 0) {
            return;
          }
        }
        ReportLog(W2UCodes::kSorting);
        writer->Complete();
      },
      listener);
  // An unfinished writer deletes its output.
  writer.reset();
  // The writer is destroyed by now, so it no longer holds the output open when the file is deleted
  // here or renamed below. A code from the step itself goes before one from the import.
  if (thrown != 0 || imported < 0) {
    BFile::DeleteFile(output);
    if (thrown == InstallationCodes::kNoDiskSpace) {
      // A failed write is the build's writing failure (logged as such above).
      return InstallationCodes::kWritingFailed;
    }
    return thrown != 0 ? thrown : imported;
  }

  std::unique_ptr<IContentMapProtector> lock = m_map->Protect(IContentMap::kExclusive);
  if (!lock->IsLocked()) {
    BFile::DeleteFile(output);
    m_lastFailure = L"Failed to lock content directory.";
    return ReportLog(W2UCodes::kLockFailed);
  }
  // Asked under the exclusive lock, so no other holder can change the map between this answer and
  // the installation below. The finished file may lack a new glossary and is thrown away;
  // BuildLookupFile starts another round.
  if (lock->HasBeenRebuilt()) {
    ReportLog(W2UCodes::kInvalidated);
    BFile::DeleteFile(output);
    return 1;
  }
  WString finalPath = folder + WString(W2UNames::kIndexFileName);
  SInstalledGlossaryCopy old;
  // An index that is already installed is replaced at its own path, which may differ from the
  // default name, so that no second index file is left beside it.
  if (m_map->GetLookupFileAttributes(W2UNames::kIndexURI, false, old)) {
    finalPath = old.path;
  }
  // The new file takes the final path before the map changes, so that a
  // failed rename leaves the old index installed and working.
  if (!BFile::Rename(output, finalPath)) {
    ReportLog(W2UCodes::kRenameFailedText, output.c_str(), finalPath.c_str());
    m_lastFailure.Format(L"Failed to rename glossary file \"%ls\" to \"%ls\".", output.c_str(), finalPath.c_str());
    BFile::DeleteFile(output);
    return W2UCodes::kRenameFailed;
  }
  const int32_t registered = m_map->CreateLookupFileReference(context, finalPath);
  if (registered < 0) {
    m_lastFailure.Format(L"The new index \"%ls\" could not be installed (0x%08X).", finalPath.c_str(),
                         static_cast<unsigned>(registered));
    return registered;
  }
  m_map->SaveContentMap();
  // Set only after the new index has been registered. The exclusive lock is released on return.
  m_upToDate = true;
  return 0;
}

// Picks the way of importing by the size of the words table: below m_lowMemoryThreshold it is read
// whole and links between expressions and words are kept; from the threshold on it is streamed and
// only terms with definitions are taken.
int32_t CGlossaryIndependentLookup::ImportSources(CTVDFileInterpreter& reader, uint32_t codePage, int definitionIndex,
                                                  CCommonLookupBuilder* writer, IBSTransContext* context) {
  TVO_CRASH_GUARD(guard, L"GIL::ImpSrcs cp=%d, defidx=%d, path=\"%ls\"", static_cast<int>(codePage), definitionIndex,
                  reader.GetFilePath().c_str());
  uint64_t offset = 0, size = 0;
  reader.GetWordsTableLocation(offset, size);
  if (size >= m_lowMemoryThreshold) {
    return ImportSourcesLowMemory(reader, codePage, definitionIndex, writer, context);
  }
  return ImportSourcesUseMemory(reader, codePage, definitionIndex, writer, context);
}

int32_t CGlossaryIndependentLookup::ImportSourcesUseMemory(CTVDFileInterpreter& reader, uint32_t codePage,
                                                           int definitionIndex, CCommonLookupBuilder* writer,
                                                           IBSTransContext*) {
  CBufferPointer words;
  // The length is held to INT_MAX because the memory reader below takes it as an int.
  if (!reader.ReadWordsTable(words) || words.GetLength() > static_cast<uint32_t>(INT_MAX)) {
    throw new BString(TVDReaderMessages::kFailedWordsTable);
  }
  std::vector<uint64_t> offsets;
  CExpressionWordsMatchVector pairs;
  reader.ReadWordOffsets(words, offsets, pairs);
  // The records are walked by rising offset. Sorting the pairs the same way lets pair move forward
  // along with them, from one record to the next.
  pairs.SortByWordOffsets();

  IWordPointersBuilder& strategy = *writer->GetWordPointersBuilder();
  // The count is taken before the first record of this glossary is added. It is the base that
  // moves the glossary's own entry numbers past the entries already in the writer.
  const SImportedEntryNumbers entries{offsets, static_cast<uint32_t>(strategy.GetNumberOfWordEntries())};
  const uint32_t width = reader.GetLookupOffsetSizes().WordRecordOffsetSize;
  // The top bit of an offset field of this width: 4 bytes give 0x80000000, 5 bytes give 1 << 39. A
  // width outside 1 to 8 gives 0, since the shift would be undefined.
  const uint64_t markBit = width >= 1 && width <= 8 ? uint64_t{1} << (8 * width - 1) : 0;
  CBlocksListAllocator& allocator = writer->GetSourceBuffersAllocator();
  const uint32_t uriDefinition = static_cast<uint32_t>(definitionIndex);

  BufferReader64 memory(words.Get(), static_cast<int>(words.GetLength()));
  const uint64_t end = words.GetLength();
  NString term;
  std::vector<uint64_t> expressionWords, expressions, definitions;
  std::vector<uint32_t> expressionNumbers;
  CExpWordsPosition positions;
  size_t pair = 0;
  uint64_t size = 0;
  bool caseSensitive = false;
  // Each record is imported under a crash guard of its own. The guard's
  // jump point is in a function of its own, so that no variable of the
  // loop around it lives across the jump.
  const auto importRecord = [&](const uint64_t offset) {
    TVO_CRASH_GUARD(guard, L"GIL::ImpSrcsUseMem wofs=0x%llX", static_cast<unsigned long long>(offset));
    const NString utf8 = ToUtf8(term, codePage);
    uint8_t recordFlags = caseSensitive ? 0x20 : 0x40;

    ResolveImportedLinks(entries, markBit, offset, expressionWords, expressions, pairs, pair, positions,
                         expressionNumbers);

    const bool expression = !expressionWords.empty();
    // An expression is hashed over its whole text, a single word only over the extent that
    // GetBaseWordExtent finds. Lengths are in UTF-8 bytes.
    int hashedExtent = static_cast<int>(utf8.size());
    if (expression) {
      recordFlags |= 0x02;
    } else {
      hashedExtent = GetBaseWordExtent(writer->GetTermMBGuide(), utf8.data(), utf8.data() + utf8.size(), '$');
    }
    const size_t e = expressionNumbers.size();
    const bool hasDefinitions = !definitions.empty();
    // Room for the links, at four bytes a number: the expressions, one more if there are any, and
    // two for the definition. Three expressions and a definition give 4 * (3 + 1 + 2) = 24; a
    // definition alone gives 8.
    const int reserve = static_cast<int>(4 * (e + (e > 0 ? 1 : 0) + 2 * (hasDefinitions ? 1 : 0)));
    SSourceLinks* entry =
        strategy.FindDeleteAddEntry(writer->GetCurrentSessionIndex(), recordFlags, false, true, View(utf8),
                                    hashedExtent, positions.empty() ? nullptr : &positions, reserve);
    if (entry != nullptr) {
      if (e > 0) {
        entry->AddExpressions(allocator, static_cast<uint32_t>(e), expressionNumbers.data());
      }
      // Whatever definitions the record had in its glossary, the index links it to one, the
      // glossary's URI. A record without any, such as a word that occurs only in expressions, gets
      // no link to it.
      if (hasDefinitions) {
        entry->AddDefinitions(allocator, 1, &uriDefinition);
      }
      // The entry is written before it is disposed of, and must not be used afterwards.
      strategy.WriteWordEntry(*entry);
      strategy.DisposeWord(entry);
    }
  };
  // ReadSource fills term, flags and link lists, which importRecord then uses. A size of 0 has to
  // end the loop, since the offset would never advance.
  for (uint64_t offset = 0; reader.ReadSource(memory, end, offset, false, term, caseSensitive, size, expressionWords,
                                              expressions, definitions) &&
                            size != 0;
       offset += size) {
    importRecord(offset);
  }
  return 0;
}

int32_t CGlossaryIndependentLookup::ImportSourcesLowMemory(CTVDFileInterpreter& reader, uint32_t codePage,
                                                           int definitionIndex, CCommonLookupBuilder* writer,
                                                           IBSTransContext* context) {
  uint64_t sectionOffset = 0, sectionSize = 0;
  reader.GetWordsTableLocation(sectionOffset, sectionSize);
  BLLFileReader file(reader.GetFilePath());
  // Reads the section through a buffer of 1 MiB (1 << 20) instead of loading it; offsets count
  // from the start of the section, as in the other import.
  CBufferedSectionReader words(file, sectionOffset, sectionSize, 1u << 20);
  NString term;
  std::vector<uint64_t> expressionWords, expressions, definitions;
  uint64_t size = 0;
  bool caseSensitive = false;
  // As above, the guard's jump point is in a function of its own.
  const auto importRecord = [&](const uint64_t offset) {
    TVO_CRASH_GUARD(guard, L"GIL::ImpSrcsLowMem swofs=0x%llX", static_cast<unsigned long long>(offset));
    // Records without a definition are skipped, and the links to expressions that ReadSource
    // delivers are not used here. The temporary UTF-8 string lives until the call ends, long
    // enough for the view on it.
    if (!definitions.empty()) {
      writer->AddAlternateFormToDefinition(caseSensitive, View(ToUtf8(term, codePage)), definitionIndex, false);
    }
  };
  for (uint64_t offset = 0; reader.ReadSource(words, sectionSize, offset, true, term, caseSensitive, size,
                                              expressionWords, expressions, definitions) &&
                            size != 0;
       offset += size) {
    importRecord(offset);
    // Checked after each record, because a table that comes this way can take long. The code
    // returned ends the build in BuildOnce, which deletes the unfinished file. A null context
    // means that the import cannot be interrupted.
    if (context != nullptr && context->IsTimeToStop()) {
      m_lastFailure = L"A long operation has been aborted by an external request.";
      return ReportLog(W2UCodes::kAborted);
    }
  }
  return 0;
}
