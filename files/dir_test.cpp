/*
 * Checks a Windows path class by comparing its text, file flag and component count after an
 * operation with expected values. Most tests walk a table of cases, build a fresh path for each
 * row, run one operation and pass the result to a shared state check, so no row depends on an
 * earlier one. Refused edits are rows whose expected state is the starting path, which shows that
 * a failure leaves nothing half changed. Other tests cover the 255 component limit, copies,
 * equality, and edits whose source is the path's own text. A scoped trace names the failing row,
 * because the checks sit inside loops and helpers.
 */
#include "files/dir.h"

#include <string>

#include <gtest/gtest.h>

namespace Quendral {
namespace {

Dir makeDir(const char* text, PathKind kind) {
  // The false keeps the letter case as written, so expected texts can be compared exactly.
  return Dir(text, false, kind);
}

// Expected state of a Dir after an operation.
struct PathState {
  // Borrowed pointer: the text must outlive the check. A c_str() of a temporary works when the
  // PathState is built inside the same full expression as the expectState call.
  const char* text;
  int fileFlag;
  int componentCount;
};

// The four checks belong together: a path with the right text can still carry a wrong flag or
// count. EXPECT_STREQ stops at the first zero byte, so the size is compared too and catches a
// stored length that disagrees with the visible text.
void expectState(const Dir& dir, const PathState& want) {
  EXPECT_STREQ(dir.pathText().text(), want.text);
  EXPECT_EQ(dir.pathText().getSize(), std::string(want.text).size());
  EXPECT_EQ(dir.getFileFlag(), want.fileFlag);
  EXPECT_EQ(dir.getComponentCount(), want.componentCount);
}

// Pass a separate copy as before. Its text is only borrowed here, and comparing a Dir with itself
// would prove nothing.
void expectSame(const Dir& dir, const Dir& before) {
  expectState(dir, {before.pathText().text(), before.getFileFlag(), before.getComponentCount()});
}

// A path of n directory components "a\".
std::string deepText(int n) {
  // Ends in a separator, so a directory path of n components takes 2 * n characters (255 give
  // 510). Adding "f.txt" behind it makes n + 1 components.
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += "a\\";
  }
  return text;
}

// Reaches the stored count, to build two paths that differ in it alone.
class CountedDir : public Dir {
 public:
  // Normalises as usual, so the count starts out right and changes only through setCount().
  CountedDir(const char* text, PathKind kind) : Dir(text, false, kind) {}
  // Breaks the rule that count and text agree. Use such an object for comparing only, since an
  // edit could rely on the count.
  void setCount(uint8_t count) { componentCount = count; }
};

struct NormalizeCase {
  // Must not be null, because the trace message builds a std::string from it.
  const char* input;
  PathKind kind;
  PathState want;
};

TEST(DirNormalize, TextsAndKinds) {
  const NormalizeCase cases[] = {
      {"C:/Games/Data", detect, {R"(C:\Games\Data\)", 0, 3}},
      {"/a/b.txt", detect, {R"(a\b.txt)", 1, 2}},
      {"", detect, {"", 0, 0}},
      {"", directory, {"", 0, 0}},
      {"", file, {"", 1, 1}},
      {R"(a.b\c)", detect, {R"(a.b\c\)", 0, 2}},
      {"data.old", directory, {R"(data.old\)", 0, 1}},
      {"dir", file, {"dir", 1, 1}},
      {".cfg", detect, {".cfg", 1, 1}},
      {".", detect, {".", 1, 1}},
      {"..", detect, {"..", 1, 1}},
      {R"(\\srv\x)", detect, {R"(\\srv\x\)", 0, 2}},
      {R"(\\\a)", detect, {R"(\a\)", 0, 2}},
      {"//x", detect, {R"(\\x\)", 0, 1}},
      {R"(\\srv\share\x.iso)", detect, {R"(\\srv\share\x.iso)", 1, 3}},
      {"//srv/share/d", detect, {R"(\\srv\share\d\)", 0, 3}},
      {R"(\\?\C:\x.iso)", detect, {R"(\\?\C:\x.iso)", 1, 3}},
      {R"(\\?\UNC\srv\s\)", detect, {R"(\\?\UNC\srv\s\)", 0, 4}},
      {R"(a\\b\)", detect, {R"(a\\b\)", 0, 3}},
      {R"(dir\)", file, {R"(dir\)", 1, 2}},
      {R"(dir\)", directory, {R"(dir\)", 0, 1}},
      {R"(x\)", detect, {R"(x\)", 0, 1}},
      {"a.b/", detect, {R"(a.b\)", 0, 1}},
      {R"(a/b\c.d)", detect, {R"(a\b\c.d)", 1, 3}},
      {R"(\)", detect, {"", 0, 0}},
      {"/", file, {"", 1, 1}},
      {"x.y", 7, {"x.y", 1, 1}},  // an unknown kind detects
  };
  for (const NormalizeCase& c : cases) {
    // The kind is an 8-bit integer; std::to_string prints it as a number rather than as a
    // character.
    SCOPED_TRACE(std::string(c.input) + " kind " + std::to_string(c.kind));
    expectState(makeDir(c.input, c.kind), c.want);
    // Starts from the default path, so the flag and count must come from assign() itself. The
    // constructors and assign() have to agree on the same input.
    Dir assigned;
    assigned.assign(c.input, c.kind);
    expectState(assigned, c.want);
    expectState(Dir(String(c.input), c.kind), c.want);
  }
}

// A network root is the first component, separators and all: the editing
// that counts components never splits it or loses its separators.
TEST(DirNetworkRoot, StaysTheFirstComponent) {
  // The components are \\srv, share, games and x.iso, so the two leading separators do not add to
  // the count of 4.
  Dir image(R"(\\srv\share\games\x.iso)", false, detect);
  EXPECT_TRUE(image.hasNetworkRoot());
  EXPECT_EQ(4, image.getComponentCount());
  EXPECT_STREQ(R"(\\srv\)", image.subPath(0, 1).pathText().text());
  EXPECT_STREQ(R"(share\games\)", image.subPath(1, 2).pathText().text());
  EXPECT_STREQ("x.iso", image.fileName().pathText().text());

  Dir walked(R"(\\srv\share\patch\)", false, directory);
  // An index equal to the component count inserts at the end. ASSERT stops the test here because
  // the following steps build on this result.
  ASSERT_TRUE(walked.insertAt("DATA", walked.getComponentCount(), directory));
  ASSERT_TRUE(walked.setFileName("A.BIN"));
  EXPECT_STREQ(R"(\\srv\share\patch\DATA\A.BIN)", walked.pathText().text());
  // Takes off the file name A.BIN and the directory DATA, which leaves the three components of the
  // starting path.
  walked.removeLast(2);
  EXPECT_STREQ(R"(\\srv\share\patch\)", walked.pathText().text());
  // Component 0 includes both leading separators, so replacing it turns the network path into a
  // plain relative one.
  EXPECT_TRUE(walked.replaceComponent("other", 0));
  EXPECT_STREQ(R"(other\share\patch\)", walked.pathText().text());

  // A network text put in front of a relative path keeps its root.
  Dir relative(R"(DATA\)", false, directory);
  // Both leading separators must survive here, although a single leading separator of an inserted
  // text is dropped. The three inserted components and DATA make 4.
  ASSERT_TRUE(relative.insertAt(R"(\\srv\share\patch)", 0, directory));
  EXPECT_STREQ(R"(\\srv\share\patch\DATA\)", relative.pathText().text());
  EXPECT_EQ(4, relative.getComponentCount());

  Dir root(R"(\\srv\share\patch\)", false, directory);
  // Removing the first component takes its two separators along; one left behind would stand for
  // an empty component.
  ASSERT_TRUE(root.removeComponents(0, 1));
  EXPECT_STREQ(R"(share\patch\)", root.pathText().text());
  EXPECT_FALSE(root.hasNetworkRoot());
  // A single leading separator is dropped when the text is normalised, so it does not make a
  // network root.
  EXPECT_FALSE(Dir(R"(\srv\x.iso)", false, detect).hasNetworkRoot());
  EXPECT_FALSE(Dir(R"(C:\x.iso)", false, detect).hasNetworkRoot());
}

TEST(DirFileName, IsTheLastComponentWithoutADrive) {
  // The drive prefix is cut from the last component only: D:game.iso is one component whose file
  // name is game.iso. D: has no dot, is therefore detected as a directory path, and has no file
  // name to give.
  const char* cases[][2] = {
      {"D:game.iso", "game.iso"},
      {R"(D:\game.iso)", "game.iso"},
      {R"(D:sub\game.iso)", "game.iso"},
      {"game.iso", "game.iso"},
      {R"(\\srv\share\game.iso)", "game.iso"},
      {"D:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_STREQ(c[1], Dir(c[0], false, detect).fileName().pathText().text());
  }
}

TEST(DirNormalize, LowerCaseAndAssignForms) {
  // Lower casing covers the whole text, including the drive letter and the extension, and leaves
  // the flag and count as they are.
  expectState(Dir(R"(C:\GAMES\Data.BIN)", true, detect), {R"(c:\games\data.bin)", 1, 3});
  expectState(Dir(R"(C:\GAMES\Data.BIN)", false, detect), {R"(C:\GAMES\Data.BIN)", 1, 3});

  Dir dir;
  expectState(dir, {"", 0, 0});
  // The form without a kind detects: a/b has no dot in its last component and becomes a directory
  // path, while a/b.c becomes a file path.
  expectState(dir.assign("a/b"), {R"(a\b\)", 0, 2});
  expectState(dir.assign(String("a/b.c")), {R"(a\b.c)", 1, 2});
  // The form with a kind returns nothing, so the state is checked in a separate statement.
  // Detection would have made x a directory.
  dir.assign(String("x"), file);
  expectState(dir, {"x", 1, 1});
}

TEST(DirNormalize, AgainWithAnotherKind) {
  Dir dir = makeDir(R"(a\b.txt)", detect);
  // The file name becomes a directory name: a separator is added, the flag drops to 0 and the
  // count stays 2.
  dir.normalize(directory);
  expectState(dir, {R"(a\b.txt\)", 0, 2});
  // Detecting does not bring the file path back. After the trailing separator the last component
  // is empty, so the dot in b.txt no longer counts.
  dir.normalize(detect);
  expectState(dir, {R"(a\b.txt\)", 0, 2});
}

TEST(DirNormalize, AssignFromItsOwnText) {
  Dir dir = makeDir(R"(a\b\c.txt)", detect);
  // The source points into the buffer being replaced, so assign() must not overwrite or free it
  // before reading. Offset 2 skips the first component and its separator, leaving b\c.txt.
  dir.assign(dir.pathText().text() + 2, detect);
  expectState(dir, {R"(b\c.txt)", 1, 2});
  // The same overlap through a String reference: the argument is the object's own text member.
  dir.assign(dir.pathText(), directory);
  expectState(dir, {R"(b\c.txt\)", 0, 2});
}

TEST(DirLimits, TooManyComponentsGiveTheEmptyPath) {
  // 255 is both the component limit and the largest value the 8-bit count can hold.
  expectState(makeDir(deepText(255).c_str(), detect), {deepText(255).c_str(), 0, 255});
  // The file name counts towards the limit: 254 directories and one name make 255.
  expectState(makeDir((deepText(254) + "f.txt").c_str(), detect),
              {(deepText(254) + "f.txt").c_str(), 1, 255});
  // An 8-bit count would wrap from 256 to 0 while the text stayed long, so the whole path becomes
  // empty instead.
  expectState(makeDir(deepText(256).c_str(), detect), {"", 0, 0});
  expectState(makeDir((deepText(255) + "f.txt").c_str(), detect), {"", 0, 0});
  // The same text that fits as a directory path fails as a file path, because the empty file name
  // after the last separator is component 256. The fallback is the plain empty path, with flag 0
  // in spite of the file kind.
  expectState(makeDir(deepText(255).c_str(), file), {"", 0, 0});
}

TEST(DirLimits, EditsPastTheLimitAreRefused) {
  // Kept unchanged as the reference that the edited copy is compared with.
  const Dir full = makeDir(deepText(255).c_str(), detect);
  Dir dir(full);
  // Index 255 is a valid end position, so the refusal comes from the limit and not from the index.
  EXPECT_FALSE(dir.insertAt("b", 255, directory));
  EXPECT_FALSE(dir.insertAt("b", 0, detect));
  EXPECT_FALSE(dir.setFileName("f.txt"));
  // These return the path itself and not a result, so a refusal shows only in the unchanged state.
  // The chain must still go on after the first refusal.
  dir.append("b").prepend("c");
  expectSame(dir, full);

  Dir almost = makeDir(deepText(254).c_str(), detect);
  EXPECT_TRUE(almost.setFileName("f.txt"));
  expectState(almost, {(deepText(254) + "f.txt").c_str(), 1, 255});
  EXPECT_TRUE(almost.setFileName("g.txt"));  // replacing the name adds nothing
  EXPECT_EQ(almost.getComponentCount(), 255);
}

TEST(DirCopy, CopiesAreIndependent) {
  Dir original = makeDir(R"(A\b.txt)", detect);
  Dir copy(original);
  Dir assigned;
  assigned = original;
  // Editing the source after both copies exist would show through if a copy shared its text
  // buffer.
  original.removeLast();
  expectState(copy, {R"(A\b.txt)", 1, 2});
  expectState(assigned, {R"(A\b.txt)", 1, 2});
  String text = copy.toString();
  // The text taken before this edit must keep its old content, so toString() may not hand out a
  // view of the path's buffer.
  copy.removeLast();
  EXPECT_STREQ(text.text(), R"(A\b.txt)");
  // Self-assignment must not release or clear the text before copying it.
  assigned = assigned;
  expectState(assigned, {R"(A\b.txt)", 1, 2});
}

TEST(DirEquality, TextAndFlagCountButNotTheCount) {
  // The slash is turned into a backslash before the comparison, so both sides hold the same text.
  EXPECT_TRUE(makeDir(R"(A\b.txt)", detect) == makeDir("A/b.txt", detect));
  // The comparison is case sensitive, although Windows file names usually are not.
  EXPECT_FALSE(makeDir(R"(A\)", detect) == makeDir(R"(a\)", detect));
  EXPECT_TRUE(makeDir(R"(A\)", detect) != makeDir(R"(a\)", detect));
  EXPECT_FALSE(makeDir(R"(dir\)", file) == makeDir(R"(dir\)", directory));
  // Here the text differs too: detection gives x\, while the file kind keeps x.
  EXPECT_FALSE(makeDir("x", detect) == makeDir("x", file));

  CountedDir a(R"(a\b\)", detect);
  CountedDir b(R"(a\b\)", detect);
  // The real count is 2. Both operators have to ignore the difference and must give opposite
  // answers.
  b.setCount(7);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
}

// The edit leaves the first skip components alone and takes out the next count.
struct RemoveCase {
  const char* text;
  PathKind kind;
  uint32_t skip;
  uint32_t count;
  bool result;
  PathState want;  // the unchanged path when result is false
};

TEST(DirRemoveComponents, Cases) {
  // Skip and count together may reach the component count but not pass it. For the three
  // components of A\B\f.txt, 0 + 3 and 3 + 0 succeed while 0 + 4 and 4 + 0 are refused. With skip
  // 0xFFFFFFFF and count 1 the 32-bit sum wraps to 0, which a plain sum test would accept even on
  // the empty path. The flag drops to 0 only when the file name itself is removed.
  const RemoveCase cases[] = {
      {R"(A\B\f.txt)", detect, 2, 1, true, {R"(A\B\)", 0, 2}},
      {R"(A\B\C\)", detect, 1, 1, true, {R"(A\C\)", 0, 2}},
      {R"(A\B\f.txt)", detect, 0, 2, true, {"f.txt", 1, 1}},
      {R"(A\B\f.txt)", detect, 0, 3, true, {"", 0, 0}},
      {R"(A\B\f.txt)", detect, 1, 0, true, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", detect, 3, 0, true, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", detect, 0, 4, false, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", detect, 4, 0, false, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\C\)", detect, 3, 0, true, {R"(A\B\C\)", 0, 3}},
      {R"(A\B\C\)", detect, 2, 2, false, {R"(A\B\C\)", 0, 3}},
      {R"(A\B\C\)", detect, 4, 0, false, {R"(A\B\C\)", 0, 3}},
      {R"(A\B\C\)", detect, 0, 3, true, {"", 0, 0}},
      // The file name passed by skip cannot be removed a second time.
      {"f.txt", detect, 1, 1, false, {"f.txt", 1, 1}},
      {R"(A\f.txt)", detect, 2, 1, false, {R"(A\f.txt)", 1, 2}},
      // An empty file name after a trailing separator is a component too.
      {R"(dir\)", file, 1, 1, true, {R"(dir\)", 0, 1}},
      {R"(a\\b\)", detect, 1, 1, true, {R"(a\b\)", 0, 2}},
      {"", detect, 0, 1, false, {"", 0, 0}},
      {"", detect, 0xFFFFFFFFu, 1, false, {"", 0, 0}},
  };
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " skip " + std::to_string(c.skip) + " count " +
                 std::to_string(c.count));
    Dir dir = makeDir(c.text, c.kind);
    EXPECT_EQ(dir.removeComponents(c.skip, c.count), c.result);
    expectState(dir, c.want);
  }
}

