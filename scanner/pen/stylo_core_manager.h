#pragma once

// The scanner's client of the pen framework (libStyloCore.so): opens it,
// registers its seven callbacks, sets the capture settings, keeps track of
// whether the supported pen is attached, and turns each finished line
// image, each release of the function button and each hardware check into
// a message of the queue.
//
// The framework calls back on the thread that opened it (its run loop), so
// one manager is active at a time and every callback reaches it there.

#include "pen/stylo_core.h"
#include "scanner/recognition/shared_library.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Lumenta {

inline constexpr char kStyloCoreLibrary[] = "libStyloCore.so";
inline constexpr char kStyloCoreDllVersion[] = "0.1.1";
inline constexpr char kStyloCoreAppName[] = "test02";
// The USB product identifier of the supported pen.
inline constexpr short kSupportedPenProduct = 0x0106;
// The shared scan-image buffer's first size.
inline constexpr size_t kScanImageBufferStart = 262144;

// The framework's entry points the client uses, bound from the library or
// filled in by a test.
#define LUMENTA_STYLO_ENTRIES(X)                                                                            \
  X(InitializeStyloCore) X(UnInitializeStyloCore) X(IsPenPresent) X(GetPenVersion)                          \
  X(SetScanStartCallbackFunc) X(SetScanStopCallbackFunc) X(SetScanImageCallbackFunc)                        \
  X(SetButtonCallbackFunc) X(SetPenConnectCallbackFunc) X(SetScanImageCoordCallbackFunc)                    \
  X(SetUsbDataCallbackFunc) X(GetScanImageRawSize) X(GetScanImageByteWidth) X(GetScanImageWidth)            \
  X(GetScanImageHeight) X(GetScanImageBitmapSize) X(WriteScanImageBitmap) X(DestroyScanImage)               \
  X(CreateScanSettings) X(DestroyScanSettings) X(EnableAdjustDeskewForAsianCharacters) X(SetThickness)      \
  X(EnableLineExtraction) X(EnableRasterFilter) X(EnableInvertBackgroundAutoDetection) X(SetScanSettings) \
  X(DestroyUsbData)

struct SStyloCoreEntries {
#define LUMENTA_STYLO_MEMBER(name) decltype(&::name) name = nullptr;
  LUMENTA_STYLO_ENTRIES(LUMENTA_STYLO_MEMBER)
#undef LUMENTA_STYLO_MEMBER
};

// Binds every entry; false, with the missing one logged, when the library
// lacks any (the client then stays closed, never calling a null entry).
bool BindStyloCore(CSharedLibrary& library, SStyloCoreEntries& out, const LogFunction& log);

// Where the client's messages go (the driver manager's queue). An empty
// function stands for a queue that is not there.
struct SPenQueue {
  std::function<bool(const uint8_t* bytes, int32_t size, int32_t height, int32_t width)> image;
  std::function<bool(int32_t button)> button;
  std::function<bool(bool present)> status;
  // Told when a pass of the pen ends (a trace's stamp), not a message.
  std::function<void()> passEnded;
};

// The capture settings the tool window picks for a recognition language:
// Chinese, Japanese and Korean get the deskew for Asian characters and a
// thicker stroke.
struct SPenParams {
  bool asian = false;
  uint8_t thickness = 8;
};
SPenParams PenParamsFor(uint16_t recogLang);

class StyloCoreManager {
public:
  // print takes the client's diagnostics ("button up", "PEN_ERROR" ...).
  StyloCoreManager(const SStyloCoreEntries& entries, SPenQueue queue, LogFunction print);
  ~StyloCoreManager();
  StyloCoreManager(const StyloCoreManager&) = delete;
  StyloCoreManager& operator=(const StyloCoreManager&) = delete;

  // Opens the framework, registers the callbacks and applies the start-up
  // settings; the framework's status (0 when open).
  int32_t InitializeStyloCoreManager();
  void UpdateSettings();
  void InitStyloCoreSettings() { UpdateSettings(); }
  void SetScanParams(bool asian, int32_t thickness);
  bool CheckHardware();
  void SendPenStatusMsg();
  // Destroys the settings, closes the framework and frees the buffer.
  int32_t UninitializeStyloCoreManager();

  // True when the supported pen is attached (the image callback and the
  // hardware-check timer read it).
  bool SupportedPenPresent() const { return m_bLMID.load(); }
  size_t ImageBufferSize() const { return m_imageBuffer.size(); }

private:
  static uint32_t ScanStartCallback();
  static void ScanStopCallback(uint32_t sequence);
  static void ScanImageCallback(ScanImage* image, uint32_t sequence, _StyloCoreScanError code);
  static void ButtonCallback(uint8_t button, uint8_t pressed);
  static void PenConnect(_PenConnectMessage message);
  static void CoordinateCallback(uint32_t, uint32_t, uint32_t, uint32_t);
  static void UsbDataCallback(StyloUsbDataHandle* handle);

  void OnImage(ScanImage* image, _StyloCoreScanError code);
  void Print(const std::string& text) const;

  SStyloCoreEntries m_api;
  SPenQueue m_queue;
  LogFunction m_print;
  ScanSettings* m_settings = nullptr;
  bool m_open = false;
  std::atomic<bool> m_bLMID{false};
  std::vector<uint8_t> m_imageBuffer;

  static std::atomic<StyloCoreManager*> s_active;
};

}  // namespace Lumenta
