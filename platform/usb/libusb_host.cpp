/*
 * Runs USB devices through libusb on a run loop instead of a thread of its own. Watching adds
 * libusb's descriptors to the loop; hotplug events then fill a map of referenced devices and post
 * notices whose key a caller passes back to open one. An opened device must be configured, then
 * have its interface opened, before it accepts reads. Each read belongs to a map entry until its
 * transfer completes, and the result reaches the caller's callback from inside event handling.
 * Devices share the host's context and must be destroyed before it.
 */
#include "platform/usb/libusb_host.h"

#include "platform/runloop/run_loop.h"

#include <libusb-1.0/libusb.h>
#include <poll.h>

#include <cstring>
#include <map>
#include <set>

namespace platform::usb {

EResult MapLibusbError(int code) {
  switch (code) {
    case LIBUSB_SUCCESS: return EResult::kOk;
    case LIBUSB_ERROR_NO_DEVICE: return EResult::kNoDevice;
    // A missing entity is reported like a missing device, so callers cannot tell the two apart.
    case LIBUSB_ERROR_NOT_FOUND: return EResult::kNoDevice;
    case LIBUSB_ERROR_BUSY: return EResult::kExclusiveAccess;
    case LIBUSB_ERROR_ACCESS: return EResult::kNotPermitted;
    case LIBUSB_ERROR_PIPE: return EResult::kPipeStalled;
    case LIBUSB_ERROR_TIMEOUT: return EResult::kTimeout;
    case LIBUSB_ERROR_OVERFLOW: return EResult::kOverrun;
    case LIBUSB_ERROR_IO: return EResult::kNotResponding;
    case LIBUSB_ERROR_INTERRUPTED: return EResult::kAborted;
    // Codes without a case of their own end here, so a new libusb code needs no change to stay an
    // error.
    default: return EResult::kError;
  }
}

EResult MapTransferStatus(int status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return EResult::kOk;
    case LIBUSB_TRANSFER_STALL: return EResult::kPipeStalled;
    case LIBUSB_TRANSFER_NO_DEVICE: return EResult::kNoDevice;
    case LIBUSB_TRANSFER_CANCELLED: return EResult::kAborted;
    case LIBUSB_TRANSFER_OVERFLOW: return EResult::kOverrun;
    case LIBUSB_TRANSFER_TIMED_OUT: return EResult::kTimeout;
    case LIBUSB_TRANSFER_ERROR: return EResult::kNotResponding;
    default: return EResult::kError;
  }
}

namespace {

constexpr unsigned kControlTimeoutMs = 1000;

// One read in flight. libusb writes into buffer until the transfer completes, so this object must
// stay alive and the vector must not be resized before then.
struct SRead {
  ReadDone done;
  std::vector<uint8_t> buffer;
  // Not freed along with this struct: Completed frees it, or SubmitRead when the submit fails.
  libusb_transfer* transfer = nullptr;
};

class CLibusbDevice : public IDevice {
 public:
  CLibusbDevice(libusb_context* context, libusb_device_handle* handle) : context_(context), handle_(handle) {}
  // Ends outstanding reads before closing. Their callbacks still run from here, as a rule with
  // kAborted, so whatever they refer to must outlive the device.
  ~CLibusbDevice() override {
    AbortReads();
    // Cancelled transfers complete through the event handler; wait for them
    // (bounded) before the handle goes.
    for (int i = 0; i < 100 && !reads_.empty(); ++i) {
      // Each round waits at most 10 ms, so 100 rounds bound the wait to about one second.
      // Completed runs inside the call and empties reads_.
      timeval tv{0, 10000};
      libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }
    if (claimed_) libusb_release_interface(handle_, 0);
    libusb_close(handle_);
  }

  uint16_t ReleaseNumber() override {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(libusb_get_device(handle_), &d) != 0) return 0;
    // Binary-coded decimal: 0x0123 means release 1.23. Zero also stands for a descriptor that
    // could not be read.
    return d.bcdDevice;
  }

