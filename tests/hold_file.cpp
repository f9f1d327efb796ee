// Test helper for the Windows build: holds a file open with share mode 0,
// so that every other open of it fails, until its standard input closes.
// With --share-read it holds the file for reading as a viewer does, letting
// other readers in (FILE_SHARE_READ).
//
//   hold_file.exe [--share-read] PATH
//
// Prints "holding\n" once the file is open, so that the caller knows when
// to start the process that must be refused; exits 0 when standard input
// reaches its end, 1 (with a message on standard error) when the file
// cannot be opened.
#include <windows.h>

#include <shellapi.h>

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

int main() {
  // The wide command line: the path may be in any script.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool shareRead = argc == 3 && lstrcmpW(argv[1], L"--share-read") == 0;
  if (argv == NULL || (argc != 2 && !shareRead)) {
    writeText(STD_ERROR_HANDLE, "usage: hold_file.exe [--share-read] PATH\n");
    return 2;
  }
  DWORD access = shareRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD share = shareRead ? FILE_SHARE_READ : 0;
  HANDLE file =
      CreateFileW(argv[argc - 1], access, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    writeText(STD_ERROR_HANDLE, "hold_file: cannot open the file\n");
    return 1;
  }
  writeText(STD_OUTPUT_HANDLE, "holding\n");
  waitForEndOfInput();
  CloseHandle(file);
  return 0;
}
