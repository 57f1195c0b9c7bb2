/*
 * Builds a dictionary image in memory and reads a written one back over the same structure.
 * SlotOfKey decides where a key lives for both WriteDictionary and LookupExact, so a change to the
 * placing rules makes existing files unsearchable. A slot heads a chain of word records, and a
 * record can head a chain of meanings; the links are absolute 32-bit offsets ended by kNone.
 * Records are appended behind the fixed tables and then linked by patching the slot or the
 * preceding record. Walk and ReadMeanings follow those links under a step limit.
 */
#include "segmentation/dict_writer.h"

#include <algorithm>
#include <map>

namespace seg::format {

namespace {

// A double-byte character after the key makes its last letter run count as a
// unit, as it does inside a sentence.
constexpr const char* kSentinel = "\xA1\xA1";

// Overwrites four bytes in place, low byte first, so offset + 4 must not pass the end of the
// string.
void PutU32(std::string* out, uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    (*out)[offset + static_cast<uint32_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

void AppendU32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// Works on a copy, so the caller's text stays readable. The length does not change, which lets the
// headers store the plain size.
std::string Scrambled(const std::string& text) {
  std::string s = text;
  Decrypt(s.data(), s.size());
  return s;
}

// Appends a word record and its meaning chain; returns the record's offset.
uint32_t AppendRecord(std::string* out, const std::string& key, const std::vector<SDictMeaning>& meanings) {
  const auto offset = static_cast<uint32_t>(out->size());
  // The link to the next record comes first, so a record's offset is also the address that
  // WriteDictionary patches to extend the chain.
  AppendU32(out, kNone);
  // The link is already in out, hence the minus 4. A record at 1000 with a 4-byte key and a
  // 12-byte header gives 1004 + 12 - 4 + 4 = 1016, just behind the key.
  const auto meaning_offset = static_cast<uint32_t>(out->size() + kRecordHeader - 4 + key.size());
  AppendU32(out, meanings.empty() ? kNone : meaning_offset);
  AppendU32(out, static_cast<uint32_t>(key.size()));
  *out += Scrambled(key);
  for (size_t m = 0; m < meanings.size(); ++m) {
    const auto here = static_cast<uint32_t>(out->size());
    const std::string& line = meanings[m].line;
    // Meanings lie back to back, so the next one starts after this header and line. kMeaningHeader
    // must match the 9 bytes written below: link, attribute and length.
    const uint32_t next = m + 1 < meanings.size() ? here + kMeaningHeader + static_cast<uint32_t>(line.size()) : kNone;
    AppendU32(out, next);
    out->push_back(static_cast<char>(meanings[m].attribute));
    AppendU32(out, static_cast<uint32_t>(line.size()));
    *out += Scrambled(line);
  }
  return offset;
}

// Returns true for an empty slot and also when visit ends the walk early; false means a read
// failed or the chain is cyclic. Callers must track their own result in the visitor.
bool Walk(CDictFile& file, uint32_t slot, const std::function<bool(uint32_t, const SRecord&)>& visit) {
  uint32_t head = 0;
  if (!file.ReadU32(slot, &head)) {
    return false;
  }
  const uint32_t limit = MaxChainSteps(file);
  uint32_t steps = 0;
  SRecord r;
  for (uint32_t off = head; off != kNone; off = static_cast<uint32_t>(r.next)) {
    // A damaged link can point backwards, and without this limit the loop would never end.
    if (++steps > limit) {
      file.Fail("cyclic word chain", off);
      return false;
    }
    if (!ReadRecordAt(file, off, &r)) {
      return false;
    }
    if (!visit(off, r)) {
      break;
    }
  }
  return true;
}

// An offset of kNone gives an empty list and true. After a failure the list keeps the meanings
// read so far.
bool ReadMeanings(CDictFile& file, int32_t offset, std::vector<SMeaning>* meanings) {
  meanings->clear();
  const uint32_t limit = MaxChainSteps(file);
  uint32_t steps = 0;
  SMeaning m;
  for (auto off = static_cast<uint32_t>(offset); off != kNone; off = static_cast<uint32_t>(m.next)) {
    if (++steps > limit) {
      file.Fail("cyclic meaning chain", off);
      return false;
    }
    if (!ReadMeaningAt(file, off, &m)) {
      return false;
    }
    meanings->push_back(m);
  }
  return true;
}

}  // namespace

ETable PlaceKey(const std::string& key, int* hashed_bytes) {
  *hashed_bytes = 0;
  // The hash functions take C strings, so a NUL inside the key would cut it short.
  if (key.empty() || key.size() > kMaxKeyBytes || key.find('\0') != std::string::npos) {
    return ETable::kNone;
  }
  const std::string probe = key + kSentinel;
  int l[4] = {};
  GetHashWordLen(probe.c_str(), &l[0], &l[1], &l[2], &l[3]);
  const auto size = static_cast<int>(key.size());
  int units = 0;
  for (const int end : l) {
    // Ends beyond the key belong to the sentinel. For a 6-byte key and ends 2, 4, 6, 8, three
    // units count and 6 bytes are hashed.
    if (end > 0 && end <= size) {
      ++units;
    }
  }
  // With four units the key may run on past the hashed bytes; with fewer, the last unit must end
  // exactly at the key's end.
  if (units == 0 || (units < 4 && l[units - 1] != size)) {
    return ETable::kNone;  // the key does not end on a unit boundary
  }
  *hashed_bytes = l[units - 1];
  return units == 1 ? ETable::kOne : units == 2 ? ETable::kTwo : ETable::kThree;
}

// Keys that share their first four units get the same slot, whatever follows, so a slot alone does
// not identify a key.
uint32_t SlotOfKey(const std::string& key) {
  int n = 0;
  switch (PlaceKey(key, &n)) {
    case ETable::kOne:
      return CreateOneHash(key.c_str(), n, 1);
    case ETable::kTwo:
      return CreateTwoHash(key.c_str(), n, 1);
    case ETable::kThree:
      return CreateThreeHash(key.c_str(), n, 1);
    default:
      return kNone;
  }
}

// Skipped entries do not make the result false; only an oversized image does, and then
// image->special is left untouched. Messages are appended to *error, which is not cleared first.
bool WriteDictionary(std::vector<SDictWord> words, const std::vector<SSpecialWord>& specials,
                     SDictImage* image, std::string* error) {
  // Merge words with the same key, keeping their meanings in order.
  std::map<std::string, std::vector<SDictMeaning>> merged;
  for (SDictWord& w : words) {
    // Creates the entry even for a word without meanings, so such a word still gets a record.
    auto& m = merged[w.key];
    for (SDictMeaning& meaning : w.meanings) {
      const bool repeated = std::any_of(m.begin(), m.end(), [&meaning](const SDictMeaning& have) {
        return have.line == meaning.line && have.attribute == meaning.attribute;
      });
      if (!repeated) {
        m.push_back(std::move(meaning));
      }
    }
  }
  // Holds pointers to the entries of merged, which must not be erased while chains is in use.
  std::map<uint32_t, std::vector<const std::pair<const std::string, std::vector<SDictMeaning>>*>> chains;
  for (const auto& entry : merged) {
    bool fits = true;
    for (const SDictMeaning& m : entry.second) {
      fits = fits && m.line.size() <= kMaxMeaningBytes;
    }
    // One overlong meaning drops the whole key, including its other meanings.
    const uint32_t slot = fits ? SlotOfKey(entry.first) : kNone;
    if (slot == kNone) {
      *error += "skipped a key that cannot be placed: " + entry.first + "\n";
      continue;
    }
    chains[slot].push_back(&entry);
  }
  std::string& out = image->main;
  // Fills all slots with 0xFF bytes, the empty mark; the first record then starts at kTablesEnd.
  out.assign(kTablesEnd, '\xFF');
  for (auto& [slot, chain] : chains) {
    // Descending byte order: longer keys come before their prefixes and a walk
    // can stop at the first key that sorts below the text.
    std::sort(chain.begin(), chain.end(), [](const auto* a, const auto* b) { return a->first > b->first; });
    uint32_t previous = kNone;
    for (const auto* entry : chain) {
      const uint32_t offset = AppendRecord(&out, entry->first, entry->second);
      // The first record goes into the slot, later ones into their predecessor's link. For records
      // at 1000 and 1050, the slot gets 1000, the link at 1000 gets 1050, and the last link stays
      // kNone.
      PutU32(&out, previous == kNone ? slot : previous, offset);
      previous = offset;
    }
  }
  // Maps a slot to the last record of its chain. Special patterns are neither merged nor sorted,
  // so a chain keeps the order of the input.
  std::map<uint32_t, uint32_t> last_special;
  for (const SSpecialWord& s : specials) {
    const uint32_t slot = SCreateOneHash(s.pattern.c_str(), GetSpecHashWordLen(s.pattern.c_str()));
    if (slot == kNone || s.pattern.size() > kMaxKeyBytes) {
      *error += "skipped a special pattern: " + s.pattern + "\n";
      continue;
    }
    const uint32_t offset = AppendRecord(&out, s.pattern, s.senses);
    const auto it = last_special.find(slot);
    PutU32(&out, it == last_special.end() ? slot : it->second, offset);
    last_special[slot] = offset;
  }
  // Offsets were narrowed to 32 bits during layout; a size below kNone proves that none wrapped or
  // equals the end mark.
  if (out.size() >= kNone) {
    *error += "dictionary too large\n";
    return false;
  }
  image->special.clear();
  // A count followed by the used slots in ascending map order, as a binary search needs; three
  // slots make 16 bytes.
  AppendU32(&image->special, static_cast<uint32_t>(last_special.size()));
  for (const auto& entry : last_special) {
    AppendU32(&image->special, entry.first);
  }
  return true;
}

// Stops at the first failure, after visit may already have seen earlier words. The meanings vector
// is reused between calls, so visit must copy what it wants to keep.
bool ForEachWord(CDictFile& file,
                 const std::function<void(int, const std::string&, const std::vector<SMeaning>&)>& visit) {
  struct STable {
    int number;
    uint32_t first;
    uint32_t slots;
  };
  const STable tables[] = {
      {0, 0, kSpecSlots},
      {1, kSpecTableBytes + kOneBase, kOneSlots},
      {2, kSpecTableBytes + kTwoBase, kTwoSlots},
      {3, kSpecTableBytes + kThreeBase, kThreeSlots},
  };
  std::vector<SMeaning> meanings;
  for (const STable& t : tables) {
    for (uint32_t s = 0; s < t.slots; ++s) {
      bool ok = true;
      // Walk reports true when the visitor stops it, so a failed meaning read has to be carried
      // out through ok.
      const bool walked = Walk(file, t.first + s * 4, [&](uint32_t, const SRecord& r) {
        ok = ReadMeanings(file, r.meaning, &meanings);
        if (ok) {
          visit(t.number, std::string(r.key, r.length), meanings);
        }
        return ok;
      });
      if (!walked || !ok) {
        return false;
      }
    }
  }
  return true;
}

// Searches the word tables but not the special-word table. If no record is found, meanings keeps
// its old content.
bool LookupExact(CDictFile& file, const std::string& key, std::vector<SMeaning>* meanings) {
  const uint32_t slot = SlotOfKey(key);
  if (slot == kNone) {
    return false;
  }
  bool found = false;
  int32_t meaning = -1;
  Walk(file, slot, [&](uint32_t, const SRecord& r) {
    // Different keys can share a chain, so length and bytes are both compared; a key that is only
    // a prefix does not match.
    if (r.length == key.size() && key.compare(0, key.size(), r.key, r.length) == 0) {
      found = true;
      meaning = r.meaning;
      return false;
    }
    return true;
  });
  // A record without meanings still counts as found and yields an empty list. A walk that fails
  // before the match leaves found false.
  return found && ReadMeanings(file, meaning, meanings);
}

}  // namespace seg::format
