// The writer of the word dictionary and a walk over its words, for the tool
// that makes the file and for tests.
#include "ocr/alpharec/dict_builder.h"

#include "platform/files/byte_order.h"
#include "ocr/alpharec/steps.h"

#include <algorithm>

namespace {

constexpr int32_t kMinWord = 2;
constexpr int32_t kMaxWord = 30;
constexpr uint32_t kHeaderBytes = 4 * 32;

std::string Folded(const std::string& word, const uint8_t* fold) {
  std::string out = word;
  for (char& c : out) c = static_cast<char>(fold[static_cast<uint8_t>(c)]);
  return out;
}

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
  // Per length: (folded, original) so that duplicates and order follow the fold.
  std::vector<std::vector<std::pair<std::string, std::string>>> groups(kMaxWord + 1);
  for (const std::string& word : words) {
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
    const std::string folded = Folded(word, fold);
    groups[word.size()].emplace_back(folded, format.storeFolded ? folded : word);
  }
  std::vector<uint8_t> image(kHeaderBytes, 0);
  PutLeU32(image.data() + 4, kHeaderBytes);
  uint32_t offset = 0;
  for (int32_t length = kMinWord; length <= kMaxWord; ++length) {
    auto& group = groups[static_cast<size_t>(length)];
    std::stable_sort(group.begin(), group.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    PutLeU32(image.data() + 4 * length, offset);
    const std::string* previous = nullptr;
    for (const auto& entry : group) {
      if (previous != nullptr && *previous == entry.first) {
        ++s.duplicates;
        continue;
      }
      image.insert(image.end(), entry.second.begin(), entry.second.end());
      offset += static_cast<uint32_t>(length);
      previous = &entry.first;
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