  // Reads the first configuration, remembers the first endpoint of its first interface, and
  // selects the configuration. A configuration without an endpoint does not fail here;
  // OpenInterface reports it as kBadDescriptor.
  EResult Configure() override {
    libusb_device* dev = libusb_get_device(handle_);
    libusb_device_descriptor d{};
    int rc = libusb_get_device_descriptor(dev, &d);
    if (rc != 0) return MapLibusbError(rc);
    if (d.bNumConfigurations == 0) return EResult::kBadDescriptor;
    libusb_config_descriptor* config = nullptr;
    rc = libusb_get_config_descriptor(dev, 0, &config);
    if (rc != 0) return MapLibusbError(rc);
    // Copied out because the descriptor is freed before the value is used.
    const uint8_t value = config->bConfigurationValue;
    const bool sound = config->bNumInterfaces >= 1 && config->interface && config->interface[0].num_altsetting >= 1;
    if (sound) {
      const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
      if (alt.bNumEndpoints >= 1 && alt.endpoint) {
        endpoint_ = alt.endpoint[0].bEndpointAddress;
        // The low two bits of bmAttributes give the transfer type: 3 is interrupt. Other types are
        // read with bulk transfers.
        interrupt_ = (alt.endpoint[0].bmAttributes & 3) == LIBUSB_TRANSFER_TYPE_INTERRUPT;
        haveEndpoint_ = true;
      }
    }
    libusb_free_config_descriptor(config);
    int current = -1;
    // Setting the configuration that is already active would make the system do a light reset of
    // the device, so that request is skipped.
    if (libusb_get_configuration(handle_, &current) == 0 && current == value) return EResult::kOk;
    return MapLibusbError(libusb_set_configuration(handle_, value));
  }

  EResult OpenInterface() override {
    // The top bit of the address marks the direction: 0x81 is an IN endpoint and passes, 0x02 is
    // OUT and is refused, as only reads are made on it.
    if (!haveEndpoint_ || (endpoint_ & LIBUSB_ENDPOINT_IN) == 0) return EResult::kBadDescriptor;
    const int rc = libusb_claim_interface(handle_, 0);
    if (rc != 0) return MapLibusbError(rc);
    claimed_ = true;
    return EResult::kOk;
  }

  // Queues one asynchronous read; several may be outstanding. If this returns an error, done is
  // never called; after kOk it is called from Completed. The timeout of 0 means none, so an idle
  // device leaves the read pending until data, an error or a cancel.
  EResult SubmitRead(size_t length, ReadDone done) override {
    if (!claimed_) return EResult::kNoDevice;
    auto read = std::make_unique<SRead>();
    read->done = std::move(done);
    read->buffer.assign(length, 0);
    read->transfer = libusb_alloc_transfer(0);
    if (!read->transfer) return EResult::kError;
    SRead* raw = read.get();
    if (interrupt_)
      libusb_fill_interrupt_transfer(raw->transfer, handle_, endpoint_, raw->buffer.data(), static_cast<int>(length),
                                     &CLibusbDevice::Completed, this, 0);
    else
      libusb_fill_bulk_transfer(raw->transfer, handle_, endpoint_, raw->buffer.data(), static_cast<int>(length),
                                &CLibusbDevice::Completed, this, 0);
    raw->transfer->user_data = this;
    const int rc = libusb_submit_transfer(raw->transfer);
    // A refused transfer never reaches Completed, so it is freed here; the buffer goes with the
    // local read.
    if (rc != 0) {
      libusb_free_transfer(raw->transfer);
      return MapLibusbError(rc);
    }
    // The map takes ownership and keeps the buffer alive; Completed finds the entry by the
    // transfer pointer it is given.
    reads_[raw->transfer] = std::move(read);
    return EResult::kOk;
  }

  EResult ClearHalt() override { return MapLibusbError(libusb_clear_halt(handle_, endpoint_)); }

  void AbortReads() override {
    // Cancelling only asks. Entries stay in reads_ until the event handler reports each one, so
    // the loop's iterators remain valid and callbacks come after this returns.
    for (auto& [transfer, read] : reads_) libusb_cancel_transfer(transfer);
  }

