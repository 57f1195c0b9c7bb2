/*
 * Searches a glossary's words sequence, a scrambled table of sorted entries, each a zero-ended
 * term followed by a zero-ended key in 16-bit units. The iterator base finds a letter's byte range
 * through the index, then reads that range in chunks into one buffer and hands complete entries to
 * a callback. On it stand the exact, prefix and auto-complete searches, which stay inside one
 * letter and stop early by sort order, and the substring search, which walks the whole table. Text
 * to look up is folded before it is compared. Terms passed to callbacks point into the iterator's
 * buffer, so they hold only for that call, and a callback must not start another scan on the same
 * iterator.
 */
#include "engine/glossary/search/words_sequence_search.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/language_services.h"
#include "engine/glossary/search/non_broken_words_index.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <cwchar>
#include <mutex>

using WString = TVO::BaseString<wchar_t>;
using namespace WordsSequenceCodes;

namespace {

// Counted in 16-bit units, so a buffer takes 0x100000 bytes. A chunk limit, which is in bytes and
// includes the leading zero unit, must not exceed that.
constexpr uint32_t kBufferUnits = 0x80000u;
// Scans read a small first chunk and double it up to kChunkBytes: a search
// that stops after a few entries reads and unscrambles little, a long scan
// soon reads whole chunks.
constexpr uint32_t kFirstChunkBytes = 0x4000u;

// Compares with half the maximum before doubling, so the result cannot pass kChunkBytes. From
// kFirstChunkBytes the limits run 0x4000, 0x8000, 0x10000 and so on until the cap.
uint32_t NextChunkLimit(uint32_t limit) {
  return limit >= kChunkBytes / 2 ? kChunkBytes : limit * 2;
}
// A text line reported under the foundation's "%ls." code.
constexpr int kNoticeCode = static_cast<int>(0x40B17894u);

// The words sequence's scrambling undone in place: the bytes are XOR-ed
// with the four-byte key rotated to their position, eight at a time.
void Unscramble(unsigned char* bytes, uint32_t length, uint64_t position) {
  // The key has period four, so eight bytes of it taken from the start position fit every
  // following group of eight as well. For position 6 the group starts at table entry 2 and runs 2,
  // 3, 0, 1, 2, 3, 0, 1. The position is the offset in the table, not in the buffer, which lets a
  // read begin anywhere, odd offsets included.
  unsigned char key[8];
  for (uint32_t i = 0; i < 8; ++i) {
    key[i] = TVDFormat::kScrambleTable[(position + i) & 3u];
  }
  uint64_t word = 0;
  std::memcpy(&word, key, 8);
  uint32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t v = 0;
    // Copies through memcpy because the bytes may start at an odd address, after an odd number of
    // bytes held from an earlier read.
    std::memcpy(&v, bytes + i, 8);
    v ^= word;
    std::memcpy(bytes + i, &v, 8);
  }
  for (; i < length; ++i) {
    bytes[i] = static_cast<unsigned char>(bytes[i] ^ TVDFormat::kScrambleTable[(position + i) & 3u]);
  }
}

// The first place i in hay (i + k <= hayLength) where the k units of
// needle stand; -1 when there is none.
int FindUnits(const uint16_t* hay, int hayLength, const uint16_t* needle, int k) {
  // Goes negative when the needle is longer than hay; both loops are then skipped and the result
  // is -1. The needle needs at least one unit, since its first unit is read without a check.
  const int lastStart = hayLength - k;
  int i = 0;
#if defined(__SSE2__)
  if (k >= 2) {
    // Eight places at a time, by their first two units; every load stays
    // inside hay since a place is at most lastStart and k is at least 2.
    const __m128i first = _mm_set1_epi16(static_cast<short>(needle[0]));
    const __m128i second = _mm_set1_epi16(static_cast<short>(needle[1]));
    // Runs while all eight places are valid starts. With hayLength 20 and k 3, lastStart is 17:
    // the blocks at 0 and 8 are taken here, and places 16 and 17 fall to the plain loop below.
    for (; i + 8 <= lastStart + 1; i += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + 1));
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, second))));
      while (mask != 0) {
        // The byte mask has two bits for each unit, so the lowest set bit halved is the unit's
        // place in the block. Taking the lowest first keeps the result the first match; a
        // candidate that fails on its remaining units has both its bits cleared below.
        const int j = __builtin_ctz(mask) / 2;
        if (std::memcmp(hay + i + j + 2, needle + 2, static_cast<size_t>(k - 2) * 2) == 0) {
          return i + j;
        }
        mask &= ~(3u << (2 * j));
      }
    }
  }
