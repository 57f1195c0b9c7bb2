#include "pen/USBDriver/core_engine.h"

#include "pen/USBDriver/firmware_download.h"
#include "pen/USBDriver/pen_log.h"
#include "pen/USBDriver/stylo_core_internal.h"
#include "pen/stylo_core.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The image of message 1005. It is destroyed with the message unless the
// handler hands it to the client, so an image whose post fails is released.
struct SImagePayload {
  std::shared_ptr<std::unique_ptr<ScanImage>> image;
  uint32_t sequence = 0;
  _ScanError code = kScanOk;
};

// The stop of message 1009: the pass's sequence and how many recorded bytes
// came before the block holding the stop. The receiver saves a block after
// parsing it, so at the stop the record holds exactly the pass's earlier
// blocks; the client thread may take the message before or after the stop's
// own block is saved, and the count keeps that block for the next record
// either way.
struct SStopPayload {
  uint32_t sequence = 0;
  size_t recordedBefore = 0;
};

using SCoordinates = std::array<uint32_t, 4>;
using SButton = std::pair<uint8_t, uint8_t>;

}  // namespace

class CCoreEngine::CReceiverThread : public CMPThread {
 public:
  explicit CReceiverThread(CCoreEngine* engine) : engine_(engine) {}

 protected:
  void Run() override {
    engine_->receiverRunning_ = true;
    pen::CPenApplicationDevice& device = *engine_->device_;
    while (!ShutdownRequested()) {
      // Blocks received before an unplugging are parsed before suspending.
      const bool connected = device.Connected();
      pen::SUsbBlock block;
      const EQueueWait waited = device.MessageQueue().Wait(&block, connected ? kReceiverWaitMs : 0);
      if (!connected && waited != EQueueWait::kMessage) {
        Suspend();
        continue;
      }
      switch (waited) {
        case EQueueWait::kMessage:
          engine_->ParseUSBData(block.bytes.data(), block.bytes.size());
          engine_->SaveUSBData(block.bytes);
          break;
        case EQueueWait::kTimeout:
        case EQueueWait::kDeleted:
          break;
      }
    }
    engine_->StopImageProcessing();
    engine_->receiverRunning_ = false;
  }

 private:
  CCoreEngine* engine_;
};

SEngineOptions EngineOptionsFromEnvironment() {
  SEngineOptions options;
  if (const char* name = std::getenv(kApiPortVariable); name && *name) options.portName = name;
  if (const char* dir = std::getenv(kResourcesVariable); dir && *dir)
    options.resourceDir = dir;
  else
    options.resourceDir = pen::LibraryFolder();
  return options;
}

CCoreEngine::CCoreEngine(std::string appName, SEngineClient client)
    : appName_(std::move(appName)), client_(std::move(client)), clientThread_(std::this_thread::get_id()) {}

std::unique_ptr<CCoreEngine> CCoreEngine::Create(const std::string& appName, SEngineClient client,
                                                 SEngineOptions options, ECreate* why) {
  *why = ECreate::kFailed;
  std::unique_ptr<CCoreEngine> engine(new (std::nothrow) CCoreEngine(appName, std::move(client)));
  if (!engine) return nullptr;
  CCoreEngine* self = engine.get();
  // The port comes first: a process that does not own the pen never touches
  // the USB bus, and the first connection message always finds the port.
  bool taken = false;
  engine->port_ = platform::msgport::CLocalPort::Create(
      options.portName, [self](int32_t id, std::any& payload) { return self->MessageCallback(id, payload); },
      {kMsgOwnerName},
      [self](int32_t) -> std::optional<std::string> {
        if (self->appName_.empty()) return std::nullopt;
        return self->appName_;
      },
      &taken);
  if (!engine->port_) {
    *why = taken ? ECreate::kPortTaken : ECreate::kFailed;
    return nullptr;
  }
  engine->remotePort_ = platform::msgport::CRemotePort::Find(options.portName);
  if (!engine->remotePort_ || !engine->StartImageProcessing()) return nullptr;

  pen::SDeviceSetup setup;
  setup.host = std::move(options.host);
  if (!setup.host) {
    std::string error;
    setup.host = platform::usb::MakeHost(&error);
    if (!setup.host) pen::Log(1, "Pen: no USB access: %s\n", error.c_str());
  }
  setup.resourceDir = options.resourceDir;
  setup.pointer = options.pointer;
  const std::string name = options.portName;
  setup.postConnection = [name](int32_t id) {
    // A send port per post, as the USB thread has no port of its own.
    if (auto port = platform::msgport::CRemotePort::Find(name))
      port->Send(id, std::any(int32_t{id - kMsgConnected}), kPostTimeoutMs, 0, nullptr);
  };
  engine->device_ = std::make_unique<pen::CPenApplicationDevice>(std::move(setup));
  engine->receiver_ = std::make_unique<CReceiverThread>(self);
  engine->receiver_->Start();
  *why = ECreate::kOk;
  return engine;
}

