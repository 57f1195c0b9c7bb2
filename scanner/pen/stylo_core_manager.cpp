/*
 * Connects the pen framework's C-style callbacks to one manager object, which passes line images,
 * button releases and pen presence on to the queue functions. The callbacks are static and find
 * the manager through a shared atomic pointer, set by the constructor and cleared by the
 * destructor. Opening registers the callbacks and creates the settings object that later changes
 * go through; closing releases both settings and framework. A presence flag, updated by hardware
 * checks and disconnect messages, decides whether a captured line is forwarded or dropped.
 */
#include "scanner/pen/stylo_core_manager.h"

#include <cstring>

namespace Lumenta {

namespace {

// Capture results that carry a line: a whole pass, and one cut at the
// window's edge.
constexpr _StyloCoreScanError kScanDone = 0;
constexpr _StyloCoreScanError kScanCutAtEdge = 3;

constexpr _PenConnectMessage kPenConnected = 0;
constexpr _PenConnectMessage kPenDisconnected = 1;
constexpr _PenConnectMessage kPenError = 3;

constexpr uint8_t kTriggerButton = 1;
constexpr int32_t kButtonMessage = 0;

}  // namespace

// The callbacks have no context argument, so this pointer is their only way to the object; each
// one that uses it checks for null.
std::atomic<StyloCoreManager*> StyloCoreManager::s_active{nullptr};

bool BindStyloCore(CSharedLibrary& library, SStyloCoreEntries& out, const LogFunction& log) {
  // Entries are gathered in a local copy, and out changes only when all were found. The macro
  // keeps binding after a miss, so one run tries every name.
  SStyloCoreEntries bound;
  bool complete = true;
#define LUMENTA_STYLO_BIND(name)                                                                 \
  bound.name = reinterpret_cast<decltype(&::name)>(library.Bind(#name, log));                    \
  complete = complete && bound.name != nullptr;
  LUMENTA_STYLO_ENTRIES(LUMENTA_STYLO_BIND)
#undef LUMENTA_STYLO_BIND
  if (complete) out = bound;
  return complete;
}

SPenParams PenParamsFor(uint16_t recogLang) {
  const bool asian = recogLang == 100 || recogLang == 101 || recogLang == 120 || recogLang == 130;
  return asian ? SPenParams{true, 10} : SPenParams{false, 8};
}

StyloCoreManager::StyloCoreManager(const SStyloCoreEntries& entries, SPenQueue queue, LogFunction print)
    : m_api(entries), m_queue(std::move(queue)), m_print(std::move(print)), m_imageBuffer(kScanImageBufferStart) {
  // The newest manager takes over the callbacks from an earlier one.
  s_active.store(this);
}

StyloCoreManager::~StyloCoreManager() {
  // The framework stays open while the process runs; a callback that still
  // comes finds no manager and does nothing.
  StyloCoreManager* self = this;
  // Clears the pointer only if it still names this object, so destroying an old manager does not
  // cut off a newer one.
  s_active.compare_exchange_strong(self, nullptr);
}

void StyloCoreManager::Print(const std::string& text) const {
  if (m_print) m_print(text);
}

int32_t StyloCoreManager::InitializeStyloCoreManager() {
  char owner[260] = {};
  const int32_t status = m_api.InitializeStyloCore(kStyloCoreDllVersion, kStyloCoreAppName, owner);
  // Another process holding the pen, or a framework of another version:
  // nothing is registered, and the hardware check ends the program.
  if (status != 0) return status;
  // Remembers that the framework has to be closed; it stays false when opening failed.
  m_open = true;
  m_api.SetScanStartCallbackFunc(ScanStartCallback);
  m_api.SetScanStopCallbackFunc(ScanStopCallback);
  m_api.SetScanImageCallbackFunc(ScanImageCallback);
  m_api.SetButtonCallbackFunc(ButtonCallback);
  m_api.SetPenConnectCallbackFunc(PenConnect);
  m_api.SetScanImageCoordCallbackFunc(CoordinateCallback);
  m_api.SetUsbDataCallbackFunc(UsbDataCallback);
  m_api.CreateScanSettings(&m_settings);
  UpdateSettings();
  return 0;
}

void StyloCoreManager::UpdateSettings() {
  // The settings object exists only between a successful open and the close; outside that time the
  // call does nothing.
  if (!m_settings) return;
  m_api.EnableAdjustDeskewForAsianCharacters(m_settings, true);
  m_api.SetThickness(m_settings, 8);
  m_api.EnableLineExtraction(m_settings, true);
  m_api.EnableRasterFilter(m_settings, false);
  m_api.EnableInvertBackgroundAutoDetection(true);
  // Comes last, to hand the framework the settings object with the changes made above.
  m_api.SetScanSettings(m_settings);
}

void StyloCoreManager::SetScanParams(bool asian, int32_t thickness) {
  if (!m_settings) return;
  m_api.EnableAdjustDeskewForAsianCharacters(m_settings, asian);
  // A thickness outside 8 to 12 becomes 8 rather than the nearest limit: 12 stays 12, but 13 gives
  // 8.
  m_api.SetThickness(m_settings, static_cast<uint8_t>(thickness >= 8 && thickness <= 12 ? thickness : 8));
  m_api.EnableLineExtraction(m_settings, false);
  m_api.EnableRasterFilter(m_settings, false);
  m_api.EnableInvertBackgroundAutoDetection(false);
  m_api.SetScanSettings(m_settings);
}

// The return value is true in all cases; the outcome travels in the presence flag and the status
// message.
bool StyloCoreManager::CheckHardware() {
  short version = 0, product = 0;
  m_api.GetPenVersion(&version);
  if (m_api.IsPenPresent(&product) == 0) m_bLMID.store(product == kSupportedPenProduct);
  SendPenStatusMsg();
  return true;
}

void StyloCoreManager::SendPenStatusMsg() {
  if (!m_queue.status || !m_queue.status(m_bLMID.load())) Print("Get Hardware Status error");
}

int32_t StyloCoreManager::UninitializeStyloCoreManager() {
  // The settings are released while the framework is still open. Null and false are stored
  // afterwards, so a second call releases nothing and returns 0.
  if (m_settings) m_api.DestroyScanSettings(m_settings);
  m_settings = nullptr;
  const int32_t status = m_open ? m_api.UnInitializeStyloCore() : 0;
  m_open = false;
  m_imageBuffer.clear();
  // clear() alone keeps the capacity, so this asks for the memory to be given back.
  m_imageBuffer.shrink_to_fit();
  return status;
}

uint32_t StyloCoreManager::ScanStartCallback() { return 0; }

void StyloCoreManager::ScanStopCallback(uint32_t) {
  if (StyloCoreManager* self = s_active.load(); self && self->m_queue.passEnded) self->m_queue.passEnded();
}

void StyloCoreManager::ScanImageCallback(ScanImage* image, uint32_t, _StyloCoreScanError code) {
  if (StyloCoreManager* self = s_active.load()) self->OnImage(image, code);
}

// The image belongs to this method: each path past the null check destroys it exactly once, and a
// new early return must do the same.
void StyloCoreManager::OnImage(ScanImage* image, _StyloCoreScanError code) {
  if (!image) return;
  if (code != kScanDone && code != kScanCutAtEdge) {
    m_api.DestroyScanImage(image);
    return;
  }
  int rawSize = 0, byteWidth = 0, width = 0, height = 0, bitmapSize = 0;
  if (m_api.GetScanImageRawSize(image, &rawSize) != 0) {
    Print("GetScanImageRawSize error");
    m_api.DestroyScanImage(image);
    return;
  }
  if (m_api.GetScanImageByteWidth(image, &byteWidth) != 0) {
    Print("GetScanImageByteWidth error");
    m_api.DestroyScanImage(image);
    return;
  }
  if (m_api.GetScanImageWidth(image, &width) != 0 || m_api.GetScanImageHeight(image, &height) != 0 ||
      m_api.GetScanImageBitmapSize(image, &bitmapSize) != 0 || bitmapSize <= 0) {
    m_api.DestroyScanImage(image);
    return;
  }
  // Rounds up to a multiple of 4: 1001 becomes 1004, while 1000 stays 1000. A size of zero or less
  // was refused above, before this cast to unsigned.
  const size_t rounded = (static_cast<size_t>(bitmapSize) + 3) / 4 * 4;
  // The buffer grows but does not shrink between images. A bitmap of 300001 bytes rounds to 300004
  // and makes it 300068 bytes long.
  if (rounded > m_imageBuffer.size()) m_imageBuffer.assign(rounded + 64, 0);
  // Removes the previous line, so the up to three bytes that rounding adds to the message are
  // zero.
  std::memset(m_imageBuffer.data(), 0, m_imageBuffer.size());
  m_api.WriteScanImageBitmap(image, m_imageBuffer.data(), static_cast<int>(m_imageBuffer.size()));
  if (!m_bLMID.load()) {
    // No supported pen: the line is dropped, and the queue told so.
    SendPenStatusMsg();
  } else if (!m_queue.image ||
             !m_queue.image(m_imageBuffer.data(), static_cast<int32_t>(rounded), height, width)) {
    // Reached both when no queue function is set and when it refuses the image. The queue gets a
    // pointer into the shared buffer, which the next image overwrites.
    Print("Get Scaned Image error");
  }
  m_api.DestroyScanImage(image);
}

void StyloCoreManager::ButtonCallback(uint8_t button, uint8_t pressed) {
  // The trigger starts and ends passes; only the other button's release
  // is a message.
  StyloCoreManager* self = s_active.load();
  if (!self || pressed != 0 || button == kTriggerButton) return;
  self->Print("button up ");
  if (!self->m_queue.button || !self->m_queue.button(kButtonMessage)) self->Print("Get ButtonCallback msg error");
}

void StyloCoreManager::PenConnect(_PenConnectMessage message) {
  StyloCoreManager* self = s_active.load();
  if (!self) return;
  // A connection runs the full check, which also sends a status message. A disconnection only
  // clears the flag, and the next image or hardware check reports it.
  if (message == kPenConnected) self->CheckHardware();
  else if (message == kPenDisconnected) self->m_bLMID.store(false);
  else if (message == kPenError) self->Print("PEN_ERROR");
}

void StyloCoreManager::CoordinateCallback(uint32_t, uint32_t, uint32_t, uint32_t) {}

// Each pass's recorded bytes come as a copy the receiver owns; the client
// has no use for them, and keeping none of them costs no memory per pass.
void StyloCoreManager::UsbDataCallback(StyloUsbDataHandle* handle) {
  StyloCoreManager* self = s_active.load();
  // The call takes the address of the handle, here that of the local parameter.
  if (self && handle) self->m_api.DestroyUsbData(&handle);
}

}  // namespace Lumenta
