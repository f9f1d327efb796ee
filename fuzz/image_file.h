// The image file of the fuzz targets that read an image through files: each
// input is written to a file of a private temporary directory, which goes
// when the fuzzer exits. Standard input comes from /dev/null, so that the
// pause after a refusal or an error report returns at once, and standard
// output goes there too.
#ifndef DISCGRAFT_FUZZ_IMAGE_FILE_H
#define DISCGRAFT_FUZZ_IMAGE_FILE_H

#include <stddef.h>
#include <stdint.h>

namespace FuzzImage {

// Makes the directory; `target` names the fuzz target in its messages.
void setUp(const char* target);
// Writes the input as the image (aborts when it cannot).
void write(const uint8_t* data, size_t size);
// The image's path and an empty host path, in the form of the program's paths.
const char* imageArgument();
const char* hostArgument();

}  // namespace FuzzImage

#endif  // DISCGRAFT_FUZZ_IMAGE_FILE_H
