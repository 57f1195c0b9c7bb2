/*
 * Keeps one installed glossary file ready for requests from several threads: checks its header,
 * holds sections in memory within a byte budget, maps the file on request, and counts references
 * to decide when the objects and the file itself go. The tables cache ranks the sections, then
 * either copies them whole while it is built or only plans them and reads blocks at first use.
 * GetCachedTables gives each taker its own reference, so a cache swapped out by
 * ReplaceCachedTables lives until its last user releases it. The file is deleted only when the
 * last object reference goes after an uninstallation or a deletion mark.
 */
#include "engine/glossary/search/installed_glossary.h"

#include "engine/foundation/strings/string_classes.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/file_times.h"
#include "engine/foundation/files/unicode_services.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/win_event.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/search/glossary_search_codes.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

constexpr int kOldFormat = static_cast<int>(0xC0BB0027u);
constexpr int kFutureFormat = static_cast<int>(0xC0BB0028u);
constexpr int kNotAccessible = static_cast<int>(0xC0BB0033u);
// Logged after a deletion that worked; DereferenceObject discards the value, so no caller sees it
// as a failure.
constexpr int kDeleted = static_cast<int>(0x80BB0056u);
constexpr int kDeleteFailed = static_cast<int>(0xC0BB0039u);

// The maker's fixed glossary URI: "!!" and ten capital letters and digits.
constexpr const char kMakersGlossaryURI[] = "!!TVOMAKER01";

// Reads of a section the cache holds on demand; the caller keeps a
// reference on the cache while it reads.
class COnDemandSectionReader : public BRandomAccessReader64 {
public:
  COnDemandSectionReader(const CTablesCache* cache, int section, uint64_t size)
      : m_cache(cache), m_section(section), m_size(size) {}
  unsigned Read(uint64_t offset, void* buffer, unsigned count, int category) override {
    (void)category;
    return m_cache->ReadOnDemand(m_section, offset, buffer, count);
  }
  uint64_t GetSize() const override { return m_size; }
  // The pointer leads into a cached block and dies with it when the cache frees its blocks; null
  // means the caller has to use Read instead.
  const unsigned char* View(uint64_t offset, uint64_t count) override {
    return m_cache->ViewOnDemand(m_section, offset, count);
  }

private:
  const CTablesCache* m_cache;
  int m_section;
  uint64_t m_size;
};

// Releases a file object handed out by OpenGlossaryLookupFile.
struct SFileReleaser {
  IBFileReader* file;
  ~SFileReleaser() {
    if (file != nullptr) {
      file->Release();
    }
  }
};

}  // namespace

// Case does not matter; an unknown name returns false and leaves out as it was.
bool CachePriorityFromName(const char* name, CachePriority& out) {
  if (strcasecmp(name, "none") == 0) {
    out = kCacheNone;
  } else if (strcasecmp(name, "try") == 0) {
    out = kCacheTry;
  } else if (strcasecmp(name, "always") == 0) {
    out = kCacheAlways;
  } else {
    return false;
  }
  return true;
}

// ---- CTablesCache ----------------------------------------------------------

CTablesCache::CTablesCache(const CGlossarySectionsPointer& sections, const std::vector<CachePriority>& priorities,
                           const CLookupFileAttributes* glossary, uint32_t popularity, uint64_t& budget,
                           bool& filled, int& result, ESectionReading reading)
    : CGlossarySectionsPointer(sections), m_reading(reading), m_popularity(popularity) {
  if (glossary != nullptr) {
    m_path = glossary->FilePath;
  }
  filled = true;
  result = 0;
  m_buffers.resize(GetNumberOfTables());
  CreatePriorityIndicesArray(priorities);
  // With no budget the cache holds nothing, but the order made above still lets
  // GetNextStepCacheSize tell what a first step would take.
  if (budget == 0) {
    return;
  }
  std::string narrow;
  std::unique_ptr<IFile> probe;
  if (NarrowFilePath(m_path, narrow)) {
    probe = FileEnvironment().Open(narrow, "rb", 0);
  }
  if (!probe) {
    result = ReportLog(GlossarySearchCodes::kOpenFailed, m_path.c_str());
    budget = 0;
    return;
  }
  // On demand, the file just opened stays open for the life of the cache, because Block reads
  // through it later.
  if (m_reading == ESectionReading::onDemand) {
    m_file = std::move(probe);
    PlanOnDemand(budget);
    // The budget comes back as the bytes claimed; on demand that is the planned size, although
    // nothing has been read yet.
    budget = m_cacheSize;
    return;
  }
  probe.reset();
  filled = DistributeTablesCache(budget, m_path);
  budget = m_cacheSize;
}

