// Speed of the image tools on one core, side by side with Leptonica on the
// same images: 8-connected component extraction against pixConnCompBB,
// binarisation of grey 2000 x 96 lines beside pixSauvolaBinarize, and the
// whole 1-bpp path of a line (components, noise filter, grouping).

#include "ocr/pixeltools/bitmap_util.h"
#include "ocr/shared/pixeltools_records.h"
#include "testsupport/linerender/line_renderer.h"

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Times pixeltools and Leptonica on one shared page, rendered on first use and kept for the whole
// run. Page() stores the coverage and packs it into two DIBs for pixeltools, while LeptonicaPage()
// turns the same coverage into a PIX, so both sides must use the same ink threshold and grey
// formula to stay comparable. Each benchmark counts one page per iteration as one item.
constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 96;

// One rendered line with parts of its neighbours, placed on a 2000 x 96
// page: the coverage (0 paper .. 255 ink, rows bottom-up) and its 1-bpp form.
struct SPage {
  std::vector<uint8_t> coverage;
  std::vector<uint8_t> dib1;  // packed 1-bpp DIB
  std::vector<uint8_t> dib8;  // packed 8-bpp DIB, light paper
};

// The static local is built by the first call and never replaced, so pointers into its vectors
// stay valid until the program ends.
const SPage& Page() {
  static const SPage page = [] {
    SPage p;
    linerender::CLineRenderer renderer;
    linerender::SLineImage line;
    std::string error;
    linerender::SRenderOptions o;
    o.pixelSize = 40;
    o.above = U"the line above shows its lower half in the camera window of the pen scanner";
    o.below = U"and the line below shows its upper half, as a pen scanner sees both of them";
    o.neighbourExtent = 18;
    o.blur = 0.6;
    o.noise = 0.05;
    if (!renderer.Open("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0, &error) ||
        !renderer.Render(U"A scanned line of printed text, read by the pen scanner from left to right, with "
                         U"punctuation, digits 0123456789 and (brackets).",
                         o, &line, &error)) {
      std::fprintf(stderr, "pixeltools_bench: %s\n", error.c_str());
      std::exit(1);
    }
    p.coverage.assign(static_cast<size_t>(kWidth) * kHeight, 0);
    // Centres the line. A taller line gives a negative dy and loses rows at both ends: at height
    // 120, dy is -12 and rows 12 to 107 are kept.
    const int32_t dy = (kHeight - line.height) / 2;
    for (int32_t y = 0; y < kHeight; ++y) {
      const int32_t sy = y - dy;
      if (sy < 0 || sy >= line.height) continue;
      for (int32_t x = 0; x < std::min(kWidth, line.width); ++x)
        p.coverage[static_cast<size_t>(y) * kWidth + x] = line.coverage[static_cast<size_t>(sy) * line.width + x];
    }
    const uint32_t s1 = pixeltools::RowBytes(1, kWidth), s8 = pixeltools::RowBytes(8, kWidth);
    // Starting from all ones makes every pixel paper and palette entry 1 white. Only entry 0 then
    // has to be blacked and only ink bits cleared. The bits start at 48, after the 40-byte header
    // and two 4-byte palette entries.
    p.dib1.assign(48 + static_cast<size_t>(s1) * kHeight, 0xFF);
    p.dib8.assign(40 + 1024 + static_cast<size_t>(s8) * kHeight, 0);
    pixeltools::BITMAPINFOHEADER h{40, kWidth, kHeight, 1, 1, 0, s1 * kHeight, 0, 0, 2, 0};
    std::memcpy(p.dib1.data(), &h, 40);
    std::memset(p.dib1.data() + 40, 0, 4);
    h.biBitCount = 8, h.biSizeImage = s8 * kHeight, h.biClrUsed = 256;
    std::memcpy(p.dib8.data(), &h, 40);
    // Entry i becomes grey level i. Three bytes are set because the fourth is reserved and stays
    // 0.
    for (int i = 0; i < 256; ++i) std::memset(p.dib8.data() + 40 + 4 * i, i, 3);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint8_t c = p.coverage[static_cast<size_t>(y) * kWidth + x];
        // Paper becomes 240 and full ink 40; coverage 128 gives 240 - 100 = 140.
        p.dib8[40 + 1024 + static_cast<size_t>(y) * s8 + x] = static_cast<uint8_t>(240 - c * 200 / 255);
        // The leftmost pixel is the highest bit of its byte: x = 10 clears mask 0x20 in byte 1.
        if (c >= 128) p.dib1[48 + static_cast<size_t>(y) * s1 + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
      }
    }
    return p;
  }();
  return page;
}