TEST(DirRemoveLast, Cases) {
  Dir dir = makeDir(R"(A\B\f.txt)", detect);
  // These calls work on one object, so their order matters: the file name goes first, then one
  // directory per call. The fourth call meets an empty path and changes nothing.
  expectState(dir.removeLast(), {R"(A\B\)", 0, 2});
  expectState(dir.removeLast(), {R"(A\)", 0, 1});
  expectState(dir.removeLast(), {"", 0, 0});
  expectState(dir.removeLast(), {"", 0, 0});

  expectState(makeDir(R"(A\B\C\)", detect).removeLast(2), {R"(A\)", 0, 1});
  expectState(makeDir(R"(A\B\f.txt)", detect).removeLast(2), {R"(A\)", 0, 1});
  // Asking for more than there is empties the path, unlike removeComponents(), which refuses such
  // a count.
  expectState(makeDir(R"(A\B\f.txt)", detect).removeLast(10), {"", 0, 0});
  expectState(makeDir(R"(A\B\f.txt)", detect).removeLast(0), {R"(A\B\f.txt)", 1, 3});
  // A negative number is a no-op. Converted to unsigned it would be huge and would empty the path.
  expectState(makeDir(R"(A\B\f.txt)", detect).removeLast(-1), {R"(A\B\f.txt)", 1, 3});
  expectState(Dir().removeLast(3), {"", 0, 0});
}