#endif
  for (; i <= lastStart; ++i) {
    if (hay[i] == needle[0] && std::memcmp(hay + i, needle, static_cast<size_t>(k) * 2) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

int GetStringLength(const uint16_t* units) {
  int n = 0;
  while (units[n] != 0) {
    ++n;
  }
  return n;
}

// Gives the length up to the first zero unit, or -1 when none stands before end. The scans use -1
// as the sign of an entry cut off by the end of the chunk. first may equal end, as it does when a
// term's zero is the last unit held.
int GetStringLength(const uint16_t* first, const uint16_t* end) {
  // The scans of the whole sequence call this twice an entry: eight units
  // at a time while they lie inside [first, end), then one at a time.
  const uint16_t* p = first;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; end - p >= 8; p += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, zero)));
    if (mask != 0) {
      return static_cast<int>(p - first) + __builtin_ctz(mask) / 2;
    }
  }
#endif
  for (; p < end; ++p) {
    if (*p == 0) {
      return static_cast<int>(p - first);
    }
  }
  return -1;
}

// Orders by the plain value of the 16-bit units, the order the early stops in the scans rely on. A
// zero unit does not end the comparison, so both sides must have n readable units.
int StringNCompare(const uint16_t* a, const uint16_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    }
  }
  return 0;
}

// ---- Iterator --------------------------------------------------------------

namespace {

// The chunk buffers of the last iterators destroyed. A lookup with the
// substring and prefix fallback makes several iterators, and auto-complete
// makes one while another is alive; a fresh megabyte for each cost more than
// their scans. Two are kept. Never destroyed, so an iterator destroyed while
// the program exits still finds them.
struct SSpareBuffers {
  std::mutex lock;
  std::unique_ptr<uint16_t[]> buffers[2];
};
SSpareBuffers& SpareBuffers() {
  static auto* spare = new SSpareBuffers;
  return *spare;
}

std::unique_ptr<uint16_t[]> TakeBuffer() {
  SSpareBuffers& spare = SpareBuffers();
  {
    const std::lock_guard<std::mutex> hold(spare.lock);
    for (std::unique_ptr<uint16_t[]>& buffer : spare.buffers) {
      if (buffer != nullptr) {
        // Moving the pointer out leaves the slot null, which marks it free for GiveBackBuffer. The
        // buffer still holds an earlier iterator's units, and one allocated below is not
        // initialised, so nothing may read it before a chunk is loaded.
        return std::move(buffer);
      }
    }
  }
  return std::unique_ptr<uint16_t[]>(new uint16_t[kBufferUnits]);
}

// When both slots are taken, the buffer stays in the parameter and is freed on return.
void GiveBackBuffer(std::unique_ptr<uint16_t[]> buffer) {
  SSpareBuffers& spare = SpareBuffers();
  const std::lock_guard<std::mutex> hold(spare.lock);
  for (std::unique_ptr<uint16_t[]>& kept : spare.buffers) {
    if (kept == nullptr) {
      kept = std::move(buffer);
      return;
    }
  }
}

}  // namespace

// Takes a buffer even for a missing or unattached search, so m_buffer can be used and given back
// in every case. Without a sequence reader the scans return false at once. The two table readers
// belong to this object and are deleted by the destructor.
CWordsSequenceIterator::CWordsSequenceIterator(CGlossarySearch* search)
    : m_search(search), m_buffer(TakeBuffer()) {
  m_buffer[0] = 0;
  if (search == nullptr || !search->IsAttached()) {
    return;
  }
  m_sequence = search->CreateTableReader(kWordsSequenceTable);
  m_indexReader = search->CreateTableReader(kWordsSequenceIndexTable);
  m_sequenceSize = m_sequence != nullptr ? m_sequence->GetSize() : 0;
  m_caseSensitive = search->IsCaseSensitive();
  m_similar = search->GetSourceSimilarCharactersMatch();
  m_offsetWidth = search->GetLookupOffsetSizes().WordsSequenceOffsetSize;
}

CWordsSequenceIterator::~CWordsSequenceIterator() {
  delete m_sequence;
  delete m_indexReader;
  GiveBackBuffer(std::move(m_buffer));
}

