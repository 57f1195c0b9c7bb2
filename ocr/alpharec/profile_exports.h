#pragma once

// The profile functions of the cutting steps, exported without a suffix by
// the builds whose hosts bind them so (the English and the Russian library,
// each using its own). Included by one export source of each such library.

#include "ocr/alpharec/steps.h"

#include <cstdint>

#define ALPHAREC_EXPORT __attribute__((visibility("default")))

extern "C" {

ALPHAREC_EXPORT void UpProfileProjection(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  UpProfileProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void DownProfileProjection(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  DownProfileProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void HProjection(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  HProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void VProjection(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  VProjection_grr(image, width, height, out);
}
ALPHAREC_EXPORT void HContourProfile(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  HContourProfile_grr(image, width, height, out);
}
ALPHAREC_EXPORT void VContourProfile(const uint8_t* image, int16_t width, int16_t height, uint16_t* out) {
  VContourProfile_grr(image, width, height, out);
}

}  // extern "C"