CCoreEngine::~CCoreEngine() {
  if (device_) device_->StopUSBThread();
  if (receiver_) {
    receiver_->RequestShutdown();
    // Wakes a receiver waiting for a block at once (nothing is queued any
    // more), and one suspended without a pen.
    device_->MessageQueue().Delete();
    receiver_->Resume();
    receiver_->Join();
    receiver_.reset();
  }
  StopImageProcessing();
  remotePort_.reset();
  port_.reset();
  device_.reset();
}

bool CCoreEngine::StartImageProcessing() {
  if (!startStop_.Wait(kStartStopWaitMs)) return false;
  scanlib::SCaptureCallbacks callbacks;
  callbacks.context = this;
  callbacks.image = [](void* c, ScanImage* image, uint32_t sequence, _ScanError code) {
    SImagePayload payload;
    payload.image = std::make_shared<std::unique_ptr<ScanImage>>(image);
    payload.sequence = sequence;
    payload.code = code;
    static_cast<CCoreEngine*>(c)->Post(kMsgImage, std::any(std::move(payload)), nullptr);
  };
  callbacks.coord = [](void* c, uint32_t a, uint32_t b, uint32_t d, uint32_t e) {
    static_cast<CCoreEngine*>(c)->Post(kMsgCoordinates, std::any(SCoordinates{a, b, d, e}), nullptr);
  };
  callbacks.button = [](void* c, uint8_t button, uint8_t state) {
    static_cast<CCoreEngine*>(c)->Post(kMsgButton, std::any(SButton{button, state}), nullptr);
  };
  callbacks.start = [](void* c) -> uint32_t {
    std::any reply;
    if (!static_cast<CCoreEngine*>(c)->Post(kMsgScanStart, std::any(), &reply)) return 0;
    const uint32_t* sequence = std::any_cast<uint32_t>(&reply);
    return sequence ? *sequence : 0;
  };
  callbacks.stop = [](void* c, uint32_t sequence) {
    CCoreEngine* engine = static_cast<CCoreEngine*>(c);
    engine->Post(kMsgScanStop, std::any(SStopPayload{sequence, engine->RecordedSize()}), nullptr);
  };
  std::lock_guard<std::mutex> hold(parseLock_);
  return capture_.Init(scanlib::scan_dll_version, callbacks) == kScanOk;
}

void CCoreEngine::StopImageProcessing() {
  {
    std::lock_guard<std::mutex> hold(parseLock_);
    capture_.Exit();
  }
  // The semaphore taken at the start is released when the library exits,
  // so closing never waits out its time-out.
  startStop_.Signal();
  startStop_.Wait(kStartStopWaitMs);
}

bool CCoreEngine::Post(int32_t id, std::any payload, std::any* reply) {
  if (std::this_thread::get_id() == clientThread_) {
    std::optional<std::any> answer = MessageCallback(id, payload);
    if (reply && answer) *reply = std::move(*answer);
    return !reply || answer.has_value();
  }
  const int32_t replyTimeout = reply ? kStartReplyTimeoutMs : 0;
  return remotePort_->Send(id, std::move(payload), kPostTimeoutMs, replyTimeout, reply) ==
         platform::msgport::ESend::kOk;
}

