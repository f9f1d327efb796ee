/*
 * Runs the whole program in-process through runDiscgraft, on a small image built in a temporary
 * folder, and checks the exit status, the exact console text, the image bytes and log.txt. The
 * fixture builds the image and the patch folder, and remembers the original bytes and the place of
 * each file, against which later checks compare. Two tests arm a platform fault before the run and
 * clear it after. Those that run in a loop call SetUp again for each round, since a run changes
 * the image in place.
 */
#include "app/driver.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "error/error_state.h"
#include "platform/faults.h"
#include "platform/platform.h"
#include "tests/support/iso_builder.h"
#include "tests/support/test_support.h"

namespace Quendral {
namespace {

using TestSupport::IsoFile;
using TestSupport::IsoPlacement;

// runDiscgraft prints this only once the arguments are accepted, so the usage test expects its
// text without it.
const char banner[] = "\n**** Discgraft ****\n\n\n";

// DISCGRAFT_NO_KERNEL_COPY set to 1 (or removed) while it lives.
class KernelCopyOff {
 public:
  // With `off` false the variable is removed rather than left alone, so a value set in the
  // caller's environment does not steer the test.
  explicit KernelCopyOff(bool off) { set(off ? "1" : nullptr); }
  ~KernelCopyOff() { set(nullptr); }

 private:
  static void set(const char* value) {
#ifdef _WIN32
    // On Windows an empty value removes the variable, which matches unsetenv below.
    _putenv_s("DISCGRAFT_NO_KERNEL_COPY", value == nullptr ? "" : value);
#else
    if (value == nullptr)
      unsetenv("DISCGRAFT_NO_KERNEL_COPY");
    else
      setenv("DISCGRAFT_NO_KERNEL_COPY", value, 1);
#endif
  }
};

struct RunResult {
  int status;
  std::string output;
};

// A small image and a patch folder that replaces two of its files, in a
// folder that is the current one while a run goes.
class DriverTest : public ::testing::Test {
 protected:
  // SYSTEM.CNF holds 80 bytes but its host file only 50, so a tail of 30 old bytes must survive a
  // run. The host names differ from the image's in case, so each run also shows that case does not
  // matter in matching them.
  void SetUp() override {
    std::vector<IsoFile> files = {
        {"SYSTEM.CNF", std::string(80, 'c')},
        {"DATA/A.BIN", std::string(3000, 'a')},
        {"DATA/B.BIN", std::string(5000, 'b')},
    };
    original = TestSupport::buildIso(files, "PLAYSTATION", &placements);
    TestSupport::writeFile(folder.file("game.iso"), original);
    TestSupport::writeFile(folder.file("patch/system.cnf"), std::string(50, 'C'));
    TestSupport::writeFile(folder.file("patch/DATA/a.bin"), std::string(3000, 'A'));
  }

  // A test that stops at a failed assertion may leave a fault armed, which would then strike the
  // next test.
  void TearDown() override { Platform::clearFaults(); }

  // The pointers in argv borrow from `arguments`, which outlives the call. The current folder
  // matters twice: relative names such as game.iso start there, and log.txt is written there.
  RunResult run(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv = {"discgraft"};
    for (const std::string& argument : arguments)
      argv.push_back(argument.c_str());
    TestSupport::CurrentDirectory inFolder(folder.path());
    TestSupport::feedInput("\n");
    TestSupport::OutputCapture capture;
    int status = runDiscgraft(int(argv.size()), argv.data());
    return {status, capture.finish()};
  }

  std::string image() const { return TestSupport::readFile(folder.file("game.iso")); }

  // Paths are looked up with backslashes, although SetUp gives them with slashes. An unknown path
  // aborts the whole test program, as there is no placement to return a reference to.
  const IsoPlacement& placed(const std::string& path) const {
    for (const IsoPlacement& p : placements) {
      if (p.path == path)
        return p;
    }
    abort();
  }

  // Every byte outside the two replaced files' host ranges is as it was.
  void expectOnlyReplacedBytesChanged(const std::string& now) const {
    // The loop below indexes both strings by one count, so sizes must match first. A failed
    // assertion leaves only this helper, and the calling test goes on.
    ASSERT_EQ(original.size(), now.size());
    const IsoPlacement& system = placed("SYSTEM.CNF");
    const IsoPlacement& a = placed("DATA\\A.BIN");
    for (size_t i = 0; i < now.size(); i++) {
      // The bound is the host file's 50 bytes, not the 80 in the image: a change to bytes 50 to 79
      // counts as a failure.
      bool inSystem = i >= system.offset && i < system.offset + 50;
      bool inA = i >= a.offset && i < a.offset + 3000;
      if (!inSystem && !inA && now[i] != original[i]) {
        ADD_FAILURE() << "image byte " << i << " changed";
        return;
      }
    }
  }

