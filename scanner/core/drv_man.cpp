/*
 * Runs three threads that pass pen messages along until a result reaches the sink. A Queue call
 * stores a node under the data mutex, then sets a pending flag and signals a condition; the
 * recognition thread takes nodes from the front, and ProcessInComingMsg turns each into a result
 * record for the result thread. The flags and the record list, not the signals, carry the state,
 * so a signal sent while a thread is busy is not lost. The Close methods only ask a thread to
 * stop; the destructor joins it.
 */
#include "scanner/core/drv_man.h"

#include <chrono>
#include <cstdio>
#include <system_error>

namespace Lumenta {

namespace {
constexpr std::chrono::seconds kWait{1};
// These values index the idleWakes and waitingUntil arrays of the counters, so their order must
// match the order described there.
enum EThread { kDevice = 0, kRecognition = 1, kResult = 2 };

bool IsStatus(int32_t type) { return type == kMsgNoPen || type == kMsgPenPresent; }
}  // namespace

CDrvMan::CDrvMan(SDrvManOptions options)
    : m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : platform::Clock()),
      m_config(std::make_unique<CConfigData>(m_options.config)) {
  // The threads start in the body, once every member they use is constructed. The results are not
  // checked: if a thread cannot be started, the object still exists without it.
  CreateDeviceThread();
  CreateRecongThread();
  CreateResultThread();
}

CDrvMan::~CDrvMan() {
  // All three are told to stop before any is joined, so they wind down at the same time. A thread
  // that failed to start is not joinable and is skipped.
  CloseDeviceThread();
  CloseRecogThread();
  CloseResultThread();
  for (std::thread* t : {&m_devThread, &m_recogThread, &m_resultThread})
    if (t->joinable()) t->join();
  // Then the members go in reverse order: the queue (with any nodes still
  // in it), the synchronisation object, and last the configuration, which
  // writes its file.
}

void CDrvMan::SetCallbackFunc(void* owner, ImageProcessCallback fn) {
  // Taking the lock waits out a callback in progress and changes owner and function as a pair.
  // Both setters write the same owner, so the last one set is passed to both callbacks.
  std::lock_guard<std::mutex> hold(m_callbackLock);
  m_owner.store(owner);
  m_imageProcess.store(fn);
}

void CDrvMan::SetSwitchOrgImageCallBackFunc(void* owner, SwitchRectCallback fn) {
  std::lock_guard<std::mutex> hold(m_callbackLock);
  m_owner.store(owner);
  m_switchRect.store(fn);
}

int32_t CDrvMan::SwitchOrgImage(const int32_t rect[4]) {
  // The callback runs with this lock held, and the mutex is not recursive: a callback must not
  // call a setter or this method.
  std::lock_guard<std::mutex> hold(m_callbackLock);
  const SwitchRectCallback fn = m_switchRect.load();
  return fn ? fn(m_owner.load(), rect) : 1;
}

bool CDrvMan::Start(std::thread& thread, void (CDrvMan::*body)(), const char* name) {
  // A second call while the thread object still holds a thread starts nothing and reports success.
  if (thread.joinable()) return true;
  try {
    thread = std::thread(body, this);
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "lumenta: the %s thread cannot be started: %s\n", name, e.what());
    return false;
  }
  return true;
}

bool CDrvMan::CreateDeviceThread() { return Start(m_devThread, &CDrvMan::PosixThreadDev, "device"); }
bool CDrvMan::CreateRecongThread() { return Start(m_recogThread, &CDrvMan::PosixThreadRecog, "recognition"); }
bool CDrvMan::CreateResultThread() { return Start(m_resultThread, &CDrvMan::PosixThreadSendResult, "result"); }

// Each flag is set under the mutex its thread waits with, so the signal
// cannot fall between the thread's test and its wait.
bool CDrvMan::CloseDeviceThread() {
  {
    std::lock_guard<std::mutex> hold(m_sync.GetDataManMutex());
    m_exitDev.store(true);
  }
  m_sync.GetDataManCondition().notify_all();
  return true;
}

bool CDrvMan::CloseRecogThread() {
  {
    std::lock_guard<std::mutex> hold(m_sync.GetRecogMutex());
    m_exitRecog.store(true);
  }
  m_sync.GetRecogCondition().notify_all();
  return true;
}

bool CDrvMan::CloseResultThread() {
  {
    std::lock_guard<std::mutex> hold(m_sync.GetRecogMutex());
    m_exitResult.store(true);
  }
  m_sync.GetResultCondition().notify_all();
  return true;
}

