#include "app/copy_choice.h"

#include <vector>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

// What the timed chunks took, the system's copy and the reads and writes in
// turn (times in microseconds), and the way the rest of the file goes.
struct Case {
  const char* what;
  std::vector<double> times;
  std::vector<bool> whole;  // of the system's chunks: copied whole
  bool kernelAfter;
};

TEST(CopyChoiceTest, TheRestGoesTheWayOfTheFastestChunk) {
  const Case cases[] = {
      {"the system's copy faster", {150, 900, 160, 200, 140, 210, 155, 205}, {}, true},
      {"reads and writes faster", {250, 900, 240, 130, 260, 125, 245, 140}, {}, false},
      // The first read and write pays for the buffer's pages; one chunk held
      // up by an interruption changes nothing.
      {"one slow chunk each way", {150, 2000, 5000, 200, 150, 190, 160, 180}, {}, true},
      {"a tie", {200, 900, 200, 200, 200, 200, 200, 200}, {}, true},
      {"the system refused a chunk",
       {100, 900, 100, 200, 100, 200, 100, 200},
       {true, false, true, true},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyChoice choice(100, true);
    for (uint64_t chunk = 0; chunk < 2 * CopyChoice::rounds; chunk++) {
      ASSERT_TRUE(choice.timed(chunk));
      EXPECT_EQ(chunk % 2 == 0, choice.kernelFor(chunk));
      bool whole = c.whole.empty() || chunk % 2 == 1 || c.whole[chunk / 2];
      choice.took(chunk, c.times[chunk] / 1e6, whole);
    }
    for (uint64_t chunk : {uint64_t(2 * CopyChoice::rounds), uint64_t(99)}) {
      EXPECT_FALSE(choice.timed(chunk));
      EXPECT_EQ(c.kernelAfter, choice.kernelFor(chunk)) << chunk;
    }
  }
}

TEST(CopyChoiceTest, ShortFilesAndFilesWithoutTheSystemsCopyAreNotTimed) {
  struct Untimed {
    uint64_t chunks;
    bool kernelCopy;
  };
  const Untimed cases[] = {
      {CopyChoice::longFile - 1, true},  {1, true}, {0, true}, {100, false},
      {CopyChoice::longFile - 1, false},
  };
  for (const Untimed& c : cases) {
    CopyChoice choice(c.chunks, c.kernelCopy);
    for (uint64_t chunk = 0; chunk < 40; chunk++) {
      EXPECT_FALSE(choice.timed(chunk));
      EXPECT_EQ(c.kernelCopy, choice.kernelFor(chunk)) << c.chunks << " chunks, chunk " << chunk;
      choice.took(chunk, 1.0, false);  // never timed: changes nothing
    }
  }
}

}  // namespace
}  // namespace Quendral