void CWordsSequenceIterator::ReadWordsSequenceIndex(int readCaller) {
  m_readCaller = readCaller;
  // Dropped first, so that each early return below leaves no index. The extent lookups then answer
  // with size 0, and the letter searches find nothing.
  m_index.reset();
  if (m_indexReader == nullptr) {
    return;
  }
  const uint64_t size = m_indexReader->GetSize();
  if (size == 0 || size > 0x10000000u) {
    return;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  if (m_indexReader->Read(0, bytes.data(), static_cast<unsigned>(size), readCaller) < size) {
    return;
  }
  auto index = std::make_unique<CWordsSequenceIndex>();
  if (!index->ReadTable(bytes.data(), static_cast<uint32_t>(size), m_offsetWidth)) {
    return;
  }
  // The offsets come from the file: they must ascend and stay inside the
  // sequence, so that no letter gets a negative or outside extent. The
  // letter-based readers count in 32 bits.
  uint64_t previous = 0;
  // Equal neighbours are allowed and give an empty letter. In a sequence of 100 bytes the offsets
  // 0, 40, 40, 100 pass with extents 40, 0, 60 and 0, while 0, 60, 40 is refused because the
  // second extent would be negative. The extent functions subtract these offsets without checking
  // again.
  for (const SInitialLetterSequenceStart& entry : index->GetEntries()) {
    if (entry.offset < previous || entry.offset > m_sequenceSize || entry.offset > UINT32_MAX) {
      ReportLog(GlossarySearchCodes::kCorrupt, L"WSI-1");
      return;
    }
    previous = entry.offset;
  }
  m_index = std::move(index);
}

namespace {

// Reads the table of longest term lengths by initial. Null stands for every kind of failure and is
// not an error to the finders: they then skip the length test and search the letter anyway.
std::shared_ptr<const CWordsSequenceMaxLengths> ReadMaxLengths(CGlossarySearch* search) {
  if (search == nullptr || !search->IsAttached()) {
    return nullptr;
  }
  std::unique_ptr<BRandomAccessReader64> reader(search->CreateTableReader(kMaxTermLengthsTable));
  if (reader == nullptr) {
    return nullptr;
  }
  const uint64_t size = reader->GetSize();
  if (size == 0 || size > 0x10000000u) {
    return nullptr;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  if (reader->Read(0, bytes.data(), static_cast<unsigned>(size), kReadNonBrokenWords) < size) {
    return nullptr;
  }
  auto table = std::make_shared<CWordsSequenceMaxLengths>();
  if (!table->ReadTable(bytes.data(), static_cast<uint32_t>(size))) {
    return nullptr;
  }
  return table;
}

}  // namespace

// Takes the index, the length table and the kept terms from the installed glossary instead of
// holding its own. False means there is no installed glossary, and the caller must read the index
// itself with ReadWordsSequenceIndex.
bool CWordsSequenceIterator::UseSharedWordsIndex(int readCaller) {
  m_readCaller = readCaller;
  CLookupFileAttributes* installed =
      m_search != nullptr && m_search->IsAttached() ? m_search->GetInstalledGlossary() : nullptr;
  if (installed == nullptr) {
    return false;
  }
  m_shared = installed->GetNonBrokenWordsIndex([&] {
    ReadWordsSequenceIndex(readCaller);
    return std::make_shared<const CNonBrokenWordsIndex>(m_index, ReadMaxLengths(m_search), m_sequenceSize);
  });
  // Taken from the shared object whether or not the callback ran here. Other methods compare this
  // pointer with m_shared->GetIndex() to decide whether the shared data still describes the index
  // in use; reading an own index later makes the two differ and turns them back to the file.
  m_index = m_shared->GetIndex();
  return true;
}

// Gives the byte range of the letter's entries, or offset 0 and size 0 for an unknown letter or a
// missing index. A letter ends where the next index entry begins, the last one at the end of the
// sequence: with entries at 0 and 40 in 100 bytes, the second letter gets offset 40 and size 60.
void CWordsSequenceIterator::GetWordsSectionExtentsByFirstLetter(uint16_t letter, uint32_t& offset,
                                                                 uint32_t& size) const {
  offset = 0;
  size = 0;
  if (m_index == nullptr) {
    return;
  }
  if (m_shared != nullptr && m_shared->GetIndex() == m_index) {
    m_shared->GetExtents(letter, offset, size);
    return;
  }
  const auto& entries = m_index->GetEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].letter == letter) {
      const uint64_t end = i + 1 < entries.size() ? entries[i + 1].offset : m_sequenceSize;
      offset = static_cast<uint32_t>(entries[i].offset);
      const uint64_t extent = end - entries[i].offset;
      size = extent > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(extent);
      return;
    }
  }
}

uint64_t CWordsSequenceIterator::GetWordsSectionSizeByFirstLetterIndex(int index) const {
  if (m_index == nullptr || index < 0 || static_cast<size_t>(index) >= m_index->GetEntries().size()) {
    return 0;
  }
  const auto& entries = m_index->GetEntries();
  const size_t i = static_cast<size_t>(index);
  const uint64_t end = i + 1 < entries.size() ? entries[i + 1].offset : m_sequenceSize;
  return end - entries[i].offset;
}

// Counts zero units, so a complete entry adds two, one for its term and one for its key. An odd
// last byte is ignored.
int CWordsSequenceIterator::CountNumberOfWords(const uint16_t* units, uint32_t bytes) {
  int zeros = 0;
  for (uint32_t i = 0; i < bytes / 2; ++i) {
    zeros += units[i] == 0 ? 1 : 0;
  }
  return zeros;
}

// The base answer stops ForEach at the first entry; a class that walks a letter with ForEach has
// to override this.
bool CWordsSequenceIterator::OnWordSequence(const uint16_t*, int, const uint16_t*, int, void*) {
  return false;
}

