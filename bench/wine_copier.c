/* The yardstick of the Windows program's copy under Wine: a plain copier of
   a host file over the bytes of an image at an offset, ReadFile and
   WriteFile in 1 MiB chunks. bench/run.py builds it with mingw-w64.
     wine_copier.exe HOST IMAGE OFFSET */
#include <stdlib.h>
#include <windows.h>

static char buffer[1 << 20];

int main(int argc, char** argv) {
  if (argc != 4)
    return 2;
  HANDLE host = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  HANDLE image = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (host == INVALID_HANDLE_VALUE || image == INVALID_HANDLE_VALUE)
    return 1;
  LARGE_INTEGER offset;
  offset.QuadPart = _atoi64(argv[3]);
  if (!SetFilePointerEx(image, offset, NULL, FILE_BEGIN))
    return 1;
  DWORD got = 0;
  DWORD put = 0;
  while (ReadFile(host, buffer, sizeof buffer, &got, NULL) && got > 0) {
    if (!WriteFile(image, buffer, got, &put, NULL) || put != got)
      return 1;
  }
  CloseHandle(host);
  CloseHandle(image);
  return 0;
}
