// Test helper for the Windows build: holds a file open with share mode 0,
// so that every other open of it fails, until its standard input closes.
//
//   hold_file.exe PATH
//
// Prints "holding\n" once the file is open, so that the caller knows when
// to start the process that must be refused; exits 0 when standard input
// reaches its end, 1 (with a message on standard error) when the file
// cannot be opened.
#include <windows.h>

namespace {

void writeText(DWORD stream, const char* text) {
  DWORD length = lstrlenA(text);
  DWORD done = 0;
  WriteFile(GetStdHandle(stream), text, length, &done, NULL);
}

// Reads standard input until its end (or an error, such as a closed pipe).
void waitForEndOfInput() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD done = 0;
  while (ReadFile(input, buffer, sizeof(buffer), &done, NULL) && done > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    writeText(STD_ERROR_HANDLE, "usage: hold_file.exe PATH\n");
    return 2;
  }
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    writeText(STD_ERROR_HANDLE, "hold_file: cannot open the file\n");
    return 1;
  }
  writeText(STD_OUTPUT_HANDLE, "holding\n");
  waitForEndOfInput();
  CloseHandle(file);
  return 0;
}
