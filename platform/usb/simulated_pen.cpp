/*
 * Imitates a pen on the USB bus, replaying a recorded stream as read completions and, in its
 * download form, accepting firmware blocks. The stream is cut into transfers at construction; each
 * submitted read queues a callback, and Pump posts a Deliver on the run loop that answers the
 * oldest one and pumps again. Pen, open device and posted work share one locked state through
 * shared pointers, so work still queued after the pen is destroyed finds it valid. Callbacks are
 * called with the lock released. Every plug on the loop raises a key, which makes devices opened
 * earlier stale.
 */
#include "platform/usb/simulated_pen.h"

#include "platform/runloop/run_loop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <utility>

namespace platform::usb {
namespace {

constexpr uint8_t kDfuOut = 0x21;
constexpr uint8_t kDfuIn = 0xA1;
constexpr uint8_t kDfuDnload = 1;
constexpr uint8_t kDfuGetStatus = 3;
constexpr uint8_t kStateIdle = 2;
constexpr uint8_t kStateDnloadIdle = 5;
constexpr uint8_t kStateDnBusy = 4;
constexpr uint8_t kStateError = 10;

// Little-endian: the bytes 00 20 give 0x2000. The caller makes sure both bytes exist.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Length of the message at p, or 0 when it does not lie wholly inside.
size_t MessageLength(const uint8_t* p, size_t left) {
  // Every message starts with six bytes, the last two holding its type. Types without a case below
  // are just these six.
  if (left < 6) return 0;
  size_t n = 6;
  switch (U16(p + 4)) {
    case 0x2000:
      if (left < 22) return 0;
      // The 16-bit count at offset 20 gives the bytes after the 22-byte head: a count of 10 makes
      // 32 in all.
      n = 22 + size_t{U16(p + 20)};
      break;
    case 0x1000: n = 6 + 24; break;
    case 0x3000: n = 7; break;
    case 0x0000: {
      // A zero-terminated text follows the head, then a type byte and a value. For the text "ab"
      // the zero is at offset 8 and the type at 9; type 2 adds two bytes, so the length is 12.
      const void* nul = std::memchr(p + 6, 0, left - 6);
      if (!nul) return 0;
      n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) + 1;
      // With the zero as the last byte there is no type byte left to read.
      if (n >= left) return 0;
      const uint8_t type = p[n++];
      static const uint8_t kFixed[6] = {1, 1, 2, 2, 4, 4};
      if (type < 6) {
        n += kFixed[type];
      } else {
        if (n + 2 > left) return 0;
        const uint8_t count = p[n + 1];
        n += 2;
        // Larger types carry two more bytes, the second a count of elements whose size depends on
        // the type: type 18 with count 3 adds 6 bytes. A type not named here has size 0, so only
        // the two bytes count.
        const size_t each = type == 16 || type == 17 ? 1 : type == 18 || type == 19 ? 2 : type == 20 || type == 21 ? 4 : 0;
        n += each * count;
      }
      break;
    }
    default: break;
  }
  // The computed length can run past the data, since counts come from the message itself.
  return n <= left ? n : 0;
}

// False with errno set when the file cannot be read to its end (a folder
// opens, but gives no bytes: EISDIR).
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // fread returns 0 both at the end and on error; only ferror tells them apart.
  const bool failed = std::ferror(file) != 0;
  // Saved because fclose may change errno, which the caller turns into a message.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    errno = error;
    return false;
  }
  *out = std::move(bytes);
  return true;
}

}  // namespace

// Walks the stream message by message and counts those of type 0x2002. A damaged message ends the
// walk, as its length, and so the next start, is unknown.
uint32_t CountPasses(const std::vector<uint8_t>& stream) {
  uint32_t passes = 0;
  size_t at = 0;
  while (at < stream.size()) {
    const size_t n = MessageLength(stream.data() + at, stream.size() - at);
    if (n == 0) break;
    if (U16(stream.data() + at + 4) == 0x2002) ++passes;
    at += n;
  }
  return passes;
}

