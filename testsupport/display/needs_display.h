#pragma once

// For tests that need an X display. scripts/test.sh runs the tests under an
// Xvfb of their own (scripts/with-display.sh). Run any other way, a test
// without a display is skipped, except in CI (CI=true), where a missing
// display means the run is not testing what it should, so the test fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace testsupport

// Ends the test when there is no display: a failure in CI, a skip elsewhere.
#define TVO_NEED_DISPLAY()                                                                          \
  do {                                                                                              \
    if (!::testsupport::HasDisplay()) {                                                             \
      if (::testsupport::InCi()) {                                                                  \
        FAIL() << "no X display in CI: scripts/test.sh runs the tests under scripts/with-display.sh"; \
      }                                                                                             \
      GTEST_SKIP() << "no X display (scripts/with-display.sh gives one)";                           \
    }                                                                                               \
  } while (0)
