// The map of installed glossaries kept on disk: the content map file
// "tvdmpers.dat" (and its XML form) written from the entries and taken
// over into them.

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/file_times.h"
#include "engine/foundation/log/log_system.h"
#include "engine/glossary/search/search_context.h"
#include "engine/registry/accessors/dom_persist.h"
#include "engine/registry/reg_view.h"
#include "engine/server/content/content_map_records.h"
#include "engine/server/content/glossary_headers.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/content/map_log_codes.h"

#include <cwchar>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr wchar_t kContentMapFileName[] = L"tvdmpers.dat";
constexpr wchar_t kContentMapXMLFileName[] = L"tvdmpers.xml";
constexpr wchar_t kKnownGlossaries[] = L"%d dictionaries were already known to the system.";

// These codes have the top bit set and are negative as int, which lets callers tell a failure from
// 0 (done) and 1 (file not modified).
constexpr int kWriteFailed = static_cast<int>(0xC0BB007Eu);
constexpr int kWriteFailedPath = static_cast<int>(0xC0BB007Fu);
constexpr int kReadFailedPath = static_cast<int>(0xC0BB002Eu);
constexpr int kReadFailed = static_cast<int>(0xC0BB002Fu);
constexpr int kModified = static_cast<int>(0xC0BB008Cu);
// The record list's id inside the content server data.
constexpr int kRecordListId = 8;

// The size and modification time of a regular file, without opening it.
bool StatFile(const WString& path, SFileInfo& info) {
  // The path is converted first, as Stat takes the narrow form. A folder or other special file
  // under the name counts as not found.
  std::string narrow;
  return NarrowFilePath(path, narrow) && FileEnvironment().Stat(narrow, info) == 0 && info.isRegular;
}

// Whether the file on disk is the one the record describes.
bool FileMatchesRecord(const SFileInfo& info, const SCommonDictionaryAttributes& attributes) {
  // The file system's time is in whole seconds here and is brought into BFileTime's form before it
  // is compared. Both values must agree: a file of another size is a different file even if its
  // time was kept.
  BFileTime time;
  time.FromTimeT(static_cast<long>(info.modified));
  return info.size == attributes.FileSize && time.GetTime() == attributes.FileTime;
}

}  // namespace

// Adds one record to list for each entry whose file location is updated. m_mutex is held for the
// whole walk and is not recursive, so a caller must not already hold it.
void CLookupFilesReference::SetDOMContentMap(BDomList<BDomSaveTVDDetails>& list) {
  std::lock_guard<std::mutex> guard(m_mutex);
  for (const auto& [uri, entry] : m_entries) {
    if (entry == nullptr || !entry->IsFileLocationUpdated()) {
      continue;
    }
    BDomSaveTVDDetails* record = list.AddNew();
    if (record == nullptr) {
      continue;
    }
    record->SetSaveInstallationCounter(entry->GetInstallationCounter());
    record->SetSaveAttributesXML(entry->GetAttributesXML().c_str());
    record->SetSaveSourceCharacters(entry->GetSourceCharacters().c_str());
    SetDictionaryAttributesDOM(*record, *entry);
    // Where the entry has cached tables, the sections are taken from the cache, otherwise from the
    // entry. The cache comes with a reference, which is released after the sections have been
    // copied into the record.
    CTablesCache* cache = entry->GetCachedTables();
    SetGlossarySectionsDOM(*record, cache != nullptr ? static_cast<const CGlossarySectionsPointer&>(*cache)
                                                     : entry->GetSections());
    if (cache != nullptr) {
      cache->Release();
    }
  }
}

// Gives 0 once the binary file is written and kWriteFailed otherwise; the log entry uses
// kWriteFailedPath, which carries the path.
int CLookupFilesReference::WriteContentMapToFile() {
  BDomPersist root;
  BDomContentServerData* data = root.NewContentServerData();
  BDomList<BDomSaveTVDDetails>* list = data != nullptr ? data->NewSaveTVDDetailsList() : nullptr;
  if (list != nullptr) {
    SetDOMContentMap(*list);
  }
  const WString path = m_glossariesFolder + kContentMapFileName;
  if (list == nullptr || root.SaveAsFile(path.c_str()) != 0) {
    ReportLog(kWriteFailedPath, path.c_str());
    return kWriteFailed;
  }
  SFileInfo info;
  // Remembers the state of the file just written, so that ReadContentMapFromFileIfModified does
  // not take this map's own write for a change and read it all back.
  if (StatFile(path, info)) {
    std::lock_guard<std::mutex> guard(m_fileStateMutex);
    m_contentMapTime = info.modifiedNanoseconds;
    m_contentMapSize = info.size;
  }
  // The XML form is for people to read; the binary file is what a start
  // takes over, so only its write decides the answer.
  if (m_saveNames != nullptr) {
    const WString xmlPath = m_glossariesFolder + kContentMapXMLFileName;
    // A names file of every tree holds the stored map's names under the
    // root's id; one of the stored map alone is that element itself.
    IBServerReg* names = m_saveNames->open(BDomPersist::kElementId);
    if (names == nullptr || !names->ok()) {
      names = m_saveNames;
    }
    if (root.SaveAsXmlFile(xmlPath.c_str(), names, false) != 0) {
      ReportLog(kWriteFailedPath, xmlPath.c_str());
    }
  }
  return 0;
}

