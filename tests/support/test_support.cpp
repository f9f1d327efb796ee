/*
 * Gives tests scratch files and temporary control of the standard streams and the current folder.
 * The capture and input helpers keep their files in a TemporaryDirectory, and the classes undo
 * their change on destruction. Streams and current folder belong to the whole process, so tests
 * using them must not overlap within one process.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace TestSupport {

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory() {
  std::random_device random;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("discgraft-test." + std::to_string(random()));
    // False means the name was already taken, so another is drawn; other errors throw and end the
    // loop.
    if (fs::create_directory(candidate)) {
      root = candidate.string();
      return;
    }
  }
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root, ignored);
}

std::string TemporaryDirectory::file(const std::string& relative) const {
  return root + "/" + relative;
}

std::string systemPath(const std::string& local) {
#ifdef _WIN32
  std::string text = local;
#else
  // "/tmp/a" becomes "Z:\tmp\a".
  std::string text = "Z:" + local;
#endif
  for (char& c : text) {
    if (c == '/')
      c = '\\';
  }
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string rawFixture(const std::string& name) {
  std::string path = std::string(DISCGRAFT_SOURCE_DIR) + "/tests/fixtures/raw/" + name;
  std::string bytes = readFile(path);
  if (bytes.empty() && name.find("empty") == std::string::npos)
    throw std::runtime_error("the fixture " + path + " is missing or empty");
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty())
    fs::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

OutputCapture::OutputCapture() {
  // Text buffered earlier must leave for the real output before descriptor 1 is redirected, or it
  // would land in the capture.
  fflush(stdout);
  savedOutput = dup(1);
  int fd = open(folder.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
  if (fd < 0)
    abort();  // a test would pass on nothing captured
  dup2(fd, 1);
  close(fd);
#ifdef _WIN32
  _setmode(1, _O_BINARY);  // the exact bytes, without "\n" turned into "\r\n"
#endif
}

OutputCapture::~OutputCapture() {
  // finish() sets savedOutput to -1, so output is restored once. The folder member outlives this
  // body, so the file is still there to read.
  if (savedOutput >= 0)
    finish();
}

std::string OutputCapture::soFar() const {
  return readFile(folder.file("stdout"));
}

std::string OutputCapture::finish() {
  // Flushed while descriptor 1 still leads to the file; later, the last bytes would miss the
  // capture.
  fflush(stdout);
  dup2(savedOutput, 1);
  close(savedOutput);
  savedOutput = -1;
  return soFar();
}

void feedInput(const std::string& bytes) {
  static TemporaryDirectory inputs;  // lives for the whole test run
  // A new name for each call, since stdin may still have the previous file open.
  static int count = 0;
  std::string path = inputs.file("stdin." + std::to_string(count++));
  writeFile(path, bytes);
  if (freopen(path.c_str(), "rb", stdin) == nullptr)
    abort();
}

CurrentDirectory::CurrentDirectory(const std::string& path) {
  saved = fs::current_path().string();
  fs::current_path(path);
}

CurrentDirectory::~CurrentDirectory() {
  fs::current_path(saved);
}

std::string fullPathOf(const char* path) {
  uint32_t needed = Platform::fullPath(path, nullptr, 0);
  if (needed == 0) {
    return "";
  }
  // The first call returns the size with the terminating NUL, a successful one the length without
  // it: if 7 are needed, a size of 6 must return 7 and leave the '#' filler, and 7 must return 6.
  std::vector<char> buffer(needed, '#');
  EXPECT_EQ(needed, Platform::fullPath(path, buffer.data(), needed - 1)) << "too small";
  EXPECT_EQ('#', buffer[0]) << "untouched";
  EXPECT_EQ(needed - 1, Platform::fullPath(path, buffer.data(), needed));
  return std::string(buffer.data());
}

}  // namespace TestSupport