// An image or a button wakes the recognition thread at once rather than
// through the device thread, one wake less between the pen and the
// recognizer; the device thread is woken for pen status only (it also
// passes the word on when it finds an image at the front). The wake comes
// after the data mutex is free, so the woken thread does not block on it.
bool CDrvMan::Queue(const std::function<bool()>& add, bool forRecognition) {
  {
    std::lock_guard<std::mutex> hold(m_sync.GetDataManMutex());
    // The node goes in before the flag is set, so a thread that sees the flag finds the node. A
    // refused message sets no flag and wakes nobody.
    if (!add()) return false;
    if (!forRecognition) m_dataPending = true;
  }
  if (forRecognition) {
    {
      std::lock_guard<std::mutex> hold(m_sync.GetRecogMutex());
      m_recogPending = true;
    }
    m_sync.GetRecogCondition().notify_all();
  } else {
    m_sync.GetDataManCondition().notify_all();
  }
  return true;
}

bool CDrvMan::QueueImage(const uint8_t* bytes, int32_t size, int32_t height, int32_t width) {
  const bool added = Queue([&] { return m_dataMan.AddImage(bytes, size, height, width); }, true);
  if (added) Event("queued image " + std::to_string(size) + " bytes");
  return added;
}

bool CDrvMan::QueueButton(int32_t button) {
  return Queue([&] { return m_dataMan.AddButtonMsg(button); }, true);
}

bool CDrvMan::QueuePenStatus(bool present) {
  return Queue([&] { return m_dataMan.AddPenStatusMsg(present ? 1 : 0); }, false);
}

platform::TimePoint CDrvMan::Deadline(int thread) {
  // Computed afresh for each wait, one second from now, and recorded so that the counters show
  // what each thread is waiting for.
  const platform::TimePoint deadline = m_clock.Now() + kWait;
  std::lock_guard<std::mutex> hold(m_countersLock);
  m_counters.waitingUntil[thread] = deadline;
  return deadline;
}

void CDrvMan::Event(const std::string& text) {
  if (m_options.event) m_options.event(text);
}

void CDrvMan::PosixThreadDev() {
  std::unique_lock<std::mutex> lock(m_sync.GetDataManMutex());
  while (!m_exitDev.load()) {
    const bool woke = m_clock.WaitUntil(lock, m_sync.GetDataManCondition(), Deadline(kDevice),
                                        [this] { return m_exitDev.load() || m_dataPending; });
    if (!woke) {
      std::lock_guard<std::mutex> hold(m_countersLock);
      ++m_counters.idleWakes[kDevice];
      continue;
    }
    if (m_exitDev.load()) break;
    // Cleared while the data mutex is still held, so a status queued after this pass sets it
    // again.
    m_dataPending = false;
    const SQueueNode* front = m_dataMan.GetOldestNode();
    while (front && IsStatus(front->type)) {
      // The event function runs here with the data mutex held, so it must not queue a message. The
      // type is read before the removal, which destroys the node that front points to; front is
      // then fetched again.
      Event(front->type == kMsgPenPresent ? "pen present" : "no pen");
      m_dataMan.RemoveDataNode();
      {
        std::lock_guard<std::mutex> hold(m_countersLock);
        ++m_counters.statusRemovedByDevice;
      }
      front = m_dataMan.GetOldestNode();
    }
    if (front) {
      {
        // This takes the recognition mutex inside the data mutex, the one permitted nesting.
        std::lock_guard<std::mutex> hold(m_sync.GetRecogMutex());
        m_recogPending = true;
      }
      m_sync.GetRecogCondition().notify_all();
    }
  }
}

void CDrvMan::PosixThreadRecog() {
  while (!m_exitRecog.load()) {
    {
      std::unique_lock<std::mutex> lock(m_sync.GetRecogMutex());
      const bool woke = m_clock.WaitUntil(lock, m_sync.GetRecogCondition(), Deadline(kRecognition),
                                          [this] { return m_exitRecog.load() || m_recogPending; });
      if (!woke) {
        std::lock_guard<std::mutex> hold(m_countersLock);
        ++m_counters.idleWakes[kRecognition];
        continue;
      }
      if (m_exitRecog.load()) break;
      // Cleared before the queue is drained, not after: a message arriving during the drain sets
      // it again and causes another pass, which at worst finds the queue empty.
      m_recogPending = false;
    }
    // Every message queued by now, oldest first. Only this thread removes
    // image and button nodes, so the front stays the node being handled
    // and its payload stays put while the data mutex is free.
    while (!m_exitRecog.load()) {
      SQueueNode node;
      const uint8_t* payload = nullptr;
      {
        // The recognition mutex was released at the end of the block above, so the two are not
        // nested in the forbidden order.
        std::lock_guard<std::mutex> hold(m_sync.GetDataManMutex());
        const SQueueNode* front = m_dataMan.GetOldestNode();
        if (!front) break;
        if (IsStatus(front->type)) {
          // Behind an image when the device thread looked: no keystroke.
          m_dataMan.RemoveDataNode();
          std::lock_guard<std::mutex> count(m_countersLock);
          ++m_counters.statusRemovedByRecognition;
          continue;
        }
        // The node is copied so that its fields can be read after the mutex is released. The call
        // below is needed only for the payload pointer; its other outputs repeat the copy.
        node = *front;
        int32_t size = 0, type = 0, p2 = 0, p1 = 0;
        m_dataMan.GetDataNode(payload, size, type, p2, p1);
      }
      ProcessInComingMsg(node, payload);
      // The node is removed only after processing, because removal frees its ring space for the
      // next image to overwrite. An exit request during processing still lets this node finish,
      // then ends the loop.
      std::lock_guard<std::mutex> hold(m_sync.GetDataManMutex());
      m_dataMan.RemoveDataNode();
    }
  }
}

