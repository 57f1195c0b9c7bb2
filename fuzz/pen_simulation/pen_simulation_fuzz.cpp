// The simulated pen's setting (the TVO_PEN_SIMULATION text) on arbitrary
// bytes, then the stream it names split into transfers. The setting names
// files: the run works in a folder of its own holding a stream file "s", a
// firmware file "f" and a folder "d", and an input with a '/' is skipped, so
// that no name reaches beyond that folder (a device file would never end).
// What the parser accepts must hold to the setting's form: numbers are
// decimal digits of at most 1000000, and a file setting names a readable
// file whose bytes it took.
#include "platform/usb/simulated_pen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::usb::SSimulatedPenOptions;

void Put(const char* name, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::abort();
  }
}

// The folder, made once; removed with its files when the run ends.
void EnterFolder() {
  static char folder[] = "/tmp/pen_simulation_fuzz_XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  // Two frame messages and a button message of the pen's stream.
  std::vector<uint8_t> stream(22, 0);
  stream[0] = 2;
  stream[4] = 0x00;
  stream[5] = 0x20;
  stream.insert(stream.end(), stream.begin(), stream.end());
  stream.insert(stream.end(), {2, 0, 0, 0, 0x00, 0x30, 1});
  Put("s", stream);
  Put("f", {0xDF, 0x00, 0x01, 0x02});
  if (mkdir("d", 0755) != 0) std::abort();
  std::atexit([] {
    std::remove("s");
    std::remove("f");
    rmdir("d");
    if (chdir("/") == 0) rmdir(folder);
  });
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<uint8_t> Contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void Wrong(const std::string& item, const char* what) {
  std::fprintf(stderr, "\"%s\" was taken, but %s\n", item.c_str(), what);
  std::abort();
}

// Every item of an accepted setting, held against the setting's form.
void CheckAccepted(const std::string& text, const SSimulatedPenOptions& options) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    if (eq == std::string::npos) continue;
    const std::string value = item.substr(eq + 1);
    if (key == "stream" || key == "firmware") {
      struct stat status {};
      if (stat(value.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) Wrong(item, "it names no file");
      // The last setting of a key holds.
      const std::vector<uint8_t>& taken = key == "stream" ? options.stream : options.expectedFirmware;
      if (text.rfind(key + "=") == text.find(key + "=") && taken != Contents(value)) {
        Wrong(item, "other bytes than the file's were taken");
      }
    } else if (!AllDigits(value) || std::strtoul(value.c_str(), nullptr, 10) > 1000000) {
      Wrong(item, "its value is no number of the setting's form");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = (EnterFolder(), true);
  (void)entered;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('/') != std::string::npos || text.find('\0') != std::string::npos) return 0;
  SSimulatedPenOptions options;
  std::string error;
  if (!platform::usb::ParseSimulation(text, &options, &error)) {
    if (error.empty()) std::abort();  // a refusal says why
    return 0;
  }
  CheckAccepted(text, options);
  size_t total = 0;
  for (const platform::usb::STransfer& transfer : platform::usb::SplitIntoTransfers(options.stream, 64)) {
    if (transfer.bytes.empty() || transfer.bytes.size() > 64) std::abort();
    total += transfer.bytes.size();
  }
  if (total > options.stream.size()) std::abort();
  return 0;
}