// The same page for Leptonica: 1 bpp with 1 = ink, and 8 bpp grey; rows top-down.
PIX* LeptonicaPage(int32_t depth) {
  const SPage& p = Page();
  PIX* pix = pixCreate(kWidth, kHeight, depth);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // Flips the rows, since coverage is bottom-up: y = 0 reads row 95.
      const uint8_t c = p.coverage[static_cast<size_t>(kHeight - 1 - y) * kWidth + x];
      if (depth == 1) {
        // pixCreate clears the image to 0, which is paper at this depth, so only ink needs
        // setting.
        if (c >= 128) pixSetPixel(pix, x, y, 1);
      } else {
        pixSetPixel(pix, x, y, static_cast<l_uint32>(240 - c * 200 / 255));
      }
    }
  }
  return pix;
}

const uint8_t* Header1() { return Page().dib1.data(); }
const uint8_t* Palette1() { return Page().dib1.data() + 40; }
// Points into the shared page, so a write through it would change the input of later iterations.
uint8_t* Bits1() { return const_cast<uint8_t*>(Page().dib1.data()) + 48; }

void BM_Components_Pixeltools(benchmark::State& state) {
  pixeltools::_BLIST list{};
  list.Constructor(1000, 500);
  size_t components = 0;
  for (auto _ : state) {
    Extract_Eight_Connected_Components(Header1(), Palette1(), Bits1(), &list);
    // Read before the loop below hands the groups back, which empties the list for the next
    // iteration.
    components = list.dwChars;
    while (list.pHead) list.ReturnGroup(list.pHead);
  }
  list.Destructor();
  state.counters["components"] = static_cast<double>(components);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Components_Pixeltools);

void BM_Components_LeptonicaConnCompBB8(benchmark::State& state) {
  PIX* pix = LeptonicaPage(1);
  size_t components = 0;
  for (auto _ : state) {
    BOXA* boxa = pixConnCompBB(pix, 8);
    components = static_cast<size_t>(boxaGetCount(boxa));
    boxaDestroy(&boxa);
  }
  pixDestroy(&pix);
  state.counters["components"] = static_cast<double>(components);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Components_LeptonicaConnCompBB8);

void BM_Binarize_Pixeltools(benchmark::State& state) {
  // A private copy supplies the writable pointer and keeps the shared page out of reach.
  std::vector<uint8_t> dib = Page().dib8;
  for (auto _ : state) {
    _BITMAPPTR out{};
    if (Binarized(dib.data(), &out) != 1) state.SkipWithError("Binarized failed");
    // Each iteration frees its own result, through the header pointer.
    std::free(const_cast<uint8_t*>(out.header));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Binarize_Pixeltools);

void BM_Binarize_LeptonicaSauvola(benchmark::State& state) {
  PIX* pix = LeptonicaPage(8);
  for (auto _ : state) {
    PIX* bin = nullptr;
    // Half-width 7 means a 15 x 15 window. The null arguments skip the mean, deviation and
    // threshold images.
    pixSauvolaBinarize(pix, 7, 0.34f, 1, nullptr, nullptr, nullptr, &bin);
    pixDestroy(&bin);
  }
  pixDestroy(&pix);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Binarize_LeptonicaSauvola);

// The 1-bpp path of one line as the pipeline runs it: a fresh block list,
// components, the noise filter and grouping into the scanned line.
void BM_OneBitPath_Pixeltools(benchmark::State& state) {
  SEGMENTATION::_SETTINGS settings{};
  settings.wCharSet = 0x0600;
  size_t kept = 0;
  for (auto _ : state) {
    // Built inside the loop, so setting up and releasing the list is part of the measured time.
    pixeltools::_BLIST list{};
    list.Constructor(1000, 500);
    Extract_Eight_Connected_Components(Header1(), Palette1(), Bits1(), &list);
    Noise_Filter1(Header1(), Palette1(), Bits1(), &list, 0, 0);
    Grouping(Header1(), Palette1(), Bits1(), &list, &settings, 17);
    // Must be read before Destructor releases the list.
    kept = list.dwChars;
    list.Destructor();
  }
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneBitPath_Pixeltools);

}  // namespace

BENCHMARK_MAIN();
