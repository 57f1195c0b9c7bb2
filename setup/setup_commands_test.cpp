/*
 * Runs click commands from the ini text to the launcher and checks both the outcome and what the
 * launcher recorded. Run writes a one-command ini file for id 7 and executes that click with a new
 * CSetupCommands, while the reader, the data folder and the launcher are shared through the
 * fixture. The record in m_launcher.started therefore grows over the calls within a test, and its
 * size shows whether a command got as far as the launcher.
 */
#include "setup/setup_commands.h"
#include "setup/setup_test_support.h"

#include "platform/opener/testing/recording_launcher.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace LumentaSetup {
namespace {

using testing_support::CDataFolder;

// Hex UTF-16 of an ASCII text.
std::string HexOf(const std::string& text) {
  std::string hex;
  char unit[8];
  for (const char c : text) {
    // Each character becomes four digits, 'a' giving 0061, which with the NUL fits the 8 bytes.
    // Without the cast a negative char would be widened and print as eight digits.
    std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned char>(c));
    hex += unit;
  }
  return hex;
}

class SetupCommandsTest : public ::testing::Test {
protected:
  // Lays out one target for each kind of path check: two regular files, one of them in a subfolder
  // with a blank in its name, a link to a file outside, and a directory.
  void SetUp() override {
    m_data.Write("a.pkg", "package");
    m_data.Write("docs/read me.pdf", "pdf");
    std::filesystem::create_directories(m_outside);
    std::ofstream(m_outside + "/secret", std::ios::binary) << "x";
    std::filesystem::create_symlink(m_outside + "/secret", m_data.Path() + "/link");
    std::filesystem::create_directories(m_data.Path() + "/folder");
  }
  // m_outside lies beside the data folder, not in it, so it is removed separately.
  void TearDown() override { std::filesystem::remove_all(m_outside); }

  SCommandOutcome Run(const std::string& command) {
    m_data.Write("setup.ini", "[OnCtlClick_ID7]\nCommand=" + command + "\n");
    // The file has just been rewritten under the same path, so the reader must drop what it may
    // hold from an earlier Run.
    m_ini.Forget();
    CSetupCommands commands(m_ini, m_data.Ini(), m_data.Path(), m_launcher);
    return commands.MyLMCommand_CALLBACKPROC(7);
  }
  // canonical resolves links as ResolveDataFile does, so the expected path matches even if the
  // data folder is itself reached through a link. It throws when the file does not exist.
  std::string Absolute(const std::string& name) const {
    return std::filesystem::canonical(m_data.Path() + "/" + name).string();
  }

  CDataFolder m_data;
  // Initialised from m_data, so it must be declared after it. The name extends the data folder's
  // own name, which makes the link target a test of the slash in the prefix comparison.
  std::string m_outside = m_data.Path() + "_outside";
  ULMiniMac m_ini;
  platform::opener::CRecordingLauncher m_launcher;
};

TEST_F(SetupCommandsTest, OpenStaysOpenAndCloseQuits) {
  // The blank after the comma must be trimmed before the hex digits of "a.pkg" are decoded.
  SCommandOutcome outcome = Run("OPEN, 0061002E0070006B0067");
  EXPECT_FALSE(outcome.quit);
  EXPECT_FALSE(outcome.alert);
  ASSERT_EQ(m_launcher.started.size(), 1u);
  EXPECT_EQ(m_launcher.started[0], (std::vector<std::string>{"xdg-open", Absolute("a.pkg")}));

  // Quotes around the word and the argument are accepted too. The blank and the slash of the file
  // name are hidden in the hex digits.
  outcome = Run("\"OPENANDCLOSE\",\"" + HexOf("docs/read me.pdf") + "\"");
  EXPECT_TRUE(outcome.quit);
  EXPECT_FALSE(outcome.alert);
  ASSERT_EQ(m_launcher.started.size(), 2u);
  EXPECT_EQ(m_launcher.started[1].back(), Absolute("docs/read me.pdf"));
}

TEST_F(SetupCommandsTest, ExitGoUrlAndUnknownWords) {
  EXPECT_TRUE(Run("EXIT").quit);
  // Lower case makes it an unknown word, which neither quits nor alerts.
  EXPECT_FALSE(Run("exit").quit);
  EXPECT_FALSE(Run("exit").alert);
  EXPECT_FALSE(Run(" , ").alert);
  const SCommandOutcome url = Run("GOURL," + HexOf("https://example.org/a?b=c"));
  EXPECT_FALSE(url.quit);
  EXPECT_FALSE(url.alert);
  // A count of one also proves that the earlier commands in this test started nothing.
  ASSERT_EQ(m_launcher.started.size(), 1u);
  EXPECT_EQ(m_launcher.started[0].back(), "https://example.org/a?b=c");
}