// Brings the search text to the form it is compared in. Similar characters are translated only for
// a glossary that is not case sensitive and has a table for them; otherwise the text is just
// converted to 16-bit units. The number of units may differ from the text's length, so callers
// measure the result.
void CWordsSequenceIterator::FoldToUnits(const WString& text, std::vector<uint16_t>& units) const {
  if (!m_caseSensitive && m_similar != nullptr) {
    WString folded;
    m_similar->TranslateSimilarCharacters(text, folded);
    WideToUtf16Units(folded, units);
  } else {
    WideToUtf16Units(text, units);
  }
}

// Appends up to count bytes behind the held ones and unscrambles just those; the held bytes are
// plain already, and a second XOR would scramble them again. held plus count must fit in the
// buffer. The count is clamped before unscrambling, and 0 means that nothing was read.
uint32_t CWordsSequenceIterator::ReadChunk(uint64_t offset, uint32_t held, uint32_t count, int readCaller) const {
  unsigned char* at = reinterpret_cast<unsigned char*>(m_buffer.get()) + held;
  const unsigned got = m_sequence->Read(offset, at, count, readCaller);
  const uint32_t n = std::min<uint32_t>(got, count);
  Unscramble(at, n, offset);
  return n;
}

// Returns false when there is no sequence or a read gives nothing, and true otherwise, also when
// the callback ended the scan. Loading a letter's terms depends on this to tell a failed read from
// a finished one. An incomplete entry at the end of the range is not reported.
bool CWordsSequenceIterator::ScanEntries(uint64_t offset, uint64_t size, int readCaller,
                                         const std::function<bool(const uint16_t*, int)>& onEntry) const {
  if (m_sequence == nullptr) {
    return false;
  }
  uint16_t* buffer = m_buffer.get();
  buffer[0] = 0;
  uint64_t readAt = offset;
  uint64_t left = size;
  // Unit 0 stays zero and entries begin at unit 1, hence the 2 bytes held from the start. The
  // first read therefore asks for at most 0x4000 - 2 bytes.
  uint32_t held = 2;
  uint32_t limit = kFirstChunkBytes;
  while (left > 0) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, limit - held));
    const uint32_t got = want == 0 ? 0 : ReadChunk(readAt, held, want, readCaller);
    if (got == 0) {
      return false;
    }
    const uint32_t dataBytes = held + got;
    // Every complete entry: its term and key each end in a zero unit inside
    // the data held (as many as half the zero units held).
    const uint16_t* end = buffer + dataBytes / 2;
    const uint16_t* p = buffer + 1;
    bool any = false;
    for (;;) {
      const int termLength = GetStringLength(p, end);
      if (termLength < 0) {
        break;
      }
      const int keyLength = GetStringLength(p + termLength + 1, end);
      if (keyLength < 0) {
        break;
      }
      const uint16_t* term = p;
      p += termLength + keyLength + 2;
      any = true;
      if (!onEntry(term, termLength)) {
        return true;
      }
    }
    if (!any && dataBytes >= kChunkBytes) {
      // No complete entry fits in a full chunk.
      return true;
    }
    // The cut-off entry moves to unit 1 and the next read continues it. With 100 bytes left over,
    // held becomes 102 and the next read may fill the rest of the larger limit. When no entry was
    // complete, p is still unit 1, nothing shifts, and the growing limit makes room for the long
    // entry. An odd last byte is carried along too, since restBytes counts bytes.
    const uint32_t used = static_cast<uint32_t>(p - buffer) * 2;
    const uint32_t restBytes = dataBytes - used;
    std::memmove(reinterpret_cast<unsigned char*>(buffer) + 2, reinterpret_cast<unsigned char*>(buffer) + used,
                 restBytes);
    held = 2 + restBytes;
    readAt += got;
    left -= got;
    limit = NextChunkLimit(limit);
  }
  return true;
}

