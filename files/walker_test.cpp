#include "files/walker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "error/error_state.h"
#include "files/file_bin.h"
#include "files/file_txt.h"
#include "tests/support/test_support.h"

namespace Quendral {
namespace {

namespace fs = std::filesystem;
using TestSupport::CurrentDirectory;
using TestSupport::writeFile;

// One step of a walk: the result, the own path and the relative path.
struct Step {
  bool found;
  std::string own;
  std::string relative;
};

class WalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorState.code = 0;
    ErrorState.domain = noDomain;
    ErrorState.subject.assign("", detect);
  }

  std::string local(const std::string& name) const { return folder.file(name); }
  std::string at(const std::string& name) const { return TestSupport::systemPath(local(name)); }
  void files(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
      writeFile(local(name), name);
    }
  }

  // One call of nextFile on `walker`; the current directory must be the
  // same afterwards, whatever the result.
  Step next(FileBin& walker, const char* pattern, uint8_t form, const char* dirText,
            uint8_t topLevelOnly = 0) {
    fs::path before = fs::current_path();
    Dir relative("untouched.bin", false, detect);
    Step step;
    step.found = walker.nextFile(pattern, form, dirText, &relative, topLevelOnly);
    EXPECT_EQ(before, fs::current_path()) << "the caller's directory comes back";
    step.own = walker.pathText().text();
    step.relative = relative.pathText().text();
    if (step.found) {
      EXPECT_EQ(0, ErrorState.code);
      EXPECT_EQ(1, walker.getFileFlag());
    }
    return step;
  }

  // The relative paths of every file of one walk, which must end with code 0.
  std::vector<std::string> walkAll(FileBin& walker, const char* pattern, const char* dirText,
                                   uint8_t topLevelOnly = 0, size_t limit = 10000) {
    std::vector<std::string> found;
    for (;;) {
      Step step = next(walker, pattern, Absolute, dirText, topLevelOnly);
      if (!step.found) {
        EXPECT_EQ(0, ErrorState.code);
        return found;
      }
      found.push_back(step.relative);
      if (found.size() > limit) {
        ADD_FAILURE() << "the walk does not end";
        return found;
      }
    }
  }

  TestSupport::TemporaryDirectory folder;
};

TEST_F(WalkerTest, WalksDepthFirstInListingOrderAndStartsAgainAfterTheEnd) {
  files({"root/A/B/y.txt", "root/A/x.bin", "root/a2.bin", "root/b.bin", "root/Z.bin"});
  fs::create_directories(local("root/c"));
  fs::create_directories(local("root/d/e"));
  std::string root = at("root");
  FileBin walker;

  std::vector<std::string> expected = {"A\\B\\y.txt", "A\\x.bin", "a2.bin", "b.bin", "Z.bin"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (const std::string& relative : expected) {
      Step step = next(walker, "*", Absolute, root.c_str());
      ASSERT_TRUE(step.found);
      EXPECT_EQ(relative, step.relative);
      EXPECT_EQ(root + "\\" + relative, step.own);
    }
    Step end = next(walker, "*", Absolute, root.c_str());
    EXPECT_FALSE(end.found);
    EXPECT_EQ(0, ErrorState.code);
    EXPECT_EQ("untouched.bin", end.relative) << "nothing found, nothing set";
    EXPECT_EQ(root + "\\Z.bin", end.own);
    EXPECT_EQ(0, walker.walkState().getSearchDepth()) << "ended at level 0";
  }
}

TEST_F(WalkerTest, AnEmptyDirectoryYieldsNothingEveryTime) {
  fs::create_directories(local("empty"));
  FileBin walker;
  for (int call = 0; call < 3; ++call) {
    EXPECT_FALSE(next(walker, "*", Absolute, at("empty").c_str()).found);
    EXPECT_EQ(0, ErrorState.code);
  }
}

