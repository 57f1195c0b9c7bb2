#include "scanner/pen/stylo_core_manager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Lumenta {
namespace {

// A double of the framework's entry table: it keeps the callbacks the
// client registers, answers the getters as a test sets them, and records
// the calls that matter.
struct SFramework {
  int32_t initStatus = 0;
  int32_t presentStatus = 0;
  short product = kSupportedPenProduct;
  int bitmapSize = 1078 + 64;
  int failingGetter = 0;  // 1 raw size, 2 byte width, 3 width, 4 height, 5 bitmap size
  std::vector<std::string> calls;
  int destroyed = 0;
  int written = 0;
  ScanImageCallbackFunc image = nullptr;
  ButtonCallbackFunc button = nullptr;
  PenConnectCallbackFunc connect = nullptr;
  ScanStopCallbackFunc stop = nullptr;
  UsbDataCallbackFunc usbData = nullptr;
  int usbDataDestroyed = 0;
};
SFramework* g_fw = nullptr;

// Any non-null pointer serves as an image; the double never reads it.
ScanImage* const kImage = reinterpret_cast<ScanImage*>(0x1000);

int32_t Getter(int which, int* out, int value) {
  if (g_fw->failingGetter == which) return 1;
  *out = value;
  return 0;
}

SStyloCoreEntries Entries() {
  SStyloCoreEntries e;
  e.InitializeStyloCore = [](const char* version, const char* app, char*) {
    g_fw->calls.push_back(std::string("init ") + version + " " + app);
    return g_fw->initStatus;
  };
  e.UnInitializeStyloCore = [] { g_fw->calls.push_back("uninit"); return 0; };
  e.IsPenPresent = [](short* product) {
    if (g_fw->presentStatus == 0) *product = g_fw->product;
    return g_fw->presentStatus;
  };
  e.GetPenVersion = [](short* version) { *version = 0x100; return 0; };
  e.SetScanStartCallbackFunc = [](ScanStartCallbackFunc) { g_fw->calls.push_back("start cb"); return 0; };
  e.SetScanStopCallbackFunc = [](ScanStopCallbackFunc f) { g_fw->stop = f; g_fw->calls.push_back("stop cb"); return 0; };
  e.SetScanImageCallbackFunc = [](ScanImageCallbackFunc f) { g_fw->image = f; g_fw->calls.push_back("image cb"); return 0; };
  e.SetButtonCallbackFunc = [](ButtonCallbackFunc f) { g_fw->button = f; g_fw->calls.push_back("button cb"); return 0; };
  e.SetPenConnectCallbackFunc = [](PenConnectCallbackFunc f) { g_fw->connect = f; g_fw->calls.push_back("connect cb"); return 0; };
  e.SetScanImageCoordCallbackFunc = [](ScanImageCoordCallbackFunc) { g_fw->calls.push_back("coord cb"); return 0; };
  e.SetUsbDataCallbackFunc = [](UsbDataCallbackFunc f) { g_fw->usbData = f; g_fw->calls.push_back("usb cb"); return 0; };
  e.DestroyUsbData = [](StyloUsbDataHandle** handle) {
    ++g_fw->usbDataDestroyed;
    *handle = nullptr;
    return 0;
  };
  e.GetScanImageRawSize = [](ScanImage*, int* out) { return Getter(1, out, 8 * 8); };
  e.GetScanImageByteWidth = [](ScanImage*, int* out) { return Getter(2, out, 8); };
  e.GetScanImageWidth = [](ScanImage*, int* out) { return Getter(3, out, 64); };
  e.GetScanImageHeight = [](ScanImage*, int* out) { return Getter(4, out, 8); };
  e.GetScanImageBitmapSize = [](ScanImage*, int* out) { return Getter(5, out, g_fw->bitmapSize); };
  e.WriteScanImageBitmap = [](ScanImage*, void* to, int length) {
    if (length >= g_fw->bitmapSize) static_cast<uint8_t*>(to)[0] = 'B';
    ++g_fw->written;
    return 0;
  };
  e.DestroyScanImage = [](ScanImage*) { ++g_fw->destroyed; return 0; };
  e.CreateScanSettings = [](ScanSettings** out) {
    *out = reinterpret_cast<ScanSettings*>(0x2000);
    return 0;
  };
  e.DestroyScanSettings = [](ScanSettings*) { g_fw->calls.push_back("destroy settings"); return 0; };
  e.EnableAdjustDeskewForAsianCharacters = [](ScanSettings*, bool on) {
    g_fw->calls.push_back(std::string("asian ") + (on ? "on" : "off"));
    return 0;
  };
  e.SetThickness = [](ScanSettings*, uint8_t t) { g_fw->calls.push_back("thickness " + std::to_string(t)); return 0; };
  e.EnableLineExtraction = [](ScanSettings*, bool on) {
    g_fw->calls.push_back(std::string("extraction ") + (on ? "on" : "off"));
    return 0;
  };
  e.EnableRasterFilter = [](ScanSettings*, bool on) {
    g_fw->calls.push_back(std::string("raster ") + (on ? "on" : "off"));
    return 0;
  };
  e.EnableInvertBackgroundAutoDetection = [](bool on) {
    g_fw->calls.push_back(std::string("invert ") + (on ? "on" : "off"));
    return 0;
  };
  e.SetScanSettings = [](ScanSettings*) { g_fw->calls.push_back("set settings"); return 0; };
  return e;
}

class PenClient : public ::testing::Test {
protected:
  PenClient() {
    g_fw = &fw;
    queue.image = [this](const uint8_t* bytes, int32_t size, int32_t height, int32_t width) {
      images.push_back({size, height, width, bytes[0]});
      return true;
    };
    queue.button = [this](int32_t b) { buttons.push_back(b); return true; };
    queue.status = [this](bool present) { statuses.push_back(present); return true; };
  }
  ~PenClient() override { g_fw = nullptr; }

