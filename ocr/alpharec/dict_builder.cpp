// The writer of the word dictionary and a walk over its words, for the tool
// that makes the file and for tests.
#include "ocr/alpharec/dict_builder.h"

#include "platform/files/byte_order.h"
#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kMinWord = 2;
constexpr int32_t kMaxWord = 30;
constexpr uint32_t kHeaderBytes = 4 * 32;

}  // namespace

std::vector<uint8_t> BuildDictionaryImage(const std::vector<std::string>& words, SDictionaryStats* stats) {
  const SAlphaBuild& build = AlphaBuild();
  const SWordFormat format{build.code2Index, build.classCount, build.words.fold, kMaxWord, false};
  return BuildWordImage(words, format, stats);
}

std::vector<uint8_t> BuildWordImage(const std::vector<std::string>& words, const SWordFormat& format,
                                    SDictionaryStats* stats) {
  uint8_t fold[256];
  MakeFoldBytes(format.fold, fold);
  const int32_t longest = std::clamp(format.maxLength, kMinWord, kMaxWord);
  SDictionaryStats local;
  SDictionaryStats& s = stats != nullptr ? *stats : local;
  s = SDictionaryStats{};
  // Per length, the folded words side by side (all of one length) and the
  // index of each one's original, so that duplicates and order follow the
  // fold without a string of its own per word: the Turkish and Russian lists
  // expand to millions of forms.
  std::vector<std::string> folded(kMaxWord + 1);
  std::vector<std::vector<uint32_t>> members(kMaxWord + 1);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.size() < static_cast<size_t>(kMinWord) || word.size() > static_cast<size_t>(longest)) {
      ++s.tooShortOrLong;
      continue;
    }
    const bool known = std::all_of(word.begin(), word.end(), [&format](char c) {
      return format.code2Index[static_cast<uint8_t>(c)] < static_cast<uint32_t>(format.classCount);
    });
    if (!known) {
      ++s.unknownByte;
      continue;
    }
    std::string& bytes = folded[word.size()];
    for (const char c : word) bytes.push_back(static_cast<char>(fold[static_cast<uint8_t>(c)]));
    members[word.size()].push_back(static_cast<uint32_t>(i));
  }
  std::vector<uint8_t> image(kHeaderBytes, 0);
  PutLeU32(image.data() + 4, kHeaderBytes);
  uint32_t offset = 0;
  for (int32_t length = kMinWord; length <= kMaxWord; ++length) {
    const size_t n = static_cast<size_t>(length);
    const char* keys = folded[n].data();
    const auto key = [keys, n](uint32_t k) { return keys + static_cast<size_t>(k) * n; };
    // Positions in the group, in the order of their folded bytes (compared
    // as unsigned bytes, as strings compare); equal ones keep list order.
    std::vector<uint32_t> order(members[n].size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<uint32_t>(k);
    std::stable_sort(order.begin(), order.end(),
                     [&key, n](uint32_t a, uint32_t b) { return std::memcmp(key(a), key(b), n) < 0; });
    PutLeU32(image.data() + 4 * length, offset);
    const char* previous = nullptr;
    for (const uint32_t k : order) {
      if (previous != nullptr && std::memcmp(previous, key(k), n) == 0) {
        ++s.duplicates;
        continue;
      }
      const char* stored = format.storeFolded ? key(k) : words[members[n][k]].data();
      image.insert(image.end(), stored, stored + n);
      offset += static_cast<uint32_t>(length);
      previous = key(k);
      ++s.kept;
    }
  }
  PutLeU32(image.data() + 4 * (kMaxWord + 1), offset);
  return image;
}

std::vector<std::string> DictionaryWords(const uint8_t* data, uint32_t size) {
  std::vector<std::string> out;
  if (!CheckDictionaryImage(data, size, nullptr)) return out;
  const uint32_t area = GetLeU32(data + 4);
  // Only the lengths the check covers: in a build whose words are shorter
  // the later groups are neither checked nor searched.
  const int32_t longest = std::clamp(AlphaBuild().words.maxLength, kMinWord, kMaxWord);
  for (int32_t length = kMinWord; length <= longest; ++length) {
    const uint32_t start = GetLeU32(data + 4 * length), end = GetLeU32(data + 4 * (length + 1));
    for (uint32_t at = start; at < end; at += static_cast<uint32_t>(length)) {
      out.emplace_back(reinterpret_cast<const char*>(data + area + at), static_cast<size_t>(length));
    }
  }
  return out;
}
