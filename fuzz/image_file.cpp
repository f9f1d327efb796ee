/*
 * Keeps one image path for the whole process. setUp makes the directory and both path arguments
 * once, and write then replaces the file's bytes for each input. setUp has to run first: write and
 * the two getters depend on the strings and pointers it fills.
 */
#include "fuzz/image_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace FuzzImage {

namespace {

std::string name;
std::string workDirectory;
std::string imagePath;
const char* imageInProgramForm = nullptr;
const char* hostInProgramForm = nullptr;

void removeWorkFiles() {
  unlink(imagePath.c_str());
  rmdir(workDirectory.c_str());
}

void fail(const char* what) {
  fprintf(stderr, "%s: ", name.c_str());
  perror(what);
  abort();
}

}  // namespace

void setUp(const char* target) {
  name = target;
  if (freopen("/dev/null", "r", stdin) == nullptr || freopen("/dev/null", "w", stdout) == nullptr)
    fail("/dev/null");
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + name + ".XXXXXX";
  // mkdtemp fills in the six X's in place, so pattern holds the directory's real name afterwards.
  if (mkdtemp(&pattern[0]) == nullptr)
    fail("mkdtemp");
  workDirectory = pattern;
  imagePath = workDirectory + "/image.iso";
  atexit(removeWorkFiles);
  imageInProgramForm = Platform::argumentPath(imagePath.c_str());
  hostInProgramForm = Platform::argumentPath("");
}

void write(const uint8_t* data, size_t size) {
  FILE* image = fopen(imagePath.c_str(), "wb");
  if (image == nullptr)
    fail("writing the image");
  bool written = size == 0 || fwrite(data, 1, size, image) == size;
  // The file is closed even after a short write, and a failed flush on closing counts as a failure
  // too.
  if (fclose(image) != 0 || !written)
    fail("writing the image");
}

const char* imageArgument() {
  return imageInProgramForm;
}

const char* hostArgument() {
  return hostInProgramForm;
}

}  // namespace FuzzImage
