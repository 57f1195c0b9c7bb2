// Recognizes arbitrary 1-bit images with the Greek build of the engine, with
// the English one when ALPHAREC_LINE_FUZZ_ENGLISH is set, with the Russian
// one when ALPHAREC_LINE_FUZZ_RUSSIAN is set, with the Western European
// one when ALPHAREC_LINE_FUZZ_WESTERN is set, with the Turkish one when
// ALPHAREC_LINE_FUZZ_TURKISH is set, or with the Eastern European one when
// ALPHAREC_LINE_FUZZ_EASTERN is set.
//
// Input: the width and height of the image record (signed 32-bit little-endian,
// as in the bitmap information header), a call byte, then the bits, rows
// bottom-up with the row stride that follows from the width. Sizes above
// 320 x 96 are folded into that range so that runs stay fast; zero and negative
// sizes are passed on as they are and must be refused. Bits the input lacks are
// paper. The Western and Eastern European builds read one more byte after
// the call byte: its low four bits are the country (0 to 15), in place of
// the subset.
//
// The library is started once and the caller-owned engine record is made
// once; each input only builds its own block list, so that an input costs
// the recognition of its image and nothing more. Small dictionaries made
// from the words below are set after the start, so that the steps that
// look words up (merges and cuts by dictionary, the script and case
// decisions, the spell checks) run as they do with the real files.
#include "platform/files/byte_order.h"
#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/steps.h"

#if defined(ALPHAREC_LINE_FUZZ_ENGLISH)
#include "ocr/alpharec/english_dict_builder.h"
#include "ocr/alpharec/english_spell.h"
#else
#include "engine/foundation/strings/code_page.h"
#include "ocr/alpharec/dict_builder.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

int32_t Fold(int32_t value, int32_t limit) {
  return value > limit ? 1 + value % limit : value;
}

// Latin words both builds know, with the letters the recognizers confuse.
const char* const kLatinWords[] = {
    "the", "and", "mail", "example", "com", "net", "www", "info", "house", "water", "modern", "walk",
    "stuff", "little", "million", "minimum", "rain", "corn", "clean", "dim", "will", "ill", "lid", "old",
    "one", "zero", "table", "apple", "McMahon", "LPNs", "Bill", "bill", "cat", "hello",
};

#if !defined(ALPHAREC_LINE_FUZZ_ENGLISH)
// A word in a code page's bytes, as the dictionary stores it.
std::string ToCodePage(uint32_t codePage, const wchar_t* text) {
  char out[64] = {};
  const int written = WideCharToMultiByte(codePage, 0, text, -1, out, sizeof(out), nullptr, nullptr);
  return written > 1 ? std::string(out, static_cast<size_t>(written - 1)) : std::string();
}
#endif

#if defined(ALPHAREC_LINE_FUZZ_ENGLISH)

bool SetDictionaries() {
  static const std::vector<uint8_t> words = [] {
    std::vector<std::string> list(std::begin(kLatinWords), std::end(kLatinWords));
    return BuildEnglishWordImage(list, nullptr);
  }();
  static const std::vector<uint8_t> spell = [] {
    std::vector<SSpellEntry> entries;
    for (const char* w : kLatinWords) entries.push_back({w, 15});
    return BuildSpellImage(entries, nullptr);
  }();
  SetDictionaryImage(words.data(), static_cast<uint32_t>(words.size()));
  alpharec_en::SetSpellDictionary(spell.data(), static_cast<uint32_t>(spell.size()));
  return true;
}

#elif defined(ALPHAREC_LINE_FUZZ_RUSSIAN)

// Russian words (code page 1251 in the dictionary), with yo, capitals and
// the letters the Latin ones look like.
const wchar_t* const kRussianWords[] = {
    L"и", L"от", L"да", L"счёт", L"счет", L"ёлка", L"йод", L"мягких", L"съешь", L"текст", L"почта", L"сайт",
    L"мир", L"привет", L"жук", L"шар", L"щи", L"сыр", L"быть", L"въезд", L"эхо", L"юла", L"яма",
};