TEST_F(SetupCommandsTest, RefusalsOpenNothingAndSayWhy) {
  // The alert message is the same throughout, so the text in says identifies the check that
  // refused. Of the malformed hex arguments, the first has 19 digits, D800 is half of a surrogate
  // pair, and the 0000 unit puts a NUL in the middle of the name.
  const struct {
    std::string command;
    const char* says;
  } cases[] = {
      {"OPEN", "no argument"},
      {"GOURL", "no argument"},
      {"OPEN," + HexOf("/etc/passwd"), "not a name inside"},
      {"OPEN," + HexOf("../a.pkg"), "leads out"},
      {"OPEN," + HexOf("docs/../a.pkg"), "leads out"},
      {"OPEN," + HexOf("link"), "leads out"},
      {"OPEN," + HexOf("folder"), "not a regular file"},
      {"OPEN," + HexOf("absent.pkg"), "cannot be found"},
      {"OPEN,0061002E0070006B006", "multiple of 4"},
      {"OPEN,0061002E0070006B00G7", "not a hexadecimal digit"},
      {"OPEN,0061D800", "lone surrogate"},
      {"OPENANDCLOSE,006100000062", "NUL"},
      {"GOURL," + HexOf("file:///etc/passwd"), "not an http"},
      {"GOURL," + HexOf("javascript:alert(1)"), "not an http"},
      {"GOURL," + HexOf("http:///path"), "no host"},
      {"GOURL," + HexOf("https://a b.org"), "blank"},
      {"GOURL," + HexOf("https://a.org/\n"), "control"},
  };
  for (const auto& c : cases) {
    const SCommandOutcome outcome = Run(c.command);
    ASSERT_TRUE(outcome.alert) << c.command;
    EXPECT_FALSE(outcome.quit) << c.command;
    EXPECT_EQ(outcome.alert->message, kIniErrorMessage) << c.command;
    EXPECT_NE(outcome.alert->explanation.find(c.says), std::string::npos)
        << c.command << ": " << outcome.alert->explanation;
    EXPECT_NE(outcome.alert->explanation.find("OnCtlClick_ID7"), std::string::npos) << outcome.alert->explanation;
  }
  EXPECT_TRUE(m_launcher.started.empty());
  // No command for the click id at all.
  m_data.Write("setup.ini", "[Other]\n");
  m_ini.Forget();
  CSetupCommands commands(m_ini, m_data.Ini(), m_data.Path(), m_launcher);
  // The file has no section for id 3, and the explanation must still name the section that was
  // looked for.
  const SCommandOutcome none = commands.MyLMCommand_CALLBACKPROC(3);
  ASSERT_TRUE(none.alert);
  EXPECT_NE(none.alert->explanation.find("OnCtlClick_ID3"), std::string::npos);
}

TEST_F(SetupCommandsTest, AFailedOpenIsToldAndCloseDoesNotQuit) {
  m_launcher.failWith = "no application for this file";
  const SCommandOutcome outcome = Run("OPENANDCLOSE,0061002E0070006B0067");
  EXPECT_FALSE(outcome.quit);
  ASSERT_TRUE(outcome.alert);
  EXPECT_NE(outcome.alert->message.find(Absolute("a.pkg")), std::string::npos);
  // The launcher's text arrives unchanged, without the section name, because the fault does not
  // lie in the ini file.
  EXPECT_EQ(outcome.alert->explanation, "no application for this file");
}

TEST_F(SetupCommandsTest, MacRomanAddressesAreOpenedAsUnicode) {
  CSetupCommands commands(m_ini, m_data.Ini(), m_data.Path(), m_launcher);
  SSetupError error;
  // In Mac Roman 0x8E is U+00E9, which is C3 A9 in UTF-8. The escape stands last in the literal
  // because hex digits after it would be read as part of it.
  ASSERT_TRUE(commands.LaunchURLA("http://example.org/caf\x8E", error)) << error.explanation;
  EXPECT_EQ(m_launcher.started.back().back(), "http://example.org/caf\xC3\xA9");
}

}  // namespace
}  // namespace LumentaSetup