// Walks one letter's entries through OnWordSequence. start is a byte offset inside the letter's
// range and must be the beginning of an entry, or terms and keys would change places; one past the
// range falls back to 0. False means the callback stopped the walk or a read failed, true that the
// range was finished.
bool CWordsSequenceIterator::ForEach(uint16_t letter, uint32_t start, void* context) {
  if (m_sequence == nullptr) {
    return false;
  }
  uint32_t offset = 0;
  uint32_t size = 0;
  GetWordsSectionExtentsByFirstLetter(letter, offset, size);
  if (start > size) {
    start = 0;
  }
  m_position = start;
  uint16_t* buffer = m_buffer.get();
  buffer[0] = 0;
  uint64_t readAt = uint64_t{offset} + start;
  uint32_t left = size - start;
  uint32_t held = 2;
  uint32_t limit = kFirstChunkBytes;
  bool finished = left == 0;
  while (!finished) {
    const uint32_t want = std::min<uint32_t>(left, limit - held);
    const uint32_t got = want == 0 ? 0 : ReadChunk(readAt, held, want, m_readCaller);
    if (got == 0) {
      return false;
    }
    const uint32_t dataBytes = held + got;
    const uint16_t* end = buffer + dataBytes / 2;
    uint32_t p = 1;
    bool any = false;
    for (;;) {
      const int termLength = GetStringLength(buffer + p, end);
      if (termLength < 0) {
        break;
      }
      const int keyLength = GetStringLength(buffer + p + termLength + 1, end);
      if (keyLength < 0) {
        break;
      }
      any = true;
      if (!OnWordSequence(buffer + p, termLength, buffer + p + termLength + 1, keyLength, context)) {
        return false;
      }
      // Moved on only after the callback, so during the call m_position is the offset of the entry
      // being shown. A two-unit term with an empty key takes (2 + 0) * 2 + 4 = 8 bytes, which is
      // four units for p.
      m_position += static_cast<uint32_t>(termLength + keyLength) * 2 + 4;
      p += static_cast<uint32_t>(termLength + keyLength) + 2;
    }
    finished = got >= left;
    if (!any && !finished && dataBytes >= kChunkBytes) {
      // No complete entry fits in a full chunk.
      return false;
    }
    const uint32_t restBytes = dataBytes - p * 2;
    std::memmove(reinterpret_cast<unsigned char*>(buffer) + 2, reinterpret_cast<unsigned char*>(buffer) + p * 2,
                 restBytes);
    held = 2 + restBytes;
    readAt += got;
    left -= got;
    limit = NextChunkLimit(limit);
  }
  return true;
}

// ---- Non-broken words ------------------------------------------------------

CNonBrokenWordsFinder::CNonBrokenWordsFinder(CGlossarySearch* search, bool readMaxLengths)
    : CWordsSequenceIterator(search) {
  if (!UseSharedWordsIndex(kReadNonBrokenWords)) {
    ReadWordsSequenceIndex(kReadNonBrokenWords);
  }
  if (readMaxLengths) {
    ReadMaxTermLengthsTable(search);
  }
}

bool CNonBrokenWordsFinder::ReadMaxTermLengthsTable(CGlossarySearch* search) {
  if (search == nullptr || !search->IsAttached()) {
    return false;
  }
  // The shared lengths belong to this object's own search; for a different one the table is read
  // from that search.
  m_maxLengths = m_shared != nullptr && search == m_search ? m_shared->GetMaxLengths() : ReadMaxLengths(search);
  return m_maxLengths != nullptr;
}

// The caller must have checked that m_maxLengths is set, because the fallback uses it directly.
int CNonBrokenWordsFinder::MaxTermLength(uint16_t letter) const {
  if (m_shared != nullptr && m_maxLengths == m_shared->GetMaxLengths()) {
    return m_shared->GetMaxTermLength(letter);
  }
  return m_maxLengths->GetMaxTermLengthForInitialCharacter(letter);
}

// position is where to start in the letter's range on entry, and the offset of the first matching
// entry on return, or 0 when none matched. The return value says that the search was made, not
// that it found words.
bool CNonBrokenWordsFinder::FindAutoCompleteWords(const WString& text, uint32_t& position,
                                                  std::vector<SNonBrokenWordContent>& words,
                                                  IBSTransContext* context) {
  m_context = context;
  words.clear();
  if (text.empty() || !HasWordsSequence()) {
    return false;
  }
  FoldToUnits(text, m_searchUnits);
  m_searchLength = static_cast<int>(m_searchUnits.size());
  if (m_searchUnits.empty()) {
    return false;
  }
  // If even the letter's longest term is shorter than the text, no term can begin with it and the
  // sequence need not be read.
  if (m_maxLengths != nullptr && MaxTermLength(m_searchUnits[0]) < m_searchLength) {
    return false;
  }
  m_firstMatchSet = false;
  m_firstMatch = 0;
  ForEach(m_searchUnits[0], position, &words);
  position = m_firstMatchSet ? m_firstMatch : 0;
  return true;
}

// Relies on the entries being in ascending order. For the text "kab", the term "ka" compares its
// end with "b", comes out lower and the walk goes on; "kab001" is equal over three units and is
// taken; "kac" is higher and ends the walk. The time check comes after the word is stored, so that
// word is kept.
bool CNonBrokenWordsFinder::OnWordSequence(const uint16_t* term, int termLength, const uint16_t*, int,
                                           void* context) {
  // A term shorter than the search text compares its zero unit: it sorts
  // before the text unless it differs earlier.
  const int n = m_searchLength;
  int compared = 0;
  for (int i = 0; i < n; ++i) {
    const int a = i < termLength ? term[i] : 0;
    const int b = m_searchUnits[static_cast<size_t>(i)];
    if (a != b) {
      compared = a - b;
      break;
    }
  }
  if (compared > 0) {
    return false;
  }
  if (compared < 0) {
    return true;
  }
  if (!m_firstMatchSet) {
    m_firstMatch = m_position;
    m_firstMatchSet = true;
  }
  auto* words = static_cast<std::vector<SNonBrokenWordContent>*>(context);
  if (words != nullptr) {
    words->push_back({0, WideFromUtf16Units(term, termLength)});
  }
  return !(m_context != nullptr && m_context->IsTimeToStop());
}

