// Opens a damaged dictionary pair from disk and segments a few lines with it,
// once per build of the segmenter (the Big5 build reads "hansegb.dat" and
// "scutb.dat", laid out alike).
//
// Input: a mode byte, then
//   mode 0: edits of a small well-formed pair, each
//           [target u8][offset u24 LE][length u8][bytes]; target bit 0 picks
//           "scut.dat" over "hanseg.dat", bit 1 aims the offset at the word
//           records behind the hash tables of "hanseg.dat";
//   mode 1: the whole "scut.dat" (with the well-formed "hanseg.dat");
//   mode 2: the whole "hanseg.dat" (with the well-formed "scut.dat").
// The main dictionary's hash tables alone take some 300 KB, so edits reach the
// interesting parts of it where raw bytes from the fuzzer could not.
#include "engine/foundation/utils/byte_order.h"
#include "segmentation/line_split.h"
#include "segmentation/test_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace impl = seg::HANSEG_NS;

const seg::format::SDictImage& BaseImage() {
  static const seg::format::SDictImage image =
      seg::test::BuildTestDictionary(seg::test::FixtureWords(), seg::test::FixtureSpecials());
  return image;
}

// A private folder for the two files, removed when the process ends.
class CTempFolder {
 public:
  CTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hanseg_fuzz_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    path_ = pattern + "/";  // the dictionary folder ends with the path separator
  }
  ~CTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& Folder() {
  static const CTempFolder folder;
  return folder.path();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ApplyEdits(const uint8_t* data, size_t size, std::string* main, std::string* special) {
  size_t at = 0;
  while (size - at >= 5) {
    const uint8_t target = data[at];
    const auto offset = static_cast<uint32_t>(GetLeN(data + at + 1, 3));
    const size_t length = data[at + 4];
    at += 5;
    std::string& file = (target & 1) != 0 ? *special : *main;
    size_t base = 0;
    if ((target & 1) == 0 && (target & 2) != 0 && file.size() > seg::format::kTablesEnd) {
      base = seg::format::kTablesEnd;
    }
    if (file.size() <= base) {
      return;
    }
    const size_t to = base + offset % (file.size() - base);
    for (size_t i = 0; i < length && at < size && to + i < file.size(); ++i) {
      file[to + i] = static_cast<char>(data[at++]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  std::string main = BaseImage().main;
  std::string special = BaseImage().special;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: ApplyEdits(data + 1, size - 1, &main, &special); break;
    case 1: special = rest; break;
    default: main = rest; break;
  }
  WriteFile(Folder() + (seg::test::kBig5 ? "hansegb.dat" : "hanseg.dat"), main);
  WriteFile(Folder() + (seg::test::kBig5 ? "scutb.dat" : "scut.dat"), special);
  if (impl::OpenDict(Folder().c_str()) == 1) {
    static const std::vector<std::string> lines = {
        seg::test::T("中华人民共和国的北京大学研究生在家里实现了科学研究"),
        seg::test::T("今天是星期3，我们11年11月开会，价格12元，第11个"),
        seg::test::T("你好，中国人！11:11 num_idiom 14 吃红书"),
    };
    for (const std::string& line : lines) {
      std::vector<LEXICAL> out(64, LEXICAL{'2', nullptr});
      int count = 0;
      impl::TransHanseg(line.c_str(), out.data(), static_cast<int>(out.size()), &count);
      for (LEXICAL& entry : out) {
        impl::free_lexical(&entry);
      }
    }
  }
  impl::CloseDict();
  return 0;
}
