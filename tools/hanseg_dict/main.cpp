// hanseg_dict: builds the segmentation dictionaries from the word list, the
// Unihan data and our list of special patterns, and lists or searches a built
// dictionary.
//
//   tvo-hanseg-dict build --words FILE --unihan DIR --patterns FILE --out DIR [--min-freq N]
//   tvo-hanseg-dict dump FILE            every word: table, key, meaning lines
//   tvo-hanseg-dict lookup FILE WORD...  finds each word (bytes in the file's code page)
#include "engine/foundation/files/atomic_file.h"
#include "segmentation/dict_writer.h"
#include "tools/hanseg_dict/dict_sources.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using seg::format::CDictFile;

int Usage() {
  std::fprintf(stderr,
               "usage: tvo-hanseg-dict build --words FILE --unihan DIR --patterns FILE --out DIR [--min-freq N]\n"
               "       tvo-hanseg-dict dump DICTIONARY\n"
               "       tvo-hanseg-dict lookup DICTIONARY WORD...\n");
  return 2;
}

// A reader of the folder sees the old dictionary or the new one, never a
// part of one.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::string error;
  if (!ReplaceFileAtomically(path, bytes.data(), bytes.size(), &error)) {
    std::fprintf(stderr, "tvo-hanseg-dict: %s\n", error.c_str());
    return false;
  }
  return true;
}

int Build(int argc, char** argv) {
  std::string words_path;
  std::string unihan_dir;
  std::string patterns_path;
  std::string out_dir;
  seg::tools::SBuildOptions options;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--words") {
      words_path = value;
    } else if (flag == "--unihan") {
      unihan_dir = value;
    } else if (flag == "--patterns") {
      patterns_path = value;
    } else if (flag == "--out") {
      out_dir = value;
    } else if (flag == "--min-freq") {
      options.min_frequency = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else {
      return Usage();
    }
  }
  if (words_path.empty() || unihan_dir.empty() || patterns_path.empty() || out_dir.empty() || argc % 2 != 0) {
    return Usage();
  }
  std::string error;
  std::vector<seg::tools::SSourceWord> words;
  seg::tools::SUnihan unihan;
  seg::tools::SHandLists lists;
  if (!seg::tools::LoadWordList(words_path, &words, &error) || !seg::tools::LoadUnihan(unihan_dir, &unihan, &error) ||
      !seg::tools::LoadHandLists(patterns_path, &lists, &error)) {
    std::fprintf(stderr, "tvo-hanseg-dict: %s\n", error.c_str());
    return 1;
  }
  struct SOutput {
    seg::tools::ECodePage page;
    const char* main;
    const char* special;
  };
  for (const SOutput& o : {SOutput{seg::tools::ECodePage::kGbk, "hanseg.dat", "scut.dat"},
                           SOutput{seg::tools::ECodePage::kBig5, "hansegb.dat", "scutb.dat"}}) {
    std::vector<seg::format::SDictWord> records;
    std::vector<seg::format::SSpecialWord> specials;
    seg::tools::MakeRecords(o.page, words, unihan, lists, options, &records, &specials);
    seg::format::SDictImage image;
    std::string notes;
    if (!seg::format::WriteDictionary(std::move(records), specials, &image, &notes)) {
      std::fprintf(stderr, "tvo-hanseg-dict: %s", notes.c_str());
      return 1;
    }
    if (!WriteFile(out_dir + "/" + o.main, image.main) || !WriteFile(out_dir + "/" + o.special, image.special)) {
      std::fprintf(stderr, "tvo-hanseg-dict: cannot write into %s\n", out_dir.c_str());
      return 1;
    }
  }
  return 0;
}

std::unique_ptr<CDictFile> OpenOrComplain(const char* path) {
  std::string error;
  auto file = CDictFile::Open(path, &error);
  if (!file) {
    std::fprintf(stderr, "tvo-hanseg-dict: %s\n", error.c_str());
  }
  return file;
}

int Dump(const char* path) {
  auto file = OpenOrComplain(path);
  if (!file) {
    return 1;
  }
  const bool ok = seg::format::ForEachWord(*file, [](int table, const std::string& key, const auto& meanings) {
    std::printf("%d\t%s", table, key.c_str());
    for (const auto& m : meanings) {
      std::printf("\t%s", m.text.c_str());
    }
    std::printf("\n");
  });
  return ok ? 0 : 1;
}

int Lookup(const char* path, int count, char** words) {
  auto file = OpenOrComplain(path);
  if (!file) {
    return 1;
  }
  int missing = 0;
  for (int i = 0; i < count; ++i) {
    std::vector<seg::format::SMeaning> meanings;
    if (!seg::format::LookupExact(*file, words[i], &meanings)) {
      std::printf("%s\tnot found\n", words[i]);
      ++missing;
      continue;
    }
    std::printf("%s", words[i]);
    for (const auto& m : meanings) {
      std::printf("\t%s", m.text.c_str());
    }
    std::printf("\n");
  }
  return missing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  const std::string command = argv[1];
  if (command == "build") {
    return Build(argc, argv);
  }
  if (command == "dump" && argc == 3) {
    return Dump(argv[2]);
  }
  if (command == "lookup" && argc >= 4) {
    return Lookup(argv[2], argc - 3, argv + 3);
  }
  return Usage();
}