bool SetDictionaries() {
  static const std::vector<uint8_t> words = [] {
    std::vector<std::string> list(std::begin(kLatinWords), std::end(kLatinWords));
    for (const wchar_t* w : kRussianWords) list.push_back(ToCodePage(1251, w));
    return BuildDictionaryImage(list, nullptr);
  }();
  SetDictionaryImage(words.data(), static_cast<uint32_t>(words.size()));
  return true;
}

#elif defined(ALPHAREC_LINE_FUZZ_WESTERN)

// Western European words (code page 1252 in the dictionary, small letters as
// the country files store them).
const wchar_t* const kWesternWords[] = {
    L"été", L"où", L"ça", L"größe", L"für", L"öl", L"jürgen", L"città", L"però", L"mañana", L"señor",
    L"não", L"obrigação", L"år", L"øl", L"hände", L"über", L"français", L"naïve", L"straße",
    // Words the case pass and the spell check's confusions reach (rn for m,
    // cl for d, one letter for another), and the company form left alone.
    L"gmbh", L"modern", L"maison", L"modo", L"ciudad", L"élève", L"hélène", L"vous", L"êtes",
};

bool SetDictionaries() {
  static const std::vector<uint8_t> words = [] {
    std::vector<std::string> list(std::begin(kLatinWords), std::end(kLatinWords));
    for (const wchar_t* w : kWesternWords) list.push_back(ToCodePage(1252, w));
    const SAlphaBuild& build = AlphaBuild();
    const SWordFormat format{build.code2Index, build.classCount, build.words.fold, build.words.maxLength, true};
    return BuildWordImage(list, format, nullptr);
  }();
  SetDictionaryImage(words.data(), static_cast<uint32_t>(words.size()));
  return true;
}

#elif defined(ALPHAREC_LINE_FUZZ_TURKISH) || defined(ALPHAREC_LINE_FUZZ_EASTERN)

// Turkish words (code page 1254) or words of the Eastern European languages
// (code page 1250), in small letters as the dictionary tool stores them; the
// Turkish ones with the spellings of their capitalised forms.
#if defined(ALPHAREC_LINE_FUZZ_TURKISH)
constexpr uint32_t kCodePage = 1254;
const wchar_t* const kOwnWords[] = {
    L"iyi", L"ıyi", L"ıyı", L"kitap", L"kıtap", L"şişli", L"şışlı", L"gün", L"çok", L"öğretmen", L"ırmak",
    L"irmak", L"ağaç", L"ülke", L"dört", L"için", L"ıçın", L"masa", L"ev",
};
#else
constexpr uint32_t kCodePage = 1250;
const wchar_t* const kOwnWords[] = {
    L"żółw", L"może", L"gęślą", L"jaźń", L"győr", L"ősz", L"és", L"űr", L"žluťoučký", L"kůň", L"úpěl",
    L"ťava", L"uşor", L"ţară", L"ľad", L"đak", L"ćevap", L"zielony", L"müller", L"straße",
};
#endif

bool SetDictionaries() {
  static const std::vector<uint8_t> words = [] {
    std::vector<std::string> list(std::begin(kLatinWords), std::end(kLatinWords));
    for (const wchar_t* w : kOwnWords) list.push_back(ToCodePage(kCodePage, w));
    const SAlphaBuild& build = AlphaBuild();
    const SWordFormat format{build.code2Index, build.classCount, build.words.fold, build.words.maxLength, true};
    return BuildWordImage(list, format, nullptr);
  }();
  SetDictionaryImage(words.data(), static_cast<uint32_t>(words.size()));
  return true;
}

#else