std::optional<std::any> CCoreEngine::MessageCallback(int32_t id, std::any& payload) {
  switch (id) {
    case kMsgConnected:
      if (receiver_) receiver_->Resume();
      if (client_.connect) client_.connect(0);
      return std::nullopt;
    case kMsgDisconnected:
    case kMsgState2:
    case kMsgState3:
      if (client_.connect) client_.connect(id - kMsgConnected);
      return std::nullopt;
    case kMsgImage: {
      SImagePayload* image = std::any_cast<SImagePayload>(&payload);
      if (!image) return std::nullopt;
      if (image->code == kScanStopSignal) {
        startStop_.Signal();
        return std::nullopt;
      }
      if (client_.image && image->image && *image->image)
        client_.image(image->image->release(), image->sequence, StyloCore_TranslateScanError(image->code));
      return std::nullopt;
    }
    case kMsgCoordinates:
      if (const SCoordinates* c = std::any_cast<SCoordinates>(&payload); c && client_.coordinates)
        client_.coordinates((*c)[0], (*c)[1], (*c)[2], (*c)[3]);
      return std::nullopt;
    case kMsgButton:
      if (const SButton* b = std::any_cast<SButton>(&payload); b && client_.button) client_.button(b->first, b->second);
      return std::nullopt;
    case kMsgScanStart: {
      // Without a start callback the sequence is 0: answered at once rather
      // than left to the sender's time-out.
      std::optional<uint32_t> sequence = client_.start ? client_.start() : std::nullopt;
      return std::any(sequence.value_or(0));
    }
    case kMsgScanStop: {
      const SStopPayload* stop = std::any_cast<SStopPayload>(&payload);
      if (!stop) return std::nullopt;
      if (client_.stop) client_.stop(stop->sequence);
      std::vector<uint8_t> copy;
      {
        std::lock_guard<std::mutex> hold(recordedLock_);
        const auto end = recorded_.begin() + static_cast<std::ptrdiff_t>(std::min(stop->recordedBefore, recorded_.size()));
        if (client_.recording && client_.recording() && client_.usbData) copy.assign(recorded_.begin(), end);
        recorded_.erase(recorded_.begin(), end);
      }
      if (!copy.empty()) client_.usbData(std::move(copy));
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

_ScanError CCoreEngine::ParseUSBData(const uint8_t* bytes, size_t length) {
  std::lock_guard<std::mutex> hold(parseLock_);
  return capture_.ParseUSBData(bytes, length);
}

_ScanError CCoreEngine::Replay(const uint8_t* bytes, size_t length) { return ParseUSBData(bytes, length); }

void CCoreEngine::SaveUSBData(const std::vector<uint8_t>& bytes) {
  if (!client_.recording || !client_.recording()) return;
  std::lock_guard<std::mutex> hold(recordedLock_);
  try {
    recorded_.insert(recorded_.end(), bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    pen::Log(1, "Pen: recorded USB data dropped\n");
  }
}

_ScanError CCoreEngine::UseSettings(const ScanSettings* settings) {
  // The receiver may be parsing: the capture library is used under its lock.
  std::lock_guard<std::mutex> hold(parseLock_);
  return capture_.UseSettings(settings);
}

bool CCoreEngine::SendVendorCommand(uint16_t command) {
  return device_ && device_->FEDERequest(command) == platform::usb::EResult::kOk;
}

size_t CCoreEngine::RecordedSize() {
  std::lock_guard<std::mutex> hold(recordedLock_);
  return recorded_.size();
}

bool CCoreEngine::CopyRecorded(void* destination, size_t length) {
  std::lock_guard<std::mutex> hold(recordedLock_);
  if (recorded_.empty() || length != recorded_.size()) return false;
  std::memcpy(destination, recorded_.data(), length);
  return true;
}

int32_t StyloCore_TranslateScanError(_ScanError code) {
  // The client's codes: the capture codes it knows keep their value.
  constexpr _StyloCoreScanError kClientInternal = 5;
  constexpr _StyloCoreScanError kClientFromNine = 7;
  switch (code) {
    case kScanOk: case kScanOutOfMemory: case kScanTooLong: case kScanLineCut: case kScanNothingCaptured:
    case kScanInvalidData:
      return code;
    case kScanUnproduced9: return kClientFromNine;
    default: return kClientInternal;
  }
}

