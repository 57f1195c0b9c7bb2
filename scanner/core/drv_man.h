#pragma once

// The driver manager: owns the long-lived objects of the scanning road (the
// queue and its synchronisation object, the configuration) and runs the
// three worker threads that move each queued message on:
//
//   pen client (main thread) --queue--> device thread: removes pen status
//   nodes at the front; an image or a button wakes the recognition thread
//   directly --> recognition thread: recognizes the oldest image (reading its
//   payload outside the data mutex, so a pen callback never waits for a
//   recognition) and queues a result record --> result thread: delivers
//   every record, in order; it alone pastes and sends keys.
//
// Threads wait at most one second at a time on the clock given (tests use
// a manual one) and are joined before the objects they use go.

#include "platform/runloop/clock.h"
#include "scanner/core/config_data.h"
#include "scanner/core/data_man.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Lumenta {

inline constexpr const char* kRecognitionNotAvailable = "recognition not available";

struct SRecogRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SRecogRect&) const = default;
};

// One recognized line (or a button press) on its way to the result thread.
struct SRecogResult {
  enum class EKind { line, button };
  EKind kind = EKind::line;
  std::u16string text;
  std::vector<SRecogRect> rects;  // rects[i] is the box of text[i]
  int32_t rotation = 0;           // 0, 90, 180 or 270, as the recognizer reported it
  int32_t angle = 0;              // the display angle that turns the line upright
  std::vector<uint8_t> image;     // the line's own bitmap file image
  int32_t status = 0;             // the recognizer's status; negative: failed
};

// Recognition of one queued line image (the recognition thread is its only
// caller). Fills the record but its kind and image.
class IRecognizer {
public:
  virtual ~IRecognizer() = default;
  virtual int32_t Recognize(const uint8_t* bitmap, int32_t size, const CConfigData& config, SRecogResult& out) = 0;
};

// Delivery to the front application (called on the result thread only).
class IResultSink {
public:
  virtual ~IResultSink() = default;
  virtual void Deliver(const SRecogResult& result) = 0;
};

struct SDrvManOptions {
  SConfigOptions config;
  IRecognizer* recognizer = nullptr;  // null: images and buttons are reported and dropped
  IResultSink* results = nullptr;     // null: results are dropped
  platform::IClock* clock = nullptr;  // platform::Clock() when null
  // Events of the road, one line each ("queued image 4096 bytes"); called
  // from every thread.
  std::function<void(const std::string&)> event;
};

// The callbacks of the window that shows the scanned line.
using ImageProcessCallback = int32_t (*)(void* owner, const uint8_t* bytes, int32_t size, int32_t angle);
using SwitchRectCallback = int32_t (*)(void* owner, const int32_t rect[4]);

// What the threads have done, for tests and the headless program's report.
struct SDrvManCounters {
  uint64_t idleWakes[3] = {0, 0, 0};  // device, recognition, result: waits that timed out
  platform::TimePoint waitingUntil[3];  // the deadline of each thread's latest wait
  uint64_t statusRemovedByDevice = 0;
  uint64_t statusRemovedByRecognition = 0;
  uint64_t linesRecognized = 0;
  uint64_t messagesDropped = 0;
  uint64_t resultsDelivered = 0;
};

class CDrvMan {
public:
  explicit CDrvMan(SDrvManOptions options);
  // Stops and joins the threads, then lets the objects go (the
  // configuration last; it writes its file).
  ~CDrvMan();
  CDrvMan(const CDrvMan&) = delete;
  CDrvMan& operator=(const CDrvMan&) = delete;

  // Once a setter has returned, the function it replaced is no longer
  // running on any thread: the window may go after setting null.
  void SetCallbackFunc(void* owner, ImageProcessCallback fn);
  void SetSwitchOrgImageCallBackFunc(void* owner, SwitchRectCallback fn);
  // Frames the rectangle (left, top, right, bottom) in the window's shown
  // line through the switch-rectangle callback (right or bottom 0 clears
  // it); called from the result thread. 1 when no callback is set.
  int32_t SwitchOrgImage(const int32_t rect[4]);

  bool CreateDeviceThread();
  bool CreateRecongThread();
  bool CreateResultThread();
  bool CloseDeviceThread();
  bool CloseRecogThread();
  bool CloseResultThread();

  // The pen client's entries: queue a message under the data mutex and
  // signal the thread that takes it (recognition for an image or a button,
  // the device thread for a pen status). False when the ring has no room.
  bool QueueImage(const uint8_t* bytes, int32_t size, int32_t height, int32_t width);
  bool QueueButton(int32_t button);
  bool QueuePenStatus(bool present);

  // The display angle of the last line.
  int32_t GetRotateAngle() const { return m_lastAngle.load(); }
  // The display angle for a line the recognizer reported turned by rotation.
  static int32_t RotateAngle(const CConfigData& config, int32_t rotation);

  CConfigData& Config() { return *m_config; }
  CDataSyncItem& Sync() { return m_sync; }
  // Only with the data mutex held.
  CDataMan& DataMan() { return m_dataMan; }
  SDrvManCounters Counters() const;

private:
  bool Start(std::thread& thread, void (CDrvMan::*body)(), const char* name);
  void PosixThreadDev();
  void PosixThreadRecog();
  void PosixThreadSendResult();
  void ProcessInComingMsg(const SQueueNode& node, const uint8_t* payload);
  bool Queue(const std::function<bool()>& add, bool forRecognition);
  void Event(const std::string& text);
  platform::TimePoint Deadline(int thread);

  SDrvManOptions m_options;
  platform::IClock& m_clock;
  std::unique_ptr<CConfigData> m_config;
  CDataSyncItem m_sync;
  CDataMan m_dataMan;

  // Held while a callback runs and while one is set.
  std::mutex m_callbackLock;
  std::atomic<void*> m_owner{nullptr};
  std::atomic<ImageProcessCallback> m_imageProcess{nullptr};
  std::atomic<SwitchRectCallback> m_switchRect{nullptr};
  std::atomic<int32_t> m_lastAngle{0};

  // The recognition mutex may be taken with the data mutex held, never the
  // other way round.
  // Guarded by the data mutex.
  bool m_dataPending = false;
  // Guarded by the recognition mutex.
  bool m_recogPending = false;
  std::deque<SRecogResult> m_results;

  std::atomic<bool> m_exitDev{false}, m_exitRecog{false}, m_exitResult{false};
  std::thread m_devThread, m_recogThread, m_resultThread;

  mutable std::mutex m_countersLock;
  SDrvManCounters m_counters;
};

}  // namespace Lumenta
