/*
 * These tests compare dump text with messages built in code, stored files and junk input, and
 * count live nodes around the exercise walk. The dump tests look for whole fragments, including
 * indentation, so a change of layout shows up as well as a wrong value. The exercise test takes
 * its node count before any tree is parsed and expects the same count once the trees are gone.
 */
#include "engine/registry/accessors/dom_walk.h"

#include "engine/registry/accessors/accessor_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace TVO::AccessorChecks;

TEST(DomWalk, DumpHidesSecretsAndShowsValues) {
  BDomMessageMain message;
  BDomSSPI* sspi = message.NewSSPI();
  sspi->SetUser("ann");
  sspi->SetPassword("s3cret-pw");
  sspi->SetClientID(-4);
  message.NewRequestGroup()->NewClientInfo()->SetClientVersion("5.2 \"beta\"\n");
  std::string dump = DumpDom(message.GetRoot(false), *FindRootDomClass(10));
  // Only the start of the password is searched for, so a partly shown secret fails too.
  EXPECT_EQ(dump.find("s3cret"), std::string::npos) << dump;
  // The four leading spaces pin the field at depth 2, below its element at depth 1.
  EXPECT_NE(dump.find("    Password = (hidden)\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    User = \"ann\"\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    ClientID = -4\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("ClientVersion = \"5.2 \\\"beta\\\"\\x0A\""), std::string::npos) << dump;
}

TEST(DomWalk, DumpFileReadsEachFormAndRefusesJunk) {
  std::string error;
  std::string request = DumpDomFile(ReadFile("../testdata/request.xml"), &error);
  EXPECT_NE(request.find("MessageNumber = 17"), std::string::npos) << request;
  EXPECT_NE(request.find("TransGlossInfoList: 2 item(s)"), std::string::npos) << request;
  std::string config = DumpDomFile(ReadFile("../testdata/config.xml"), &error);
  // rfind with position 0 can match only at the start, so the heading must be the first line.
  EXPECT_EQ(config.rfind("BDomCSConfig (CSI_ContentServerConfig)\n", 0), 0u) << config;

  BDomPersist persist;
  persist.NewContentServerData()->NewSaveTVDDetailsList()->AddNew()->SetSaveFileSize(kBig64);
  std::wstring path = TempFile("accessor_dump.dat");
  // Stops here if nothing was saved, since the read below depends on this file.
  ASSERT_EQ(persist.SaveAsFile(path.c_str()), 0);
  std::string stored = DumpDomFile(ReadFile(std::string(path.begin(), path.end()).c_str()), &error);
  EXPECT_NE(stored.find("SaveFileSize = " + std::to_string(kBig64)), std::string::npos) << stored;

  // The inputs take different ways out: the empty check, the binary reader, an XML root that no
  // class has, and the NUL check. The last one needs its explicit length of 22, because a plain C
  // string would end before the NUL and the x.
  const std::string junks[] = {"", "not a registry file", "<unknown_root/>", "A\x01\x02",
                               std::string("<DOM_ServerMessage/>\0x", 22)};
  for (const std::string& junk : junks) {
    // Cleared for each input, or the message of the previous one would satisfy the check below.
    error.clear();
    EXPECT_EQ(DumpDomFile(junk, &error), "") << junk;
    EXPECT_FALSE(error.empty()) << junk;
  }
}

TEST(DomWalk, ExerciseOfHostileTreesReleasesEveryView) {
  // Values of the wrong type, items of odd ids, a detached second item and
  // keyed look-ups, over each root class.
  const char* inputs[] = {
      "<DOM_ServerMessage><CSI_RequestGroup><CSI_ClientInfo><CSI_UserID>\"x\"</CSI_UserID></CSI_ClientInfo>"
      "<CSI_Requests><CSI_TranslationRequest><CSI_TransGlossInfoList><CSI_TransGlossInfo>\"a\"</CSI_TransGlossInfo>"
      "<N9>5</N9><CSI_TransGlossInfo/><CSI_TransGlossInfo>\"a\"</CSI_TransGlossInfo></CSI_TransGlossInfoList>"
      "<CSI_MoreResultsInfo><CSI_TargetLanguageMask>7</CSI_TargetLanguageMask></CSI_MoreResultsInfo>"
      "</CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>",
      "<DOM_ServerMessage><CSI_ReplyGroup><CSI_GlossReplyList><CSI_GlossReply><CSI_GlossURI>\"u\"</CSI_GlossURI>"
      "</CSI_GlossReply></CSI_GlossReplyList></CSI_ReplyGroup></DOM_ServerMessage>",
  };
  // Called before the count is taken, so anything it allocates on first use isn't mistaken for a
  // leak.
  BDomNode::GetNullNode();
  long before = DNodeAllocCounter::Get()->Count();
  for (const char* xml : inputs) {
    IBServerReg* tree = GetSR()->from_xml(xml, nullptr, NamesFor(10), nullptr);
    ASSERT_TRUE(tree->ok()) << xml;
    ExerciseDom(tree, *FindRootDomClass(10));
    // Takes ownership of the tree; its destructor at the end of the round lets the count fall
    // back.
    BDomMessageMain message(tree, true);
    // Only the first input has a request group, so the list check is skipped for the second.
    if (auto* requests = message.OpenRequestGroup()) {
      // The second item was cut out; the keyed look-up added one.
      auto* list = requests->OpenRequests()->OpenTranslationRequest()->OpenTransGlossInfoList();
      ASSERT_NE(list, nullptr);
      // Four items were parsed, one was detached and one added by key: 4 - 1 + 1 = 4.
      EXPECT_EQ(list->GetNumberOfItems(), 4);
    }
    // A tree read as a class it is not: ids mean other things, nothing breaks.
    for (const SDomClass& cls : DomClasses()) {
      // Runs after the count check because each further exercise may change the lists again.
      if (cls.root) ExerciseDom(tree, cls);
    }
  }
  EXPECT_EQ(DNodeAllocCounter::Get()->Count(), before);
}