  // Opens a client, and attaches the pen when asked.
  std::unique_ptr<StyloCoreManager> Open(bool connect = true) {
    auto client = std::make_unique<StyloCoreManager>(
        Entries(), queue, [this](const std::string& line) { printed.push_back(line); });
    EXPECT_EQ(client->InitializeStyloCoreManager(), 0);
    if (connect) fw.connect(0);
    statuses.clear();
    fw.calls.clear();
    return client;
  }

  struct SImage {
    int32_t size, height, width;
    uint8_t first;
  };
  SFramework fw;
  SPenQueue queue;
  std::vector<SImage> images;
  std::vector<int32_t> buttons;
  std::vector<bool> statuses;
  std::vector<std::string> printed;
};

TEST_F(PenClient, OpensWithItsIdentityRegistersTheCallbacksInOrderAndAppliesTheStartSettings) {
  StyloCoreManager client(Entries(), queue, nullptr);
  ASSERT_EQ(client.InitializeStyloCoreManager(), 0);
  EXPECT_EQ(fw.calls, (std::vector<std::string>{"init 0.1.1 test02", "start cb", "stop cb", "image cb", "button cb",
                                                "connect cb", "coord cb", "usb cb", "asian on", "thickness 8",
                                                "extraction on", "raster off", "invert on", "set settings"}));
  EXPECT_FALSE(client.SupportedPenPresent()) << "the pen counts only after a hardware check";
}

TEST_F(PenClient, AFrameworkThatRefusesToOpenGetsNoCallbacksAndTheClientStaysWithoutAPen) {
  for (int32_t status : {1, 3}) {
    fw = SFramework{};
    fw.initStatus = status;
    StyloCoreManager client(Entries(), queue, nullptr);
    EXPECT_EQ(client.InitializeStyloCoreManager(), status);
    EXPECT_EQ(fw.calls.size(), 1u) << status;
    EXPECT_EQ(fw.image, nullptr);
    EXPECT_FALSE(client.SupportedPenPresent());
    EXPECT_EQ(client.UninitializeStyloCoreManager(), 0);
    EXPECT_EQ(fw.calls.size(), 1u) << "a framework never opened is not closed";
  }
}

TEST_F(PenClient, TheSettingsOfALanguageKeepTheThicknessInItsRange) {
  auto client = Open();
  const SPenParams cjk = PenParamsFor(120), latin = PenParamsFor(110);
  EXPECT_TRUE(cjk.asian);
  EXPECT_EQ(cjk.thickness, 10);
  EXPECT_FALSE(latin.asian);
  EXPECT_EQ(latin.thickness, 8);
  for (uint16_t lang : {100, 101, 130}) EXPECT_TRUE(PenParamsFor(lang).asian) << lang;
  struct {
    int32_t asked, set;
  } cases[] = {{7, 8}, {8, 8}, {12, 12}, {13, 8}, {-1, 8}, {264, 8}};
  for (const auto& c : cases) {
    fw.calls.clear();
    client->SetScanParams(true, c.asked);
    EXPECT_EQ(fw.calls, (std::vector<std::string>{"asian on", "thickness " + std::to_string(c.set), "extraction off",
                                                  "raster off", "invert off", "set settings"}))
        << c.asked;
  }
}

TEST_F(PenClient, OnlyWholeAndEdgeCutPassesAreQueued) {
  auto client = Open();
  struct {
    _StyloCoreScanError code;
    bool queued;
  } cases[] = {{0, true}, {3, true}, {1, false}, {2, false}, {4, false}, {5, false}, {6, false}, {7, false}};
  for (const auto& c : cases) {
    images.clear();
    fw.destroyed = 0;
    fw.image(kImage, 0, c.code);
    EXPECT_EQ(images.size(), c.queued ? 1u : 0u) << c.code;
    EXPECT_EQ(fw.destroyed, 1) << c.code;
    if (c.queued && !images.empty()) {
      EXPECT_EQ(images[0].height, 8);
      EXPECT_EQ(images[0].width, 64);
      EXPECT_EQ(images[0].first, 'B');
    }
  }
  fw.image(nullptr, 0, 0);
  EXPECT_EQ(fw.destroyed, 1) << "a null image is left alone";
}

TEST_F(PenClient, TheImageBufferGrowsOnlyForABitmapLargerThanItRounded) {
  auto client = Open();
  struct {
    int bitmap;
    int32_t queued;
    size_t buffer;
  } cases[] = {{1078 + 62, 1140, 262144}, {262143, 262144, 262144}, {262144, 262144, 262144},
               {262145, 262148, 262212}, {262147, 262148, 262212}};
  for (const auto& c : cases) {
    images.clear();
    fw.bitmapSize = c.bitmap;
    fw.image(kImage, 0, 0);
    ASSERT_EQ(images.size(), 1u) << c.bitmap;
    EXPECT_EQ(images[0].size, c.queued) << c.bitmap;
    EXPECT_EQ(images[0].first, 'B') << c.bitmap << ": the whole bitmap is written";
    EXPECT_EQ(client->ImageBufferSize(), c.buffer) << c.bitmap;
  }
  EXPECT_EQ(client->UninitializeStyloCoreManager(), 0);
  EXPECT_EQ(client->ImageBufferSize(), 0u);
  EXPECT_EQ(fw.calls, (std::vector<std::string>{"destroy settings", "uninit"}));
}

TEST_F(PenClient, AFailingGetterDropsTheImageOnceSayingSoForTheSizesOfTheRawImage) {
  auto client = Open();
  struct {
    int failing;
    int bitmap;
    const char* printed;
  } cases[] = {{1, 2000, "GetScanImageRawSize error"}, {2, 2000, "GetScanImageByteWidth error"}, {3, 2000, nullptr},
               {4, 2000, nullptr}, {5, 2000, nullptr}, {0, 0, nullptr}, {0, -4, nullptr}};
  for (const auto& c : cases) {
    images.clear();
    printed.clear();
    fw.destroyed = fw.written = 0;
    fw.failingGetter = c.failing;
    fw.bitmapSize = c.bitmap;
    fw.image(kImage, 0, 0);
    EXPECT_TRUE(images.empty()) << c.failing;
    EXPECT_EQ(fw.destroyed, 1) << c.failing;
    EXPECT_EQ(fw.written, 0) << c.failing;
    EXPECT_EQ(printed, c.printed ? std::vector<std::string>{c.printed} : std::vector<std::string>{}) << c.failing;
  }
}

TEST_F(PenClient, OnlyTheReleaseOfTheFunctionButtonIsAMessage) {
  auto client = Open();
  fw.button(1, 1);
  fw.button(1, 0);
  EXPECT_TRUE(buttons.empty());
  fw.button(2, 2);
  EXPECT_TRUE(buttons.empty()) << "a press is not a message";
  fw.button(2, 0);
  EXPECT_EQ(buttons, std::vector<int32_t>{0});
  EXPECT_EQ(printed, std::vector<std::string>{"button up "});
}

TEST_F(PenClient, APenOfAnotherProductCountsAsAbsentAndItsImagesAreDropped) {
  fw.product = 0x0107;
  auto client = Open(false);
  fw.connect(0);
  EXPECT_FALSE(client->SupportedPenPresent());
  EXPECT_EQ(statuses, std::vector<bool>{false});
  fw.image(kImage, 0, 0);
  EXPECT_TRUE(images.empty());
  EXPECT_EQ(statuses, (std::vector<bool>{false, false})) << "the dropped image queues a status instead";
  EXPECT_EQ(fw.destroyed, 1);
}

TEST_F(PenClient, ADisconnectSetsThePenAbsentWithoutAMessageAndAFailedCheckChangesNothing) {
  auto client = Open(false);
  fw.connect(0);
  EXPECT_TRUE(client->SupportedPenPresent());
  EXPECT_EQ(statuses, std::vector<bool>{true});
  fw.connect(1);
  EXPECT_FALSE(client->SupportedPenPresent());
  EXPECT_EQ(statuses.size(), 1u);
  fw.image(kImage, 0, 0);
  EXPECT_TRUE(images.empty());
  EXPECT_EQ(statuses, (std::vector<bool>{true, false}));

  // A presence query that fails leaves what was known.
  fw.connect(0);
  fw.presentStatus = 1;
  fw.connect(0);
  EXPECT_TRUE(client->SupportedPenPresent());
  fw.connect(3);
  fw.connect(2);
  EXPECT_EQ(printed, std::vector<std::string>{"PEN_ERROR"});
}

TEST_F(PenClient, EachPassesRecordedBytesAreReleasedAndTheEndOfAPassIsTold) {
  int ended = 0;
  queue.passEnded = [&ended] { ++ended; };
  auto client = Open();
  fw.usbData(reinterpret_cast<StyloUsbDataHandle*>(0x3000));
  fw.usbData(nullptr);
  EXPECT_EQ(fw.usbDataDestroyed, 1);
  fw.stop(0);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(images.empty() && buttons.empty() && statuses.empty()) << "a stop is no message";
}

TEST_F(PenClient, AMissingQueueIsSaidForEachKindOfMessage) {
  queue = SPenQueue{};
  auto client = Open();
  fw.image(kImage, 0, 0);
  fw.button(2, 0);
  client->SendPenStatusMsg();
  EXPECT_EQ(printed, (std::vector<std::string>{"Get Hardware Status error", "Get Scaned Image error", "button up ",
                                               "Get ButtonCallback msg error", "Get Hardware Status error"}));
  EXPECT_EQ(fw.destroyed, 1);
}

TEST(PenFramework, TheRealLibraryBindsEveryEntryAndALibraryLackingOneIsRefused) {
  const std::filesystem::path real(STYLO_CORE_PATH);
  CSharedLibrary library;
  std::vector<std::string> log;
  const LogFunction keep = [&log](const std::string& line) { log.push_back(line); };
  ASSERT_TRUE(library.Open(real.parent_path().string(), real.filename().string(), keep));
  SStyloCoreEntries entries;
  EXPECT_TRUE(BindStyloCore(library, entries, keep));
  EXPECT_NE(entries.SetScanSettings, nullptr);
  EXPECT_TRUE(log.empty());

  const std::filesystem::path other(OTHER_LIBRARY_PATH);
  CSharedLibrary wrong;
  ASSERT_TRUE(wrong.Open(other.parent_path().string(), other.filename().string(), keep));
  SStyloCoreEntries none;
  EXPECT_FALSE(BindStyloCore(wrong, none, keep));
  EXPECT_EQ(none.InitializeStyloCore, nullptr) << "nothing is half bound";
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find("has no entry InitializeStyloCore"), std::string::npos) << log[0];
}

TEST(PenFramework, ALibraryKeptLoadedStaysInTheProcessAfterItsObjectGoes) {
  // The framework leaves work on the caller's loop that runs its code when
  // the loop goes, after the client's objects.
  const std::filesystem::path path(OTHER_LIBRARY_PATH);
  for (const auto unload : {CSharedLibrary::EUnload::onClose, CSharedLibrary::EUnload::never}) {
    { CSharedLibrary library;
      ASSERT_TRUE(library.Open(path.parent_path().string(), path.filename().string(), nullptr, unload)); }
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still != nullptr, unload == CSharedLibrary::EUnload::never);
    if (still) dlclose(still);
  }
}

}  // namespace
}  // namespace Lumenta
