#ifndef DISCGRAFT_TESTS_SUPPORT_TEST_SUPPORT_H
#define DISCGRAFT_TESTS_SUPPORT_TEST_SUPPORT_H

#include <string>

// Helpers shared by the unit tests: temporary folders, files, and the
// process's standard streams.
namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  const std::string& path() const { return root; }
  // root + "/" + relative
  std::string file(const std::string& relative) const;

 private:
  TemporaryDirectory(const TemporaryDirectory&);
  TemporaryDirectory& operator=(const TemporaryDirectory&);
  std::string root;
};

// A path of this machine as the program's own paths write it: backslashes,
// and on Linux the root shown as the drive Z:.
std::string systemPath(const std::string& local);

// Platform::fullPath of a path as a string ("" when it fails), checking on
// the way that a buffer one byte short is refused and left untouched.
std::string fullPathOf(const char* path);

std::string readFile(const std::string& path);
// The bytes of a file of tests/fixtures/raw (the disc made outside the
// project, in its forms); a missing or empty file throws, which fails the
// test with its name instead of letting it index an empty text.
std::string rawFixture(const std::string& name);
// Creates the file (and its missing folders) with exactly these bytes.
void writeFile(const std::string& path, const std::string& bytes);

// Sends standard output to a file until finish(), which returns the exact
// bytes written meanwhile.
class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  // The bytes that have reached the file so far. Standard output is not
  // flushed first, so this shows what the code under test flushed itself.
  std::string soFar() const;
  std::string finish();

 private:
  OutputCapture(const OutputCapture&);
  OutputCapture& operator=(const OutputCapture&);
  TemporaryDirectory folder;
  int savedOutput;
};

// Makes standard input read these bytes (an empty text: end of input at once).
void feedInput(const std::string& bytes);

// Makes a folder the current one for the object's life.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& path);
  ~CurrentDirectory();

 private:
  CurrentDirectory(const CurrentDirectory&);
  CurrentDirectory& operator=(const CurrentDirectory&);
  std::string saved;
};

}  // namespace TestSupport

#endif  // DISCGRAFT_TESTS_SUPPORT_TEST_SUPPORT_H
