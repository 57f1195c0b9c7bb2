#pragma once

// The pen's USB stream parser and the capture library frame around the
// pipeline: passes start and end with the pen's messages, frames go into the
// pipeline, and each pass's result becomes the ScanImage handed to the client.

#include "pen/linecapture/capture_types.h"

#include <cstddef>
#include <cstdint>

namespace scanlib {

inline constexpr char scan_dll_version[] = "0.00.003";

// Stream message: u16 magic, u16 not interpreted, u16 type, body.
inline constexpr uint16_t kMessageMagic = 0x0102;
inline constexpr uint16_t kMsgStart = 0x2001;
inline constexpr uint16_t kMsgStop = 0x2002;
inline constexpr uint16_t kMsgRleImage = 0x2000;
inline constexpr uint16_t kMsgEmptyImage = 0x2006;
inline constexpr uint16_t kMsgCoord = 0x1000;
inline constexpr uint16_t kMsgButton = 0x3000;
inline constexpr uint16_t kMsgDebug = 0x0000;
inline constexpr uint32_t kMessageHeaderSize = 6;
inline constexpr uint32_t kFrameHeaderSize = 22;
inline constexpr uint8_t triggerButtonMask = 1;
inline constexpr uint8_t functionButtonMask = 2;

// The receiver of the image callback owns the ScanImage.
using ScanImageCallback = void (*)(ScanImage* image, uint32_t sequence, _ScanError code);
using CoordCallback = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);
using ButtonCallback = void (*)(uint8_t button, uint8_t state);
using StartCallback = uint32_t (*)();
using StopCallback = void (*)(uint32_t sequence);

_ScanError Init(const char* version, ScanImageCallback image, CoordCallback coord, ButtonCallback button,
                StartCallback start, StopCallback stop);
_ScanError Exit();
// Takes effect at the next pass; 7 while a pass runs.
_ScanError UseSettings(const ScanSettings* settings);
bool LineCapture_ValidSettings(const ScanSettings* settings);
// Parses the one message at data (size bytes remain in the block).
_ScanError USBParser(const uint8_t* data, size_t size, uint32_t* consumed);
// Walks a block of USB data message by message; the first nonzero result
// ends the walk and the rest of the block is dropped.
_ScanError ParseUSBData(const uint8_t* bytes, size_t length);
_ScanError ResetScan();

bool IsInitialized();
bool IsScanInProgress();

}  // namespace scanlib