// Packs whole messages, in order, into transfers of at most limit bytes.
std::vector<STransfer> SplitIntoTransfers(const std::vector<uint8_t>& stream, size_t limit) {
  // A transfer goes when its last frame was sensed: its delay is the time
  // from the previous transfer's last frame to its own.
  std::vector<STransfer> transfers;
  size_t at = 0;
  bool haveSent = false, haveCurrent = false;
  uint32_t sentStamp = 0, currentStamp = 0;
  STransfer current;
  auto close = [&] {
    if (haveCurrent) {
      // With stamps 1000 and 5000 the later transfer waits 4000. The first stamped transfer, one
      // without a stamp, and one whose clock did not advance keep the default delay. An unstamped
      // transfer leaves sentStamp alone, so the next stamped one measures from the last stamp
      // sent.
      if (haveSent && currentStamp > sentStamp) current.delayMicros = currentStamp - sentStamp;
      sentStamp = currentStamp;
      haveSent = true;
    }
    transfers.push_back(std::move(current));
    current = STransfer{};
    haveCurrent = false;
  };
  while (at < stream.size()) {
    size_t n = MessageLength(stream.data() + at, stream.size() - at);
    if (n == 0) n = stream.size() - at;  // a damaged tail goes as it is
    // With a limit of 100 and 80 bytes gathered, a message of 30 closes the transfer and starts
    // the next. The check for empty keeps an oversized message from sending out an empty transfer
    // first.
    if (!current.bytes.empty() && current.bytes.size() + n > limit) close();
    // A damaged tail may be shorter than the head, so the size is tested before the type and stamp
    // are read. Each such message replaces the stamp, leaving the last one in the transfer.
    if (n >= 22 && U16(stream.data() + at + 4) == 0x2000) {
      currentStamp = U32(stream.data() + at + 6);
      haveCurrent = true;
    }
    // A message longer than a transfer is cut: the pen never sends one.
    const size_t take = n < limit ? n : limit;
    current.bytes.insert(current.bytes.end(), stream.begin() + static_cast<ptrdiff_t>(at),
                         stream.begin() + static_cast<ptrdiff_t>(at + take));
    // Moves on by the full length, so the cut part is dropped rather than sent as a message of its
    // own.
    at += n;
  }
  if (!current.bytes.empty()) close();
  return transfers;
}

// Reads comma-separated settings such as "paced,busy=2,stall=3". Options are changed as the text
// is read, so those before a bad setting stay changed when this returns false.
bool ParseSimulation(const std::string& text, SSimulatedPenOptions* options, std::string* error) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    // A bare key counts as "1", so "paced" and "paced=1" mean the same.
    const std::string value = eq == std::string::npos ? "1" : item.substr(eq + 1);
    // Decimal digits only: strtoul alone would also take a sign or leading
    // blanks, and read "-18446744073709551615" as 1.
    auto number = [&](uint32_t* out) {
      // Seven digits at most keep strtoul clear of overflow; the next test then admits 1000000 and
      // refuses 1000001. On failure the target is left as it was.
      if (value.empty() || value.size() > 7 || value.find_first_not_of("0123456789") != std::string::npos) return false;
      const unsigned long v = std::strtoul(value.c_str(), nullptr, 10);
      if (v > 1000000) return false;
      *out = static_cast<uint32_t>(v);
      return true;
    };
    uint32_t flag = 0;
    bool ok = true;
    if (key == "stream" || key == "firmware") {
      if (!ReadFile(value, key == "stream" ? &options->stream : &options->expectedFirmware)) {
        *error = "bad simulation setting \"" + item + "\": " + std::strerror(errno);
        return false;
      }
    } else if (key == "hold") {
      ok = eq != std::string::npos && !value.empty();
      options->holdUntil = value;
    } else if (key == "paced") {
      ok = number(&flag);
      options->paced = flag != 0;
    } else if (key == "plugged") {
      ok = number(&flag);
      options->plugged = flag != 0;
    } else if (key == "download") {
      ok = number(&flag);
      options->downloadForm = flag != 0;
    } else if (key == "busy") {
      ok = number(&options->busyOpens);
    } else if (key == "stall") {
      ok = number(&options->stallAtRead);
    } else if (key == "unplug-at-end") {
      ok = number(&options->unplugAtEndMs);
    } else if (key == "unplug-after") {
      ok = number(&options->unplugAfterTransfers);
    } else {
      *error = "unknown simulation setting \"" + key + "\"";
      return false;
    }
    if (!ok) {
      *error = "bad simulation setting \"" + item + "\"";
      return false;
    }
  }
  return true;
}

