#pragma once

// The classes of the Chinese recognizer builds as the trainer draws them:
// GB 2312 (cocr_sim) and Big5 (cocr_trad), and the word list both the
// trainer and the phrase maker count characters in.

#include "ocr/hanzirec/hanzirec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cjk_train {

inline constexpr char kJiebaDict[] = "/usr/lib/python3/dist-packages/jieba/dict.txt";

// UTF-8 to code points; false for malformed text.
bool DecodeUtf8(std::string_view text, std::u32string* out);
std::string EncodeUtf8(std::u32string_view text);

// The entries of jieba's dict.txt ("word frequency tag" lines); lines that
// are not entries are skipped.
std::vector<std::pair<std::u32string, int64_t>> JiebaWords(std::string_view text);

// Where the classes come from: the jieba word list ranks the simplified
// characters (GB), the training faces rank the supplementary characters
// (Big5).
struct SChineseSources {
  std::string jiebaDict = kJiebaDict;
  std::vector<std::string> fonts;  // PATH[:FACE]
};
void SetChineseSources(const SChineseSources& sources);

// Unicode of each class of the set, through iconv's GB2312 or BIG5-HKSCS,
// with the additional classes chosen as the template file labels them
// (0 for a class no character stands for). False with a reason.
bool GbClassCharacters(std::vector<char32_t>* out, std::string* error);
bool Big5ClassCharacters(std::vector<char32_t>* out, std::string* error);
// The code of a class, the additional classes as the last call above chose
// them.
uint16_t GbTrainCode(int32_t cls);
uint16_t Big5TrainCode(int32_t cls);

// The additional classes of GB: the simplified GB 2312 hanzi whose
// traditional form (traditional[i] for simplified[i], from opencc) differs,
// most frequent first by the summed frequencies of the words holding them
// (ties by code), at most count of them: (simplified code, traditional
// character).
std::vector<std::pair<uint16_t, char32_t>> RankTraditionalForms(
    const std::vector<std::pair<std::u32string, int64_t>>& words, const std::vector<uint16_t>& simplifiedCodes,
    const std::u32string& simplified, const std::u32string& traditional, size_t count);

}  // namespace cjk_train