CTablesCache::~CTablesCache() { FreeBlocks(); }

// Reads nothing: it decides which sections the cache will serve and gives each an array of empty
// block slots that Block fills later.
void CTablesCache::PlanOnDemand(uint64_t budget) {
  m_onDemand.resize(GetNumberOfTables());
  uint64_t remaining = budget;
  // With a budget of 100 and sections of 30, 50 and 40 in this order, the first two are taken, 20
  // remains, and the third ends the loop even if a later one would fit.
  for (int section : m_order) {
    uint64_t offset = 0;
    uint64_t size = 0;
    GetTableLocation(static_cast<uint32_t>(section), offset, size);
    // The same choice as reading at open: in priority order while the
    // sections fit, a section beyond what a buffer can hold left to the
    // file.
    if (size > remaining || size > UINT32_MAX) {
      break;
    }
    if (size > 0) {
      SOnDemandSection& held = m_onDemand[static_cast<size_t>(section)];
      held.offset = offset;
      held.size = size;
      // Rounds up, so a section of kBlockSize + 1 bytes gets two blocks, the second holding a
      // single byte.
      held.blockCount = (size + kBlockSize - 1) / kBlockSize;
      held.blocks.reset(new std::atomic<unsigned char*>[held.blockCount]);
      for (uint64_t k = 0; k < held.blockCount; ++k) {
        held.blocks[k].store(nullptr, std::memory_order_relaxed);
      }
      m_cacheSize += size;
      remaining -= size;
    }
    // Empty sections count too, which keeps m_numberCached equal to the position in m_order of the
    // first section not held.
    ++m_numberCached;
  }
}

// Also resets each section to size 0, after which reads on demand return nothing. No reader may
// still be using a view into a block when this runs.
void CTablesCache::FreeBlocks() {
  for (SOnDemandSection& held : m_onDemand) {
    for (uint64_t k = 0; k < held.blockCount; ++k) {
      delete[] held.blocks[k].exchange(nullptr);
    }
    held = SOnDemandSection();
  }
  m_bytesRead = 0;
}

// Returns the block, reading it on first use, or null when there is no memory or the file gives
// too few bytes. A failure is not remembered, so the next call tries again. The index must be
// below the section's blockCount, which the callers ensure by checking the offset against the
// size.
const unsigned char* CTablesCache::Block(int section, uint64_t index) const {
  const SOnDemandSection& held = m_onDemand[static_cast<size_t>(section)];
  if (const unsigned char* block = held.blocks[index].load(std::memory_order_acquire)) {
    return block;
  }
  std::lock_guard<std::mutex> lock(m_blockMutex);
  // Another thread may have loaded the block while this one waited for the mutex; without the
  // second look it would be read twice and the first copy leaked.
  if (const unsigned char* block = held.blocks[index].load(std::memory_order_acquire)) {
    return block;
  }
  if (!m_file) {
    return nullptr;
  }
  const uint64_t start = index * kBlockSize;
  // The last block is cut to what is left: in a section of 2 * kBlockSize + 10 bytes, block 2 has
  // length 10.
  const size_t length = static_cast<size_t>(std::min<uint64_t>(kBlockSize, held.size - start));
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[length]);
  if (!block) {
    return nullptr;
  }
  size_t got = 0;
  while (got < length) {
    const int64_t n = m_file->ReadAt(held.offset + start + got, block.get() + got, length - got);
    if (n <= 0) {
      // A file cut after it was checked: the block stays unread and the
      // caller gets the bytes that are there.
      return nullptr;
    }
    got += static_cast<size_t>(n);
  }
  m_bytesRead.fetch_add(length, std::memory_order_relaxed);
  // The release store pairs with the acquire loads above, so a thread that sees the pointer
  // without taking the mutex also sees the bytes. From here the slot owns the memory, and
  // FreeBlocks deletes it.
  held.blocks[index].store(block.get(), std::memory_order_release);
  return block.release();
}

