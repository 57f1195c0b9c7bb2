/*
 * Runs CDrvMan's worker threads against a fake recognizer, a recording sink and callbacks that
 * note what they were given. Queued work is finished on other threads, so the tests poll counters,
 * results or events through Eventually instead of looking right after a call. Most tests use a
 * manual clock, whose timed waits end when the test advances it. The recognizer and the sink are
 * passed as plain pointers and are declared before the manager that uses them, so they outlive it.
 */
#include "scanner/core/drv_man.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace Lumenta {
namespace {

using namespace std::chrono_literals;

// Polls cond for up to ten seconds of real time.
template <typename F>
bool Eventually(F cond) {
  for (int i = 0; i < 10000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One last look after the final sleep, so a condition that came true during it still counts.
  return cond();
}

// Reads a line's number from its first byte; holds each recognition until
// the test lets it go when gated.
class CFakeRecognizer : public IRecognizer {
public:
  // With gated false each recognition passes straight through; with gated true each one needs its
  // own Release.
  explicit CFakeRecognizer(bool gated) : m_gated(gated) {}
  int32_t Recognize(const uint8_t* bitmap, int32_t size, const CConfigData&, SRecogResult& out) override {
    std::unique_lock<std::mutex> lock(m_lock);
    // Counted before the wait, so a test can see through Started that a recognition has begun
    // while it is still held.
    ++m_started;
    m_cv.notify_all();
    // The wait gives up m_lock, which lets Release and Started run while a recognition is held
    // here.
    m_cv.wait(lock, [&] { return !m_gated || m_released > 0; });
    // Each release lets one recognition pass and is then used up. Releases made early are kept:
    // three in a row while the first line is held also let the next two lines through.
    if (m_gated) --m_released;
    out.text = u"line " + std::u16string(1, static_cast<char16_t>(u'0' + bitmap[0]));
    out.rects.assign(out.text.size(), SRecogRect{0, 0, 8, 16});
    out.rotation = 180;
    return size > 0 ? 0 : -1;
  }
  void Release() {
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_released;
    m_cv.notify_all();
  }
  int Started() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_started;
  }

private:
  bool m_gated;
  std::mutex m_lock;
  std::condition_variable m_cv;
  int m_started = 0;
  int m_released = 0;
};

// Keeps the results in the order they were delivered. The lock is needed because a worker delivers
// while the test's thread reads, and Results returns a copy so that the test can examine it
// without holding the lock.
class CRecordingSink : public IResultSink {
public:
  void Deliver(const SRecogResult& result) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_results.push_back(result);
  }
  std::vector<SRecogResult> Results() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_results;
  }

private:
  std::mutex m_lock;
  std::vector<SRecogResult> m_results;
};

class DrvManTest : public ::testing::Test {
protected:
  SDrvManOptions Options(IRecognizer* recognizer, IResultSink* sink, platform::IClock* clock) {
    SDrvManOptions o;
    // A folder of its own for every configuration of the program's run.
    static std::atomic<int> count{0};
    // The counter goes up with each call, so settings written by one manager are not found by the
    // next.
    o.config.folder = testing::TempDir() + "drvman-" + std::to_string(++count);
    // Every variable looks unset, so the environment of the machine running the tests cannot
    // change the configuration.
    o.config.getenv = [](const char*) -> const char* { return nullptr; };
    o.recognizer = recognizer;
    o.results = sink;
    o.clock = clock;
    // The function captures the fixture, so it must not be called after the fixture is gone. The
    // lock keeps lines whole when an event arrives while the test reads the text.
    o.event = [this](const std::string& e) {
      std::lock_guard<std::mutex> hold(m_eventsLock);
      m_events += e + "\n";
    };
    return o;
  }
  std::string Events() {
    std::lock_guard<std::mutex> hold(m_eventsLock);
    return m_events;
  }
  platform::CManualClock m_clock;
  std::mutex m_eventsLock;
  std::string m_events;
};

