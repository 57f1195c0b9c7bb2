/*
 * Checks address normalisation with a table of inputs, and the recording launcher with a short
 * sequence of requests. Neither test starts a program: the first compares strings, the second
 * compares the argument vectors collected in started.
 */
#include "platform/opener/web_address.h"

#include "platform/opener/testing/recording_launcher.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::opener {
namespace {

TEST(WebAddress, KeepsSchemesPrefixesPlainAddressesAndRefusesTheRest) {
  struct SCase {
    // A std::string rather than a C string, since one case holds a NUL in its middle.
    std::string in;
    const char* out;  // null: refused
  };
  const SCase cases[] = {
      {"https://x", "https://x"},
      {"http://example.org/a?b=c", "http://example.org/a?b=c"},
      {"HTTPS://Example.org/", "HTTPS://Example.org/"},
      {"example.org", "http://example.org"},
      {"example.org/find?q=", "http://example.org/find?q="},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"www.example.org/a b;\"'$(touch x)\n", "http://www.example.org/a b;\"'$(touch x)\n"},
      {"https://example.org/a b;\"'$(rm -rf ~)\n", "https://example.org/a b;\"'$(rm -rf ~)\n"},
      {"file:///etc/passwd", nullptr},
      {"file:/etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"JavaScript:alert(1)", nullptr},
      {"smb://server/share", nullptr},
      {"mailto:someone@example.org", nullptr},
      {"ftp://example.org", nullptr},
      {"-x", nullptr},
      {"--help", nullptr},
      {"http://", nullptr},
      {"http:example.org", nullptr},
      {"://example.org", nullptr},
      {"", nullptr},
      {std::string("http://a\0b", 10), nullptr},
  };
  for (const SCase& c : cases) {
    // Starts non-empty so that a refusal which failed to clear it would be noticed.
    std::string out = "stale";
    std::string error;
    const bool ok = NormaliseWebAddress(c.in, out, error);
    if (c.out == nullptr) {
      EXPECT_FALSE(ok) << c.in << " became " << out;
      EXPECT_TRUE(out.empty()) << c.in;
      EXPECT_FALSE(error.empty()) << c.in;
    } else {
      EXPECT_TRUE(ok) << c.in << ": " << error;
      EXPECT_EQ(out, c.out);
    }
  }
}

// Mixes accepted and refused requests on one launcher, so the final comparison also proves that
// the refused ones left no trace in started.
TEST(RecordingLauncher, PassesAnAddressAsOneArgumentAndRefusesOtherSchemes) {
  CRecordingLauncher launcher;
  std::string error;
  const std::string odd = "https://example.org/a b;\"'$(touch x)\n";
  ASSERT_TRUE(launcher.OpenAddress(odd, error)) << error;
  EXPECT_FALSE(launcher.OpenAddress("file:///etc/passwd", error));
  EXPECT_FALSE(launcher.OpenDocument("relative.pdf", error));
  ASSERT_TRUE(launcher.OpenDocument("/usr/share/doc/help.pdf", error));
  // From here on even the well-formed request {"prog"} fails, with exactly this text as its error.
  launcher.failWith = "no";
  EXPECT_FALSE(launcher.Start({"prog"}, error));
  EXPECT_EQ(error, "no");
  const std::vector<std::vector<std::string>> expected = {{"xdg-open", odd}, {"xdg-open", "/usr/share/doc/help.pdf"}};
  EXPECT_EQ(launcher.started, expected);
}

}  // namespace
}  // namespace platform::opener