// Everything the pen, its open device and the posted work share. The mutex is not recursive: code
// holding it must not call Pump, DoPlug, DoUnplug or a caller's callback, which may come back
// here.
struct CSimulatedPen::SState {
  std::mutex lock;
  SSimulatedPenOptions options;
  std::vector<STransfer> transfers;
  CRunLoop* loop = nullptr;
  Notify arrived, left;
  bool watching = false;
  bool plugged = false;
  bool working = false;
  // Number of the current plug-in. A reference or device carrying an older number is refused.
  uint64_t key = 0;
  // The open device.
  bool open = false;
  // Set by a simulated stall; reads stay queued until ClearHalt or a new open or plug.
  bool halted = false;
  bool responding = true;
  // True while a Deliver or a check for the hold file is pending, so at most one is queued and
  // transfers keep their order.
  bool scheduled = false;
  bool held = false;  // waiting for the hold file; once it is there, never again
  // Index of the transfer to send next. It survives closing and reopening; DoPlug sets it back to
  // 0.
  size_t next = 0;
  uint32_t readsCompleted = 0;
  std::deque<ReadDone> reads;
  // Download form.
  uint8_t dfuState = kStateIdle;
  std::vector<uint8_t> received;
  SRecord record;

  SDeviceRef Ref() const {
    return SDeviceRef{key, SUsbId{kSimVendor, working ? kSimWorkingProduct : kSimDownloadProduct}};
  }
};

