#include "app/patch_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/faults.h"
#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

TEST(PatchFileTest, TheNameTellsTheForm) {
  struct Case {
    const char* name;
    bool ppf;
  } cases[] = {{"a.ppf", true},     {"A.PPF", true}, {"a.Ppf", true},    {"a.xdelta", false},
               {"a.vcdiff", false}, {"ppf", false},  {"a.ppf.x", false}, {"appf", false}};
  for (const Case& c : cases)
    EXPECT_EQ(c.ppf, namesPpf(String(c.name))) << c.name;
}

// The patch lives under a temporary name until it is finished; a patch
// given up leaves nothing, one finished and then given up neither.
TEST(PatchFileTest, TemporaryUntilFinished) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::writeFile(folder.file("image"), std::string(100, 'i'));
  Platform::Handle image = Platform::openFile(folder.file("image").c_str(), Platform::openRead);
  String path(TestSupport::systemPath(folder.file("p.ppf")).c_str());
  for (bool finished : {false, true}) {
    {
      PatchFile patch;
      ASSERT_TRUE(patch.create(path, false, image, "image", 100));
      EXPECT_TRUE(patch.isPpf());
      EXPECT_EQ(Platform::pathFile, Platform::pathType(folder.file("p.ppf.tmp").c_str()));
      if (finished) {
        ASSERT_TRUE(patch.finish(ImageDigest()));
        std::string bytes = TestSupport::readFile(folder.file("p.ppf"));
        EXPECT_EQ("PPF30", bytes.substr(0, 5));
        EXPECT_EQ(0, bytes[57]);  // an image too short for the check block
        // One record that changes nothing: the first byte as it is.
        EXPECT_EQ(std::string("\0\0\0\0\0\0\0\0\x01i", 10), bytes.substr(60, 10));
        patch.discard();
      }
    }
    EXPECT_EQ(Platform::pathMissing, Platform::pathType(folder.file("p.ppf.tmp").c_str()));
    EXPECT_EQ(Platform::pathMissing, Platform::pathType(folder.file("p.ppf").c_str()));
  }
  Platform::closeFile(image);
}

// A write of the patch that fails leaves no file behind, whichever it is:
// the header's (step 0), a window's (1), the checksums' at the end (2).
TEST(PatchFileTest, AFailedWriteLeavesNoFile) {
  TestSupport::TemporaryDirectory folder;
  TestSupport::writeFile(folder.file("image"), std::string(100, 'i'));
  Platform::Handle image = Platform::openFile(folder.file("image").c_str(), Platform::openRead);
  String path(TestSupport::systemPath(folder.file("p.xdelta")).c_str());
  const std::string bytes(100, 'n');
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  for (int failing = 0; failing < 3; failing++) {
    {
      PatchFile patch;
      Platform::failCall(Platform::callWrite, failing == 0 ? 1 : 0);
      bool sound = patch.create(path, false, image, "image", 100);
      Platform::failCall(Platform::callWrite, failing == 1 ? 1 : 0);
      sound = sound && patch.take(0, data, data, 100, {{0, 100}});
      Platform::failCall(Platform::callWrite, failing == 2 ? 1 : 0);
      sound = sound && patch.finish(ImageDigest());
      EXPECT_FALSE(sound) << "step " << failing;
      Platform::clearFaults();
    }
    EXPECT_EQ(Platform::pathMissing, Platform::pathType(folder.file("p.xdelta.tmp").c_str()));
    EXPECT_EQ(Platform::pathMissing, Platform::pathType(folder.file("p.xdelta").c_str()));
  }
  Platform::closeFile(image);
}

}  // namespace