// Decides on one term and returns whether the walk should go on. Without prefix mode the whole
// term must be the beginning of the text; with it, the first minLength units must agree and the
// match is then extended. For the text "kabel" and minLength 3, "kabine" is taken with position 3
// and "kabelrolle" with position 5.
bool CNonBrokenWordsFinder::TakeBrokenWord(const uint16_t* term, int termLength, const uint16_t* search,
                                           int searchLength, int minLength, int maxLength, bool prefixMode,
                                           std::vector<SNonBrokenWordContent>& words) {
  // A term of unsuitable length is passed over without being compared, so it never ends the walk.
  if (termLength < minLength || (!prefixMode && termLength > maxLength)) {
    return true;
  }
  const int n = prefixMode ? minLength : termLength;
  if (n > searchLength) {
    // The text is shorter than the part compared: the term sorts after it
    // when it equals it so far.
    return StringNCompare(term, search, searchLength) < 0;
  }
  const int compared = StringNCompare(term, search, n);
  // Every later term sorts higher still, so none can match. With the text "kabel" and no prefix
  // mode, "kabi" ends the walk after "kab" was taken.
  if (compared > 0) {
    return false;
  }
  if (compared < 0) {
    return true;
  }
  int matched = n;
  if (prefixMode) {
    while (matched < termLength && matched < searchLength && term[matched] != 0 && term[matched] == search[matched]) {
      ++matched;
    }
  }
  words.push_back({matched, WideFromUtf16Units(term, termLength)});
  return true;
}

bool CNonBrokenWordsFinder::PrepareBrokenWordsSearch(const WString& text, int minLength, int maxLength,
                                                     std::vector<uint16_t>& search, uint32_t& offset,
                                                     uint32_t& size) const {
  if (text.empty() || !HasWordsSequence() || minLength < 1) {
    return false;
  }
  // The text is cut to maxLength before folding. A negative maxLength takes nothing, which leaves
  // search empty and refuses the lookup below.
  const size_t take = maxLength < 0 ? 0 : std::min(text.size(), static_cast<size_t>(maxLength));
  FoldToUnits(text.substr(0, take), search);
  if (search.empty()) {
    return false;
  }
  if (m_maxLengths != nullptr && MaxTermLength(search[0]) < minLength) {
    return false;
  }
  GetWordsSectionExtentsByFirstLetter(search[0], offset, size);
  if (size == 0) {
    return false;
  }
  if (size > kChunkBytes) {
    wchar_t line[128];
    std::swprintf(line, 128, L"Words sequence of initial U+%04X not searched: %u bytes", search[0], size);
    ReportLog(kNoticeCode, line);
    return false;
  }
  return true;
}

// Forces the walk through the file even when the shared index could supply the letter's kept
// terms.
void CNonBrokenWordsFinder::FindBrokenWordsByWalk(const WString& text, int minLength, int maxLength, bool prefixMode,
                                                  std::vector<SNonBrokenWordContent>& words) const {
  SearchBrokenWords(text, minLength, maxLength, prefixMode, true, words);
}

void CNonBrokenWordsFinder::FindBrokenWords(const WString& text, int minLength, int maxLength, bool prefixMode,
                                            std::vector<SNonBrokenWordContent>& words) const {
  SearchBrokenWords(text, minLength, maxLength, prefixMode, m_shared == nullptr || m_shared->GetIndex() != m_index,
                    words);
}

void CNonBrokenWordsFinder::SearchBrokenWords(const WString& text, int minLength, int maxLength, bool prefixMode,
                                              bool walk, std::vector<SNonBrokenWordContent>& words) const {
  words.clear();
  std::vector<uint16_t> search;
  uint32_t offset = 0;
  uint32_t size = 0;
  if (!PrepareBrokenWordsSearch(text, minLength, maxLength, search, offset, size)) {
    return;
  }
  const int searchLength = static_cast<int>(search.size());
  if (walk) {
    ScanEntries(offset, size, kReadNonBrokenWords, [&](const uint16_t* term, int termLength) {
      return TakeBrokenWord(term, termLength, search.data(), searchLength, minLength, maxLength, prefixMode, words);
    });
    return;
  }
  // The loader accepts every term, since the kept list must serve later lookups with other texts
  // and lengths. Its result tells GetTerms whether the range was read to the end.
  const CNonBrokenWordsIndex::STerms* terms =
      m_shared->GetTerms(search[0], [this](uint32_t from, uint32_t bytes, CNonBrokenWordsIndex::STerms& loaded) {
        return ScanEntries(from, bytes, kReadNonBrokenWords, [&](const uint16_t* term, int termLength) {
          loaded.Add(term, termLength);
          return true;
        });
      });
  if (terms != nullptr) {
    CNonBrokenWordsIndex::FindBrokenWords(*terms, search.data(), searchLength, minLength, maxLength, prefixMode,
                                          words);
    return;
  }
  // No terms kept (a read failed, as a remote file's may): this click walks
  // the file as it stands, and a later one reads the letter again.
  ScanEntries(offset, size, kReadNonBrokenWords, [&](const uint16_t* term, int termLength) {
    return TakeBrokenWord(term, termLength, search.data(), searchLength, minLength, maxLength, prefixMode, words);
  });
}