struct InsertCase {
  const char* base;
  PathKind baseKind;
  // May be null, which has to be refused like an empty text; base must be a real string.
  const char* text;
  uint32_t index;
  PathKind kind;
  bool result;
  PathState want;  // the unchanged path when result is false
};

TEST(DirInsertAt, Cases) {
  const InsertCase cases[] = {
      {R"(A\B\)", detect, "SUB", 2, directory, true, {R"(A\B\SUB\)", 0, 3}},
      {R"(A\B\)", detect, "NAME.EXT", 2, file, true, {R"(A\B\NAME.EXT)", 1, 3}},
      {R"(A\B\)", detect, "NAME", 2, file, true, {R"(A\B\NAME)", 1, 3}},
      {R"(A\f.txt)", detect, "X", 1, detect, true, {R"(A\X\f.txt)", 1, 3}},
      {R"(A\f.txt)", detect, "X", 2, detect, false, {R"(A\f.txt)", 1, 2}},
      {R"(A\B\)", detect, "X", 3, detect, false, {R"(A\B\)", 0, 2}},
      {R"(A\B\)", detect, "X", 0, detect, true, {R"(X\A\B\)", 0, 3}},
      // Looking like a file name counts only at the end.
      {R"(A\B\)", detect, "x.y", 0, detect, true, {R"(x.y\A\B\)", 0, 3}},
      {R"(A\B\)", detect, "x.y", 2, detect, true, {R"(A\B\x.y)", 1, 3}},
      {R"(A\B\)", detect, "x.y", 2, directory, true, {R"(A\B\x.y\)", 0, 3}},
      // One leading separator is dropped; a trailing one is not doubled.
      {R"(A\)", detect, "/lead", 1, directory, true, {R"(A\lead\)", 0, 2}},
      {R"(A\)", detect, "sub/", 1, detect, true, {R"(A\sub\)", 0, 2}},
      {R"(A\)", detect, R"(s\t)", 1, detect, true, {R"(A\s\t\)", 0, 3}},
      {R"(A\)", detect, "s/t.u", 1, detect, true, {R"(A\s\t.u)", 1, 3}},
      // The error subject: a path text typed as a file on the empty path.
      {"", detect, R"(C:\x\GAME)", 0, file, true, {R"(C:\x\GAME)", 1, 3}},
      {"", detect, R"(C:\dir\)", 0, file, true, {R"(C:\dir\)", 1, 3}},
      {"", detect, "f.txt", 0, detect, true, {"f.txt", 1, 1}},
      // A text inserted before other components stays a component of its own.
      {R"(A\B\)", detect, "X", 1, file, true, {R"(A\X\B\)", 1, 4}},
      {R"(A\)", detect, "X", 1, file, true, {R"(A\X)", 1, 2}},
      // Inserted before a file name, the path still names that file.
      {"README", file, "X", 0, detect, true, {R"(X\README)", 1, 2}},
      {R"(dir\)", file, "X", 1, detect, true, {R"(dir\X\)", 1, 3}},
      // A lone separator inserts nothing; the path is normalised again.
      {R"(A\)", detect, R"(\)", 1, detect, true, {R"(A\)", 0, 1}},
      {R"(A\)", detect, "/", 1, directory, true, {R"(A\)", 0, 1}},
      {"README", file, R"(\)", 0, detect, true, {"README", 1, 1}},
      {R"(a.b\)", directory, R"(\)", 0, file, true, {R"(a.b\)", 1, 2}},
      {R"(A\)", detect, R"(\)", 2, detect, false, {R"(A\)", 0, 1}},
      // Nothing to insert.
      {R"(A\)", detect, "", 1, detect, false, {R"(A\)", 0, 1}},
      {R"(A\)", detect, nullptr, 1, detect, false, {R"(A\)", 0, 1}},
  };
  for (const InsertCase& c : cases) {
    // Adding a null pointer to a std::string is undefined, so the null row is shown by a
    // placeholder.
    SCOPED_TRACE(std::string(c.base) + " + " + (c.text ? c.text : "(null)") + " at " +
                 std::to_string(c.index) + " kind " + std::to_string(c.kind));
    Dir dir = makeDir(c.base, c.baseKind);
    EXPECT_EQ(dir.insertAt(c.text, c.index, c.kind), c.result);
    expectState(dir, c.want);
  }
}