TEST_F(DrvManTest, IdleThreadsWakeOnceASecondAndDoNothing) {
  CFakeRecognizer recognizer(false);
  CRecordingSink sink;
  CDrvMan man(Options(&recognizer, &sink, &m_clock));
  // Each second of the clock, once every thread waits for it, ends each
  // thread's wait once.
  auto allWaitUntil = [&](platform::TimePoint t) {
    // Each poll takes one copy of the counters and compares all three threads within it.
    return Eventually([&] {
      const SDrvManCounters c = man.Counters();
      return c.waitingUntil[0] == t && c.waitingUntil[1] == t && c.waitingUntil[2] == t;
    });
  };
  for (uint64_t second = 1; second <= 3; ++second) {
    // The clock may move only once all three threads wait for the same moment. A thread that began
    // its wait after the advance would count from the later time and miss this second's wake.
    ASSERT_TRUE(allWaitUntil(m_clock.Now() + 1s)) << second;
    m_clock.Advance(1s);
    ASSERT_TRUE(Eventually([&] {
      const SDrvManCounters c = man.Counters();
      return c.idleWakes[0] == second && c.idleWakes[1] == second && c.idleWakes[2] == second;
    })) << second;
  }
  // Every thread is back in its fourth wait here, so the counts checked below can no longer be on
  // their way up.
  ASSERT_TRUE(allWaitUntil(m_clock.Now() + 1s));
  // Without the clock moving, nobody wakes again.
  std::this_thread::sleep_for(20ms);
  const SDrvManCounters c = man.Counters();
  EXPECT_EQ(c.idleWakes[0], 3u);
  EXPECT_EQ(c.idleWakes[1], 3u);
  EXPECT_EQ(c.idleWakes[2], 3u);
  EXPECT_EQ(c.linesRecognized, 0u);
  EXPECT_EQ(recognizer.Started(), 0);
  EXPECT_TRUE(sink.Results().empty());
}

// What the scanned-line window was shown: (owner, bytes, angle) a line.
struct SShown {
  std::mutex lock;
  std::vector<std::pair<int32_t, int32_t>> lines;  // size, angle
};
// The owner is the pointer given to SetCallbackFunc, here an SShown. The line's bytes are ignored
// and its size and angle are kept.
int32_t ShowLine(void* owner, const uint8_t*, int32_t size, int32_t angle) {
  auto* shown = static_cast<SShown*>(owner);
  std::lock_guard<std::mutex> hold(shown->lock);
  shown->lines.emplace_back(size, angle);
  return 0;
}

TEST_F(DrvManTest, LinesQueuedDuringARecognitionAreAllDeliveredInOrder) {
  CFakeRecognizer recognizer(true);
  CRecordingSink sink;
  CDrvMan man(Options(&recognizer, &sink, &m_clock));
  SShown shown;
  man.SetCallbackFunc(&shown, ShowLine);
  // The first byte gives each line its number in the fake's text, and the three different sizes
  // tell the lines apart in the window's list. The third does not fit in 16 bits.
  const uint8_t first[5000] = {1}, second[300] = {2}, third[70000] = {3};
  ASSERT_TRUE(man.QueueImage(first, sizeof first, 16, 312));
  ASSERT_TRUE(Eventually([&] { return recognizer.Started() == 1; }));
  // The first line is being recognized: queueing does not wait for it.
  ASSERT_TRUE(man.QueueImage(second, sizeof second, 16, 18));
  // A button between two lines shows that the order holds across kinds of message, not just among
  // images.
  ASSERT_TRUE(man.QueueButton(1));
  ASSERT_TRUE(man.QueueImage(third, sizeof third, 16, 4375));
  for (int i = 0; i < 3; ++i) recognizer.Release();
  // Three lines and one button make four results.
  ASSERT_TRUE(Eventually([&] { return sink.Results().size() == 4; }));
  const auto results = sink.Results();
  EXPECT_EQ(results[0].text, u"line 1");
  EXPECT_EQ(results[1].text, u"line 2");
  EXPECT_EQ(results[2].kind, SRecogResult::EKind::button);
  EXPECT_EQ(results[3].text, u"line 3");
  EXPECT_EQ(results[3].image.size(), sizeof third);
  EXPECT_EQ(results[3].rects.size(), results[3].text.size());
  EXPECT_EQ(man.Counters().linesRecognized, 3u);
  {
    // Simplified Chinese with the direction found: the recognizer's turn.
    std::lock_guard<std::mutex> hold(shown.lock);
    // Three entries for four results: the button is not shown as a line. The angle is the 180 that
    // the fake reports.
    const std::vector<std::pair<int32_t, int32_t>> lines = {{5000, 180}, {300, 180}, {70000, 180}};
    EXPECT_EQ(shown.lines, lines);
  }
  EXPECT_EQ(man.GetRotateAngle(), 180);
  // The worker hands a line's result on before it drops the line's image.
  EXPECT_TRUE(Eventually([&] {
    // The queue belongs to the manager's threads as well, so it is read under its own mutex. An
    // end offset of 0 shows that the storage starts afresh once the last image is gone.
    std::lock_guard<std::mutex> hold(man.Sync().GetDataManMutex());
    return man.DataMan().GetImageCount() == 0 && man.DataMan().GetEndOffset() == 0;
  }));
}