  EResult Control(const SControlRequest& r, uint8_t* data, uint16_t* transferred) override {
    *transferred = 0;
    // Blocks for up to the timeout and handles libusb events while it waits, so read callbacks can
    // run inside this call. The result is a byte count, or negative on failure.
    const int rc = libusb_control_transfer(handle_, r.requestType, r.request, r.value, r.index, data, r.length,
                                           kControlTimeoutMs);
    if (rc < 0) return MapLibusbError(rc);
    *transferred = static_cast<uint16_t>(rc);
    return EResult::kOk;
  }

  EResult Reset() override { return MapLibusbError(libusb_reset_device(handle_)); }

 private:
  static void LIBUSB_CALL Completed(libusb_transfer* transfer) {
    auto* self = static_cast<CLibusbDevice*>(transfer->user_data);
    auto it = self->reads_.find(transfer);
    if (it == self->reads_.end()) return;
    // Taken out of the map before the callback, which may then submit another read. The local
    // pointer keeps the buffer alive until the callback returns; the span must not be kept longer.
    std::unique_ptr<SRead> read = std::move(it->second);
    self->reads_.erase(it);
    const EResult result = MapTransferStatus(transfer->status);
    size_t n = transfer->actual_length < 0 ? 0 : static_cast<size_t>(transfer->actual_length);
    // Keeps the span within the buffer whatever count the transfer reports.
    if (n > read->buffer.size()) n = read->buffer.size();
    libusb_free_transfer(transfer);
    // Bytes that arrived before an error are dropped: only kOk carries data.
    read->done(result, std::span<const uint8_t>(read->buffer.data(), result == EResult::kOk ? n : 0));
  }

  libusb_context* context_;
  libusb_device_handle* handle_;
  uint8_t endpoint_ = 0;
  bool interrupt_ = false;
  bool haveEndpoint_ = false;
  // Set once interface 0 is claimed; it gates SubmitRead and tells the destructor whether there is
  // anything to release.
  bool claimed_ = false;
  std::map<libusb_transfer*, std::unique_ptr<SRead>> reads_;
};

class CLibusbHost : public IHost {
 public:
  explicit CLibusbHost(libusb_context* context) : context_(context) {}
  ~CLibusbHost() override {
    // Callbacks go first so that none alters devices_ during the loop; the references must be
    // dropped before the context ends.
    StopWatching();
    for (auto& [key, device] : devices_) libusb_unref_device(device);
    libusb_exit(context_);
  }

  bool Watch(const std::vector<SUsbId>& ids, CRunLoop& loop, Notify arrived, Notify left) override {
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return false;
    // These are set before registering, because enumeration calls Hotplug for devices already
    // attached from within the register call, and Hotplug needs loop_ to post.
    loop_ = &loop;
    arrived_ = std::move(arrived);
    left_ = std::move(left);
    // libusb's descriptors join the loop, so its events run on this thread.
    const libusb_pollfd** fds = libusb_get_pollfds(context_);
    if (fds) {
      for (int i = 0; fds[i]; ++i) AddFd(fds[i]->fd);
      libusb_free_pollfds(fds);
    }
    // libusb may open or close descriptors later; the notifiers keep the loop's set in step with
    // it.
    libusb_set_pollfd_notifiers(
        context_, [](int fd, short, void* self) { static_cast<CLibusbHost*>(self)->AddFd(fd); },
        [](int fd, void* self) { static_cast<CLibusbHost*>(self)->RemoveFd(fd); }, this);
    // One registration per id. A device that matches two of them is announced twice, and Hotplug
    // ignores the second.
    for (const SUsbId& id : ids) {
      libusb_hotplug_callback_handle handle = 0;
      const int rc = libusb_hotplug_register_callback(
          context_,
          static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
          LIBUSB_HOTPLUG_ENUMERATE, id.vendor, id.product, LIBUSB_HOTPLUG_MATCH_ANY, &CLibusbHost::Hotplug, this,
          &handle);
      // Registrations made so far stay active until StopWatching.
      if (rc != 0) return false;
      callbacks_.push_back(handle);
    }
    return true;
  }

