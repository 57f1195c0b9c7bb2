#pragma once

// The one engine behind the pen interface. It owns the API message port,
// served on the client's run loop, through which every event of the pen and
// of the capture pipeline reaches the client's callbacks on the client's
// thread; the pen device with its USB thread; and the receiver thread, which
// takes the pen's blocks from the device queue and parses them. The port's
// name gives one owning process per machine.

#include "pen/USBDriver/mp_tasks.h"
#include "pen/USBDriver/pen_device.h"
#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/usb_parser.h"
#include "platform/msgport/message_port.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// API message ids.
enum StyloCoreAPIMessage : int32_t {
  kMsgConnected = 1000,
  kMsgDisconnected = 1001,
  kMsgState2 = 1002,
  kMsgState3 = 1003,
  kMsgNone = 1004,
  kMsgImage = 1005,
  kMsgCoordinates = 1006,
  kMsgButton = 1007,
  kMsgScanStart = 1008,
  kMsgScanStop = 1009,
  kMsgOwnerName = 1010,
};

inline constexpr int32_t kPostTimeoutMs = 5000;
inline constexpr int32_t kStartReplyTimeoutMs = 1000;
inline constexpr int32_t kOwnerReplyTimeoutMs = 10000;
inline constexpr int32_t kReceiverWaitMs = 1000;
inline constexpr int32_t kStartStopWaitMs = 1000;

// The port's name: the framework's reverse-domain identifier, its name with
// "API", and the pen's product id.
inline constexpr char kApiPortName[] = "org.talvero.StyloCore.StyloCoreAPI0x106";
// Overrides the port's name (tests run side by side).
inline constexpr char kApiPortVariable[] = "TVO_STYLO_PORT";
// Overrides the folder of the firmware file (tests, the demo).
inline constexpr char kResourcesVariable[] = "TVO_STYLO_RESOURCES";

// What the engine calls on the client's thread. Any of them may be empty.
struct SEngineClient {
  std::function<void(int32_t state)> connect;  // 0 connected, 1 disconnected, 2, 3
  std::function<void(ScanImage* image, uint32_t sequence, int32_t code)> image;  // takes the image
  std::function<void(uint32_t, uint32_t, uint32_t, uint32_t)> coordinates;
  std::function<void(uint8_t button, uint8_t state)> button;
  std::function<std::optional<uint32_t>()> start;  // nullopt: no start callback
  std::function<void(uint32_t sequence)> stop;
  std::function<bool()> recording;  // a USB-data callback is registered (any thread)
  std::function<void(std::vector<uint8_t> bytes)> usbData;
};

struct SEngineOptions {
  std::string portName = kApiPortName;
  std::string resourceDir;
  // Made on the USB thread's behalf; null: the host the environment selects.
  std::unique_ptr<platform::usb::IHost> host;
  platform::pointer::IPointer* pointer = nullptr;
};

// Options from the environment: the port name's and the firmware folder's
// overrides, the resource folder beside the installed library otherwise.
SEngineOptions EngineOptionsFromEnvironment();

class CCoreEngine {
 public:
  enum class ECreate { kOk, kPortTaken, kFailed };
  // Creates the engine on the calling thread, whose run loop then serves the
  // API port. Null with the reason when it cannot be made.
  static std::unique_ptr<CCoreEngine> Create(const std::string& appName, SEngineClient client, SEngineOptions options,
                                             ECreate* why);
  ~CCoreEngine();
  CCoreEngine(const CCoreEngine&) = delete;
  CCoreEngine& operator=(const CCoreEngine&) = delete;

  const std::string& AppName() const { return appName_; }
  bool PenConnected() const { return device_ && device_->Connected(); }
  uint16_t DeviceRelease() { return device_ ? device_->PenVersion() : 0; }
  bool SendVendorCommand(uint16_t command);
  pen::CPenApplicationDevice* Device() { return device_.get(); }

  // Runs recorded bytes through the parser on the calling thread; never at
  // the same time as the receiver's live parsing.
  _ScanError Replay(const uint8_t* bytes, size_t length);
  _ScanError UseSettings(const ScanSettings* settings);

  size_t RecordedSize();
  bool CopyRecorded(void* destination, size_t length);

  struct SPosted;

 private:
  class CReceiverThread;
  CCoreEngine(std::string appName, SEngineClient client);

  // Parsing with the receiver's lock held.
  _ScanError ParseUSBData(const uint8_t* bytes, size_t length);
  void SaveUSBData(const std::vector<uint8_t>& bytes);
  bool StartImageProcessing();
  void StopImageProcessing();
  std::optional<std::any> MessageCallback(int32_t id, std::any& payload);
  // Posts to the API port, or handles the message at once when called on
  // the port's own thread (a replay), which could not answer itself.
  bool Post(int32_t id, std::any payload, std::any* reply);

  std::string appName_;
  SEngineClient client_;
  std::thread::id clientThread_;
  CMPSemaphore startStop_{1, 1};
  scanlib::CLineCapture capture_;
  std::mutex parseLock_;
  std::unique_ptr<platform::msgport::CLocalPort> port_;
  std::shared_ptr<platform::msgport::CRemotePort> remotePort_;
  std::unique_ptr<pen::CPenApplicationDevice> device_;
  std::unique_ptr<CReceiverThread> receiver_;
  std::atomic<bool> receiverRunning_{false};
  std::mutex recordedLock_;
  std::vector<uint8_t> recorded_;
};
