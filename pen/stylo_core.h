/*
 * Declares a C interface through which a client starts the pen framework, registers callbacks, and
 * handles scan images, scan settings and USB data blocks by pointer. The functions return a
 * status, so their results come back through out pointers. Images and pen data reach the client
 * through the registered callbacks. The status, scan result and connection codes are all typedefs
 * of int32_t, so the compiler will not notice when one is used in place of another.
 */
#pragma once

/* The pen framework's C interface. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps these symbols exported from a shared library even when it is built with hidden visibility
   as the default. */
#define STYLO_API __attribute__((visibility("default")))

/* 0 success, 1 failure, 2 not initialised, 3 version mismatch. */
typedef int32_t _StyloCoreAPIStatus;

/* Result code delivered with a scan image. */
typedef int32_t _StyloCoreScanError;

/* 0 connected, 1 disconnected; 2 and 3 are passed through. */
typedef int32_t _PenConnectMessage;

/* These structs stay incomplete in this header, so a client can hold and pass pointers but cannot
   copy, measure or look inside them; the functions below do that work. */
typedef struct ScanImage ScanImage;
typedef struct ScanSettings ScanSettings;
typedef struct StyloUsbDataHandle StyloUsbDataHandle;

/* None of the callback types carries a context pointer, so a client has to reach its own state
   through globals or statics. The start callback is the one that returns a value; stop and image
   both receive a sequence. */
typedef uint32_t (*ScanStartCallbackFunc)(void);
typedef void (*ScanStopCallbackFunc)(uint32_t sequence);
typedef void (*ScanImageCallbackFunc)(ScanImage* image, uint32_t sequence, _StyloCoreScanError code);
typedef void (*ButtonCallbackFunc)(uint8_t button, uint8_t state);
typedef void (*PenConnectCallbackFunc)(_PenConnectMessage message);
typedef void (*ScanImageCoordCallbackFunc)(uint32_t, uint32_t, uint32_t, uint32_t);
typedef void (*UsbDataCallbackFunc)(StyloUsbDataHandle* handle);

STYLO_API _StyloCoreAPIStatus InitializeStyloCore(const char* version, const char* appName, char* ownerOut);
STYLO_API _StyloCoreAPIStatus UnInitializeStyloCore(void);
/* The two pen queries write a short, while the image getters write an int; the variable passed
   must have the matching width. */
STYLO_API _StyloCoreAPIStatus IsPenPresent(short* product);
STYLO_API _StyloCoreAPIStatus GetPenVersion(short* version);

STYLO_API _StyloCoreAPIStatus SetScanStartCallbackFunc(ScanStartCallbackFunc callback);
STYLO_API _StyloCoreAPIStatus SetScanStopCallbackFunc(ScanStopCallbackFunc callback);
STYLO_API _StyloCoreAPIStatus SetScanImageCallbackFunc(ScanImageCallbackFunc callback);
STYLO_API _StyloCoreAPIStatus SetButtonCallbackFunc(ButtonCallbackFunc callback);
STYLO_API _StyloCoreAPIStatus SetPenConnectCallbackFunc(PenConnectCallbackFunc callback);
STYLO_API _StyloCoreAPIStatus SetScanImageCoordCallbackFunc(ScanImageCoordCallbackFunc callback);
STYLO_API _StyloCoreAPIStatus SetUsbDataCallbackFunc(UsbDataCallbackFunc callback);

STYLO_API _StyloCoreAPIStatus GetScanImageWidth(ScanImage* image, int* out);
STYLO_API _StyloCoreAPIStatus GetScanImageHeight(ScanImage* image, int* out);
STYLO_API _StyloCoreAPIStatus GetScanImageResolution(ScanImage* image, int* out);
STYLO_API _StyloCoreAPIStatus GetScanImageByteWidth(ScanImage* image, int* out);
STYLO_API _StyloCoreAPIStatus GetScanImageRawSize(ScanImage* image, int* out);
STYLO_API _StyloCoreAPIStatus GetScanImageBitmapSize(ScanImage* image, int* out);
STYLO_API _StyloCoreAPIStatus GetScanImageScanDirection(ScanImage* image, int* out);
STYLO_API _StyloCoreAPIStatus WriteScanImageBitmap(ScanImage* image, void* dst, int len);
STYLO_API _StyloCoreAPIStatus WriteRawScanImage(ScanImage* image, void* dst, int len);
STYLO_API _StyloCoreAPIStatus DestroyScanImage(ScanImage* image);

STYLO_API _StyloCoreAPIStatus CreateScanSettings(ScanSettings** out);
STYLO_API _StyloCoreAPIStatus DestroyScanSettings(ScanSettings* settings);
STYLO_API _StyloCoreAPIStatus SetScanSettings(ScanSettings* settings);
STYLO_API _StyloCoreAPIStatus GetAdjustDeskewForAsianCharacters(ScanSettings* settings, bool* out);
STYLO_API _StyloCoreAPIStatus GetLineExtraction(ScanSettings* settings, bool* out);
STYLO_API _StyloCoreAPIStatus GetRasterFilter(ScanSettings* settings, bool* out);
STYLO_API _StyloCoreAPIStatus EnableAdjustDeskewForAsianCharacters(ScanSettings* settings, bool on);
STYLO_API _StyloCoreAPIStatus EnableLineExtraction(ScanSettings* settings, bool on);
STYLO_API _StyloCoreAPIStatus EnableRasterFilter(ScanSettings* settings, bool on);
STYLO_API _StyloCoreAPIStatus GetThickness(ScanSettings* settings, uint8_t* out);
STYLO_API _StyloCoreAPIStatus SetThickness(ScanSettings* settings, uint8_t thickness);

/* These take no ScanSettings, so the choice cannot differ between two settings objects. */
STYLO_API _StyloCoreAPIStatus EnableInvertBackgroundAutoDetection(bool on);
STYLO_API _StyloCoreAPIStatus GetInvertBackgroundAutoDetection(bool* out);
STYLO_API _StyloCoreAPIStatus SetStyloCoreAPILogLevel(int level);

STYLO_API _StyloCoreAPIStatus CreateUsbData(StyloUsbDataHandle** out, const void* bytes, int len);
/* Takes the address of the handle, unlike DestroyScanImage and DestroyScanSettings, which take the
   pointer itself. */
STYLO_API _StyloCoreAPIStatus DestroyUsbData(StyloUsbDataHandle** handle);
STYLO_API _StyloCoreAPIStatus ResendUsbDataToImageLib(StyloUsbDataHandle* handle);
STYLO_API _StyloCoreAPIStatus UsbDataBufferSize(StyloUsbDataHandle* ignored, int* size);
STYLO_API _StyloCoreAPIStatus WriteUsbDataToBuffer(StyloUsbDataHandle* ignored, void* dst, int len);

#ifdef __cplusplus
}
#endif
