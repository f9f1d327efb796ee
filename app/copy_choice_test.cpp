#include "app/copy_choice.h"

#include <vector>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

// The chunks of the try: the first, in pieces, then the reads and writes.
const uint64_t tryChunks = 1 + CopyChoice::plainSettling + CopyChoice::plainCounted;
// Its timings: the first chunk's pieces, then the other chunks.
const uint64_t tryTimings = CopyChoice::trialPieces + tryChunks - 1;

// Gives the choice what a chunk took, `seconds` by the whole chunk: each of
// its pieces a share of it.
void give(CopyChoice& choice, uint64_t chunk, double seconds, bool copiedWhole = true) {
  uint32_t pieces = choice.piecesOf(chunk);
  for (uint32_t piece = 0; piece < pieces; piece++)
    choice.took(chunk, seconds / pieces, copiedWhole);
}

// Copies the chunks from `first` up to `last` as the choice says, each taking
// `kernel` or `plain` microseconds by its way, all copied whole.
void feed(CopyChoice& choice, uint64_t first, uint64_t last, double kernel, double plain) {
  for (uint64_t chunk = first; chunk <= last; chunk++) {
    if (choice.timed())
      give(choice, chunk, (choice.kernelFor(chunk) ? kernel : plain) / 1e6);
  }
}

TEST(CopyChoiceTest, TheTryGoesBothWays) {
  CopyChoice choice(1000, true);
  for (uint64_t chunk = 0; chunk < tryChunks; chunk++) {
    ASSERT_TRUE(choice.timed());
    EXPECT_EQ(chunk == 0, choice.kernelFor(chunk)) << chunk;
    EXPECT_EQ(chunk == 0 ? CopyChoice::trialPieces : 1u, choice.piecesOf(chunk)) << chunk;
    give(choice, chunk, 200 / 1e6);
  }
  EXPECT_FALSE(choice.timed());
}

// What the try's pieces and chunks took, in turn (by the chunk: a piece
// taking a quarter of a chunk's time is given as the chunk's), and the way
// the rest goes: the system's copy only when it leads by CopyChoice::lead.
struct Case {
  const char* what;
  std::vector<double> times;
  bool kernelAfter;
};

TEST(CopyChoiceTest, TheRestGoesTheWayThatLeads) {
  // The first chunk's four pieces by the system's copy, then five reads and
  // writes that settle and five that count.
  const Case cases[] = {
      {"the system's copy faster",
       {900, 150, 160, 140, 900, 900, 900, 900, 900, 200, 210, 205, 200, 200},
       true},
      {"reads and writes faster",
       {900, 250, 240, 260, 900, 900, 900, 900, 900, 130, 125, 140, 130, 130},
       false},
      // The first piece of the system's copy, and the first reads and writes,
      // do not count.
      {"the chunks that settle",
       {5000, 170, 170, 170, 5000, 5000, 5000, 5000, 5000, 200, 200, 200, 200, 200},
       true},
      // A stall of the system's copy costs the file as much as it took.
      {"a stall of the system's copy",
       {150, 3000, 150, 150, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
       false},
      {"a tie", {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200}, false},
      {"a lead of 5 %",
       {200, 190, 190, 190, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
       false},
      {"a lead of 15 %",
       {200, 170, 170, 170, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.times.size(), tryTimings);
    CopyChoice choice(1000, true);
    for (uint32_t piece = 0; piece < CopyChoice::trialPieces; piece++)
      choice.took(0, c.times[piece] / CopyChoice::trialPieces / 1e6, true);
    for (uint64_t chunk = 1; chunk < tryChunks; chunk++)
      give(choice, chunk, c.times[CopyChoice::trialPieces + chunk - 1] / 1e6);
    EXPECT_EQ(c.kernelAfter, choice.timed());
    for (uint64_t chunk = tryChunks; chunk < tryChunks + 40; chunk++) {
      EXPECT_EQ(c.kernelAfter, choice.kernelFor(chunk)) << chunk;
      EXPECT_EQ(1u, choice.piecesOf(chunk)) << chunk;
    }
  }
}

// Once taken, the system's copy is watched: when its last chunks took longer
// on average than the try's reads and writes (a stall, or the page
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
    uint64_t after = tryChunks + 2 * CopyChoice::window;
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

TEST(CopyChoiceTest, APieceTheSystemDidNotCopyWholeEndsTheTiming) {
  CopyChoice choice(100, true);
  choice.took(0, 100 / 1e6, true);
  choice.took(0, 100 / 1e6, false);
  EXPECT_FALSE(choice.timed());
  for (uint64_t chunk = 0; chunk < 100; chunk++) {
    EXPECT_FALSE(choice.kernelFor(chunk)) << chunk;
    EXPECT_EQ(1u, choice.piecesOf(chunk)) << chunk;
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
      EXPECT_FALSE(choice.timed());
      EXPECT_EQ(c.kernelCopy, choice.kernelFor(chunk)) << c.chunks << " chunks, chunk " << chunk;
      EXPECT_EQ(1u, choice.piecesOf(chunk));
      choice.took(chunk, 1.0, false);  // never timed: changes nothing
    }
  }
}

}  // namespace
}  // namespace Quendral
