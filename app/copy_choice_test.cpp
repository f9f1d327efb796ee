#include "app/copy_choice.h"

#include <vector>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

// Feeds the timed chunks up to `last` with what each took (microseconds;
// the system's copy on even chunks), all copied whole.
void feed(CopyChoice& choice, uint64_t last, double kernel, double plain) {
  for (uint64_t chunk = 0; chunk <= last; chunk++) {
    if (choice.timed(chunk))
      choice.took(chunk, (chunk % 2 == 0 ? kernel : plain) / 1e6, true);
  }
}

// What the first timed chunks took, the system's copy and the reads and
// writes in turn, and the way the next chunks go.
struct Case {
  const char* what;
  std::vector<double> times;
  bool kernelAfter;
};

TEST(CopyChoiceTest, TheRestGoesTheWayWhoseTimedChunksTookLess) {
  const Case cases[] = {
      {"the system's copy faster", {150, 900, 160, 200, 140, 210, 155, 205}, true},
      {"reads and writes faster", {250, 900, 240, 130, 260, 125, 245, 140}, false},
      // The first read and write pays for the buffer's pages: it does not count.
      {"the buffer's first read", {150, 5000, 160, 200, 150, 190, 160, 180}, true},
      // A stall of the system's copy costs the file as much as it took.
      {"a stall of the system's copy", {150, 900, 3000, 200, 150, 190, 160, 180}, false},
      {"a tie", {200, 900, 200, 200, 200, 200, 200, 200}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyChoice choice(100, true);
    for (uint64_t chunk = 0; chunk < 2 * CopyChoice::rounds; chunk++) {
      ASSERT_TRUE(choice.timed(chunk));
      EXPECT_EQ(chunk % 2 == 0, choice.kernelFor(chunk));
      choice.took(chunk, c.times[chunk] / 1e6, true);
    }
    for (uint64_t chunk = 2 * CopyChoice::rounds; chunk < CopyChoice::period; chunk++) {
      EXPECT_FALSE(choice.timed(chunk));
      EXPECT_EQ(c.kernelAfter, choice.kernelFor(chunk)) << chunk;
    }
  }
}

// Along the file a pair of chunks is timed in every period, and the choice
// follows what they took.
TEST(CopyChoiceTest, TheChoiceFollowsThePairsAlongTheFile) {
  CopyChoice choice(1000, true);
  feed(choice, 2 * CopyChoice::rounds - 1, 150, 200);
  EXPECT_TRUE(choice.kernelFor(10));
  for (uint64_t start : {uint64_t(16), uint64_t(32), uint64_t(48), uint64_t(160)}) {
    EXPECT_TRUE(choice.timed(start));
    EXPECT_TRUE(choice.kernelFor(start));
    EXPECT_TRUE(choice.timed(start + 1));
    EXPECT_FALSE(choice.kernelFor(start + 1));
    EXPECT_FALSE(choice.timed(start + 2));
  }
  // The system's copy grows slower: once most timed chunks say so, the rest
  // is read and written.
  feed(choice, 5 * CopyChoice::period + 1, 400, 200);
  EXPECT_FALSE(choice.kernelFor(5 * CopyChoice::period + 2));
}

TEST(CopyChoiceTest, AChunkTheSystemDidNotCopyWholeEndsTheTiming) {
  CopyChoice choice(100, true);
  choice.took(0, 100 / 1e6, true);
  choice.took(1, 900 / 1e6, true);
  choice.took(2, 100 / 1e6, false);
  for (uint64_t chunk = 3; chunk < 100; chunk++) {
    EXPECT_FALSE(choice.timed(chunk)) << chunk;
    EXPECT_FALSE(choice.kernelFor(chunk)) << chunk;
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
