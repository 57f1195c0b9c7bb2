#pragma once

// The steps of one recognition behind LMLX_DoRecognize, and the result
// list's conversion, for the entry and its tests.

#include "ocr/ocrkit/ocrkit.h"
#include "ocr/shared/ocrkit_records.h"

#include <cstdint>

namespace ocrkit {

// The values last given to LMLX_SetPenVersion_Hand.
extern int32_t iPenVersion;
extern uint8_t bHand;

void InitBlockInfo(SEGMENTATION::_SETTINGS* settings, const LMLX_INPUTINFO* request);
// The working copy of the request's image, turned a quarter counter-
// clockwise when it is tall and the direction is not horizontal; null when
// the copy fails.
void* DIB2DIBN(void* dib, const LMLX_INPUTINFO* request, uint8_t* preRotated);
// The working image turned as result type 1 to 4 says; null on failure.
void* GetResultImage(const void* dib, uint32_t type);
// The result type, describing the caller's image, of pipeline result r.
uint32_t ResultType(int32_t r, uint8_t preRotated);
int32_t LMLX_DelResult(LMLX_RETURNTYPE* result);
int32_t LMLX_CopyResult(LMLX_RETURNTYPE* to, const LMLX_RETURNTYPE* from);

// Deletes every element of the list, then its nodes.
void ClearObject(COCRCharList* list);
// Fills list from the pipeline's result blocks. False when memory ran out;
// the list then holds what was added until then.
bool SetNewLumentaContent(SEGMENTATION::_LXRESULT result, COCRCharList* list, uint16_t width, uint16_t height,
                          uint8_t keepHalf, uint8_t flags, uint8_t boxByDirection, SEGMENTATION::_SETTINGS settings,
                          const LMLX_INPUTINFO* request);

}  // namespace ocrkit