// Returns the number of bytes copied, which is below count when the section or the file ends
// early, and 0 for an unknown section or an offset at or past the end.
unsigned CTablesCache::ReadOnDemand(int section, uint64_t offset, void* buffer, unsigned count) const {
  if (section < 0 || static_cast<size_t>(section) >= m_onDemand.size()) {
    return 0;
  }
  const SOnDemandSection& held = m_onDemand[static_cast<size_t>(section)];
  if (offset >= held.size) {
    return 0;
  }
  const uint64_t want = std::min<uint64_t>(count, held.size - offset);
  auto* out = static_cast<unsigned char*>(buffer);
  uint64_t done = 0;
  // Each pass stops at a block border: 10 bytes from offset kBlockSize - 4 come as 4 from the end
  // of block 0 and 6 from the start of block 1.
  while (done < want) {
    const uint64_t at = offset + done;
    const uint64_t index = at / kBlockSize;
    const uint64_t inBlock = at % kBlockSize;
    const uint64_t n = std::min<uint64_t>(want - done, kBlockSize - inBlock);
    const unsigned char* block = Block(section, index);
    if (block != nullptr) {
      std::memcpy(out + done, block + inBlock, static_cast<size_t>(n));
      done += n;
      continue;
    }
    // Without the block (no memory for it, or the file ends inside it) the
    // bytes asked for come straight from the file, as many as there are.
    std::lock_guard<std::mutex> lock(m_blockMutex);
    // Block has given up the mutex before it returned, so taking it here cannot deadlock. A short
    // read only advances done, and the loop then goes on from there.
    const int64_t got = m_file ? m_file->ReadAt(held.offset + at, out + done, static_cast<size_t>(n)) : -1;
    if (got <= 0) {
      break;
    }
    done += static_cast<uint64_t>(got);
  }
  return static_cast<unsigned>(done);
}

const unsigned char* CTablesCache::ViewOnDemand(int section, uint64_t offset, uint64_t count) const {
  if (section < 0 || static_cast<size_t>(section) >= m_onDemand.size() || count == 0) {
    return nullptr;
  }
  const SOnDemandSection& held = m_onDemand[static_cast<size_t>(section)];
  // Comparing count with the space left avoids the sum offset + count, which could wrap for huge
  // values.
  if (offset >= held.size || count > held.size - offset) {
    return nullptr;
  }
  const uint64_t index = offset / kBlockSize;
  const uint64_t inBlock = offset % kBlockSize;
  if (count > kBlockSize - inBlock) {
    return nullptr;  // across two blocks
  }
  const unsigned char* block = Block(section, index);
  return block != nullptr ? block + inBlock : nullptr;
}

// Fills m_order with the section numbers, larger priority values first and smaller sections first
// among equals, so that a limited budget covers as many sections as it can within one priority.
// Sections of equal priority and size come in no set order.
void CTablesCache::CreatePriorityIndicesArray(const std::vector<CachePriority>& priorities) {
  const int n = static_cast<int>(GetNumberOfTables());
  m_order.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    m_order[static_cast<size_t>(i)] = i;
  }
  // A list shorter than the number of sections is allowed; those past its end get kCacheTry.
  auto priorityOf = [&](int section) {
    return static_cast<size_t>(section) < priorities.size() ? priorities[static_cast<size_t>(section)] : kCacheTry;
  };
  std::sort(m_order.begin(), m_order.end(), [&](int a, int b) {
    if (priorityOf(a) != priorityOf(b)) {
      return priorityOf(a) > priorityOf(b);
    }
    uint64_t offset = 0;
    uint64_t sa = 0;
    uint64_t sb = 0;
    GetTableLocation(static_cast<uint32_t>(a), offset, sa);
    GetTableLocation(static_cast<uint32_t>(b), offset, sb);
    return sa < sb;
  });
}