namespace {

using SState = CSimulatedPen::SState;

void Pump(const std::shared_ptr<SState>& st);

// Runs on the loop: the pen leaves the bus; reads in flight fail.
void DoUnplug(const std::shared_ptr<SState>& st) {
  std::deque<ReadDone> failed;
  IHost::Notify left;
  SDeviceRef ref;
  {
    std::lock_guard<std::mutex> hold(st->lock);
    if (!st->plugged) return;
    st->plugged = false;
    st->open = false;
    // The queue is emptied under the lock and called after it is released. A callback that submits
    // again then gets kNoDevice instead of a deadlock.
    failed.swap(st->reads);
    ref = st->Ref();
    if (st->watching) left = st->left;
  }
  for (ReadDone& done : failed) done(EResult::kNoDevice, {});
  if (left) left(ref);
}

// Puts the pen on the bus in the given form and starts the stream over. The totals in record run
// on across plugs, and a pen already plugged is left alone.
void DoPlug(const std::shared_ptr<SState>& st, bool working) {
  IHost::Notify arrived;
  SDeviceRef ref;
  {
    std::lock_guard<std::mutex> hold(st->lock);
    if (st->plugged) return;
    st->plugged = true;
    st->working = working;
    st->record.working = working;
    // After going from 1 to 2, a device opened under key 1 no longer matches and cannot touch the
    // new session.
    ++st->key;
    st->next = 0;
    st->readsCompleted = 0;
    st->halted = false;
    st->responding = true;
    st->dfuState = kStateIdle;
    st->received.clear();
    ref = st->Ref();
    if (st->watching) arrived = st->arrived;
  }
  if (arrived) arrived(ref);
}

// Answers one read. The conditions Pump checked are tested again because the device may have been
// closed, halted or unplugged since the post.
void Deliver(const std::shared_ptr<SState>& st) {
  ReadDone done;
  EResult result = EResult::kOk;
  std::vector<uint8_t> data;
  bool unplug = false;
  uint32_t unplugLater = 0;
  CRunLoop* loop = nullptr;
  {
    std::lock_guard<std::mutex> hold(st->lock);
    st->scheduled = false;
    loop = st->loop;
    if (!st->open || st->reads.empty() || st->halted || !st->responding) return;
    if (st->next >= st->transfers.size()) return;
    done = std::move(st->reads.front());
    st->reads.pop_front();
    const uint32_t read = ++st->readsCompleted;
    const SSimulatedPenOptions& o = st->options;
    // Reads count from 1, so a setting of 0 never matches and means off. With stallAtRead 2, read
    // 1 gets the first transfer, read 2 stalls, and read 3 gets the second once the halt is
    // cleared.
    if (read == o.stallAtRead) {
      st->halted = true;  // the transfer stays for the read after the halt is cleared
      result = EResult::kPipeStalled;
    } else if (read == o.notRespondingAtRead) {
      // No further read is answered until DoPlug sets this again; queued ones wait for an abort or
      // unplug.
      st->responding = false;
      result = EResult::kNotResponding;
    } else if (read == o.badSizesAtRead) {
      // Two reads in a row get wrong sizes, first 3 bytes, then 14 more than the limit. Neither
      // uses up a transfer of the stream.
      data.assign(3, 0x02);
    } else if (o.badSizesAtRead != 0 && read == o.badSizesAtRead + 1) {
      data.assign(kSimTransferLimit + 14, 0x02);
    } else {
      data = st->transfers[st->next++].bytes;
      ++st->record.transfersSent;
      // Compared with the total over all plugs, so it fires once and not again after a replug.
      unplug = o.unplugAfterTransfers != 0 && st->record.transfersSent == o.unplugAfterTransfers;
      if (st->next == st->transfers.size()) unplugLater = o.unplugAtEndMs;
    }
  }
  done(result, data);
  if (unplugLater && loop) loop->PostAfter(std::chrono::milliseconds(unplugLater), [st] { DoUnplug(st); });
  // Comes after the callback, so the last transfer is received before the pen leaves.
  if (unplug) {
    DoUnplug(st);
    return;
  }
  Pump(st);
}

// Schedules the next delivery if a read is waiting and a transfer is left; otherwise does nothing,
// so it may be called after any change that could allow one. Once the stream is used up, reads
// stay queued until aborted or unplugged.
void Pump(const std::shared_ptr<SState>& st) {
  uint32_t delay = 0;
  CRunLoop* loop = nullptr;
  {
    std::lock_guard<std::mutex> hold(st->lock);
    if (st->scheduled || !st->open || st->reads.empty() || st->halted || !st->responding || !st->loop) return;
    if (st->next >= st->transfers.size()) return;
    st->scheduled = true;
    loop = st->loop;
    // Until the hold file exists, looks again every 10 ms. scheduled stays true meanwhile, so
    // further reads do not start a second round of checks.
    if (st->held && access(st->options.holdUntil.c_str(), F_OK) != 0) {
      loop->PostAfter(std::chrono::milliseconds(10), [st] {
        {
          std::lock_guard<std::mutex> again(st->lock);
          st->scheduled = false;
        }
        Pump(st);
      });
      return;
    }
    st->held = false;
    // The wait starts now, not at the previous delivery, so a read submitted late still waits the
    // full delay.
    delay = st->options.paced ? st->transfers[st->next].delayMicros : 0;
  }
  if (delay == 0)
    loop->Post([st] { Deliver(st); });
  else
    loop->PostAfter(std::chrono::microseconds(delay), [st] { Deliver(st); });
}

// An open handle, bound to the plug-in under which it was opened. It holds the shared state and
// may outlive the pen object.
class CSimDevice : public IDevice {
 public:
  CSimDevice(std::shared_ptr<SState> st, uint64_t key) : st_(std::move(st)), key_(key) {}
  ~CSimDevice() override {
    std::lock_guard<std::mutex> hold(st_->lock);
    // A stale handle must not close the session of a later plug. Reads still queued are dropped
    // without a callback.
    if (Mine()) {
      st_->open = false;
      st_->reads.clear();
    }
  }

  uint16_t ReleaseNumber() override { return st_->options.release; }
  EResult Configure() override { return Gone() ? EResult::kNoDevice : EResult::kOk; }
  EResult OpenInterface() override { return Gone() ? EResult::kNoDevice : EResult::kOk; }