// The window's frame callback, and the window leaving while a worker
// thread is inside one of its callbacks.
struct SFramed {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::vector<int32_t>> rects;
  // True while ShowSlowly is running. Both flags are read and written under lock.
  bool inside = false;
  bool released = false;
};
int32_t FrameRect(void* owner, const int32_t rect[4]) {
  auto* framed = static_cast<SFramed*>(owner);
  std::lock_guard<std::mutex> hold(framed->lock);
  framed->rects.emplace_back(rect, rect + 4);
  return 0;
}
int32_t ShowSlowly(void* owner, const uint8_t*, int32_t, int32_t) {
  auto* framed = static_cast<SFramed*>(owner);
  // A unique_lock, because the wait below must let go of the mutex; otherwise the test could not
  // see inside while the callback runs.
  std::unique_lock<std::mutex> hold(framed->lock);
  framed->inside = true;
  framed->changed.notify_all();
  // Until the window has been let go (which must wait for this call), or
  // long enough that a setter not waiting would have returned by then.
  framed->changed.wait_for(hold, std::chrono::milliseconds(200), [&] { return framed->released; });
  framed->inside = false;
  return 0;
}

TEST_F(DrvManTest, TheFrameGoesToTheWindowsCallbackAndASetterWaitsForARunningCallback) {
  CDrvMan man(Options(nullptr, nullptr, &m_clock));
  const int32_t word[4] = {20, 5, 60, 30};
  // SwitchOrgImage returns 1 while no callback is set and 0 once one has taken the rectangle.
  EXPECT_EQ(man.SwitchOrgImage(word), 1);
  SFramed framed;
  man.SetSwitchOrgImageCallBackFunc(&framed, FrameRect);
  EXPECT_EQ(man.SwitchOrgImage(word), 0);
  man.SetSwitchOrgImageCallBackFunc(nullptr, nullptr);
  EXPECT_EQ(man.SwitchOrgImage(word), 1);
  // Of the three calls only the middle one had a callback, so one rectangle was recorded.
  EXPECT_EQ(framed.rects, (std::vector<std::vector<int32_t>>{{20, 5, 60, 30}}));

  CFakeRecognizer recognizer(false);
  CRecordingSink sink;
  CDrvMan working(Options(&recognizer, &sink, &m_clock));
  working.SetCallbackFunc(&framed, ShowSlowly);
  const uint8_t line[300] = {1};
  ASSERT_TRUE(working.QueueImage(line, sizeof line, 16, 18));
  {
    std::unique_lock<std::mutex> hold(framed.lock);
    // The setter is called only after the worker is known to be inside the callback; earlier there
    // would be nothing for it to wait for.
    ASSERT_TRUE(framed.changed.wait_for(hold, std::chrono::seconds(5), [&] { return framed.inside; }));
  }
  // Nobody sets released before this returns, so the callback stays for its full 200 ms. A setter
  // that did not wait would return in that time and find inside still true.
  working.SetCallbackFunc(nullptr, nullptr);
  std::lock_guard<std::mutex> hold(framed.lock);
  EXPECT_FALSE(framed.inside) << "the window was let go while its callback ran";
  framed.released = true;
}