TEST_F(WalkerTest, APatternIsAnExtensionWhateverItsCase) {
  files({"p/x.bin", "p/y.Bin", "p/w.BIN", "p/bin", "p/.bin", "p/z.bin.bak", "p/sub/deep.bin"});
  struct {
    const char* pattern;
    std::vector<std::string> expected;
  } cases[] = {
      {"BIN", {"sub\\deep.bin", "w.BIN", "x.bin", "y.Bin"}},
      {"bin", {"sub\\deep.bin", "w.BIN", "x.bin", "y.Bin"}},
      {"bak", {"z.bin.bak"}},
      {"*", {".bin", "bin", "sub\\deep.bin", "w.BIN", "x.bin", "y.Bin", "z.bin.bak"}},
      {"*.bin", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    FileBin walker;
    EXPECT_EQ(c.expected, walkAll(walker, c.pattern, at("p").c_str()));
  }
}

TEST_F(WalkerTest, TopLevelOnlyEntersNoSubdirectory) {
  files({"t/a.bin", "t/sub/b.bin", "t/z.bin"});
  FileBin walker;
  EXPECT_EQ(std::vector<std::string>({"a.bin", "z.bin"}), walkAll(walker, "*", at("t").c_str(), 1));
}

#ifndef _WIN32
TEST_F(WalkerTest, ADirectoryWithAQuestionMarkIsSkippedWhole) {
  files({"q/a.bin", "q/we?rd/hidden.bin", "q/we?rd/deeper/hidden.bin", "q/z/seen.bin"});
  FileBin walker;
  EXPECT_EQ(std::vector<std::string>({"a.bin", "z\\seen.bin"}),
            walkAll(walker, "*", at("q").c_str()));
}

TEST_F(WalkerTest, NamesThatAreNoSingleComponentArePassedOver) {
  // Legal on Linux, but a backslash would split the name in two.
  files({"s/a.bin", "s/back\\slash.bin", "s/dir\\name/x.bin", "s/m/ends.", "s/m/y.bin"});
  FileBin walker;
  EXPECT_EQ(std::vector<std::string>({"a.bin", "m\\y.bin"}), walkAll(walker, "*", at("s").c_str()));
}
#endif

TEST_F(WalkerTest, AMissingDirectoryFailsWith4AndLeavesTheWalk) {
  files({"w/a.bin", "w/b.bin"});
  CurrentDirectory inFolder(folder.path());
  FileBin walker;
  ASSERT_EQ("a.bin", next(walker, "*", Absolute, "w").relative);

  Step missing = next(walker, "*", Absolute, "no/such");
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(4, ErrorState.code);
  EXPECT_EQ(Files, ErrorState.domain);
  EXPECT_STREQ("no\\such", ErrorState.subject.pathText().text());
  EXPECT_EQ(at("w\\a.bin"), missing.own) << "the own path is unchanged";
  EXPECT_EQ("untouched.bin", missing.relative);

  EXPECT_EQ("b.bin", next(walker, "*", Absolute, "w").relative) << "the walk goes on";
}

TEST_F(WalkerTest, GivenRelativeKeepsTheDirectoryTextAsGiven) {
  files({"in/A/x.bin", "in.d/y.bin"});
  FileBin walker;
  {
    CurrentDirectory inFolder(folder.path());
    EXPECT_EQ("in\\A\\x.bin", next(walker, "*", GivenRelative, "in").own);
    EXPECT_EQ("in.d\\y.bin", next(walker, "*", GivenRelative, "in.d").own);
    EXPECT_EQ(at("in") + "\\A\\x.bin", next(walker, "*", GivenRelative, at("in").c_str()).own);
  }
  CurrentDirectory inRoot(local("in"));
  FileBin fresh;
  EXPECT_EQ("A\\x.bin", next(fresh, "*", GivenRelative, nullptr).own);
}

TEST_F(WalkerTest, CurrentRelativeClimbsToTheCommonDirectory) {
  files({"in/x.bin"});
  fs::create_directories(local("out"));
  fs::create_directories(local("in/sub/deeper"));
  struct {
    std::string caller;
    std::string expected;
  } cases[] = {
      {local("out"), "..\\in\\x.bin"}, {local("in"), "x.bin"},
      {local("in/sub"), "..\\x.bin"},  {local("in/sub/deeper"), "..\\..\\x.bin"},
      {"/", at("in\\x.bin")},  // only the drive in common: absolute
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    CurrentDirectory inCaller(c.caller);
    FileBin walker;
    Step step = next(walker, "*", CurrentRelative, at("in").c_str());
    EXPECT_EQ(c.expected, step.own);
    EXPECT_EQ("x.bin", step.relative);
  }
  CurrentDirectory inRoot(local("in"));
  FileBin walker;
  EXPECT_EQ("x.bin", next(walker, "*", CurrentRelative, nullptr).own);
  FileBin fresh;
  EXPECT_EQ(at("in\\x.bin"), next(fresh, "*", 7, nullptr).own) << "other forms are absolute";
}

TEST_F(WalkerTest, AnotherDirectoryStartsANewWalk) {
  files({"one/a.bin", "one/b.bin", "two/c.bin", "two/d.bin"});
  FileBin walker;
  EXPECT_EQ("a.bin", next(walker, "*", Absolute, at("one").c_str()).relative);
  EXPECT_EQ("c.bin", next(walker, "*", Absolute, at("two").c_str()).relative);
  EXPECT_EQ("a.bin", next(walker, "*", Absolute, at("one").c_str()).relative);
  {
    // The caller may move between calls: the same directory continues.
    CurrentDirectory elsewhere(local("two"));
    EXPECT_EQ("b.bin", next(walker, "*", Absolute, at("one").c_str()).relative);
  }
  CurrentDirectory inOne(local("one"));
  EXPECT_FALSE(next(walker, "*", Absolute, nullptr).found) << "null walks the same directory";
  EXPECT_EQ("a.bin", next(walker, "*", Absolute, ".").relative);
}

TEST_F(WalkerTest, CopiesStartWithoutAWalkAndAssignmentsKeepTheirOwn) {
  files({"c/a.bin", "c/b.bin", "d/e.bin"});
  FileBin walker;
  ASSERT_EQ("a.bin", next(walker, "*", Absolute, at("c").c_str()).relative);
  FileBin copy(walker);
  EXPECT_EQ(0u, copy.walkState().getWalkRoot().getComponentCount());
  EXPECT_EQ("a.bin", next(copy, "*", Absolute, at("c").c_str()).relative);

  FileBin other;
  ASSERT_EQ("e.bin", next(other, "*", Absolute, at("d").c_str()).relative);
  other = walker;
  EXPECT_TRUE(other.walkState().getWalkRoot() == Dir(at("d").c_str(), false, directory));
  EXPECT_EQ("b.bin", next(walker, "*", Absolute, at("c").c_str()).relative);
}

TEST_F(WalkerTest, FileTxtCarriesTheSameWalk) {
  files({"t/A/x.txt", "t/b.txt"});
  FileTxt walker;
  Dir relative;
  ASSERT_TRUE(walker.nextFile("TXT", Absolute, at("t").c_str(), &relative, 0));
  EXPECT_STREQ("A\\x.txt", relative.pathText().text());
  ASSERT_TRUE(walker.readAt(0, 0));
  EXPECT_STREQ("t/A/x.txt", walker.text());
  ASSERT_TRUE(walker.nextFile("TXT", Absolute, at("t").c_str(), nullptr, 0));
  EXPECT_TRUE(Dir(at("t\\b.txt").c_str(), false, file) == walker);
  EXPECT_FALSE(walker.nextFile("TXT", Absolute, at("t").c_str(), nullptr, 0));
}

TEST_F(WalkerTest, ATreeDeeperThanAPathHoldsEndsWhereThePathsEnd) {
  const int levels = 300;
  std::string dir = local("deep");
  for (int level = 0; level < levels; ++level) {
    writeFile(dir + "/f.bin", "");
    dir += "/d";
  }
  Dir root(at("deep").c_str(), false, directory);
  int deepest = int(walkLevels) - 1 - root.getComponentCount();  // a file path fills 255
  ASSERT_GT(deepest, 200);

  FileBin walker;
  std::vector<std::string> found = walkAll(walker, "*", at("deep").c_str());
  ASSERT_EQ(size_t(deepest + 1), found.size());
  int last = int(found.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    std::string expected;
    for (int level = 0; level < last - i; ++level) {
      expected += "d\\";
    }
    EXPECT_EQ(expected + "f.bin", found[i]);
  }
  EXPECT_EQ(0, walker.walkState().getSearchDepth());
}

#ifndef _WIN32
TEST_F(WalkerTest, LinksBackIntoTheWalkAreNotFollowed) {
  files({"root/a/f.bin", "outside/o.bin"});
  fs::create_directory_symlink(local("root"), local("root/a/loop"));
  fs::create_directory_symlink(".", local("root/a/self"));
  fs::create_directory_symlink("a", local("root/b"));
  fs::create_directory_symlink(local("outside"), local("root/c"));
  fs::create_directory_symlink(local("root"), local("outside/back"));
  FileBin walker;
  EXPECT_EQ(std::vector<std::string>({"a\\f.bin", "b\\f.bin", "c\\o.bin"}),
            walkAll(walker, "*", at("root").c_str(), 0, 100));
}

// Makes `name` in the current directory and enters it.
void makeAndEnter(const std::string& name) {
  ASSERT_EQ(0, mkdir(name.c_str(), 0777));
  ASSERT_EQ(0, chdir(name.c_str()));
}

TEST_F(WalkerTest, ATreeLongerThanTheSystemsPathLimitIsWalkedWhole) {
  // The deepest directory has an absolute path longer than the system takes
  // whole (PATH_MAX); everything is made by relative steps.
  const size_t pathLimit = 4096;
  const std::string name(250, 'n');
  std::string reachable = local("long");
  std::string relative;
  std::vector<std::string> expected;
  {
    CurrentDirectory inFolder(folder.path());
    makeAndEnter("long");
    for (;;) {
      writeFile("f.bin", "");
      expected.push_back(relative + "f.bin");
      if (reachable.size() + 1 + name.size() >= pathLimit) {
        break;
      }
      makeAndEnter(name);
      reachable += "/" + name;
      relative += name + "\\";
    }
    makeAndEnter(name);
    writeFile("beyond.bin", "");
    expected.push_back(relative + name + "\\beyond.bin");
    ASSERT_EQ(0, chdir(".."));
    writeFile("z.bin", "");  // listed after the subdirectory
    expected.push_back(relative + "z.bin");
  }
  ASSERT_GT(expected.size(), 10u);
  ASSERT_GT(at("long").size() + expected[expected.size() - 2].size(), pathLimit);

  FileBin walker;
  EXPECT_EQ(expected, walkAll(walker, "*", at("long").c_str(), 0, 100));
  walker.walkState().setStrict(true);
  EXPECT_EQ(expected, walkAll(walker, "*", at("long").c_str(), 0, 100)) << "nothing skipped";

  // Removed by relative paths, which stay short enough.
  {
    CurrentDirectory inReachable(reachable);
    fs::remove_all(name);
  }
  CurrentDirectory inLong(local("long"));
  fs::remove_all(name);
}

TEST_F(WalkerTest, ALongCurrentDirectoryWorksAndOneThatCannotBeReadFailsWith4) {
  std::string longDir = local("l");
  for (int level = 0; level < 5; ++level) {
    longDir += "/" + std::string(200, 'x');
  }
  files({"short/a.bin", "short/b.bin"});
  writeFile(longDir + "/in-long.bin", "");
  std::string longText = TestSupport::systemPath(longDir);
  ASSERT_GE(longText.size(), 1000u);
  FileBin walker;
  ASSERT_EQ("a.bin", next(walker, "*", Absolute, at("short").c_str()).relative);
  FileBin other;
  Step inLongDir = next(other, "*", Absolute, longText.c_str());
  EXPECT_TRUE(inLongDir.found);
  EXPECT_EQ(longText + "\\in-long.bin", inLongDir.own);
  {
    CurrentDirectory inLong(longDir);
    FileBin fromLong;
    EXPECT_EQ(longText + "\\in-long.bin", next(fromLong, "*", Absolute, nullptr).own);
    EXPECT_EQ("..\\..\\..\\..\\..\\..\\short\\a.bin",
              next(fromLong, "*", CurrentRelative, at("short").c_str()).own);
  }

  // Unreadable: removed, or a name with a backslash, which no path carries.
  struct {
    const char* what;
    std::string dir;
    bool remove;
  } cases[] = {
      {"removed", local("gone"), true},
      {"backslash", local("back\\slash"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(c.dir);
    CurrentDirectory inUnreadable(c.dir);
    if (c.remove) {
      fs::remove(c.dir);
    }
    const std::string shortDir = at("short");
    for (const char* dirText : {shortDir.c_str(), static_cast<const char*>(nullptr)}) {
      ErrorState.code = 0;
      Dir relative("untouched.bin", false, detect);
      EXPECT_FALSE(walker.nextFile("*", Absolute, dirText, &relative, 0));
      EXPECT_EQ(4, ErrorState.code);
      EXPECT_EQ(Files, ErrorState.domain);
      EXPECT_STREQ(".", ErrorState.subject.pathText().text());
      EXPECT_STREQ("untouched.bin", relative.pathText().text());
      EXPECT_EQ(at("short\\a.bin"), std::string(walker.pathText().text()));
    }
  }
  EXPECT_EQ("b.bin", next(walker, "*", Absolute, at("short").c_str()).relative)
      << "the walk went on untouched";
}

// The Linux backend hands out the lowest free search slot, which shows
// whether the searches of a walk have been closed.
Platform::Handle freeSearchSlot() {
  Platform::FindData entry;
  Platform::Handle probe = Platform::findFirst("*", &entry);
  Platform::findClose(probe);
  return probe;
}

TEST_F(WalkerTest, TheSearchesOfAnUnfinishedWalkAreClosed) {
  files({"tree/a/b/c/f.bin", "tree/z.bin", "flat/g.bin"});
  Platform::Handle first = freeSearchSlot();
  {
    FileBin walker;
    ASSERT_EQ("a\\b\\c\\f.bin", next(walker, "*", Absolute, at("tree").c_str()).relative);
    EXPECT_EQ(first + 4, freeSearchSlot()) << "four levels open";
    ASSERT_EQ("g.bin", next(walker, "*", Absolute, at("flat").c_str()).relative);
    EXPECT_EQ(first + 1, freeSearchSlot()) << "the new walk alone is open";
    ASSERT_EQ("a\\b\\c\\f.bin", next(walker, "*", Absolute, at("tree").c_str()).relative);
  }
  EXPECT_EQ(first, freeSearchSlot()) << "destroying the object closes its searches";
}
#endif

}  // namespace
}  // namespace Quendral

namespace Quendral {
namespace {

#ifndef _WIN32
// Every step of a strict walk: the relative path of a file, or "skip N: text"
// for what was passed over.
std::vector<std::string> strictWalk(const std::string& root) {
  FileBin walker;
  walker.walkState().setStrict(true);
  std::vector<std::string> steps;
  Dir relative;
  while (walker.nextFile("*", Absolute, root.c_str(), &relative, 0) && steps.size() < 1000) {
    WalkSkip skip = walker.walkState().lastSkip();
    if (skip == skipNone) {
      steps.push_back(relative.pathText().text());
    } else {
      steps.push_back("skip " + std::to_string(int(skip)) + ": " +
                      walker.walkState().skippedText().text());
    }
  }
  EXPECT_EQ(0, ErrorState.code);
  return steps;
}

class StrictWalkTest : public ::testing::Test {
 protected:
  std::string local(const std::string& name) const { return folder.file(name); }
  std::string at(const std::string& name) const { return TestSupport::systemPath(local(name)); }
  TestSupport::TemporaryDirectory folder;
};

TEST_F(StrictWalkTest, NamesThatCannotBeAComponentAreGivenBackInWalkOrder) {
  for (const char* name : {"a.bin", "end.", "q?.bin", "back\\slash", "z.bin"}) {
    writeFile(local(std::string("root/") + name), "x");
  }
  fs::create_directories(local("root/dir?"));
  writeFile(local("root/dir?/inside.bin"), "x");
  std::string root = at("root");
  EXPECT_EQ(std::vector<std::string>({"a.bin", "skip 3: " + root + "\\back\\slash",
                                      "skip 3: " + root + "\\dir?", "skip 3: " + root + "\\end.",
                                      "skip 3: " + root + "\\q?.bin", "z.bin"}),
            strictWalk(root));
}

TEST_F(StrictWalkTest, AFolderReachedThroughSeveralLinksIsWalkedOnce) {
  writeFile(local("root/a/f.bin"), "x");
  fs::create_directory_symlink("a", local("root/b"));
  fs::create_directory_symlink(local("root"), local("root/a/loop"));
  EXPECT_EQ(std::vector<std::string>({"a\\f.bin"}), strictWalk(at("root")));
}

TEST_F(StrictWalkTest, SiblingLinksStayLinear) {
  // Each level holds two links to the next one: an ordinary walk would take
  // 2^depth paths.
  const int depth = 24;
  for (int level = 0; level < depth; ++level) {
    std::string folderPath = local("root/l" + std::to_string(level));
    fs::create_directories(folderPath);
    std::string next = "../l" + std::to_string(level + 1);
    fs::create_directory_symlink(next, folderPath + "/x");
    fs::create_directory_symlink(next, folderPath + "/y");
  }
  writeFile(local("root/l" + std::to_string(depth) + "/end.bin"), "x");
  std::vector<std::string> steps = strictWalk(at("root"));
  ASSERT_EQ(1u, steps.size());
  EXPECT_EQ("l0\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\x\\end.bin",
            steps[0]);
}

TEST_F(StrictWalkTest, FoldersThatCannotBeListedAreGivenBack) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root (the end-to-end tests run it unprivileged)";
  }
  writeFile(local("root/closed/f.bin"), "x");
  writeFile(local("root/open/g.bin"), "x");
  fs::permissions(local("root/closed"), fs::perms::none);
  std::string root = at("root");
  EXPECT_EQ(std::vector<std::string>({"skip 1: " + root + "\\closed", "open\\g.bin"}),
            strictWalk(root));
  fs::permissions(local("root/closed"), fs::perms::owner_all);
}

TEST_F(StrictWalkTest, TooDeepAFolderIsGivenBack) {
  std::string relative = "root";
  for (uint32_t level = 0; level < walkLevels; ++level) {
    relative += "/d";
  }
  fs::create_directories(local(relative));
  std::vector<std::string> steps = strictWalk(at("root"));
  ASSERT_EQ(1u, steps.size());
  EXPECT_EQ(0u, steps[0].find("skip 2: ")) << steps[0];
}
#endif

}  // namespace
}  // namespace Quendral
