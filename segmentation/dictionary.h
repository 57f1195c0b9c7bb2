// The open dictionary files of one build and the word lookups on them: chain
// walks in the hashed tables, reading a word's meanings, the longest word at a
// position and the check of its parts of speech.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "segmentation/dict_format.h"
#include "segmentation/lookup_caches.h"
#include "segmentation/seg_build.h"
#include "segmentation/word_info.h"

namespace seg::HANSEG_NS {

// Path buffers hold folder + file name + NUL in this many bytes.
inline constexpr size_t kPathBytes = 128;

// Dictionary sets of a lookup.
inline constexpr int kDicMain = 1;
inline constexpr int kDicUser1 = 2;
inline constexpr int kDicUser2 = 4;
inline constexpr int kDicAll = kDicMain | kDicUser1 | kDicUser2;

// The library's open dictionaries (one record per build and process) and what
// is kept of lookups in them. One thread at a time uses a record (hanseg.h).
struct SDictionaries {
  std::unique_ptr<format::CDictFile> bfp;   // main dictionary
  std::unique_ptr<format::CDictFile> sfp;   // special-word slot list
  std::unique_ptr<format::CDictFile> ufp1;  // user dictionaries: never opened by
  std::unique_ptr<format::CDictFile> ufp2;  // the library, searched when set
  // The meaning lines of the main dictionary's index, split once when it is
  // opened (in the index's order), and the index they belong to.
  std::vector<SSplitMeaningLine> main_lines;
  const format::CDictIndex* main_lines_index = nullptr;
  // Emptied whenever the files above are opened, closed or replaced.
  std::unique_ptr<lookup::SLookupCaches> caches = std::make_unique<lookup::SLookupCaches>();
};
SDictionaries& Dicts();

// Opens folder + "hanseg.dat" and folder + "scut.dat" (Big5: "hansegb.dat",
// "scutb.dat"). 1 when both are open; a path too long for its buffer is refused.
int OpenDictFiles(const char* folder);
void CloseDictFiles();
// Makes main and special the open dictionaries, checked as OpenDictFiles
// checks them: 1 when both are usable.
int InstallDictionaries(std::unique_ptr<format::CDictFile> main, std::unique_ptr<format::CDictFile> special);
// Installs files held in memory (tests).
void UseDictionaries(std::unique_ptr<format::CDictFile> main, std::unique_ptr<format::CDictFile> special);

// Visits the records of the chain at slot in file order (key, key length,
// meaning offset) until visit returns false. 1 walked, 0 empty slot, -1 the
// file is corrupt. A template, so that the visit is called directly: the
// special-word matching walks a chain at many positions.
template <typename Visit>
int ForEachInChain(format::CDictFile* file, uint32_t slot, Visit&& visit) {
  if (const format::CDictIndex* index = file->index(); index != nullptr) {
    const auto chain = index->Chain(slot);
    if (chain.empty()) {
      return 0;
    }
    for (const format::SIndexedRecord& r : chain) {
      if (!visit(index->Key(r), r.key_len, r.meaning)) {
        break;
      }
    }
    return 1;
  }
  uint32_t head = 0;
  if (!file->ReadU32(slot, &head)) {
    return -1;
  }
  if (head == format::kNone) {
    return 0;
  }
  const uint32_t limit = format::MaxChainSteps(*file);
  uint32_t steps = 0;
  format::SRecord r;
  for (uint32_t off = head; off != format::kNone; off = static_cast<uint32_t>(r.next)) {
    if (++steps > limit) {
      file->Fail("cyclic word chain", off);
      return -1;
    }
    if (!format::ReadRecordAt(*file, off, &r)) {
      return -1;
    }
    if (!visit(r.key, r.length, r.meaning)) {
      break;
    }
  }
  return 1;
}


// The index whose key fingerprints tell that a lookup in the open
// dictionaries would find nothing: the main dictionary's, when no user
// dictionary is searched too; null when that cannot be told.
const format::CDictIndex* TableFilter();
// False when no word of the table of one, two or three units (table 1, 2 or
// 3) of filter can start the text whose BytePrefix is text8, so that its
// lookups would find nothing; true whenever that cannot be told.
inline bool TableMayMatch(const format::CDictIndex* filter, int table, uint64_t text8) {
  return filter == nullptr || filter->MayMatchTable(table - 1, text8);
}

// FindlongWordWithThreeHash, FindlongWordWithTwoHash or FindlongWordWithOneHash
// (table 3, 2 or 1) at text with its first n bytes hashed. filter is what
// TableFilter returned and text8 the BytePrefix of text: with a filter the
// main dictionary's index is walked directly; callers test TableMayMatch
// for the table first, so the walk does not test it again.
int FindInTable(int table, const char* text, int n, uint64_t text8, const format::CDictIndex* filter, int flags,
                SENONEWORD* info, int* length, uint8_t* attribute);

int GetWordAllMeaning(format::CDictFile* file, int32_t offset, SENONEWORD* info, uint8_t* attribute);
// Appends every meaning text of the chain to buffer, each followed by CR LF.
int GetWordAllMean(format::CDictFile* file, int32_t offset, std::string* buffer);
int MatchWord(const char* text, SENONEWORD* info, int* length, uint32_t slot, format::CDictFile* file,
              uint8_t* attribute);
int MatchWordOneHash(const char* text, SENONEWORD* info, int* length, uint32_t slot,
                     format::CDictFile* file, uint8_t* attribute, int max_length);
int FindlongWordWithThreeHash(const char* text, SENONEWORD* info, uint32_t slot, int* length, int flags,
                              uint8_t* attribute);
int FindlongWordWithTwoHash(const char* text, SENONEWORD* info, uint32_t slot, int* length, int flags,
                            uint8_t* attribute);
int FindlongWordWithOneHash(const char* text, SENONEWORD* info, uint32_t slot, int* length, int flags,
                            uint8_t* attribute, int max_length);
// Byte offset of the entry equal to key between the byte offsets low and high.
int32_t biSearch(format::CDictFile* file, int32_t low, int32_t high, int32_t key, int32_t* position);
int FindMostLongFitWord(const char* text, int flags, int* length, int code, uint8_t mode,
                        std::string* result, uint8_t* attribute);
// The same for a word that has a line matching any of the codes.
int FindMostLongFitWordOf(const char* text, int flags, int* length, std::initializer_list<int> codes,
                          uint8_t mode, std::string* result, uint8_t* attribute);
int FindSpecAttrInMem(const char* lines, int code, uint8_t mode, std::string* result);

}  // namespace seg::HANSEG_NS
