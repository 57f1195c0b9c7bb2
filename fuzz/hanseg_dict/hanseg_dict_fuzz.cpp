// Opens a damaged dictionary pair and segments a few lines with it, once per
// build of the segmenter (the Big5 build reads "hansegb.dat" and "scutb.dat",
// laid out alike). The pair is checked and installed from memory exactly as
// OpenDict does after reading the files, so no input touches the disk; the
// well-formed pair is built once, and what an input changed in it is put
// back before the next.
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
#include "platform/files/byte_order.h"
#include "segmentation/dictionary.h"
#include "segmentation/line_split.h"
#include "segmentation/test_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace impl = seg::HANSEG_NS;

const seg::format::SDictImage& BaseImage() {
  static const seg::format::SDictImage image =
      seg::test::BuildTestDictionary(seg::test::FixtureWords(), seg::test::FixtureSpecials());
  return image;
}

// The byte ranges an input changed in "hanseg.dat", put back from the base
// image before the next input.
struct SEdit {
  size_t at;
  size_t length;
};

void ApplyEdits(const uint8_t* data, size_t size, std::string* main, std::string* special,
                std::vector<SEdit>* main_edits) {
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
    size_t i = 0;
    for (; i < length && at < size && to + i < file.size(); ++i) {
      file[to + i] = static_cast<char>(data[at++]);
    }
    if (&file == main) {
      main_edits->push_back(SEdit{to, i});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // The two images live across inputs. The 300 KB of "hanseg.dat" are
  // copied whole only after an input replaced them; after edits only the
  // edited bytes are put back, so that an input costs its own work.
  static std::string main;
  static std::string special;
  static std::vector<SEdit> main_edits;
  static bool main_replaced = true;
  const std::string& base_main = BaseImage().main;
  if (main_replaced) {
    main.assign(base_main);
  } else {
    for (const SEdit& edit : main_edits) {
      main.replace(edit.at, edit.length, base_main, edit.at, edit.length);
    }
  }
  main_edits.clear();
  main_replaced = false;
  special.assign(BaseImage().special);
  const char* rest = reinterpret_cast<const char*>(data) + 1;
  switch (data[0] % 3) {
    case 0: ApplyEdits(data + 1, size - 1, &main, &special, &main_edits); break;
    case 1: special.assign(rest, size - 1); break;
    default:
      main.assign(rest, size - 1);
      main_replaced = true;
      break;
  }
  const std::string_view main_view = main;
  const std::string_view special_view = special;
  if (impl::InstallDictionaries(seg::format::CDictFile::FromView(main_view, "hanseg.dat"),
                                seg::format::CDictFile::FromView(special_view, "scut.dat")) == 1) {
    static const std::vector<std::string> lines = {
        seg::test::T("中华人民共和国的北京大学研究生在家里实现了科学研究"),
        seg::test::T("今天是星期3，我们11年11月开会，价格12元，第11个"),
        seg::test::T("你好，中国人！11:11 num_idiom 14 吃红书"),
    };
    static std::vector<LEXICAL> out(64, LEXICAL{'2', nullptr});
    for (const std::string& line : lines) {
      int count = 0;
      impl::TransHanseg(line.c_str(), out.data(), static_cast<int>(out.size()), &count);
      for (LEXICAL& entry : out) {
        impl::free_lexical(&entry);
        entry.word = nullptr;
      }
    }
  }
  // The views end with this input: nothing may keep them.
  impl::CloseDictFiles();
  return 0;
}
