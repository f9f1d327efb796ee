// The platform layer on Windows: straight calls of the Win32 API (ANSI forms)
// and of the runtime library's _mkdir.
#include "platform/platform.h"

#include <direct.h>
#include <string.h>
#include <windows.h>

#include <deque>
#include <string>

#include "platform/faults.h"

namespace Platform {

namespace {

HANDLE toHandle(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

Handle fromHandle(HANDLE handle) {
  return reinterpret_cast<Handle>(handle);
}

void copyEntry(const WIN32_FIND_DATAA& data, FindData* entry) {
  entry->isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  strncpy(entry->name, data.cFileName, sizeof(entry->name) - 1);
  entry->name[sizeof(entry->name) - 1] = '\0';
}

}  // namespace

// The access and flag words that the file classes are built on.
static_assert((GENERIC_READ | FILE_READ_DATA) == 0x80000001u, "read access");
static_assert((GENERIC_WRITE | FILE_WRITE_DATA) == 0x40000002u, "write access");
static_assert((FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_READONLY) == 0x08000001u, "read flags");
static_assert(FILE_FLAG_SEQUENTIAL_SCAN == 0x08000000u, "write flags");

Handle openFile(const char* path, OpenMode mode) {
  if (shouldFail(callOpen)) {
    return invalidHandle;
  }
  DWORD access = GENERIC_WRITE | FILE_WRITE_DATA;
  DWORD disposition = OPEN_ALWAYS;
  DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN;
  DWORD share = 0;
  switch (mode) {
    case openRead:
      access = GENERIC_READ | FILE_READ_DATA;
      disposition = OPEN_EXISTING;
      flags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_READONLY;
      break;
    case openWriteKeep:
      break;
    case openWriteCreate:
      disposition = CREATE_ALWAYS;
      break;
    case openResize:
      access = GENERIC_WRITE;
      disposition = OPEN_EXISTING;
      flags = FILE_ATTRIBUTE_NORMAL;
      break;
    case openReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      disposition = OPEN_EXISTING;
      flags = FILE_ATTRIBUTE_NORMAL;
      break;
    case openReadShared:
      access = GENERIC_READ;
      disposition = OPEN_EXISTING;
      flags = FILE_FLAG_SEQUENTIAL_SCAN;
      share = FILE_SHARE_READ;
      break;
    case openWriteNew:
      disposition = CREATE_NEW;
      flags = FILE_ATTRIBUTE_NORMAL;
      break;
  }
  HANDLE file = CreateFileA(path, access, share, NULL, disposition, flags, NULL);
  return fromHandle(file);
}

bool fileSize(Handle file, uint64_t* size) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(toHandle(file), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    return false;
  }
  *size = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

bool setPosition(Handle file, uint64_t offset) {
  if (shouldFail(callPosition)) {
    return false;
  }
  LONG high = static_cast<LONG>(offset >> 32);
  LONG low = static_cast<LONG>(offset & 0xFFFFFFFFu);
  // A low word of 0xFFFFFFFF is also a valid position: only the error code
  // tells the two apart.
  SetLastError(NO_ERROR);
  DWORD result = SetFilePointer(toHandle(file), low, &high, FILE_BEGIN);
  return result != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

bool readFile(Handle file, void* buffer, uint32_t length) {
  if (shouldFail(callRead)) {
    return false;
  }
  DWORD done = 0;
  if (!ReadFile(toHandle(file), buffer, length, &done, NULL)) {
    return false;
  }
  return done == length;
}

bool writeFile(Handle file, const void* buffer, uint32_t length) {
  if (shouldFail(callWrite)) {
    return false;
  }
  DWORD done = 0;
  if (!WriteFile(toHandle(file), buffer, length, &done, NULL)) {
    return false;
  }
  return done == length;
}

namespace {

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED where;
  memset(&where, 0, sizeof where);
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

}  // namespace

// On a handle opened for synchronous access, the offset of an OVERLAPPED
// structure makes ReadFile and WriteFile positional: one call, no
// SetFilePointer.
bool readAt(Handle file, uint64_t offset, void* buffer, uint32_t length) {
  if (shouldFail(callRead)) {
    return false;
  }
  OVERLAPPED where = at(offset);
  DWORD done = 0;
  if (!ReadFile(toHandle(file), buffer, length, &done, &where)) {
    return false;
  }
  return done == length;
}

bool writeAt(Handle file, uint64_t offset, const void* buffer, uint32_t length) {
  if (shouldFail(callWrite)) {
    return false;
  }
  OVERLAPPED where = at(offset);
  DWORD done = 0;
  if (!WriteFile(toHandle(file), buffer, length, &done, &where)) {
    return false;
  }
  return done == length;
}

// Windows has no copy between two open files that keeps the bytes out of
// the process: the caller reads and writes.
bool copyRange(Handle, uint64_t, Handle, uint64_t, uint32_t, uint32_t* copied) {
  *copied = 0;
  shouldFail(callCopy);
  return false;
}

bool setEndOfFile(Handle file) {
  if (shouldFail(callSetEnd)) {
    return false;
  }
  return SetEndOfFile(toHandle(file)) != FALSE;
}

void closeFile(Handle file) {
  if (file != invalidHandle) {
    CloseHandle(toHandle(file));
  }
}

bool isOrdinaryFile(Handle file) {
  return GetFileType(toHandle(file)) == FILE_TYPE_DISK;
}

PathType pathType(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return pathMissing;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? pathDirectory : pathFile;
}

bool renameFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool removeFile(const char* path) {
  return DeleteFileA(path) != FALSE;
}

void startProcess() {}

uint32_t getCurrentDirectory(char* buffer, uint32_t bufferLength) {
  return GetCurrentDirectoryA(bufferLength, buffer);
}

bool setCurrentDirectory(const char* path) {
  return SetCurrentDirectoryA(path) != FALSE;
}

Handle findFirst(const char* pattern, FindData* entry) {
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) {
    return invalidHandle;
  }
  copyEntry(data, entry);
  return fromHandle(search);
}

bool findNext(Handle search, FindData* entry) {
  WIN32_FIND_DATAA data;
  if (!FindNextFileA(toHandle(search), &data)) {
    return false;
  }
  copyEntry(data, entry);
  return true;
}

void findClose(Handle search) {
  if (search != invalidHandle) {
    FindClose(toHandle(search));
  }
}

int makeDirectory(const char* path) {
  return _mkdir(path);
}

const char* argumentPath(const char* arg) {
  // A path from the root of the current drive (\games\x.iso) would lose its
  // leading separator in the path value and name a file below the current
  // directory instead: it takes the current drive in front. Paths of a
  // network share (two separators) are left as they are.
  bool separator = arg != nullptr && (arg[0] == '\\' || arg[0] == '/');
  bool share = separator && (arg[1] == '\\' || arg[1] == '/');
  if (!separator || share) {
    return arg;
  }
  char current[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof current, current);
  if (length < 2 || length >= sizeof current || current[1] != ':') {
    return arg;
  }
  // Kept for the whole run: the texts live as long as the program.
  static std::deque<std::string>* texts = new std::deque<std::string>();
  texts->push_back(std::string(current, 2) + arg);
  return texts->back().c_str();
}

bool currentDirectoryId(DirectoryId* id) {
  // A directory opens only with backup semantics; reading its attributes
  // needs no other access, and full sharing disturbs nobody.
  HANDLE directory =
      CreateFileA(".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (directory == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  BOOL known = GetFileInformationByHandle(directory, &info);
  CloseHandle(directory);
  if (!known) {
    return false;
  }
  id->volume = info.dwVolumeSerialNumber;
  id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace Platform