// False means only that memory ran out; true is also the answer when the file cannot be opened or
// a read falls short, so it does not prove that anything was cached. Sections read before a stop
// stay cached.
bool CTablesCache::DistributeTablesCache(uint64_t budget, const TVO::BaseString<wchar_t>& path) {
  std::string narrow;
  if (!NarrowFilePath(path, narrow)) {
    return true;
  }
  std::unique_ptr<IFile> file = FileEnvironment().Open(narrow, "rb", 0);
  if (!file) {
    return true;
  }
  uint64_t remaining = budget;
  for (int section : m_order) {
    uint64_t offset = 0;
    uint64_t size = 0;
    GetTableLocation(static_cast<uint32_t>(section), offset, size);
    if (size > remaining) {
      break;
    }
    if (size > 0) {
      // Cached sections are heap copies: a section larger than a buffer can
      // hold is left to the file.
      if (size > UINT32_MAX) {
        break;
      }
      CBufferPointer& buffer = m_buffers[static_cast<size_t>(section)];
      try {
        buffer.Allocate(static_cast<unsigned long>(size));
      } catch (const COutOfMemoryException&) {
        buffer.Clear();
        return false;
      } catch (const std::bad_alloc&) {
        buffer.Clear();
        return false;
      }
      uint64_t got = 0;
      while (got < size) {
        const int64_t n = file->ReadAt(offset + got, buffer.Get() + got, static_cast<size_t>(size - got));
        if (n <= 0) {
          break;
        }
        got += static_cast<uint64_t>(n);
      }
      if (got != size) {
        // A short read (a file cut after it was checked) leaves the
        // section to the file readers, which then report what is missing.
        buffer.Clear();
        break;
      }
      m_cacheSize += size;
      m_bytesRead += size;
      remaining -= size;
    }
    ++m_numberCached;
  }
  return true;
}

// Null means the cache does not hold the section or that it is empty. The caller owns the reader,
// but the reader takes no reference on the cache, so the caller must keep one for as long as it
// reads.
BRandomAccessReader64* CTablesCache::CreateTableReader(int section) const {
  if (section < 0 || static_cast<uint32_t>(section) >= GetNumberOfTables()) {
    return nullptr;
  }
  if (m_reading == ESectionReading::onDemand) {
    if (static_cast<size_t>(section) >= m_onDemand.size() || m_onDemand[static_cast<size_t>(section)].size == 0) {
      return nullptr;
    }
    return new COnDemandSectionReader(this, section, m_onDemand[static_cast<size_t>(section)].size);
  }
  const CBufferPointer& buffer = m_buffers[static_cast<size_t>(section)];
  if (buffer.GetLength() == 0) {
    return nullptr;
  }
  return new CRandomAccessBufferReader(buffer.Get(), buffer.GetLength());
}

// Gives the total size the cache would need to hold one more non-empty section: with 30 and 50
// held and 40 next, the answer is 120. It is 0 when nothing is left to add.
uint32_t CTablesCache::GetNextStepCacheSize() const {
  for (size_t k = static_cast<size_t>(m_numberCached); k < m_order.size(); ++k) {
    uint64_t offset = 0;
    uint64_t size = 0;
    GetTableLocation(static_cast<uint32_t>(m_order[k]), offset, size);
    if (size != 0) {
      return static_cast<uint32_t>(m_cacheSize + size);
    }
  }
  return 0;
}

// Returns how many non-empty sections were held. Readers made earlier must be gone, since the
// memory they read from is freed here.
int CTablesCache::FreeDynamicCache() {
  int held = 0;
  for (CBufferPointer& buffer : m_buffers) {
    if (buffer.GetLength() != 0) {
      ++held;
    }
    buffer.Clear();
  }
  // Counted before FreeBlocks, which sets every size to 0.
  for (const SOnDemandSection& section : m_onDemand) {
    held += section.size != 0 ? 1 : 0;
  }
  FreeBlocks();
  m_numberCached = 0;
  m_cacheSize = 0;
  return held;
}

int CTablesCache::AddRef() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ++m_references;
}

int CTablesCache::Release() {
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The count is copied out so that the object is deleted after the lock is gone; the mutex is a
    // member and must not be destroyed while held.
    count = --m_references;
  }
  if (count == 0) {
    delete this;
  }
  return count;
}

// ---- CLookupFileAttributes -------------------------------------------------

const TVO::BaseString<wchar_t>& CLookupFileAttributes::GetAttributesXML() const {
  std::lock_guard<std::mutex> lock(m_attributesXMLMutex);
  if (m_attributesXMLStored) {
    BWString wide;
    wide.FromUTF8(m_storedAttributesXML.c_str());
    m_attributesXML.assign(wide);
    m_storedAttributesXML = std::string();
    m_attributesXMLStored = false;
  }
  return m_attributesXML;
}

void CLookupFileAttributes::SetXMLAttributes(const TVO::BaseString<wchar_t>& xml) {
  std::lock_guard<std::mutex> lock(m_attributesXMLMutex);
  m_attributesXML = xml;
  m_storedAttributesXML = std::string();
  m_attributesXMLStored = false;
}