TEST(DirInsertAt, StringAndDirForms) {
  Dir dir = makeDir(R"(A\)", detect);
  EXPECT_TRUE(dir.insertAt(String("B"), 1, directory));
  // Index 2 is the end only because the insertion before it raised the count from 1 to 2.
  EXPECT_TRUE(dir.insertAt(makeDir("f.txt", detect), 2, file));
  expectState(dir, {R"(A\B\f.txt)", 1, 3});
}

struct FileNameLookCase {
  const char* text;
  bool looksLikeFile;
};

TEST(DirAppend, WhatLooksLikeAFileName) {
  // Appending judges names more strictly than detection: these rows need a dot in the last
  // component that is not its first character. So .cfg is appended as a directory, while "a." and
  // ".." pass, the latter through its second dot.
  const FileNameLookCase cases[] = {
      {"a.b", true},   {"a.", true},        {"..", true},    {"readme.txt", true},
      {"ab", false},   {".b", false},       {".cfg", false}, {R"(x\.b)", false},
      {"x/.b", false}, {R"(x.y\b)", false}, {"x/a.b", true},
  };
  for (const FileNameLookCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The base is a directory path, so a flag of 1 can come only from the appended text.
    Dir dir = makeDir(R"(A\)", detect);
    dir.append(c.text);
    EXPECT_EQ(dir.getFileFlag(), c.looksLikeFile ? 1 : 0);
  }
  expectState(makeDir(R"(A\)", detect).append("readme.txt"), {R"(A\readme.txt)", 1, 2});
  expectState(makeDir(R"(A\)", detect).append(".cfg"), {R"(A\.cfg\)", 0, 2});
}

