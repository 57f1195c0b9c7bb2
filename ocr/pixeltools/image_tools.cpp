/*
 * Puts the workers for binarising, component extraction, noise filtering, grouping and rotation
 * behind C exports. An export tests its pointers, wraps the caller's image in a bitmap, runs a
 * CImageTools built on the stack and turns the outcome into a status. The block list is handed on
 * by the caller: extraction fills it, and the filter and the grouping then work on the same list.
 * Binarized and RotateImageBlock deliver a new image through out and return 1 or -1, while the
 * list exports return a byte, with 0 for refused input.
 */
#include "ocr/pixeltools/image_tools.h"

#include "ocr/pixeltools/binarize.h"
#include "ocr/pixeltools/bitmap_util.h"
#include "ocr/pixeltools/components.h"
#include "ocr/pixeltools/grouping.h"
#include "ocr/pixeltools/rotate.h"

#include <cstdlib>
#include <memory>

namespace pixeltools {

int32_t CImageTools::DoBin(int16_t) {
  CBinTextLine worker(m_image);
  return worker.DoBinLumenta();
}

uint8_t CImageTools::DoCCViaList(_BLIST& list, int16_t, int16_t, int16_t) {
  CCCList worker(m_image);
  return worker.Extract_Eight_Connected_Components(list);
}

uint8_t CImageTools::DoNoiseFilter(_BLIST& list, uint16_t, uint16_t, int16_t) {
  CRemoveNoiseFilter worker(m_image);
  worker.Noise_Filter_4_Lum(list);
  return 1;
}

uint8_t CImageTools::DoGrouping(_BLIST& list, int32_t) {
  auto grouping = std::make_unique<CGroupingLumenta>(m_image);
  grouping->settings = m_settings;
  grouping->layout = m_layout;
  // The high byte of wCharSet alone forms the group, still in its high position: 0x0612 gives
  // 0x0600. Without settings the group is 0.
  grouping->charSetGroup = m_settings ? static_cast<uint16_t>(m_settings->wCharSet & 0xFF00) : 0;
  return static_cast<uint8_t>(grouping->DoGrouping(list) & 0xFF);
}

CHDBitmap* CImageTools::DoRotateImgBlock(_MYRECT box, int16_t code, CHDBitmap* destination) {
  CRotateImage worker(m_image);
  return worker.RotateImage(box, code, destination);
}

namespace {

CHDBitmap Borrow(const uint8_t* header, const uint8_t* palette, uint8_t* bits) {
  return CHDBitmap(_BITMAPPTR{header, palette, bits});
}

}  // namespace

}  // namespace pixeltools

using namespace pixeltools;

extern "C" int32_t Binarized(void* dib, _BITMAPPTR* out) {
  if (!dib || !out) return -1;
  auto work = std::make_unique<CHDBitmap>(dib);
  if (!work->pHeader) return -1;
  if (work->IsColorImg()) {
    auto grey = std::make_unique<CHDBitmap>();
    if (!grey->Creat(work->pHeader->biWidth, work->pHeader->biHeight, 8)) return -1;
    work->Color2GrayImg(grey.get());
    // The move destroys the bitmap that wrapped dib, so the steps below work on the grey copy.
    work = std::move(grey);
  }
  if (work->IsBWImage()) return work->CopyImage(out) ? 1 : -1;
  // Only 8 bpp is left here; the binariser turns the image into 1 bpp in
  // place, and a failure of it is a failure of the export.
  CImageTools tools(work.get());
  if (tools.DoBin(0) != 1 || !work->IsBWImage()) return -1;
  return work->Gray2BinOutput(out, false) ? 1 : -1;
}

extern "C" uint8_t Extract_Eight_Connected_Components(const uint8_t* header, const uint8_t* palette, uint8_t* bits,
                                                      _BLIST* list) {
  CHDBitmap image = Borrow(header, palette, bits);
  if (!list || !UsableBW(image)) return 0;
  CImageTools tools(&image);
  return tools.DoCCViaList(*list, 0, 0, 0);
}

extern "C" uint8_t Noise_Filter1(const uint8_t* header, const uint8_t* palette, uint8_t* bits, _BLIST* list,
                                 uint16_t width, uint16_t height) {
  CHDBitmap image = Borrow(header, palette, bits);
  if (!list || !UsableBW(image)) return 0;
  CImageTools tools(&image);
  tools.DoNoiseFilter(*list, width, height, 0);
  return 1;
}

extern "C" uint8_t Grouping(const uint8_t* header, const uint8_t* palette, uint8_t* bits, _BLIST* list,
                            SEGMENTATION::_SETTINGS* settings, int32_t layout) {
  CHDBitmap image = Borrow(header, palette, bits);
  if (!list || !settings || !UsableBW(image)) return 0;
  CImageTools tools(&image);
  // Settings and layout travel in the facade's fields, since DoGrouping ignores its integer
  // argument; they have to be set before the call.
  tools.m_settings = settings;
  tools.m_layout = layout;
  return tools.DoGrouping(*list, 0);
}

extern "C" int32_t RotateImageBlock(const uint8_t* header, const uint8_t* palette, uint8_t* bits, _MYRECT box,
                                    int16_t code, _BITMAPPTR* out) {
  CHDBitmap image = Borrow(header, palette, bits);
  if (!out || !UsableBW(image)) return -1;
  CImageTools tools(&image);
  // The new bitmap is taken over by the call even when it fails, so a null result leaves nothing
  // to delete here.
  CHDBitmap* turned = tools.DoRotateImgBlock(box, code, new CHDBitmap());
  if (!turned) return -1;
  // The copy has to be taken before the delete, because out must outlive turned.
  const uint8_t copied = turned->CopyImage(out);
  delete turned;
  return copied ? 1 : -1;
}