int CNonBrokenWordsFinder::GetLongestTermLength(wchar_t initial) const {
  if (!HasWordsSequence()) {
    return 0;
  }
  std::vector<uint16_t> units;
  FoldToUnits(WString(&initial, 1), units);
  if (units.empty()) {
    return 0;
  }
  uint32_t offset = 0;
  uint32_t size = 0;
  GetWordsSectionExtentsByFirstLetter(units[0], offset, size);
  if (size == 0) {
    return 0;
  }
  if (m_maxLengths != nullptr) {
    return MaxTermLength(units[0]);
  }
  // Without a length table this is an upper bound, not a real length: a term cannot have more
  // units than its letter's range, so 60 bytes give 30. The cap follows from the scans, which give
  // up on an entry that does not fit in a full chunk.
  return static_cast<int>(std::min<uint32_t>(size, kChunkBytes) / 2);
}

// ---- Prefix search ---------------------------------------------------------

CWordPrefixSearch::CWordPrefixSearch(CGlossarySearch* search) : CNonBrokenWordsFinder(search, false) {
  // The base is told not to read the length table, because a minimum of 0 switches prefix search
  // off and the table would be read for nothing.
  if (search != nullptr && search->IsAttached()) {
    m_minimumPrefix = search->MinPrefixMatchLength;
    m_parser = search->GetLexicalParser();
    if (m_minimumPrefix != 0) {
      ReadMaxTermLengthsTable(search);
    }
  }
}

void CWordPrefixSearch::AddSearchTermsFromWordsVector(const std::vector<SNonBrokenWordContent>& words, int from,
                                                      CSearchTermSet& terms) {
  for (const SNonBrokenWordContent& w : words) {
    terms.insert(CSearchTerm(kOriginPrefixSearch, w.word, from, from + w.position, 0));
  }
}

bool CWordPrefixSearch::FindWords(const WString& text, int click, CSearchTermSet& terms) const {
  const int n = static_cast<int>(text.size());
  if (n == 0 || m_minimumPrefix == 0 || static_cast<uint32_t>(n) < m_minimumPrefix) {
    return false;
  }
  const int minimum = static_cast<int>(std::min<uint32_t>(m_minimumPrefix, INT32_MAX));
  std::vector<SNonBrokenWordContent> words;
  // A click outside the text means that the whole text is the prefix: all n units must match.
  if (click < 0 || click >= n) {
    FindBrokenWords(text, n, n, true, words);
    AddSearchTermsFromWordsVector(words, 0, terms);
    return true;
  }
  if (m_parser == nullptr) {
    return false;
  }
  WString word;
  int inWord = 0;
  int right = -1;
  int from = 0;
  int clickedTo = 0;
  if (m_parser->GetClickedWord(text, click, word, inWord, nullptr, &right, &from, &clickedTo, false, false) < 0) {
    return false;
  }
  // Tries each word start from the beginning of the text up to the click, so expressions that
  // begin before the clicked word are found too.
  int index = 0;
  while (index >= 0 && index <= click) {
    right = -1;
    from = 0;
    int to = 0;
    if (m_parser->GetClickedWord(text, index, word, inWord, nullptr, &right, &from, &to, false, false) < 0) {
      return false;
    }
    if (from < 0 || from >= n) {
      break;
    }
    // Later starts leave even less text, so the terms gathered so far are the full result.
    if (n - from < minimum) {
      return true;
    }
    if (!word.empty()) {
      // The match has to reach the end of the clicked word. In "red wine glass" with a minimum of
      // 3 and clickedTo 7, the start at 0 requires 8 units, "red wine", and the start at 4
      // requires 4, "wine". The call clears words first, so nothing from an earlier start is added
      // twice.
      FindBrokenWords(text.substr(static_cast<size_t>(from)), std::max(minimum, clickedTo - from + 1), n - from, true,
                      words);
      AddSearchTermsFromWordsVector(words, from, terms);
    }
    // A parser that does not move on would hold the scan for ever.
    if (right <= index) {
      break;
    }
    index = right;
  }
  return true;
}

// ---- Substring search ------------------------------------------------------

CWordSubstringSearch::CWordSubstringSearch(CGlossarySearch* search) : CWordsSequenceIterator(search) {
  if (search != nullptr && search->IsAttached()) {
    m_minimumSubstring = search->MinSubStringMatchLength;
  }
}