  // Undoes Watch, removing descriptors while loop_ is still set. devices_ is kept, so known
  // devices can still be opened. A repeated call finds empty lists and a null loop.
  void StopWatching() override {
    for (libusb_hotplug_callback_handle h : callbacks_) libusb_hotplug_deregister_callback(context_, h);
    callbacks_.clear();
    libusb_set_pollfd_notifiers(context_, nullptr, nullptr, nullptr);
    if (loop_)
      for (int fd : fds_) loop_->RemoveDescriptor(fd);
    fds_.clear();
    loop_ = nullptr;
  }

  EResult Open(const SDeviceRef& ref, std::unique_ptr<IDevice>* out) override {
    auto it = devices_.find(ref.key);
    // The device may have left between the notice and this call.
    if (it == devices_.end()) return EResult::kNoDevice;
    libusb_device_handle* handle = nullptr;
    const int rc = libusb_open(it->second, &handle);
    if (rc != 0) return MapLibusbError(rc);
    *out = std::make_unique<CLibusbDevice>(context_, handle);
    return EResult::kOk;
  }

 private:
  void AddFd(int fd) {
    // The set refuses a descriptor already present, so the loop gets each one once.
    if (!loop_ || !fds_.insert(fd).second) return;
    loop_->AddDescriptor(fd, [this] {
      timeval zero{0, 0};
      // The zero timeout handles what is ready and returns at once, so the loop is not held up.
      libusb_handle_events_timeout_completed(context_, &zero, nullptr);
    });
  }
  void RemoveFd(int fd) {
    if (loop_ && fds_.erase(fd)) loop_->RemoveDescriptor(fd);
  }

  // Called inside libusb's event handling: no request is made here, the
  // notice is posted to the loop.
  static int LIBUSB_CALL Hotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) {
    auto* host = static_cast<CLibusbHost*>(self);
    libusb_device_descriptor d{};
    libusb_get_device_descriptor(device, &d);
    // The pointer serves as key. The reference kept below stops libusb from freeing the device and
    // giving its address to another while the key is in use.
    const uint64_t key = reinterpret_cast<uintptr_t>(device);
    SDeviceRef ref{key, SUsbId{d.idVendor, d.idProduct}};
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
      if (host->devices_.count(key)) return 0;  // a duplicate arrival
      host->devices_[key] = libusb_ref_device(device);
      if (host->loop_) host->loop_->Post([host, ref] { if (host->arrived_) host->arrived_(ref); });
    } else {
      auto it = host->devices_.find(key);
      if (it == host->devices_.end()) return 0;  // a removal without arrival
      libusb_device* gone = it->second;
      host->devices_.erase(it);
      if (host->loop_)
        host->loop_->Post([host, ref, gone] {
          if (host->left_) host->left_(ref);
          // Dropped only after the notice, so the address cannot return as a new device's key
          // before the caller has heard that the old one left.
          libusb_unref_device(gone);
        });
      else
        libusb_unref_device(gone);
    }
    // Zero keeps the callback registered; any other value would remove it.
    return 0;
  }

  libusb_context* context_;
  CRunLoop* loop_ = nullptr;
  Notify arrived_, left_;
  std::vector<libusb_hotplug_callback_handle> callbacks_;
  std::set<int> fds_;
  std::map<uint64_t, libusb_device*> devices_;
};

}  // namespace

std::unique_ptr<IHost> MakeLibusbHost(std::string* error) {
  libusb_context* context = nullptr;
  const int rc = libusb_init(&context);
  if (rc != 0) {
    *error = std::string("libusb: ") + libusb_error_name(rc);
    return nullptr;
  }
  // The host now owns the context and ends it in its destructor. error is written only on failure.
  return std::make_unique<CLibusbHost>(context);
}

}  // namespace platform::usb