  TestSupport::TemporaryDirectory folder;
  std::string original;
  std::vector<IsoPlacement> placements;
};

TEST_F(DriverTest, TooFewArgumentsPrintTheUsageLineOnly) {
  // The program's name counts as an argument, so these make 1 and 2; printUsage lets a run go on
  // from 3.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"game.iso"}}) {
    RunResult result = run(arguments);
    EXPECT_EQ(1, result.status);
    // The program path has no dot, so it names a directory and no name shows.
    EXPECT_EQ("Command line:  \"ISO_to_modify\" \"ISO_files_path\"", result.output);
  }
  EXPECT_EQ(original, image());
}

const char completeRun[] =
    "-> DATA\\a.bin (0%)\r-> DATA\\a.bin (100%)\n"
    "-> system.cnf (0%)\r-> system.cnf (100%)\n"
    "\nAll the files have been inserted into the game.iso file!";

TEST_F(DriverTest, ACompleteRunWritesTheFilesAndTheLog) {
  // The third argument is accepted and unused: the run reads only the first two, and refuses an
  // extra one only after a bare --relocate.
  RunResult result = run({"game.iso", "patch", "ignored"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(std::string(banner) + completeRun, result.output);

  std::string now = image();
  expectOnlyReplacedBytesChanged(now);
  EXPECT_EQ(std::string(50, 'C') + std::string(30, 'c'),
            now.substr(placed("SYSTEM.CNF").offset, 80));
  EXPECT_EQ(std::string(3000, 'A'), now.substr(placed("DATA\\A.BIN").offset, 3000));

  char line[200];
  std::string expected = "#File addr\t#File size\t#File name\r\n\r\n";
  const char* order[] = {"DATA\\A.BIN", "DATA\\B.BIN", "SYSTEM.CNF"};
  for (const char* path : order) {
    const IsoPlacement& p = placed(path);
    // The size expected in the log is the one in the image as built, also for SYSTEM.CNF, whose
    // host file is shorter: without -u the sizes are not updated.
    bool replaced = p.path != "DATA\\B.BIN";
    snprintf(line, sizeof line, "0x%08X\t0x%08X\t%s%s\r\n", unsigned(p.offset), p.size, path,
             replaced ? "\t(replaced)" : "");
    expected += line;
  }
  EXPECT_EQ(expected, TestSupport::readFile(folder.file("log.txt")));
}

TEST_F(DriverTest, AnEmptyHostTreeChangesNothingAndLogsEveryFile) {
  TestSupport::TemporaryDirectory empty;
  RunResult result = run({"game.iso", empty.path()});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(std::string(banner) + "\nAll the files have been inserted into the game.iso file!",
            result.output);
  EXPECT_EQ(original, image());
  EXPECT_EQ(std::string::npos, TestSupport::readFile(folder.file("log.txt")).find("(replaced)"));
}

// Whether the system copies the chunks or they are read and written, and
// whichever copy the system refuses, the run writes the same bytes and lines.
TEST_F(DriverTest, EveryChunkTheSystemDoesNotCopyIsReadAndWritten) {
  for (bool off : {false, true}) {
    for (unsigned nth = 0; nth <= 3; nth++) {
      SCOPED_TRACE(testing::Message()
                   << (off ? "read and write" : "kernel copy") << ", copy #" << nth << " refused");
      // Without a fresh image the second round would start from one already patched, and the byte
      // checks would pass even if the run wrote nothing.
      SetUp();
      KernelCopyOff setting(off);
      Platform::failCall(Platform::callCopy, nth);
      RunResult result = run({"game.iso", "patch"});
      Platform::clearFaults();
      EXPECT_EQ(0, result.status);
      EXPECT_EQ(std::string(banner) + completeRun, result.output);
      std::string now = image();
      expectOnlyReplacedBytesChanged(now);
      EXPECT_EQ(std::string(50, 'C'), now.substr(placed("SYSTEM.CNF").offset, 50));
      EXPECT_EQ(std::string(3000, 'A'), now.substr(placed("DATA\\A.BIN").offset, 3000));
    }
  }
}

// The nth call of one kind fails: the run ends with the report of that kind
// and status 1, or, when the run makes fewer such calls, completes; so on
// both paths of the copy.
struct FaultCase {
  Platform::Call call;
  // The second entry is null where one message is enough; a failed positioning may belong to a
  // read or to a write.
  const char* messages[2];  // the report names one of these
};

TEST_F(DriverTest, EveryFailingCallEndsTheRunWithItsReport) {
  const FaultCase cases[] = {
      {Platform::callOpen, {"Error: Impossible to open the file ", nullptr}},
      {Platform::callRead, {"Error: Impossible to read the file ", nullptr}},
      {Platform::callWrite, {"Error: Impossible to write on the file ", nullptr}},
      {Platform::callPosition,
       {"Error: Impossible to read the file ", "Error: Impossible to write on the file "}},
  };
  for (bool off : {false, true}) {
    KernelCopyOff setting(off);
    for (const FaultCase& c : cases) {
      SCOPED_TRACE(off ? "read and write" : "kernel copy");
      bool reachedTheEnd = false;
      // Each round fails a later call, until a run makes fewer than nth and succeeds. The bound
      // keeps the loop finite: a run with 99 or more calls of a kind never gets there and fails
      // the check after the loop.
      for (unsigned nth = 1; !reachedTheEnd && nth < 100; nth++) {
        SetUp();
        Platform::failCall(c.call, nth);
        RunResult result = run({"game.iso", "patch"});
        Platform::clearFaults();
        SCOPED_TRACE(testing::Message()
                     << "call " << c.call << " #" << nth << ": " << result.output);
        // Checked before the status, because a run that fails halfway must also leave the bytes
        // outside the replaced ranges alone.
        expectOnlyReplacedBytesChanged(image());
        if (result.status == 0) {
          reachedTheEnd = true;  // the run makes fewer calls of this kind
          continue;
        }
        EXPECT_EQ(1, result.status);
        EXPECT_NE(std::string::npos, result.output.find("File      "));
        bool named = false;
        for (const char* message : c.messages) {
          if (message != nullptr && result.output.find(message) != std::string::npos)
            named = true;
        }
        EXPECT_TRUE(named);
        // A failure to write log.txt also gives status 1, so the closing sentence must not appear
        // before that last step has succeeded.
        EXPECT_EQ(std::string::npos, result.output.find("All the files have been inserted"));
      }
      EXPECT_TRUE(reachedTheEnd);
    }
  }
}

}  // namespace
}  // namespace Quendral