bool CWordSubstringSearch::IsWordDelimiter(uint16_t unit) {
  return GlossaryLanguageServices::CDefaultLexicalParser::IsWordSeperator(static_cast<wchar_t>(unit));
}

// Shrinks the range to the complete words inside it and tests what remains against the minimum. In
// "red wine bar", with spaces as delimiters, start 2 and length 7 cover "d wine "; the ends move
// in to 4 and 7, leaving 4 units.
bool CWordSubstringSearch::ContainsCompleteWords(const uint16_t* text, int textLength, int start, int length) const {
  if (start < 0 || start > textLength || length <= 0 || start + length > textLength) {
    return false;
  }
  int s = start;
  int e = start + length - 1;
  if (start > 0) {
    // Starting one unit earlier shows whether the range begins at a word: a delimiter there keeps
    // the first word, anything else skips the rest of the word that was cut. The end is handled
    // the same way in reverse below.
    s = start - 1;
    while (s < textLength && !IsWordDelimiter(text[s])) {
      ++s;
    }
  }
  while (s < textLength && IsWordDelimiter(text[s])) {
    ++s;
  }
  if (s > e) {
    return false;
  }
  if (e < textLength - 1) {
    ++e;
    while (e >= 0 && !IsWordDelimiter(text[e])) {
      --e;
    }
  }
  while (e >= 0 && IsWordDelimiter(text[e])) {
    --e;
  }
  return e - s + 1 >= static_cast<int>(m_minimumSubstring);
}

void CWordSubstringSearch::FindIntersection(const uint16_t* text, int textLength, int click, const uint16_t* term,
                                            int termLength, int& start, int& length) const {
  start = 0;
  length = 0;
  const int k = static_cast<int>(std::min<uint32_t>(m_minimumSubstring, INT32_MAX));
  if (k <= 0 || textLength < k || termLength < k) {
    return;
  }
  // The windows of k units that contain the click and fit in the text. With k 3 and 10 units, a
  // click at 5 gives windows 3 to 5 and a click at 9 gives just 7. A click too far past the end
  // leaves no window.
  const int first = std::max(0, click - k + 1);
  const int last = std::min(click, textLength - k);
  if (first > last) {
    return;
  }
  // The first window (in window order) that the term holds, at its first
  // place in the term.
  int bestWindow = -1;
  int bestAt = -1;
  for (int w = first; w <= last; ++w) {
    const int at = FindUnits(term, termLength, text + w, k);
    if (at >= 0) {
      bestWindow = w;
      bestAt = at;
      break;
    }
  }
  if (bestWindow < 0) {
    return;
  }
  int s = bestWindow;
  int at = bestAt;
  int n = k;
  while (s + n < textLength && at + n < termLength && text[s + n] != 0 && term[at + n] != 0 &&
         text[s + n] == term[at + n]) {
    ++n;
  }
  // Only the first window can grow to the left. For a later one, an equal unit before it would
  // mean that the previous window occurs in the term as well, and that window has already been
  // tried without a match.
  if (bestWindow == first) {
    while (s > 0 && at > 0 && text[s - 1] == term[at - 1]) {
      --s;
      --at;
      ++n;
    }
  }
  start = s;
  // A common part without enough complete words is reported as length 0, which callers take as no
  // match; start is still set.
  length = ContainsCompleteWords(text, textLength, s, n) ? n : 0;
}

bool CWordSubstringSearch::FindWords(const WString& text, int click, CSearchTermSet& terms) const {
  // A negative click asks for terms that contain the whole text. With click 0 just the window at 0
  // is tried, and the match must then extend over all of textLength.
  const bool whole = click < 0;
  if (whole) {
    click = 0;
  }
  if (text.empty() || m_minimumSubstring == 0 || !HasWordsSequence()) {
    return false;
  }
  std::vector<uint16_t> units;
  FoldToUnits(text, units);
  const int textLength = static_cast<int>(units.size());
  std::vector<SSubstringSpan> spans;
  ScanEntries(0, GetSequenceSize(), kReadSubstringSearch, [&](const uint16_t* term, int termLength) {
    if (termLength < static_cast<int>(m_minimumSubstring)) {
      return true;
    }
    int start = 0;
    int length = 0;
    FindIntersection(units.data(), textLength, click, term, termLength, start, length);
    if (whole ? length == textLength : length != 0) {
      // The term is copied because its units lie in the chunk buffer, which the next read
      // overwrites.
      spans.push_back({std::vector<uint16_t>(term, term + termLength), start, length});
    }
    return true;
  });
  for (const SSubstringSpan& span : spans) {
    terms.insert(
        CSearchTerm(kOriginSubstringSearch,
                    WideFromUtf16Units(span.term.data(),
                                       static_cast<int>(span.term.size())),
                    span.start, span.start + span.length - 1, 0));
  }
  // Tells whether the set holds anything now, including terms the caller had already put in it.
  return !terms.empty();
}
