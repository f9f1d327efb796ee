#include "app/copy_choice.h"

#include <vector>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

// Copies the chunks from `first` up to `last` as the choice says, each taking
// `kernel` or `plain` microseconds by its way, all copied whole; gives the
// chunks after the first rounds that did not go the way `taken` (true: the
// system's copy).
std::vector<uint64_t> feed(CopyChoice& choice, uint64_t first, uint64_t last, double kernel,
                           double plain, bool taken) {
  std::vector<uint64_t> others;
  for (uint64_t chunk = first; chunk <= last; chunk++) {
    bool byKernel = choice.kernelFor(chunk);
    if (chunk >= 2 * CopyChoice::rounds && byKernel != taken)
      others.push_back(chunk);
    if (choice.timed())
      choice.took(chunk, (byKernel ? kernel : plain) / 1e6, true);
  }
  return others;
}

// What the first chunks took, those of the system's copy, then those read and
// written, and the way the next chunks go.
struct Case {
  const char* what;
  std::vector<double> times;
  bool kernelAfter;
};

TEST(CopyChoiceTest, TheRestGoesTheWayWhoseChunksTookLess) {
  const Case cases[] = {
      {"the system's copy faster", {900, 150, 160, 140, 900, 200, 210, 205}, true},
      {"reads and writes faster", {900, 250, 240, 260, 900, 130, 125, 140}, false},
      // The first chunk of each way finds the caches cold: it does not count.
      {"the system's first chunk", {5000, 200, 200, 200, 250, 250, 250, 250}, true},
      {"the first read and write", {250, 250, 250, 250, 5000, 200, 200, 200}, false},
      // A stall of the system's copy costs the file as much as it took.
      {"a stall of the system's copy", {150, 3000, 150, 160, 900, 200, 190, 180}, false},
      {"a tie", {200, 200, 200, 200, 200, 200, 200, 200}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyChoice choice(100, true);
    for (uint64_t chunk = 0; chunk < 2 * CopyChoice::rounds; chunk++) {
      ASSERT_TRUE(choice.timed());
      EXPECT_EQ(chunk < CopyChoice::rounds, choice.kernelFor(chunk));
      choice.took(chunk, c.times[chunk] / 1e6, true);
    }
    for (uint64_t chunk = 2 * CopyChoice::rounds; chunk < CopyChoice::period; chunk++)
      EXPECT_EQ(c.kernelAfter, choice.kernelFor(chunk)) << chunk;
  }
}

// While the choice holds, the way not taken is tried on two chunks, each try
// twice as far after the one before; when the way taken grows slower, its own
// chunks show it, the choice turns, and the way left is tried a period later.
TEST(CopyChoiceTest, TheWayNotTakenIsTriedLessOftenWhileItLoses) {
  for (bool kernelWins : {true, false}) {
    SCOPED_TRACE(kernelWins ? "the system's copy wins" : "reads and writes win");
    double kernel = kernelWins ? 150 : 300, plain = kernelWins ? 300 : 150;
    CopyChoice choice(5000, true);
    std::vector<uint64_t> tries = feed(choice, 0, 500, kernel, plain, kernelWins);
    EXPECT_EQ(tries, (std::vector<uint64_t>{16, 17, 48, 49, 112, 113, 240, 241, 496, 497}));
    EXPECT_EQ(kernelWins, choice.kernelFor(501));

    uint64_t turn = 0;
    for (uint64_t chunk = 501; chunk < 600 && turn == 0; chunk++) {
      bool taken = choice.kernelFor(chunk) == kernelWins;
      choice.took(chunk, (taken ? 5000 : 300) / 1e6, true);
      if (choice.kernelFor(chunk + 1) != kernelWins)
        turn = chunk;
    }
    ASSERT_NE(turn, 0u);
    double left = 5000, now = 300;
    tries = feed(choice, turn + 1, turn + CopyChoice::period + 5, kernelWins ? left : now,
                 kernelWins ? now : left, !kernelWins);
    EXPECT_EQ(tries, (std::vector<uint64_t>{turn + 1 + CopyChoice::period,
                                            turn + 2 + CopyChoice::period}));
  }
}

// A long file tries the way not taken again at most every longestGap chunks.
TEST(CopyChoiceTest, TriesNeverGrowFartherApartThanTheLongestGap) {
  CopyChoice choice(100000, true);
  std::vector<uint64_t> others = feed(choice, 0, 20000, 150, 300, true);
  std::vector<uint64_t> tries;
  for (size_t i = 0; i < others.size(); i += 2) {
    EXPECT_EQ(others[i] + 1, others[i + 1]);
    tries.push_back(others[i]);
  }
  ASSERT_GE(tries.size(), 3u);
  for (size_t i = 1; i < tries.size(); i++)
    EXPECT_LE(tries[i] - tries[i - 1], CopyChoice::longestGap);
  EXPECT_EQ(tries[tries.size() - 1] - tries[tries.size() - 2], CopyChoice::longestGap);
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