void CLookupFileAttributes::SetStoredAttributesXML(std::string utf8) {
  std::lock_guard<std::mutex> lock(m_attributesXMLMutex);
  m_attributesXML.clear();
  m_storedAttributesXML = std::move(utf8);
  // A flag, not the text being non-empty, marks a pending conversion, so an empty stored text also
  // counts as set.
  m_attributesXMLStored = true;
}

// Calls readFromFile at most once and keeps even an empty answer. The callback runs under m_mutex,
// so it must not call methods of this object that lock it, such as GetInstallationCounter. Without
// a callback, unknown rules stay unknown.
std::string CLookupFileAttributes::GetPhoneticRules(const std::function<std::string()>& readFromFile) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_phoneticRulesKnown && readFromFile) {
    m_phoneticRules = readFromFile();
    m_phoneticRulesKnown = true;
  }
  return m_phoneticRules;
}

void CLookupFileAttributes::SetPhoneticRules(const std::string& rules) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_phoneticRules = rules;
  m_phoneticRulesKnown = true;
}

CLookupFileAttributes::CLookupFileAttributes(const SCommonDictionaryAttributes& attributes,
                                             const CGlossarySectionsPointer& sections,
                                             const std::vector<CachePriority>* priorities, IBSTransContext* context,
                                             CServingTimes* times, uint32_t installationCounter, uint64_t& budget,
                                             bool tolerant, const TVO::BaseString<wchar_t>& attributesXML,
                                             const TVO::BaseString<wchar_t>& sourceCharacters,
                                             const TVO::BaseString<wchar_t>& remotePath, bool& cacheFilled,
                                             int& result, bool withoutCache, ESectionReading reading)
    : SCommonDictionaryAttributes(attributes),
      m_installationCounter(installationCounter),
      m_attributesXML(attributesXML),
      m_sourceCharacters(sourceCharacters),
      m_remotePath(remotePath),
      m_priorities(priorities),
      m_sections(sections),
      m_times(times) {
  (void)context;
  cacheFilled = true;
  result = 0;
  // With a budget of 0 the header is not looked at, so a result of 0 then says nothing about the
  // file. A failed check returns before any cache is made.
  if (budget != 0) {
    result = CheckInputFile(tolerant);
    if (result < 0) {
      return;
    }
  }
  if (!withoutCache) {
    // An empty list gives every section the default priority, so only size orders them; being
    // static, it is built just once.
    static const std::vector<CachePriority> kNoPriorities;
    m_cache = new CTablesCache(sections, priorities != nullptr ? *priorities : kNoPriorities, this, 0, budget,
                               cacheFilled, result, reading);
  }
}

CLookupFileAttributes::~CLookupFileAttributes() {
  if (m_cache != nullptr) {
    m_cache->Release();
  }
}

// Tolerant mode lets through the old stamp, any pointer size and any version, but the file must
// still open, bear a known stamp and be long enough for each field read. Returns 0 or the negative
// code logged.
int CLookupFileAttributes::CheckInputFile(bool tolerant) const {
  IBFileReader* file = nullptr;
  const bool opened = OpenGlossaryLookupFile(file);
  // The file object comes back with a reference even when opening failed, so the releaser is set
  // up before the result is tested.
  SFileReleaser release{file};
  if (!opened) {
    return ReportLog(GlossarySearchCodes::kOpenFailed, FilePath.c_str());
  }
  CLookupFileTableReader header(file, 0, TVDFormat::kHeaderSize);
  header.SetServingTimes(m_times);
  unsigned char bytes[4];
  if (header.Read(0, bytes, 4, kReadInputCheck) != 4) {
    return ReportLog(GlossarySearchCodes::kFormatError, FilePath.c_str());
  }
  const uint32_t stamp = GetBeU32(bytes);
  if (stamp == TVDFormat::kStamp32Old && !tolerant) {
    return ReportLog(kOldFormat, FilePath.c_str());
  }
  // The old stamp gets this far only in tolerant mode, the strict case having returned above.
  if (stamp != TVDFormat::kStamp32 && stamp != TVDFormat::kStamp64 && stamp != TVDFormat::kStamp32Old) {
    return ReportLog(GlossarySearchCodes::kFormatError, FilePath.c_str());
  }
  unsigned char bpp = 0;
  if (header.Read(TVDFormat::kOffsetBytesPerPointer, &bpp, 1, kReadInputCheck) != 1 || (bpp != 4 && !tolerant)) {
    return ReportLog(GlossarySearchCodes::kFormatError, FilePath.c_str());
  }
  if (header.Read(TVDFormat::kOffsetCompilerVersion, bytes, 4, kReadInputCheck) != 4) {
    return ReportLog(GlossarySearchCodes::kFormatError, FilePath.c_str());
  }
  const int32_t version = static_cast<int32_t>(GetBeU32(bytes));
  if (!tolerant && version <= static_cast<int32_t>(TVDFormat::kLastShortRecordsVersion)) {
    return ReportLog(kOldFormat, FilePath.c_str());
  }
  // The strict range runs from just above kLastShortRecordsVersion to 6000 inclusive: 6000 passes,
  // 6001 is reported as a future format.
  if (!tolerant && version > 6000) {
    return ReportLog(kFutureFormat, FilePath.c_str());
  }
  return 0;
}