TEST_F(DrvManTest, PenStatusNodesNeverReachTheRecognizer) {
  CFakeRecognizer recognizer(true);
  CRecordingSink sink;
  CDrvMan man(Options(&recognizer, &sink, &m_clock));
  ASSERT_TRUE(man.QueuePenStatus(true));
  // With nothing else queued, the status node is taken off on the device side, which has a counter
  // of its own.
  ASSERT_TRUE(Eventually([&] { return man.Counters().statusRemovedByDevice == 1; }));

  const uint8_t image[100] = {7};
  ASSERT_TRUE(man.QueueImage(image, sizeof image, 4, 25));
  ASSERT_TRUE(Eventually([&] { return recognizer.Started() == 1; }));
  // Queued behind the line that is still held, this node is reached only after the release and is
  // counted on the recognition side.
  ASSERT_TRUE(man.QueuePenStatus(false));
  recognizer.Release();
  ASSERT_TRUE(Eventually([&] { return man.Counters().statusRemovedByRecognition == 1; }));
  ASSERT_TRUE(Eventually([&] { return sink.Results().size() == 1; }));
  EXPECT_EQ(sink.Results()[0].text, u"line 7");
  // Still 1 after both status nodes are gone: only the image started a recognition.
  EXPECT_EQ(recognizer.Started(), 1);
  EXPECT_NE(Events().find("pen present"), std::string::npos);
}

TEST_F(DrvManTest, WithoutRecognitionMessagesAreReportedAndRemoved) {
  CRecordingSink sink;
  CDrvMan man(Options(nullptr, &sink, &m_clock));
  const uint8_t image[64] = {1};
  ASSERT_TRUE(man.QueueImage(image, sizeof image, 4, 16));
  ASSERT_TRUE(man.QueueButton(0));
  // Queueing succeeds without a recognizer; the image and the button are then dropped and counted,
  // not left in the queue.
  ASSERT_TRUE(Eventually([&] { return man.Counters().messagesDropped == 2; }));
  EXPECT_NE(Events().find("image: recognition not available"), std::string::npos) << Events();
  EXPECT_NE(Events().find("button: recognition not available"), std::string::npos) << Events();
  EXPECT_TRUE(sink.Results().empty());
}

TEST_F(DrvManTest, QuittingWhileTheThreadsWaitIsQuickAndWritesTheSettings) {
  SDrvManOptions options = Options(nullptr, nullptr, nullptr);  // the steady clock: real waits
  const std::string file = options.config.folder + "/LMLUPenConfig.xml";
  auto man = std::make_unique<CDrvMan>(options);
  // Gives the threads time to reach their waits, so that quitting has to interrupt them.
  std::this_thread::sleep_for(50ms);
  man->Config().scanMode = kScanModeImage;
  const auto start = std::chrono::steady_clock::now();
  man.reset();
  // An idle wait lasts a second, so finishing within 100 ms means the threads were woken and did
  // not wait it out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  // Read only after reset, since the destructor writes the settings.
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("<key>scan mode</key>\n\t<string>101</string>"), std::string::npos) << text.str();
}

TEST_F(DrvManTest, DisplayAngleFollowsModeLanguageAndHand) {
  CConfigData config(Options(nullptr, nullptr, nullptr).config);
  // In text mode detect decides, in image mode detectImage. The image rows expect 270 for vertical
  // with the right hand, 90 with the left and 0 for horizontal, whatever the rotation of 180 says.
  // In the text row with automatic detection the recognizer's rotation comes back unchanged.
  struct SCase {
    uint16_t mode, language, detect, detectImage, hand;
    int32_t rotation, expected;
  } cases[] = {
      {kScanModeText, 110, kDirectionVertical, 100, kRightHand, 180, 0},
      {kScanModeText, 100, kDirectionVertical, 100, kRightHand, 180, 270},
      {kScanModeText, 120, kDirectionVertical, 100, kLeftHand, 180, 90},
      {kScanModeText, 130, kDirectionAuto, 100, kLeftHand, 180, 180},
      {kScanModeText, 101, kDirectionHorizontal, 100, kLeftHand, 90, 90},
      {kScanModeImage, 110, kDirectionAuto, kDirectionVertical, kRightHand, 180, 270},
      {kScanModeImage, 110, kDirectionAuto, kDirectionVertical, kLeftHand, 180, 90},
      {kScanModeImage, 100, kDirectionVertical, kDirectionHorizontal, kLeftHand, 180, 0},
  };
  for (const auto& c : cases) {
    // Each pass sets every field that the table varies, so no row depends on the one before it.
    config.scanMode = c.mode;
    config.recogLang = c.language;
    config.directionDetect = c.detect;
    config.directionDetectImage = c.detectImage;
    config.scanDirection = c.hand;
    EXPECT_EQ(CDrvMan::RotateAngle(config, c.rotation), c.expected)
        << c.mode << " " << c.language << " " << c.detect << " " << c.hand;
  }
}

}  // namespace
}  // namespace Lumenta