int CLookupFilesReference::ReadContentMapFromFile(IBSTransContext* context) {
  return ReadContentMap(context, nullptr);
}

// Takes over the records of the binary file. If listed is given, it collects the URIs that the
// file accounts for, which the reload uses to find glossaries that have gone.
int CLookupFilesReference::ReadContentMap(IBSTransContext* context, std::set<NString>* listed) {
  const WString path = m_glossariesFolder + kContentMapFileName;
  SFileInfo info;
  // Taken before the file is read. If another process replaces the file in between, the older
  // state is remembered and the next check sees a difference; the other order could store the new
  // state for old contents and miss the change.
  const bool stated = StatFile(path, info);
  // Read in place: a start takes a few fields of each record and keeps
  // its header as the stored bytes.
  TVO::Registry::CTreeView tree;
  if (!tree.read_file(path.c_str())) {
    ReportLog(kReadFailedPath, path.c_str());
    return kReadFailedPath;
  }
  // Stored after read_file has succeeded, so an unreadable file leaves the old values and is tried
  // again at the next check.
  if (stated) {
    std::lock_guard<std::mutex> guard(m_fileStateMutex);
    m_contentMapTime = info.modifiedNanoseconds;
    m_contentMapSize = info.size;
  }
  // Only the end of the chain is tested: a missing content server element and a missing record
  // list give the same failure.
  const TVO::Registry::CNodeView list = tree.root().child(BDomContentServerData::kElementId).child(kRecordListId);
  if (!list.ok()) {
    ReportLog(kReadFailed);
    return kReadFailed;
  }
  TVO::Registry::CNodeView record = list.first_child();
  // The callback steps to the next node before it returns, but after the record has been made from
  // the current one. It refers to the local variable record, which works because TakeOverRecords
  // has finished with it when it returns.
  return TakeOverRecords(
      [&record]() -> std::unique_ptr<IStoredRecord> {
        if (!record.ok()) return nullptr;
        std::unique_ptr<IStoredRecord> stored = StoredRecordOf(record);
        record = record.next();
        return stored;
      },
      context, listed);
}

// Gives 1 if the file is as last read or written, a negative code if the read fails, and otherwise
// the result of the take-over. A file that cannot be examined goes on to the read, which reports
// the failure.
int CLookupFilesReference::ReadContentMapFromFileIfModified(IBSTransContext* context) {
  const WString path = m_glossariesFolder + kContentMapFileName;
  SFileInfo info;
  if (StatFile(path, info)) {
    // The lock ends with this block. ReadContentMap below locks the same non-recursive mutex and
    // would hang if it were still held.
    std::lock_guard<std::mutex> guard(m_fileStateMutex);
    if (info.modifiedNanoseconds == m_contentMapTime && info.size == m_contentMapSize) {
      return 1;
    }
  }
  // The file is replaced atomically, so it can be read at once.
  ReportLog(kModified);
  std::set<NString> listed;
  const int result = ReadContentMap(context, &listed);
  // After a failure listed may hold just the records before the bad one, and dropping by it would
  // remove glossaries that the file still has.
  if (result < 0) {
    return result;
  }
  // A glossary the file no longer lists was removed by another process.
  std::vector<CLookupFileAttributes*> dropped;
  // With a and b installed and a file listing b and c, the read above has added c and this loop
  // picks a. Entries are gathered with a reference each, which keeps them alive until they have
  // been removed from the map.
  for (const NString& uri : GetInstalledURIs()) {
    if (listed.count(uri) == 0) {
      if (CLookupFileAttributes* entry = GetLookupFileAttributes(uri, false)) dropped.push_back(entry);
    }
  }
  for (CLookupFileAttributes* entry : dropped) {
    RemoveLookupFileFromMap(entry, context);
    entry->DereferenceObject(nullptr);
  }
  // TakeOverRecords has already updated the state once; a second update is needed only if entries
  // were removed after it.
  if (!dropped.empty()) {
    UpdateDynamicState();
  }
  return result;
}

int CLookupFilesReference::SetContentMapFromDOM(BDomList<BDomSaveTVDDetails>* list, IBSTransContext* context,
                                                std::set<NString>* listed) {
  if (list == nullptr) {
    ReportLog(kReadFailed);
    return kReadFailed;
  }
  // The list may have been partly walked before, so the position goes back to the first record.
  list->Reset();
  return TakeOverRecords(
      [list]() -> std::unique_ptr<IStoredRecord> {
        BDomSaveTVDDetails* record = list->GetNext();
        return record != nullptr ? StoredRecordOf(record) : nullptr;
      },
      context, listed);
}