// Greek words (code page 1253 in the dictionary), with accents, capitals
// and the letters the Latin ones look like.
const wchar_t* const kGreekWords[] = {
    L"και", L"ΚΑΙ", L"το", L"του", L"στο", L"σπίτι", L"καλημέρα", L"ευχαριστώ", L"ήλιος", L"Αθήνα", L"πόλη",
    L"νερό", L"ψωμί", L"φίλος", L"γράμμα", L"ΟΧΙ", L"επιδίωξαν", L"ταμείων", L"χέρσωσαν", L"αποδείξουν", L"μένω",
    L"είναι",
};

bool SetDictionaries() {
  static const std::vector<uint8_t> words = [] {
    std::vector<std::string> list(std::begin(kLatinWords), std::end(kLatinWords));
    for (const wchar_t* w : kGreekWords) list.push_back(ToCodePage(1253, w));
    return BuildDictionaryImage(list, nullptr);
  }();
  SetDictionaryImage(words.data(), static_cast<uint32_t>(words.size()));
  return true;
}

#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(ALPHAREC_LINE_FUZZ_WESTERN)
  static const bool started = EngineCtlIniCountry(2) == 1 && SetDictionaries();
  constexpr size_t kHead = 10;
#elif defined(ALPHAREC_LINE_FUZZ_EASTERN)
  static const bool started = EngineCtlIni() == 1 && SetDictionaries();
  constexpr size_t kHead = 10;
#else
  static const bool started = EngineCtlIni() == 1 && SetDictionaries();
  constexpr size_t kHead = 9;
#endif
  if (!started || size < kHead) {
    return 0;
  }
  const int32_t width = Fold(static_cast<int32_t>(GetLeU32(data)), 320);
  const int32_t height = Fold(static_cast<int32_t>(GetLeU32(data + 4)), 96);
  const uint8_t call = data[8];
#if defined(ALPHAREC_LINE_FUZZ_WESTERN) || defined(ALPHAREC_LINE_FUZZ_EASTERN)
  const int16_t subset = static_cast<int16_t>(data[9] & 0x0F);
#else
  const int16_t subset = static_cast<int16_t>((call >> 4) & 0x03);
#endif
  data += kHead;
  size -= kHead;

  uint8_t header[40] = {};
  std::memcpy(header + 4, &width, 4);
  std::memcpy(header + 8, &height, 4);
  const size_t rowBytes = width > 0 ? ImageRowBytes(width) : 4;
  const size_t rows = height > 0 ? static_cast<size_t>(height) : 1;
  std::vector<uint8_t> bits(rowBytes * rows, 0xFF);
  std::memcpy(bits.data(), data, size < bits.size() ? size : bits.size());
  _BITMAPPTR image{header, nullptr, bits.data()};

  const int16_t flags = static_cast<int16_t>(call & 0x0F);
  switch (call >> 6) {
    case 0: {
      std::vector<int16_t> result(1 + 5 * 256);
      EngineGetResult(image, result.data(), flags, subset);
      break;
    }
    case 1: {
      std::vector<uint8_t> result(64);
#if defined(ALPHAREC_LINE_FUZZ_WESTERN)
      EngineGetWholeCharResult(image, result.data(), 0, flags, subset);
#else
      EngineGetCharResult(image, result.data(), flags, subset);
#endif
      break;
    }
    default: {
      static _OCRENGINE engine{};
      static const bool made = InitialOcrEngine_grr(&engine) == 1;
      if (!made) {
        break;
      }
      _BLIST_GRR list;
      std::memset(static_cast<void*>(&list), 0, sizeof(list));
      if ((call >> 6) == 2) {
        EngineRecogLine(&engine, &image, &list, flags, subset);
        _BNODE* line = list.GetHead() != nullptr ? list.GetHead()->child : nullptr;
        if (line != nullptr && line->child != nullptr) {
          EngineRecogCharN(&engine, line->child, flags, subset);
        }
      } else {
        EngineRecogChar(&engine, &image, &list, flags, subset);
      }
      EngineFreeBlist(&list);
      break;
    }
  }
  return 0;
}