// The caller must release the file whether this returns true or false, because it is handed out
// before the open is tried.
bool CLookupFileAttributes::OpenGlossaryLookupFile(IBFileReader*& file) const {
  auto* lowLevel = new BLLFile();
  lowLevel->AddRef();
  file = lowLevel;
  if (lowLevel->Open(FilePath.c_str(), BLLFile::read) != BLLFile::success) {
    return false;
  }
  lowLevel->EnableExpectedFilePosition(true);
  return true;
}

// Returns the shared mapping of the file, or null when mapping is off, fails, or the file's size
// differs from the known one. The mapping is reused while device, inode and modification time stay
// the same; users of an older one keep it alive through their own pointers.
std::shared_ptr<const IFileMap> CLookupFileAttributes::GetFileMap() const {
  std::string path;
  SFileInfo info;
  if (FilePath.empty() || !NarrowFilePath(FilePath, path) || FileEnvironment().Stat(path, info) != 0 ||
      !info.isRegular || info.size != FileSize) {
    return nullptr;
  }
  const SMappedFile identity{info.device, info.inode, info.modifiedNanoseconds};
  // Declared before the lock so that it is destroyed after the unlock: if this was the last
  // pointer, the old mapping goes without holding up other threads.
  std::shared_ptr<const IFileMap> dropped;
  std::lock_guard<std::mutex> lock(m_fileMapMutex);
  if (!m_mappedReads) {
    return nullptr;
  }
  // A failure is remembered for the same file as well, and m_fileMap is then null, so a mapping
  // that cannot be made is not tried on every call.
  if ((m_fileMap != nullptr || m_fileMapFailed) && m_fileMapIdentity == identity) {
    return m_fileMap;
  }
  // First use, or another file under the path.
  dropped = std::move(m_fileMap);
  m_fileMap = nullptr;
  m_fileMapIdentity = identity;
  std::unique_ptr<IFileMap> map;
  // The size is compared again because the file may have changed between Stat and MapFile.
  m_fileMapFailed = FileEnvironment().MapFile(path, map) != 0 || map == nullptr || map->Data() == nullptr ||
                    map->Size() != FileSize;
  if (!m_fileMapFailed) {
    m_fileMap = std::move(map);
  }
  return m_fileMap;
}

// Switching off drops only this object's pointer; readers that already hold the mapping go on
// using it.
void CLookupFileAttributes::SetMappedReads(bool on) {
  std::shared_ptr<const IFileMap> dropped;
  std::lock_guard<std::mutex> lock(m_fileMapMutex);
  m_mappedReads = on;
  if (!on) {
    dropped = std::move(m_fileMap);
    m_fileMap = nullptr;
  }
}

// A time that cannot be read counts as a mismatch.
bool CLookupFileAttributes::FileTimeMatchesKnownTime() const {
  BFileTime time;
  if (!BFile::GetFileModificationTime(FilePath, time)) {
    return false;
  }
  return time.GetTime() == FileTime;
}

int CLookupFileAttributes::CanAttach(IBSTransContext* context) {
  if (context != nullptr && !context->IsGlossaryAccessible(GlossaryURI, FilePath)) {
    return ReportLog(kNotAccessible, FilePath.c_str());
  }
  return 0;
}

// The copy is made under the same lock as the count, so the caller gets its attributes together
// with the reference that keeps this object alive. Each call needs a matching DereferenceObject.
int CLookupFileAttributes::AddObjectReference(SCommonDictionaryAttributes* attributes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_references;
  if (attributes != nullptr) {
    attributes->SafeCopyFrom(*this);
  }
  return m_references;
}