// Pulls records from next until it gives null or a result is not 0. A malformed record ends the
// take-over with kReadFailed, and entries made before it stay; a record whose file is missing or
// has changed is dealt with on its own and the loop goes on.
int CLookupFilesReference::TakeOverRecords(const std::function<std::unique_ptr<IStoredRecord>()>& next,
                                           IBSTransContext* context, std::set<NString>* listed) {
  namespace F = StoredField;
  int known = 0;
  int result = 0;
  while (result == 0) {
    const std::unique_ptr<IStoredRecord> record = next();
    if (record == nullptr) {
      break;
    }
    SCommonDictionaryAttributes attributes;
    // A record without a counter counts as 1, while a stored 0 or negative value makes the record
    // unusable.
    const int counter = record->Int(F::kInstallationCounter, 1);
    CGlossarySectionsPointer sections;
    const bool safe = GetDictionaryAttributes(*record, m_glossariesFolder, attributes) && counter > 0;
    if (safe && m_upgradeInProgress) {
      // After a product upgrade every glossary is read afresh.
      CLookupFileAttributes* entry = nullptr;
      // The result is not kept, so one glossary that cannot be read does not stop the others. The
      // URI for listed comes from the entry, as the file may now hold a different one than the
      // record.
      CreateLookupFileReference(context, attributes.FilePath, static_cast<uint32_t>(counter), entry);
      if (listed != nullptr && entry != nullptr) listed->insert(entry->GlossaryURI);
      continue;
    }
    if (safe) {
      if (CLookupFileAttributes* installed = GetLookupFileAttributes(attributes.GlossaryURI, false)) {
        // Same URI and same file time means there is nothing to do. With another time the old
        // entry is removed and the record goes through the checks below like a new one.
        const bool same = installed->FileTime == attributes.FileTime;
        if (!same) {
          RemoveLookupFileFromMap(installed, context);
        }
        installed->DereferenceObject(nullptr);
        if (same) {
          ++known;
          if (listed != nullptr) listed->insert(attributes.GlossaryURI);
          continue;
        }
      }
    }
    if (context != nullptr && safe) {
      context->SendLogMessage(0, 0, attributes.WideTitle);
    }
    std::string_view stored;
    // Both texts are fetched through the same view, so the header is copied out before the next
    // call to Text changes it.
    std::string headerXML = record->Text(F::kAttributesXML, stored) ? std::string(stored) : std::string();
    const WString sourceCharacters =
        record->Text(F::kSourceCharacters, stored) ? WideOfStored(stored) : WString();
    // The tables are checked against the file size given in the record; FileMatchesRecord below
    // then ties that size to the real file. A record that failed the first check skips this one
    // and is refused in the same place.
    const bool tables = safe && GetGlossarySections(*record, attributes.FileSize, sections);
    if (!tables) {
      ReportLog(kReadFailed);
      result = kReadFailed;
      break;
    }
    SFileInfo info;
    CLookupFileAttributes* entry = nullptr;
    if (!StatFile(attributes.FilePath, info)) {
      ReportLog(ContentMapCodes::kFileMissing, attributes.FilePath.c_str(), attributes.GlossaryURI.c_str(), attributes.WideTitle.c_str());
      continue;
    }
    if (!FileMatchesRecord(info, attributes)) {
      // Replaced since the record was written: its table locations are
      // not this file's.
      CreateLookupFileReference(context, attributes.FilePath, static_cast<uint32_t>(counter), entry);
      if (listed != nullptr && entry != nullptr) listed->insert(entry->GlossaryURI);
      continue;
    }
    const IGlossaryHeaderValues* values = HeaderValues();
    WString fresh;
    bool localised = false;
    if (values != nullptr && values->IsGlossAvailable(attributes.GlossaryURI)) {
      // Localised headers are made from the file, as the values may have
      // changed since the record was written.
      SCommonDictionaryAttributes scratch;
      CGlossarySectionsPointer scratchSections;
      WString scratchCharacters;
      // A header that cannot be made anew leaves localised false, and the stored one is used
      // instead. The scratch values are dropped, since the record's own attributes and sections
      // are still valid for a file that matches.
      localised =
          CalculateXMLAttributes(context, attributes.FilePath, scratch, scratchSections, fresh, scratchCharacters) == 0;
    }
    result = CreateLookupFileReference(context, attributes, sections, static_cast<uint32_t>(counter), fresh,
                                       sourceCharacters, entry, localised ? nullptr : &headerXML);
    if (result < 0 && entry != nullptr) {
      entry->DereferenceObject(nullptr);
    } else if (listed != nullptr) {
      listed->insert(attributes.GlossaryURI);
    }
  }
  // Reached after a failure too, so the number of known glossaries is still reported. If swprintf
  // fails, n is negative and the message is empty.
  if (context != nullptr) {
    wchar_t text[128];
    const int n = swprintf(text, sizeof text / sizeof text[0], kKnownGlossaries, known);
    context->SendLogMessage(0, 0, WString(text, n > 0 ? static_cast<size_t>(n) : 0));
  }
  UpdateDynamicState();
  return result;
}
