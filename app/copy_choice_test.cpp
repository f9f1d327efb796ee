#include "app/copy_choice.h"

#include <vector>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

const uint64_t firstRounds = 2 * CopyChoice::rounds - 1 + CopyChoice::plainSettling;

// Copies the chunks from `first` up to `last` as the choice says, each taking
// `kernel` or `plain` microseconds by its way, all copied whole.
void feed(CopyChoice& choice, uint64_t first, uint64_t last, double kernel, double plain) {
  for (uint64_t chunk = first; chunk <= last; chunk++) {
    if (choice.timed())
      choice.took(chunk, (choice.kernelFor(chunk) ? kernel : plain) / 1e6, true);
  }
}

TEST(CopyChoiceTest, TheFirstRoundsGoBothWays) {
  CopyChoice choice(1000, true);
  for (uint64_t chunk = 0; chunk < firstRounds; chunk++) {
    ASSERT_TRUE(choice.timed());
    EXPECT_EQ(chunk < CopyChoice::rounds, choice.kernelFor(chunk)) << chunk;
    choice.took(chunk, 200 / 1e6, true);
  }
}

// What the chunks of the first rounds took, in turn, and the way the rest
// goes: the system's copy only when it leads by CopyChoice::lead.
struct Case {
  const char* what;
  std::vector<double> times;
  bool kernelAfter;
};

TEST(CopyChoiceTest, TheRestGoesTheWayThatLeads) {
  // Six of the system's copy, then five reads and writes that settle and
  // five that count.
  const Case cases[] = {
      {"the system's copy faster",
       {900, 150, 160, 140, 150, 150, 900, 900, 900, 900, 900, 200, 210, 205, 200, 200},
       true},
      {"reads and writes faster",
       {900, 250, 240, 260, 250, 250, 900, 900, 900, 900, 900, 130, 125, 140, 130, 130},
       false},
      // The first chunk of the system's copy, and the first reads and writes,
      // do not count.
      {"the chunks that settle",
       {5000, 170, 170, 170, 170, 170, 5000, 5000, 5000, 5000, 5000, 200, 200, 200, 200, 200},
       true},
      // A stall of the system's copy costs the file as much as it took.
      {"a stall of the system's copy",
       {150, 3000, 150, 150, 150, 150, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
       false},
      {"a tie",
       {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
       false},
      {"a lead of 5 %",
       {200, 190, 190, 190, 190, 190, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
       false},
      {"a lead of 15 %",
       {200, 170, 170, 170, 170, 170, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.times.size(), firstRounds);
    CopyChoice choice(1000, true);
    for (uint64_t chunk = 0; chunk < firstRounds; chunk++)
      choice.took(chunk, c.times[chunk] / 1e6, true);
    EXPECT_EQ(c.kernelAfter, choice.timed());
    for (uint64_t chunk = firstRounds; chunk < firstRounds + 40; chunk++)
      EXPECT_EQ(c.kernelAfter, choice.kernelFor(chunk)) << chunk;
  }
}

// Once taken, the system's copy is watched: when its last chunks took longer
// on average than the first rounds' reads and writes (a stall, or the page
// cache's state further on), the rest is read and written; a short stall
// that the mean absorbs changes nothing.
TEST(CopyChoiceTest, TheSystemsCopyIsLeftWhenItGrowsSlower) {
  struct Later {
    const char* what;
    double kernel;
    uint64_t chunks;
    bool leaves;
  } cases[] = {
      {"as fast as before", 150, 200, false},
      {"slower than reads and writes", 220, CopyChoice::window + 1, true},
      {"a short stall", 800, 1, false},
      {"a long stall", 5000, 1, true},
  };
  for (const Later& c : cases) {
    SCOPED_TRACE(c.what);
    CopyChoice choice(1000, true);
    uint64_t after = firstRounds + 2 * CopyChoice::window;
    feed(choice, 0, after - 1, 150, 200);
    ASSERT_TRUE(choice.kernelFor(after));
    feed(choice, after, after + c.chunks - 1, c.kernel, 200);
    feed(choice, after + c.chunks, after + c.chunks + 4, 150, 200);
    EXPECT_EQ(!c.leaves, choice.kernelFor(after + c.chunks + 5));
    if (c.leaves) {
      EXPECT_FALSE(choice.timed());
    }
  }
}

TEST(CopyChoiceTest, AChunkTheSystemDidNotCopyWholeEndsTheTiming) {
  CopyChoice choice(100, true);
  choice.took(0, 100 / 1e6, true);
  choice.took(1, 100 / 1e6, false);
  EXPECT_FALSE(choice.timed());
  for (uint64_t chunk = 2; chunk < 100; chunk++)
    EXPECT_FALSE(choice.kernelFor(chunk)) << chunk;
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
      EXPECT_FALSE(choice.timed());
      EXPECT_EQ(c.kernelCopy, choice.kernelFor(chunk)) << c.chunks << " chunks, chunk " << chunk;
      choice.took(chunk, 1.0, false);  // never timed: changes nothing
    }
  }
}

}  // namespace
}  // namespace Quendral
