#pragma once

// Forwarding of capture events to the client's registered callbacks.

#include "pen/linecapture/capture_types.h"

#include <cstdint>

void StyloCore_ForwardImage(ScanImage* image, uint32_t sequence, _ScanError code);
void StyloCore_ForwardCoord(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void StyloCore_ForwardButton(uint8_t button, uint8_t state);
uint32_t StyloCore_ForwardStart();
void StyloCore_ForwardStop(uint32_t sequence);

// The client's code for a capture result: 0-4 and 6 unchanged, 9 becomes 7,
// every other value 5.
int32_t StyloCore_TranslateScanError(_ScanError code);