  EResult SubmitRead(size_t length, ReadDone done) override {
    {
      std::lock_guard<std::mutex> hold(st_->lock);
      if (!Mine() || !st_->plugged) return EResult::kNoDevice;
      // Reads must have room for a full transfer, so no stream data has to be split over two of
      // them.
      if (length < kSimTransferLimit) return EResult::kError;
      st_->reads.push_back(std::move(done));
    }
    // Outside the block above, because Pump takes the same lock.
    Pump(st_);
    return EResult::kOk;
  }

  EResult ClearHalt() override {
    {
      std::lock_guard<std::mutex> hold(st_->lock);
      if (!Mine()) return EResult::kNoDevice;
      st_->halted = false;
      ++st_->record.clearedHalts;
    }
    Pump(st_);
    return EResult::kOk;
  }

  void AbortReads() override {
    std::deque<ReadDone> aborted;
    {
      std::lock_guard<std::mutex> hold(st_->lock);
      if (!Mine()) return;
      aborted.swap(st_->reads);
    }
    // The callbacks run before this returns, on the caller's thread.
    for (ReadDone& done : aborted) done(EResult::kAborted, {});
  }

  // The working form only records the request and reports zero bytes. The download form answers
  // block downloads and status polls and fails anything else.
  EResult Control(const SControlRequest& request, uint8_t* data, uint16_t* transferred) override {
    std::lock_guard<std::mutex> hold(st_->lock);
    *transferred = 0;
    if (!Mine() || !st_->plugged) return EResult::kNoDevice;
    CSimulatedPen::SRecord& rec = st_->record;
    if (st_->working) {
      rec.vendorRequests.push_back(request);
      return EResult::kOk;
    }
    const SSimulatedPenOptions& o = st_->options;
    if (request.requestType == kDfuOut && request.request == kDfuDnload) {
      rec.dfuBlockNumbers.push_back(request.value);
      rec.dfuBlocks.emplace_back(data, data + request.length);
      // Blocks are joined in order of arrival whatever their numbers; Reset compares the result
      // with the expected firmware.
      st_->received.insert(st_->received.end(), data, data + request.length);
      st_->dfuState = kStateDnBusy;
      if (request.length == 0) st_->dfuState = kStateDnBusy;  // manifestation
      *transferred = request.length;
      return EResult::kOk;
    }
    if (request.requestType == kDfuIn && request.request == kDfuGetStatus) {
      ++rec.statusPolls;
      if (request.length < 6) return EResult::kError;
      uint8_t state = st_->dfuState;
      // The reply carries the state from before this change. After a block the first poll reads 4
      // and the next 5, or 2 if the block was empty, which ends the download.
      if (!o.dfuAlwaysBusy && state == kStateDnBusy) {
        // Busy for one poll, then idle (or done after the last block).
        const bool last = !rec.dfuBlocks.empty() && rec.dfuBlocks.back().empty();
        st_->dfuState = last ? kStateIdle : kStateDnloadIdle;
      }
      if (o.dfuErrorStatus) state = kStateError;
      // Status, a 24-bit little-endian wait in milliseconds, the state, and a closing zero. A wait
      // of 500 is sent as F4 01 00.
      const uint8_t reply[6] = {static_cast<uint8_t>(o.dfuErrorStatus ? 0x0E : 0), static_cast<uint8_t>(o.dfuPollMs),
                                static_cast<uint8_t>(o.dfuPollMs >> 8), static_cast<uint8_t>(o.dfuPollMs >> 16),
                                state, 0};
      const uint16_t n = o.dfuShortStatus ? 5 : 6;
      std::memcpy(data, reply, n);
      *transferred = n;
      return EResult::kOk;
    }
    return EResult::kError;
  }

