// Test helper for the Windows build: holds a file open with share mode 0,
// so that every other open of it fails, until its standard input closes.
// With --share-read it holds the file for reading as a viewer does, letting
// other readers in (FILE_SHARE_READ). --access and --share choose any other
// pair, as an editor holds its file:
//
//   hold_file.exe [--share-read] [--access r|w|rw] [--share none|LETTERS] PATH
//
// where LETTERS are r, w and d for FILE_SHARE_READ, FILE_SHARE_WRITE and
// FILE_SHARE_DELETE ("rw", "rwd", ...).
//
// Prints "holding\n" once the file is open, so that the caller knows when
// to start the process that must be refused; exits 0 when standard input
// reaches its end, 1 (with a message on standard error) when the file
// cannot be opened, 2 for wrong arguments.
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

bool readAccess(const wchar_t* text, DWORD* access) {
  if (lstrcmpW(text, L"r") == 0) {
    *access = GENERIC_READ;
  } else if (lstrcmpW(text, L"w") == 0) {
    *access = GENERIC_WRITE;
  } else if (lstrcmpW(text, L"rw") == 0) {
    *access = GENERIC_READ | GENERIC_WRITE;
  } else {
    return false;
  }
  return true;
}

bool readShare(const wchar_t* text, DWORD* share) {
  *share = 0;
  if (lstrcmpW(text, L"none") == 0) {
    return true;
  }
  for (const wchar_t* c = text; *c; ++c) {
    if (*c == L'r') {
      *share |= FILE_SHARE_READ;
    } else if (*c == L'w') {
      *share |= FILE_SHARE_WRITE;
    } else if (*c == L'd') {
      *share |= FILE_SHARE_DELETE;
    } else {
      return false;
    }
  }
  return *text != 0;
}

}  // namespace

int main() {
  // The wide command line: the path may be in any script.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  DWORD access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = 0;
  bool understood = argv != NULL && argc >= 2;
  int i = 1;
  for (; understood && i < argc - 1; ++i) {
    if (lstrcmpW(argv[i], L"--share-read") == 0) {
      access = GENERIC_READ;
      share = FILE_SHARE_READ;
    } else if (lstrcmpW(argv[i], L"--access") == 0 && i + 1 < argc - 1) {
      understood = readAccess(argv[++i], &access);
    } else if (lstrcmpW(argv[i], L"--share") == 0 && i + 1 < argc - 1) {
      understood = readShare(argv[++i], &share);
    } else {
      understood = false;
    }
  }
  if (!understood) {
    writeText(STD_ERROR_HANDLE,
              "usage: hold_file.exe [--share-read] [--access r|w|rw] [--share none|rwd] PATH\n");
    return 2;
  }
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