// Clears the caller's copy and drops one reference; at 0 it may delete the file and then deletes
// this object, so the caller must not touch it afterwards. A call with the count already at 0 also
// ends in deletion.
int CLookupFileAttributes::DereferenceObject(SCommonDictionaryAttributes* attributes) {
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (attributes != nullptr) {
      attributes->Unset();
    }
    if (m_references > 0) {
      --m_references;
    }
    count = m_references;
    // An object made with installation counter 0 (a tool's, or a record
    // read as 0) does not own the file: only an uninstallation that brought
    // the counter to 0, or the deletion mark, deletes it.
    const bool uninstalled = m_uninstalled && m_installationCounter == 0;
    if (count == 0 && (uninstalled || m_deletionMark) && !FilePath.empty()) {
      if (UnicodeServices::DeleteFileByPath(FilePath)) {
        ReportLog(kDeleted, FilePath.c_str(), static_cast<int>(m_installationCounter), m_deletionMark ? 1 : 0);
      } else {
        ReportLog(kDeleteFailed, FilePath.c_str());
      }
      // Set whether or not the deletion worked, so a waiting thread is woken in both cases. The
      // event must therefore outlive the last reference.
      if (m_deletionEvent != nullptr) {
        m_deletionEvent->Set();
      }
    }
  }
  if (count == 0) {
    // Done outside the block above, since m_mutex must be unlocked before it is destroyed.
    delete this;
  }
  return count;
}

int CLookupFileAttributes::IncrementInstallationCounter() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(++m_installationCounter);
}

int CLookupFileAttributes::DecrementInstallationCounter() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_installationCounter > 0) {
    --m_installationCounter;
  }
  // The mark is not taken back by a later installation, but DereferenceObject also asks for a
  // counter of 0: going from 1 to 0 and back to 1 keeps the file.
  if (m_installationCounter == 0) {
    m_uninstalled = true;
  }
  return static_cast<int>(m_installationCounter);
}

int CLookupFileAttributes::GetInstallationCounter() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int>(m_installationCounter);
}

void CLookupFileAttributes::MarkGlossaryFileForDeletion(CWinEvent* event) {
  // Request threads may drop the last reference meanwhile.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_deletionMark = true;
  m_deletionEvent = event;
}

// Takes over the caller's reference on the new cache, which may be null, and returns how many
// references the previous one still has.
int CLookupFileAttributes::ReplaceCachedTables(CTablesCache* cache) {
  CTablesCache* previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    previous = m_cache;
    m_cache = cache;
  }
  // Released after the unlock, so that freeing a large cache does not block requests waiting for
  // m_mutex.
  return previous != nullptr ? previous->Release() : 0;
}

CTablesCache* CLookupFileAttributes::GetCachedTables() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_cache != nullptr) {
    // Taken under the lock that ReplaceCachedTables uses; otherwise the cache could be released
    // and deleted between reading the pointer and adding the reference. The caller must release
    // what it gets.
    m_cache->AddRef();
  }
  return m_cache;
}

void CLookupFileAttributes::RecordLookupTime(int64_t time) {
  // Total and count are updated separately and without ordering, so an average read in between may
  // be off by one lookup, which is harmless for statistics.
  m_totalTime.fetch_add(static_cast<uint64_t>(time), std::memory_order_relaxed);
  m_lookups.fetch_add(1, std::memory_order_relaxed);
}

// Gives 0 before the first lookup instead of dividing by zero; a total of 30 over 4 lookups gives
// 7.5.
long double CLookupFileAttributes::GetAverageLookupTime() const {
  const uint64_t lookups = m_lookups.load(std::memory_order_relaxed);
  return lookups == 0 ? 0.0L
                      : static_cast<long double>(m_totalTime.load(std::memory_order_relaxed)) /
                            static_cast<long double>(lookups);
}

void CLookupFileAttributes::DumpInformation(std::ostream& out) const {
  TVO::BaseString<char> path;
  AllocatePString(FilePath, 0, path);
  out << GlossaryURI << " : " << path << '\n';
}

bool CLookupFileAttributes::IsTalveroGlossary(const TVO::BaseString<char>& uri, uint32_t typeFlags) {
  // Any one of the three marks is enough: flags 0x4001 pass by the 0x4000 bit whatever the URI,
  // while flags 0x1 pass only with the fixed URI.
  return (typeFlags & 0x4u) != 0 || (typeFlags & 0x4000u) != 0 || uri == kMakersGlossaryURI;
}