TEST(DirAppend, GoesBeforeTheFileName) {
  // Append means the end of the directories: with a file name present, the new component goes in
  // front of it.
  expectState(makeDir(R"(A\f.txt)", detect).append("B"), {R"(A\B\f.txt)", 1, 3});
  expectState(makeDir(R"(A\f.txt)", detect).append(String("B")), {R"(A\B\f.txt)", 1, 3});
  expectState(makeDir(R"(A\)", detect).append(makeDir(R"(B\C\)", detect)), {R"(A\B\C\)", 0, 3});
  expectState(Dir().append("x"), {R"(x\)", 0, 1});
  expectState(makeDir(R"(A\)", detect).append(""), {R"(A\)", 0, 1});

  Dir self = makeDir(R"(A\B\)", detect);
  // The argument is the object being edited, so its text must be read in full before the path
  // changes: two components become four and not an endless or partial copy.
  self.append(self);
  expectState(self, {R"(A\B\A\B\)", 0, 4});
}

TEST(DirPrepend, Cases) {
  // On its own .. would look like a file name, but components follow it, so it stays a directory
  // and f.txt remains the file name.
  expectState(makeDir(R"(B\f.txt)", detect).prepend(".."), {R"(..\B\f.txt)", 1, 3});
  expectState(makeDir(R"(B\)", detect).prepend(String(R"(C:\A)")), {R"(C:\A\B\)", 0, 3});
  // The leading separator is dropped and the trailing one is not doubled.
  expectState(makeDir(R"(B\)", detect).prepend("/x/"), {R"(x\B\)", 0, 2});
  // On an empty path the front is also the end, so the dot makes this a file path.
  expectState(Dir().prepend("a.b"), {"a.b", 1, 1});
}

TEST(DirConcatenation, Operators) {
  const Dir base = makeDir(R"(A\)", detect);
  expectState(base + "B", {R"(A\B\)", 0, 2});
  expectState(base + String("f.txt"), {R"(A\f.txt)", 1, 2});
  expectState(base + makeDir(R"(B\g.bin)", detect), {R"(A\B\g.bin)", 1, 3});
  // Both operands are the same object, so the result must be built in a copy.
  expectState(base + base, {R"(A\A\)", 0, 2});
  // The operators must leave their left operand as it was; this runs after the other sums to catch
  // a change by one of them.
  expectState(base, {R"(A\)", 0, 1});
}

struct SubPathCase {
  uint32_t first;
  uint32_t count;
  PathState want;
};

TEST(DirSubPath, Cases) {
  const Dir dir = makeDir(R"(A\B\f.txt)", detect);
  // The count is cut to what is left instead of being refused: from component 1 of 3, asking for 5
  // gives 2. The row 1, 0xFFFFFFFF needs care because the 32-bit sum wraps to 0. A start at or
  // past the end gives the empty path. The result is a file path only if the range reaches the
  // file name.
  const SubPathCase cases[] = {
      {0, 1, {R"(A\)", 0, 1}},      {1, 1, {R"(B\)", 0, 1}},
      {1, 5, {R"(B\f.txt)", 1, 2}}, {3, 1, {"", 0, 0}},
      {7, 1, {"", 0, 0}},           {0, 3, {R"(A\B\f.txt)", 1, 3}},
      {2, 1, {"f.txt", 1, 1}},      {0, 2, {R"(A\B\)", 0, 2}},
      {0, 0, {"", 0, 0}},           {1, 0xFFFFFFFFu, {R"(B\f.txt)", 1, 2}},
      {0xFFFFFFFFu, 1, {"", 0, 0}},
  };
  for (const SubPathCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.count));
    expectState(dir.subPath(c.first, c.count), c.want);
  }
  expectState(dir, {R"(A\B\f.txt)", 1, 3});
  // Detection would take a lone dot for a file name, so the piece has to keep its directory type
  // from the source path.
  expectState(makeDir(R"(..\.\x\)", detect).subPath(1, 1), {R"(.\)", 0, 1});
  expectState(Dir().subPath(0, 1), {"", 0, 0});
}

TEST(DirFileName, Cases) {
  expectState(makeDir(R"(A\B\f.txt)", detect).fileName(), {"f.txt", 1, 1});
  expectState(makeDir("f.txt", detect).fileName(), {"f.txt", 1, 1});
  expectState(makeDir(R"(A\B\)", detect).fileName(), {"", 0, 0});
  expectState(Dir().fileName(), {"", 0, 0});
  // The name is empty but present, so the result has flag 1 and count 1. That sets it apart from
  // the plain empty path returned for a directory.
  expectState(makeDir(R"(dir\)", file).fileName(), {"", 1, 1});
}

struct SetFileNameCase {
  const char* base;
  PathKind baseKind;
  const char* name;
  bool result;
  PathState want;
};

