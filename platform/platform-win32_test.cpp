#include "platform/platform.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using Platform::Handle;
using Platform::invalidHandle;

std::wstring wide(const std::string& utf8) {
  std::wstring text(utf8.size() + 1, L'\0');
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &text[0], int(text.size()));
  text.resize(units > 0 ? units - 1 : 0);
  return text;
}

// Removes a tree through the \\?\ form, whatever the length of its paths.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") {
        continue;
      }
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(path + L"\\" + name);
      } else {
        DeleteFileW((path + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

// A folder of the test's own, given as the system shows it (C:\...), and
// removed with everything in it.
class Folder {
 public:
  Folder() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    root = std::string(temp) + "discgraft-win32." + std::to_string(GetCurrentProcessId()) + "." +
           std::to_string(++serial);
    EXPECT_EQ(0, Platform::makeDirectory(root.c_str())) << root;
  }
  ~Folder() { removeTree(L"\\\\?\\" + wide(root)); }
  std::string at(const std::string& relative) const { return root + "\\" + relative; }

  std::string root;

 private:
  static int serial;
};

int Folder::serial = 0;

bool writeThrough(const std::string& path, const std::string& bytes) {
  Handle file = Platform::openFile(path.c_str(), Platform::openWriteCreate);
  bool written = file != invalidHandle &&
                 Platform::writeFile(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
  Platform::closeFile(file);
  return written;
}

std::string readThrough(const std::string& path) {
  Handle file = Platform::openFile(path.c_str(), Platform::openRead);
  uint64_t size = 0;
  if (file == invalidHandle || !Platform::fileSize(file, &size)) {
    Platform::closeFile(file);
    return "<cannot open>";
  }
  std::string bytes(size, '\0');
  bool read = size == 0 || Platform::readFile(file, &bytes[0], static_cast<uint32_t>(size));
  Platform::closeFile(file);
  return read ? bytes : "<cannot read>";
}

// The names of a listing but "." and "..".
std::vector<std::string> listing(const std::string& pattern) {
  std::vector<std::string> names;
  Platform::FindData entry;
  Handle search = Platform::findFirst(pattern.c_str(), &entry);
  for (bool more = search != invalidHandle; more; more = Platform::findNext(search, &entry)) {
    std::string name = entry.name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  Platform::findClose(search);
  return names;
}

std::string currentDirectory() {
  uint32_t needed = Platform::getCurrentDirectory(nullptr, 0);
  std::string text(needed, '\0');
  uint32_t length = Platform::getCurrentDirectory(&text[0], needed);
  text.resize(length < needed ? length : 0);
  return text;
}

// Makes a folder current for the object's life, through the layer.
class InFolder {
 public:
  explicit InFolder(const std::string& path) : saved(currentDirectory()) {
    EXPECT_TRUE(Platform::setCurrentDirectory(path.c_str())) << path;
  }
  ~InFolder() { Platform::setCurrentDirectory(saved.c_str()); }

 private:
  std::string saved;
};

TEST(ArgumentPath, PathsFromTheDriveRootTakeTheCurrentDrive) {
  char current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 2u);
  std::string drive(current, 2);

  const char* first = Platform::argumentPath("\\games\\x.iso");
  const char* second = Platform::argumentPath("/patch");
  EXPECT_EQ(drive + "\\games\\x.iso", first);  // still valid after a later call
  EXPECT_EQ(drive + "\\patch", second);

  const char* unchanged[] = {
      "x.iso", "in\\files", "..\\up", "C:\\game.iso", "\\\\srv\\share\\a.iso", "", "\xe6\xa9\x9f"};
  for (const char* arg : unchanged) {
    EXPECT_EQ(arg, Platform::argumentPath(arg)) << arg;  // the very same text
  }
}

TEST(ArgumentPath, NamesLoseTheirTrailingSpacesAndDots) {
  const char* cases[][2] = {
      // (the argument, its path)
      {"..\\iso\\game.iso ", "..\\iso\\game.iso"},
      {"patch.\"", "patch\\"},
      {"C:\\games. \\game.iso", "C:\\games\\game.iso"},
      {"..\\..\\x", "..\\..\\x"},
      {"D:..\\..\\x. ", "D:..\\..\\x"},
      {"D:. ", "D:"},
      {"\\\\?\\C:\\end. ", "\\\\?\\C:\\end. "},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c[1], Platform::argumentPath(c[0])) << c[0];
  }
}

TEST(ArgumentPath, AQuoteAtTheEndWasATrailingBackslash) {
  const char* cases[][2] = {
      {"C:\\games\\patch\"", "C:\\games\\patch\\"},
      {"patch\"", "patch\\"},
      {"\\\\srv\\share\\patch\"", "\\\\srv\\share\\patch\\"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c[1], Platform::argumentPath(c[0])) << c[0];
  }
}

// The command line is split as CommandLineToArgvW splits it: each case
// gives the arguments, and the system's own function must agree.
TEST(SplitCommandLine, FollowsTheRulesOfTheSystem) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> arguments;
  };
  const Case cases[] = {
      {L"p a b", {L"p", L"a", L"b"}},
      {L"p  a\t\tb   ", {L"p", L"a", L"b"}},
      {L" a b", {L"", L"a", L"b"}},  // a blank first: the program is empty
      {L"\"C:\\Program Files\\d.exe\" x", {L"C:\\Program Files\\d.exe", L"x"}},
      // The program keeps its backslashes; its closing quote ends it.
      {L"\"C:\\dir\\\"x y", {L"C:\\dir\\", L"x", L"y"}},
      {L"C:\\a\\\"b\" c", {L"C:\\a\\\"b\"", L"c"}},
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\"b c\"d", {L"p", L"ab cd"}},
      {L"p \"\" x", {L"p", L"", L"x"}},
      {L"p \"a b", {L"p", L"a b"}},  // a quote left open runs to the end
      // Backslashes stay unless a quote follows: 2n are n, 2n + 1 are n and a quote.
      {L"p a\\\\b\\c\\", {L"p", L"a\\\\b\\c\\"}},
      {L"p a\\\"b", {L"p", L"a\"b"}},
      {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
      {L"p \"a\\\\\\\\\"b", {L"p", L"a\\\\b"}},
      // The batch file's "%1\" keeps its quote; argumentPath mends it.
      {L"p \"C:\\patch\\\" x", {L"p", L"C:\\patch\" x"}},
      {L"p \"C:\\patch\\\\\" x", {L"p", L"C:\\patch\\", L"x"}},
      // Runs of quotes: inside quotes "" is a quote and ends the quoted part;
      // every third quote of a run is a quote.
      {L"p \"a\"\"b c\"", {L"p", L"a\"b", L"c"}},
      {L"p \"\"\"", {L"p", L"\""}},
      {L"p \"\"\"\"\"\" x", {L"p", L"\"\"", L"x"}},
      {L"p a\"\"b", {L"p", L"ab"}},
      {L"p \"\u65e5\u672c \u8a9e.iso\" \u0141\u00f3d\u017a",
       {L"p", L"\u65e5\u672c \u8a9e.iso", L"\u0141\u00f3d\u017a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.arguments, Platform::splitCommandLine(c.line)) << c.line;
    int count = 0;
    wchar_t** system = CommandLineToArgvW(c.line, &count);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(c.arguments, std::vector<std::wstring>(system, system + count)) << c.line;
    LocalFree(system);
  }
}

// Names outside every ANSI code page, and the ones whose last byte in code
// page 932 is a backslash, are plain UTF-8 texts on our side.
TEST(SystemPaths, NamesInAnyScript) {
  Folder folder;
  const char* names[] = {
      "\xe6\xa9\x9f\xe8\x83\xbd",                                  // 機能
      "\xe8\xa1\xa8",                                              // 表
      "\xe3\x82\xbd",                                              // ソ
      "T\xc5\x82umaczenie",                                        // Tłumaczenie
      "\xd0\x9f\xd0\xb5\xd1\x80\xd0\xb5\xd0\xb2\xd0\xbe\xd0\xb4",  // Перевод
      "caf\xc3\xa9",                                               // café
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string dir = folder.at(name);
    ASSERT_EQ(0, Platform::makeDirectory(dir.c_str()));
    std::string file = std::string(name) + ".bin";
    ASSERT_TRUE(writeThrough(dir + "\\" + file, name));
    EXPECT_EQ(std::vector<std::string>{file}, listing(dir + "\\*"));
    InFolder inside(dir);
    EXPECT_EQ(dir, currentDirectory());
    EXPECT_EQ(name, readThrough(file));  // relative to the current folder
    EXPECT_EQ(std::vector<std::string>{file}, listing("*"));
  }
}

// Past MAX_PATH, for the files, the listings and the current folder.
TEST(SystemPaths, LongPaths) {
  Folder folder;
  std::string dir = folder.root;
  while (dir.size() < 700) {
    dir += "\\a-folder-name-of-forty-characters-long-";
    ASSERT_EQ(0, Platform::makeDirectory(dir.c_str())) << dir.size();
  }
  std::string file = dir + "\\" + std::string(200, 'f') + ".bin";
  ASSERT_TRUE(writeThrough(file, "long"));
  EXPECT_EQ("long", readThrough(file));
  EXPECT_EQ(1u, listing(dir + "\\*").size());
  // The current folder stays below MAX_PATH, as on Windows.
  EXPECT_FALSE(Platform::setCurrentDirectory(dir.c_str()));
  std::string last = dir.substr(dir.rfind('\\') + 1);
  size_t cut = dir.rfind('\\', 200);
  InFolder above(dir.substr(0, cut));
  std::string below = dir.substr(cut + 1);
  EXPECT_EQ("long", readThrough(below + "\\" + std::string(200, 'f') + ".bin"));
  EXPECT_EQ(1u, listing(below + "\\..\\" + last + "\\*").size());
}

// Made absolute on the text, in the everyday form, at any length.
TEST(SystemPaths, FullPaths) {
  Folder folder;
  InFolder inside(folder.root);
  std::string drive = folder.root.substr(0, 2);
  std::string parent = folder.root.substr(0, folder.root.rfind('\\'));
  std::string deep = folder.root + "\\" + std::string(300, 'x') + "\\y";
  struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"sub", folder.at("sub")},
      {"a/./b\\\\c\\", folder.at("a\\b\\c\\")},
      {"missing\\..\\AUX", folder.at("AUX")},
      {"..", parent},
      {drive + "sub", folder.at("sub")},
      {"\\x", drive + "\\x"},
      {deep + "\\..\\z", folder.root + "\\" + std::string(300, 'x') + "\\z"},
      {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
      {"\\\\?\\" + deep, deep},
      {"", ""},
      // Trailing spaces and dots go from each name, as the system reads it;
      // a name of dots only is resolved, and the \\?\\ form is taken as it is.
      {"game.iso ", folder.at("game.iso")},
      {"sub. .\\x.bin.. ", folder.at("sub\\x.bin")},
      {"patch. \\", folder.at("patch\\")},
      {"a\\ \\b", folder.at("a\\b")},
      {"a\\...\\b", folder.at("a\\...\\b")},
      {"a\\. \\b", folder.at("a\\b")},
      {"\\\\?\\" + folder.at("end. "), folder.at("end. ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.expected, TestSupport::fullPathOf(c.path.c_str()));
  }
  EXPECT_EQ(0u, Platform::fullPath(nullptr, nullptr, 0));
}

// Only the names of the path text are trimmed, not those of the current
// folder: Wine shows Linux folders whose names Windows would trim.
TEST(SystemPaths, TheCurrentFolderKeepsItsNames) {
  Folder folder;
  std::string odd = folder.at("end.");
  ASSERT_EQ(0, Platform::makeDirectory(("\\\\?\\" + odd).c_str()));
  InFolder inside("\\\\?\\" + odd);
  EXPECT_EQ(odd + "\\game.iso", TestSupport::fullPathOf("game.iso. "));
}

// A drive-relative path starts from its drive's current directory: the
// current one on the current drive, the one cmd keeps in "=Q:" on another,
// else the drive's root. The drive need not exist: nothing is opened.
TEST(SystemPaths, DriveRelativePaths) {
  Folder folder;
  InFolder inside(folder.root);
  std::string drive = folder.root.substr(0, 2);
  const char* other = drive == "Q:" ? "R:" : "Q:";
  std::wstring variable = L"=" + wide(other);
  struct {
    std::string kept;  // the variable's value after the drive; "-" for no variable
    std::string path;
    std::string expected;
  } cases[] = {
      {"-", drive + "game.iso", folder.at("game.iso")},
      {"-", drive + "..\\x", folder.root.substr(0, folder.root.rfind('\\')) + "\\x"},
      {"-", std::string(other) + "game.iso", std::string(other) + "\\game.iso"},
      {"\\games", std::string(other) + "game.iso", std::string(other) + "\\games\\game.iso"},
      {"\\work\\", std::string(other) + "host\\", std::string(other) + "\\work\\host\\"},
      {"\\a\\b", std::string(other) + "..\\..\\..\\c", std::string(other) + "\\c"},
      {"\\" + std::string(200, 'd'), std::string(other) + "x",
       std::string(other) + "\\" + std::string(200, 'd') + "\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::wstring kept = wide(other + c.kept);
    SetEnvironmentVariableW(variable.c_str(), c.kept == "-" ? NULL : kept.c_str());
    EXPECT_EQ(c.expected, TestSupport::fullPathOf(c.path.c_str()));
    // The heap is sound after each (Wine's own lookup of the drive's
    // folder overran a block).
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, NULL));
  }
  SetEnvironmentVariableW(variable.c_str(), NULL);
}

// Device names are files like any other; "." and ".." are resolved.
TEST(SystemPaths, DeviceNamesAndDots) {
  Folder folder;
  const char* names[] = {"AUX", "NUL.BIN", "con.txt", "COM1"};
  for (const char* name : names) {
    ASSERT_TRUE(writeThrough(folder.at(name), name)) << name;
    EXPECT_EQ(name, readThrough(folder.at(name))) << name;
  }
  ASSERT_EQ(0, Platform::makeDirectory(folder.at("d").c_str()));
  EXPECT_EQ("AUX", readThrough(folder.at("d\\..\\.\\AUX")));
  EXPECT_EQ("<cannot open>", readThrough(folder.at("d\\")));  // a folder is no file
  EXPECT_EQ("<cannot open>", readThrough(folder.at("AUX\\")));
}

// Shared reading: readers share a file with each other and with an editor
// that holds it for writing; never with a holder of it alone.
TEST(OpenReadShared, SharesWithReadersAndWriters) {
  Folder folder;
  std::string path = folder.at("host.bin");
  ASSERT_TRUE(writeThrough(path, "bytes"));
  const char* file = path.c_str();

  Handle first = Platform::openFile(file, Platform::openReadShared);
  ASSERT_NE(invalidHandle, first);
  Handle second = Platform::openFile(file, Platform::openReadShared);
  EXPECT_NE(invalidHandle, second);
  char bytes[5];
  EXPECT_TRUE(Platform::readFile(second, bytes, 5));
  Platform::closeFile(second);
  const Platform::OpenMode refused[] = {Platform::openRead, Platform::openReadWrite,
                                        Platform::openWriteKeep, Platform::openResize};
  for (Platform::OpenMode mode : refused) {
    Handle other = Platform::openFile(file, mode);
    EXPECT_EQ(invalidHandle, other) << mode;
    Platform::closeFile(other);
  }
  Platform::closeFile(first);

  // Held alone, the file is refused to a reader that would share it.
  Handle alone = Platform::openFile(file, Platform::openReadWrite);
  ASSERT_NE(invalidHandle, alone);
  EXPECT_EQ(invalidHandle, Platform::openFile(file, Platform::openReadShared));
  Platform::closeFile(alone);

  // Another handle on the file, as a viewer or an editor holds it: only one
  // that shares no reading stops us.
  const DWORD rw = GENERIC_READ | GENERIC_WRITE;
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  struct {
    DWORD access;
    DWORD share;
    bool opens;
  } holders[] = {
      {GENERIC_READ, FILE_SHARE_READ, true},
      {rw, FILE_SHARE_READ, true},
      {rw, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_WRITE, all, true},
      {rw | DELETE, all, true},
      {GENERIC_READ, 0, false},
      {rw, 0, false},
      {rw, FILE_SHARE_WRITE, false},
      {GENERIC_WRITE, FILE_SHARE_DELETE, false},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(std::to_string(h.access) + " " + std::to_string(h.share));
    HANDLE holder = CreateFileW(wide(path).c_str(), h.access, h.share, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    Handle reader = Platform::openFile(file, Platform::openReadShared);
    EXPECT_EQ(h.opens, reader != invalidHandle);
    Platform::closeFile(reader);
    CloseHandle(holder);
  }
}

// The reason of the last failed open, in the words of a report; a
// successful open clears it.
TEST(OpenFailure, TellsWhy) {
  Folder folder;
  std::string held = folder.at("held.bin");
  ASSERT_TRUE(writeThrough(held, "held"));
  ASSERT_EQ(0, Platform::makeDirectory(folder.at("d").c_str()));
  Handle holder = Platform::openFile(held.c_str(), Platform::openReadWrite);
  ASSERT_NE(invalidHandle, holder);
  struct {
    std::string path;
    Platform::OpenMode mode;
    const char* reason;
  } cases[] = {
      {folder.at("missing.iso"), Platform::openRead, "not found"},
      {folder.at("nowhere\\f"), Platform::openReadShared, "not found"},
      {held, Platform::openReadShared, "in use by another program"},
      {held, Platform::openReadWrite, "in use by another program"},
      {folder.at("d"), Platform::openRead, "access denied"},  // a folder is no file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(invalidHandle, Platform::openFile(c.path.c_str(), c.mode));
    EXPECT_STREQ(c.reason, Platform::openFailure());
  }
  Platform::closeFile(holder);
  Handle file = Platform::openFile(held.c_str(), Platform::openRead);
  EXPECT_NE(invalidHandle, file);
  EXPECT_STREQ("", Platform::openFailure());
  Platform::closeFile(file);
}

// Output that goes to a file or a pipe is the UTF-8 bytes themselves.
TEST(WriteOutput, RedirectedOutputIsUtf8) {
  TestSupport::OutputCapture capture;
  const char text[] = "T\xc5\x82umaczenie \xe6\xa9\x9f\xe8\x83\xbd";
  Platform::writeOutput(text, sizeof text - 1);
  EXPECT_EQ(text, capture.finish());
}

}  // namespace
