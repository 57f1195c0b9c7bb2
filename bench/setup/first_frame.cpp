// Starts a program and prints how many milliseconds pass until a top-level
// window of the given title shows a drawn frame (its pixels not all one
// colour), then ends the program. For the setup launcher's start-up
// benchmark (start_bench.sh); needs an X display.
// Usage: setup_first_frame TITLE PROGRAM [ARG...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

Window FindTitled(Display* x, Window under, const char* title) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(x, under, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(x, children[i], &name) && name) {
      XWindowAttributes attributes;
      if (std::strcmp(name, title) == 0 && XGetWindowAttributes(x, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
    if (!found) found = FindTitled(x, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// Not one colour from corner to corner.
bool Drawn(Display* x, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x, window, &attributes) || attributes.width < 2 || attributes.height < 2) return false;
  XImage* image = XGetImage(x, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool drawn = false;
  for (int yy = 0; yy < attributes.height && !drawn; yy += 3) {
    for (int xx = 0; xx < attributes.width && !drawn; xx += 3) drawn = XGetPixel(image, xx, yy) != first;
  }
  XDestroyImage(image);
  return drawn;
}

int Ignore(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) == "--help") {
    std::printf("Usage: setup_first_frame TITLE PROGRAM [ARG...]\n"
                "Prints the milliseconds from starting PROGRAM to the first drawn frame of its window TITLE.\n");
    return argc < 3 ? 2 : 0;
  }
  Display* x = XOpenDisplay(nullptr);
  if (!x) {
    std::fprintf(stderr, "setup_first_frame: no X display\n");
    return 1;
  }
  // A window may go between finding and reading it.
  XSetErrorHandler(Ignore);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::fprintf(stderr, "setup_first_frame: cannot start %s\n", argv[2]);
    return 1;
  }
  int result = 1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    if (const Window window = FindTitled(x, DefaultRootWindow(x), argv[1]); window && Drawn(x, window)) {
      const auto taken = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
      std::printf("%.1f\n", taken.count());
      result = 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (result != 0) std::fprintf(stderr, "setup_first_frame: no drawn window \"%s\" within 10 s\n", argv[1]);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(x);
  return result;
}