TEST(DirSetFileName, Cases) {
  const SetFileNameCase cases[] = {
      {R"(A\B\)", detect, "new.bin", true, {R"(A\B\new.bin)", 1, 3}},
      {R"(A\old.txt)", detect, "new.bin", true, {R"(A\new.bin)", 1, 2}},
      {"", detect, "x", true, {"x", 1, 1}},
      {"old.txt", detect, "README", true, {"README", 1, 1}},
      {R"(dir\)", file, "n.t", true, {R"(dir\n.t)", 1, 2}},
      {R"(A\)", detect, R"(a\b)", false, {R"(A\)", 0, 1}},
      {R"(A\)", detect, "a/b", false, {R"(A\)", 0, 1}},
      {R"(A\f.txt)", detect, "name.", false, {R"(A\f.txt)", 1, 2}},
      {R"(A\f.txt)", detect, "..", false, {R"(A\f.txt)", 1, 2}},
      {R"(A\f.txt)", detect, "", false, {R"(A\f.txt)", 1, 2}},
      {R"(A\f.txt)", detect, nullptr, false, {R"(A\f.txt)", 1, 2}},
  };
  for (const SetFileNameCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " <- " + (c.name ? c.name : "(null)"));
    Dir dir = makeDir(c.base, c.baseKind);
    EXPECT_EQ(dir.setFileName(c.name), c.result);
    expectState(dir, c.want);
  }
  Dir dir = makeDir(R"(A\)", detect);
  EXPECT_TRUE(dir.setFileName(String("s.txt")));
  expectState(dir, {R"(A\s.txt)", 1, 2});
}

// The new name or extension may be a piece of the path's own text.
TEST(DirSetFileName, FromTheOwnText) {
  Dir named = makeDir(R"(A\f.txt)", detect);
  // Offset 2 is the file name inside the very text being edited. Cutting the old name before
  // reading the new one would lose it.
  EXPECT_TRUE(named.setFileName(named.pathText().text() + 2));
  expectState(named, {R"(A\f.txt)", 1, 2});
  Dir extended = makeDir(R"(A\f.txt)", detect);
  // Offset 4 is txt, just behind the dot, so the replacement again overlaps its source.
  EXPECT_TRUE(extended.setExtension(extended.pathText().text() + 4));
  expectState(extended, {R"(A\f.txt)", 1, 2});
}

// One completing edit: its result and the path it leaves.
struct EditCase {
  const char* base;
  PathKind baseKind;
  bool result;
  PathState want;
};

// The edit is a plain function pointer, so callers can pass only a lambda without captures. It
// returns the edit's own result, which is checked apart from the state.
void runEdit(const EditCase& c, bool (*edit)(Dir&)) {
  SCOPED_TRACE(c.base);
  Dir dir = makeDir(c.base, c.baseKind);
  EXPECT_EQ(edit(dir), c.result);
  expectState(dir, c.want);
}