  EResult Reset() override {
    bool becomesWorking = false;
    CRunLoop* loop = nullptr;
    {
      std::lock_guard<std::mutex> hold(st_->lock);
      if (!Mine()) return EResult::kNoDevice;
      ++st_->record.resets;
      // Only a complete, matching download turns the pen into its working form. An empty
      // expectation never matches, so without one a reset is merely counted.
      becomesWorking = !st_->working && st_->received == st_->options.expectedFirmware &&
                       !st_->options.expectedFirmware.empty();
      loop = st_->loop;
    }
    if (becomesWorking && loop) {
      std::shared_ptr<SState> st = st_;
      // Posted so that the callbacks run on the loop, not inside Reset. The pen leaves and returns
      // under a new key, so this handle goes stale and the caller must open the new device.
      loop->Post([st] {
        DoUnplug(st);
        DoPlug(st, true);
      });
    }
    return EResult::kOk;
  }

 private:
  // Takes no lock itself: the caller must hold it. Gone does lock, so it must not be called with
  // the lock held.
  bool Mine() const { return st_->key == key_; }
  bool Gone() {
    std::lock_guard<std::mutex> hold(st_->lock);
    return !Mine() || !st_->plugged;
  }
  std::shared_ptr<SState> st_;
  uint64_t key_;
};

}  // namespace

CSimulatedPen::CSimulatedPen(SSimulatedPenOptions options) : st_(std::make_shared<SState>()) {
  st_->transfers = SplitIntoTransfers(options.stream, kSimTransferLimit);
  st_->held = !options.holdUntil.empty();
  st_->plugged = options.plugged;
  st_->working = !options.downloadForm;
  st_->record.working = st_->working;
  st_->key = 1;
  // Moved last, since the lines above still read from options.
  st_->options = std::move(options);
}

CSimulatedPen::~CSimulatedPen() { StopWatching(); }

// Ignores the id list. A pen already plugged is announced before this returns, with the lock
// released so the callback may open it at once.
bool CSimulatedPen::Watch(const std::vector<SUsbId>&, CRunLoop& loop, Notify arrived, Notify left) {
  SDeviceRef ref;
  bool present = false;
  {
    std::lock_guard<std::mutex> hold(st_->lock);
    st_->loop = &loop;
    st_->arrived = std::move(arrived);
    st_->left = std::move(left);
    st_->watching = true;
    present = st_->plugged;
    ref = st_->Ref();
  }
  if (present) st_->arrived(ref);
  return true;
}

void CSimulatedPen::StopWatching() {
  std::lock_guard<std::mutex> hold(st_->lock);
  st_->watching = false;
  // Without a loop Pump posts nothing more, and work already posted finds no callback to notify.
  st_->loop = nullptr;
  st_->arrived = nullptr;
  st_->left = nullptr;
}

EResult CSimulatedPen::Open(const SDeviceRef& device, std::unique_ptr<IDevice>* out) {
  std::lock_guard<std::mutex> hold(st_->lock);
  if (!st_->plugged || device.key != st_->key) return EResult::kNoDevice;
  // With busyOpens 2 the first two tries are refused and the third succeeds. The count is not
  // reset by a replug.
  if (st_->record.refusedOpens < st_->options.busyOpens) {
    ++st_->record.refusedOpens;
    return EResult::kExclusiveAccess;
  }
  ++st_->record.opens;
  st_->open = true;
  st_->halted = false;
  *out = std::make_unique<CSimDevice>(st_, st_->key);
  return EResult::kOk;
}

void CSimulatedPen::Plug() {
  std::lock_guard<std::mutex> hold(st_->lock);
  // Without a watcher only the flag changes, with no new key and no rewind; the next Watch
  // announces the pen.
  if (!st_->loop) {
    st_->plugged = true;
    return;
  }
  std::shared_ptr<SState> st = st_;
  // A pen that has taken its firmware comes back in working form, even if it started in download
  // form.
  const bool working = !st_->options.downloadForm || st_->record.working;
  st_->loop->Post([st, working] { DoPlug(st, working); });
}

void CSimulatedPen::Unplug() {
  std::lock_guard<std::mutex> hold(st_->lock);
  if (!st_->loop) {
    st_->plugged = false;
    return;
  }
  std::shared_ptr<SState> st = st_;
  st_->loop->Post([st] { DoUnplug(st); });
}

CSimulatedPen::SRecord CSimulatedPen::Record() {
  std::lock_guard<std::mutex> hold(st_->lock);
  return st_->record;
}

}  // namespace platform::usb