int32_t CDrvMan::RotateAngle(const CConfigData& config, int32_t rotation) {
  // The hand decides only the vertical cases: 270 for the right hand, 90 otherwise. Image mode
  // ignores both language and reported rotation. Otherwise a language outside the four listed
  // gives 0 even if the recognizer reported 90, and for a listed one a vertical setting overrides
  // the report, which is used only when the setting is not vertical.
  const int32_t byHand = config.scanDirection.load() == kRightHand ? 270 : 90;
  if (config.scanMode.load() == kScanModeImage)
    return config.directionDetectImage.load() == kDirectionVertical ? byHand : 0;
  const uint16_t language = config.recogLang.load();
  if (language != 100 && language != 101 && language != 120 && language != 130) return 0;
  if (config.directionDetect.load() == kDirectionVertical) return byHand;
  return rotation;
}

void CDrvMan::ProcessInComingMsg(const SQueueNode& node, const uint8_t* payload) {
  if (!m_options.recognizer) {
    Event(std::string(node.type == kMsgImage ? "image" : "button") + ": " + kRecognitionNotAvailable);
    std::lock_guard<std::mutex> hold(m_countersLock);
    ++m_counters.messagesDropped;
    return;
  }
  SRecogResult result;
  if (node.type == kMsgImage) {
    result.status = m_options.recognizer->Recognize(payload, node.size, *m_config, result);
    // Kind and image are set after the call, since the recognizer leaves them to the caller. A
    // negative status is not filtered out: the record still goes to the callback and the result
    // thread.
    result.kind = SRecogResult::EKind::line;
    result.image.assign(payload, payload + node.size);
    const int32_t angle = RotateAngle(*m_config, result.rotation);
    // Stored before the callback runs, so GetRotateAngle already gives this line's angle inside
    // it.
    m_lastAngle.store(angle);
    result.angle = angle;
    {
      // The payload shown is still the ring's own memory, valid only for the length of the call.
      // Setting a callback from another thread waits until it returns.
      std::lock_guard<std::mutex> hold(m_callbackLock);
      if (ImageProcessCallback show = m_imageProcess.load()) show(m_owner.load(), payload, node.size, angle);
    }
    std::lock_guard<std::mutex> hold(m_countersLock);
    ++m_counters.linesRecognized;
  } else {
    // A button skips recognition and the window callback, but joins the same list, so it keeps its
    // place among the lines.
    result.kind = SRecogResult::EKind::button;
  }
  {
    std::lock_guard<std::mutex> hold(m_sync.GetRecogMutex());
    m_results.push_back(std::move(result));
  }
  m_sync.GetResultCondition().notify_all();
}

void CDrvMan::PosixThreadSendResult() {
  std::unique_lock<std::mutex> lock(m_sync.GetRecogMutex());
  while (!m_exitResult.load()) {
    const bool woke = m_clock.WaitUntil(lock, m_sync.GetResultCondition(), Deadline(kResult),
                                        [this] { return m_exitResult.load() || !m_results.empty(); });
    if (!woke) {
      std::lock_guard<std::mutex> hold(m_countersLock);
      ++m_counters.idleWakes[kResult];
      continue;
    }
    // The exit test comes before the pop, so records still waiting at shutdown are not delivered.
    if (m_exitResult.load()) break;
    // The record is moved out and popped while the mutex is held, so delivery works on a local
    // object while new records are added to the list.
    SRecogResult result = std::move(m_results.front());
    m_results.pop_front();
    // Delivered without the mutex, so the next line's hand-off never
    // waits for a paste.
    lock.unlock();
    if (m_options.results) m_options.results->Deliver(result);
    {
      std::lock_guard<std::mutex> hold(m_countersLock);
      ++m_counters.resultsDelivered;
    }
    // Taken again because the loop's wait and the next look at the list both need the mutex.
    lock.lock();
  }
}

SDrvManCounters CDrvMan::Counters() const {
  // Returns a copy made under the lock, so the numbers belong to one moment.
  std::lock_guard<std::mutex> hold(m_countersLock);
  return m_counters;
}

}  // namespace Lumenta