TEST(DirSetExtension, Cases) {
  struct Case {
    const char* ext;
    EditCase edit;
  };
  // The part after the last dot is replaced, so f.tar.gz with zip becomes f.tar.zip. A dot at the
  // very start of the name counts as well: .cfg becomes .ini. An extension with its own dot is
  // refused, as is one with a separator.
  const Case cases[] = {
      {"bak", {R"(A\f.txt)", detect, true, {R"(A\f.bak)", 1, 2}}},
      {"zip", {R"(A\f.tar.gz)", detect, true, {R"(A\f.tar.zip)", 1, 2}}},
      {"ini", {".cfg", detect, true, {".ini", 1, 1}}},
      {"bak", {R"(A\)", detect, false, {R"(A\)", 0, 1}}},
      {"b.c", {R"(A\f.txt)", detect, false, {R"(A\f.txt)", 1, 2}}},
      {"b/c", {R"(A\f.txt)", detect, false, {R"(A\f.txt)", 1, 2}}},
      {R"(b\c)", {R"(A\f.txt)", detect, false, {R"(A\f.txt)", 1, 2}}},
      {"", {R"(A\f.txt)", detect, false, {R"(A\f.txt)", 1, 2}}},
      // The dot must be in the file name itself.
      {"x", {R"(a.b\README)", file, false, {R"(a.b\README)", 1, 2}}},
      {"x", {R"(dir\)", file, false, {R"(dir\)", 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    Dir dir = makeDir(c.edit.base, c.edit.baseKind);
    EXPECT_EQ(dir.setExtension(c.ext), c.edit.result);
    expectState(dir, c.edit.want);
  }
}

TEST(DirRemoveFileName, Cases) {
  const EditCase cases[] = {
      {R"(A\B\f.txt)", detect, true, {R"(A\B\)", 0, 2}},
      {"f.txt", detect, true, {"", 0, 0}},
      {"", file, true, {"", 0, 0}},
      {R"(dir\)", file, true, {R"(dir\)", 0, 1}},
      {R"(A\)", detect, false, {R"(A\)", 0, 1}},
      {"", detect, false, {"", 0, 0}},
  };
  for (const EditCase& c : cases) {
    runEdit(c, [](Dir& d) { return d.removeFileName(); });
  }
}

struct DerivedCase {
  const char* base;
  PathKind baseKind;
  // Read by the withExtension() test alone; the other table fills it with an empty text.
  const char* ext;
  PathState want;
};

TEST(DirWithExtension, Cases) {
  const DerivedCase cases[] = {
      {R"(A\B\)", detect, "bak", {R"(A\B.bak)", 1, 2}},
      {R"(B\)", detect, "bak", {"B.bak", 1, 1}},
      {R"(A\B.txt)", detect, "bak", {R"(A\B.txt)", 1, 2}},
      {"", detect, "bak", {"", 0, 0}},
      {R"(A\B\)", detect, "b.k", {R"(A\B\)", 0, 2}},
      {R"(A\B\)", detect, "b/k", {R"(A\B\)", 0, 2}},
      {R"(A\B\)", detect, "", {R"(A\B\)", 0, 2}},
      // The empty run after a doubled separator is the last component.
      {R"(A\\)", detect, "bak", {R"(A\.bak)", 1, 2}},
      {R"(a.b\)", directory, "bak", {"a.b.bak", 1, 1}},
  };
  for (const DerivedCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " with " + c.ext);
    // Const, so the call has to work on a copy.
    const Dir dir = makeDir(c.base, c.baseKind);
    expectState(dir.withExtension(c.ext), c.want);
  }
}

TEST(DirWithoutExtension, Cases) {
  const DerivedCase cases[] = {
      {R"(A\B.bak)", detect, "", {R"(A\B\)", 0, 2}},
      {R"(A\B.tar.gz)", detect, "", {R"(A\B.tar\)", 0, 2}},
      {"B.bak", detect, "", {R"(B\)", 0, 1}},
      {R"(A\B\)", detect, "", {R"(A\B\)", 0, 2}},
      {R"(A\README)", file, "", {R"(A\README)", 1, 2}},
      // Cut at its only dot, the name leaves an empty run.
      {R"(A\.cfg)", detect, "", {R"(A\\)", 0, 2}},
      {".cfg", detect, "", {"", 0, 0}},
  };
  for (const DerivedCase& c : cases) {
    SCOPED_TRACE(c.base);
    const Dir dir = makeDir(c.base, c.baseKind);
    expectState(dir.withoutExtension(), c.want);
  }
}

TEST(DirExtension, AfterTheFirstDotOfTheFileName) {
  struct Case {
    const char* base;
    PathKind kind;
    const char* want;
  };
  // Reading starts after the first dot, while setExtension() and withoutExtension() work at the
  // last one. For f.tar.gz this gives tar.gz, although setExtension() would replace only gz.
  const Case cases[] = {
      {R"(A\f.tar.gz)", detect, "tar.gz"},
      {R"(A\f.txt)", detect, "txt"},
      {".cfg", detect, "cfg"},
      {R"(A\f)", file, ""},
      {R"(A\B\)", detect, ""},
      {R"(a.b\c)", file, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    // The String returned here is a temporary; its text may be read only within this statement.
    EXPECT_STREQ(makeDir(c.base, c.kind).extension().text(), c.want);
  }
}

struct ComponentCase {
  const char* base;
  const char* text;
  uint32_t n;
  bool result;
  PathState want;
};

// The member function pointer lets three edits with the same signature share one loop. The array
// decays to a pointer, so the caller passes its length.
void runComponentEdits(const ComponentCase* cases, size_t count,
                       bool (Dir::*edit)(const char*, uint32_t)) {
  for (size_t i = 0; i < count; ++i) {
    const ComponentCase& c = cases[i];
    SCOPED_TRACE(std::string(c.base) + " text " + (c.text ? c.text : "(null)") + " n " +
                 std::to_string(c.n));
    // The base is detected, so a row gets a file name by putting a dot in its last component.
    Dir dir = makeDir(c.base, detect);
    EXPECT_EQ((dir.*edit)(c.text, c.n), c.result);
    expectState(dir, c.want);
  }
}

TEST(DirComponents, ReplaceComponent) {
  // Only directory components can be chosen: in A\B\f.txt, n may be 0 or 1, and 2 is the file name
  // and is refused. A text with a separator is refused because it would add components. A dot is
  // allowed, since long.name in front of other components stays a directory.
  const ComponentCase cases[] = {
      {R"(A\B\f.txt)", "X", 1, true, {R"(A\X\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", "long.name", 0, true, {R"(long.name\B\f.txt)", 1, 3}},
      {R"(A\B\)", "X", 1, true, {R"(A\X\)", 0, 2}},
      {R"(A\B\f.txt)", "X", 2, false, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", "X", 9, false, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", R"(a\b)", 0, false, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", "a/b", 0, false, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", "", 0, false, {R"(A\B\f.txt)", 1, 3}},
      {"", "X", 0, false, {"", 0, 0}},
  };
  runComponentEdits(cases, sizeof cases / sizeof cases[0], &Dir::replaceComponent);
}

TEST(DirComponents, AppendAndPrependToComponent) {
  // Adding .d to the last directory must not turn it into a file name; the trailing separator and
  // flag 0 stay.
  const ComponentCase appends[] = {
      {R"(A\B\f.txt)", "x", 0, true, {R"(Ax\B\f.txt)", 1, 3}},
      {R"(A\B\)", ".d", 1, true, {R"(A\B.d\)", 0, 2}},
      {R"(A\B\f.txt)", "x", 2, false, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", "x/", 0, false, {R"(A\B\f.txt)", 1, 3}},
  };
  runComponentEdits(appends, sizeof appends / sizeof appends[0], &Dir::appendToComponent);
  const ComponentCase prepends[] = {
      {R"(A\B\f.txt)", "x", 1, true, {R"(A\xB\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", "x", 0, true, {R"(xA\B\f.txt)", 1, 3}},
      {R"(A\\)", "x", 1, true, {R"(A\x\)", 0, 2}},
      {R"(A\B\f.txt)", "x", 2, false, {R"(A\B\f.txt)", 1, 3}},
      {R"(A\B\f.txt)", "", 0, false, {R"(A\B\f.txt)", 1, 3}},
  };
  runComponentEdits(prepends, sizeof prepends / sizeof prepends[0], &Dir::prependToComponent);
}

TEST(DirComponents, FileNameInsertions) {
  struct Case {
    const char* base;
    PathKind kind;
    const char* text;
    bool toBaseName;  // appendToBaseName, else prependToFileName
    bool result;
    PathState want;
  };
  const Case cases[] = {
      {R"(A\f.txt)", detect, "_1", true, true, {R"(A\f_1.txt)", 1, 2}},
      {R"(A\f.tar.gz)", detect, "_1", true, true, {R"(A\f.tar_1.gz)", 1, 2}},
      {R"(A\README)", file, "_1", true, false, {R"(A\README)", 1, 2}},
      {R"(A\)", detect, "_1", true, false, {R"(A\)", 0, 1}},
      {R"(A\f.txt)", detect, "a/b", true, false, {R"(A\f.txt)", 1, 2}},
      {R"(A\f.txt)", detect, "new_", false, true, {R"(A\new_f.txt)", 1, 2}},
      {"f.txt", detect, "x", false, true, {"xf.txt", 1, 1}},
      {R"(A\README)", file, "x", false, true, {R"(A\xREADME)", 1, 2}},
      {R"(dir\)", file, "n", false, true, {R"(dir\n)", 1, 2}},
      {R"(A\)", detect, "x", false, false, {R"(A\)", 0, 1}},
      {R"(A\f.txt)", detect, R"(x\)", false, false, {R"(A\f.txt)", 1, 2}},
      {R"(A\f.txt)", detect, "", false, false, {R"(A\f.txt)", 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " text " + c.text);
    Dir dir = makeDir(c.base, c.kind);
    bool result = c.toBaseName ? dir.appendToBaseName(c.text) : dir.prependToFileName(c.text);
    EXPECT_EQ(result, c.result);
    expectState(dir, c.want);
  }
}

struct TrimCase {
  const char* base;
  PathKind kind;
  // Here k is how many characters to cut and n is the component, in the order the trim methods
  // take them.
  uint32_t k;
  uint32_t n;
  bool result;
  PathState want;
};

void runTrims(const TrimCase* cases, size_t count, bool (Dir::*trim)(uint32_t, uint32_t)) {
  for (size_t i = 0; i < count; ++i) {
    const TrimCase& c = cases[i];
    SCOPED_TRACE(std::string(c.base) + " k " + std::to_string(c.k) + " n " + std::to_string(c.n));
    Dir dir = makeDir(c.base, c.kind);
    EXPECT_EQ((dir.*trim)(c.k, c.n), c.result);
    expectState(dir, c.want);
  }
}

TEST(DirTrim, ComponentStart) {
  // At least one character must stay: abc may lose 2 but not 3. Cutting 0 succeeds without a
  // change, yet still needs an existing component, so the empty path refuses it. A file name
  // cannot be reached by n, as the row a\f.txt with n 1 shows.
  const TrimCase cases[] = {
      {R"(C:\)", detect, 1, 0, true, {R"(:\)", 0, 1}},
      {R"(C:\x\f.txt)", detect, 1, 0, true, {R"(:\x\f.txt)", 1, 3}},
      {R"(abc\d\)", detect, 2, 0, true, {R"(c\d\)", 0, 2}},
      {R"(abc\d\)", detect, 3, 0, false, {R"(abc\d\)", 0, 2}},
      {R"(a\)", detect, 1, 0, false, {R"(a\)", 0, 1}},
      {R"(abc\d\)", detect, 0, 1, true, {R"(abc\d\)", 0, 2}},
      {R"(a\f.txt)", detect, 1, 1, false, {R"(a\f.txt)", 1, 2}},
      {R"(a\)", detect, 1, 5, false, {R"(a\)", 0, 1}},
      {"", detect, 0, 0, false, {"", 0, 0}},
  };
  runTrims(cases, sizeof cases / sizeof cases[0], &Dir::trimComponentStart);
  Dir base = makeDir(R"(C:\)", detect).subPath(0, 1);
  EXPECT_TRUE(base.trimComponentStart(1, 0));
  EXPECT_TRUE(base.pathText().equals(":\\"));
}

TEST(DirTrim, ComponentEnd) {
  const TrimCase cases[] = {
      {R"(abc\d.txt)", detect, 2, 0, true, {R"(a\d.txt)", 1, 2}},
      {R"(x\abc\)", detect, 1, 1, true, {R"(x\ab\)", 0, 2}},
      {R"(abc\d.txt)", detect, 3, 0, false, {R"(abc\d.txt)", 1, 2}},
      {R"(abc\d.txt)", detect, 1, 1, false, {R"(abc\d.txt)", 1, 2}},
      {R"(a\\)", detect, 1, 1, false, {R"(a\\)", 0, 2}},
  };
  runTrims(cases, sizeof cases / sizeof cases[0], &Dir::trimComponentEnd);
}

TEST(DirTrim, FileNameEnds) {
  struct Case {
    const char* base;
    PathKind kind;
    uint32_t k;
    bool baseNameEnd;  // trimBaseNameEnd, else trimFileNameStart
    bool result;
    PathState want;
  };
  // Both cuts are limited by the part before the last dot, of which one character must stay. In
  // file.txt that part has 4, so 3 is accepted and 4 refused from either end. In f.tar.gz it is
  // f.tar, and cutting 2 from its end gives f.t.gz; a.b.c less 2 at the start gives b.c. Without a
  // dot in the file name both refuse, and the dot in x.y\f does not help because it belongs to a
  // directory.
  const Case cases[] = {
      {R"(A\file.txt)", detect, 2, true, true, {R"(A\fi.txt)", 1, 2}},
      {R"(A\file.txt)", detect, 3, true, true, {R"(A\f.txt)", 1, 2}},
      {R"(A\file.txt)", detect, 4, true, false, {R"(A\file.txt)", 1, 2}},
      {"file.txt", detect, 4, true, false, {"file.txt", 1, 1}},
      {R"(A\f.tar.gz)", detect, 2, true, true, {R"(A\f.t.gz)", 1, 2}},
      {R"(A\.cfg)", detect, 1, true, false, {R"(A\.cfg)", 1, 2}},
      {R"(A\README)", file, 1, true, false, {R"(A\README)", 1, 2}},
      {R"(A\B\)", detect, 1, true, false, {R"(A\B\)", 0, 2}},
      {R"(A\file.txt)", detect, 0, true, true, {R"(A\file.txt)", 1, 2}},
      {R"(A\file.txt)", detect, 2, false, true, {R"(A\le.txt)", 1, 2}},
      {R"(A\file.txt)", detect, 3, false, true, {R"(A\e.txt)", 1, 2}},
      {R"(A\file.txt)", detect, 4, false, false, {R"(A\file.txt)", 1, 2}},
      {"a.b.c", detect, 2, false, true, {"b.c", 1, 1}},
      {R"(A\README)", file, 1, false, false, {R"(A\README)", 1, 2}},
      {R"(A\B\)", detect, 1, false, false, {R"(A\B\)", 0, 2}},
      {R"(x.y\f)", file, 1, false, false, {R"(x.y\f)", 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " k " + std::to_string(c.k));
    Dir dir = makeDir(c.base, c.kind);
    bool result = c.baseNameEnd ? dir.trimBaseNameEnd(c.k) : dir.trimFileNameStart(c.k);
    EXPECT_EQ(result, c.result);
    expectState(dir, c.want);
  }
}

}  // namespace
}  // namespace Quendral
