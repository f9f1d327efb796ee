// The platform layer on Windows: straight calls of the Win32 API, in their
// wide forms. Texts are UTF-8 on our side and UTF-16 on the system's; every
// path reaches the system in its \\?\ form, made absolute here.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/caller_buffer.h"
#include "platform/faults.h"
#include "platform/transfer_failure.h"

namespace Platform {

namespace {

HANDLE toHandle(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

Handle fromHandle(HANDLE handle) {
  return reinterpret_cast<Handle>(handle);
}

std::wstring toWide(const char* text, int length = -1) {
  int units = MultiByteToWideChar(CP_UTF8, 0, text, length, NULL, 0);
  if (units <= 0) {
    return std::wstring();
  }
  std::wstring wide(units, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, length, &wide[0], units);
  if (length < 0) {
    wide.resize(units - 1);  // the terminating zero
  }
  return wide;
}

std::string toUtf8(const wchar_t* text, int length = -1) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
  if (bytes <= 0) {
    return std::string();
  }
  std::string narrow(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, &narrow[0], bytes, NULL, NULL);
  if (length < 0) {
    narrow.resize(bytes - 1);
  }
  return narrow;
}

bool isSlash(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool isDriveLetter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool startsWith(const std::wstring& text, const wchar_t* lead) {
  return text.compare(0, wcslen(lead), lead) == 0;
}

// The current directory as the system gives it (empty on failure).
std::wstring currentDirectoryW() {
  DWORD needed = GetCurrentDirectoryW(0, NULL);
  if (needed == 0) {
    return std::wstring();
  }
  std::wstring text(needed, L'\0');
  DWORD length = GetCurrentDirectoryW(needed, &text[0]);
  if (length == 0 || length >= needed) {
    return std::wstring();
  }
  text.resize(length);
  return text;
}

// A path in its everyday form: \\?\UNC\server\share is \\server\share,
// \\?\C:\ is C:\.
std::wstring everydayForm(const std::wstring& path) {
  if (startsWith(path, L"\\\\?\\UNC\\")) {
    return L"\\" + path.substr(7);
  }
  if (startsWith(path, L"\\\\?\\") && path.size() >= 6 && path[5] == L':') {
    return path.substr(4);
  }
  return path;
}

// The value of an environment variable (empty when it is not set).
std::wstring environmentValue(const wchar_t* name) {
  std::wstring value(MAX_PATH + 1, L'\0');
  DWORD length = GetEnvironmentVariableW(name, &value[0], static_cast<DWORD>(value.size()));
  if (length >= value.size()) {
    value.assign(length, L'\0');
    length = GetEnvironmentVariableW(name, &value[0], length);
  }
  value.resize(length < value.size() ? length : 0);
  return value;
}

// The current directory of a drive, which a drive-relative path (D:x.iso)
// starts from: the current directory itself on its own drive; on another,
// the one that cmd keeps in the variable "=D:", else the drive's root.
// GetFullPathNameW(L"D:") would give it too, but Wine's asked for the size
// it needs writes past a heap block of its own, and the process dies later.
std::wstring driveDirectory(wchar_t letter) {
  wchar_t drive[] = {L'=', letter, L':', L'\0'};
  std::wstring current = everydayForm(currentDirectoryW());
  if (current.size() >= 2 && current[1] == L':' && (current[0] | 0x20) == (letter | 0x20)) {
    return current;
  }
  std::wstring kept = environmentValue(drive);
  if (kept.size() >= 3 && (kept[0] | 0x20) == (letter | 0x20) && kept[1] == L':' &&
      isSlash(kept[2])) {
    return kept;
  }
  return std::wstring(drive + 1) + L"\\";
}

// Splits an absolute path (C:\..., \\server\share\...) into its root in the
// \\?\ form and the rest; false for any other path.
bool splitRoot(const std::wstring& path, std::wstring* root, std::wstring* rest) {
  if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == L':' && isSlash(path[2])) {
    *root = L"\\\\?\\" + path.substr(0, 2);
    *rest = path.substr(3);
    return true;
  }
  if (path.size() >= 3 && isSlash(path[0]) && isSlash(path[1]) && !isSlash(path[2])) {
    // The server and the share belong to the root.
    size_t server = path.find_first_of(L"\\/", 2);
    size_t share = server == std::wstring::npos ? server : path.find_first_of(L"\\/", server + 1);
    std::wstring unc = path.substr(2, share == std::wstring::npos ? share : share - 2);
    for (wchar_t& c : unc) {
      if (c == L'/') {
        c = L'\\';
      }
    }
    *root = L"\\\\?\\UNC\\" + unc;
    *rest = share == std::wstring::npos ? std::wstring() : path.substr(share + 1);
    return true;
  }
  return false;
}

// A component as the system's own path parsing reads it: trailing spaces
// and dots go ("game.iso " is game.iso, "patch." is patch), except in one
// made of dots only ("." and ".." are resolved by the caller).
std::wstring trimmedComponent(const std::wstring& part) {
  if (part.find_first_not_of(L'.') == std::wstring::npos) {
    return part;
  }
  size_t end = part.find_last_not_of(L" .");
  return end == std::wstring::npos ? std::wstring() : part.substr(0, end + 1);
}

// A path text with each of its names trimmed as the system reads them; a
// drive in front (D:..\x) is no part of the first name.
std::wstring trimmedPath(const std::wstring& path) {
  bool drive = path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':';
  std::wstring trimmed = drive ? path.substr(0, 2) : std::wstring();
  size_t at = drive ? 2 : 0;
  while (at <= path.size()) {
    size_t next = path.find_first_of(L"\\/", at);
    if (next == std::wstring::npos) {
      next = path.size();
    }
    trimmed += trimmedComponent(path.substr(at, next - at));
    if (next < path.size()) {
      trimmed += path[next];
    }
    at = next + 1;
  }
  return trimmed;
}

// rest's components after root: "." and empty ones dropped, ".." taking the
// one before it away (never the root). A trailing separator stays: it tells
// that the path names a directory.
std::wstring joinComponents(const std::wstring& root, const std::wstring& rest) {
  std::deque<std::wstring> parts;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t next = rest.find_first_of(L"\\/", at);
    if (next == std::wstring::npos) {
      next = rest.size();
    }
    std::wstring part = rest.substr(at, next - at);
    if (part == L"..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::wstring path = root;
  for (const std::wstring& part : parts) {
    path += L"\\" + part;
  }
  bool trailing = rest.empty() || isSlash(rest[rest.size() - 1]);
  return parts.empty() || trailing ? path + L"\\" : path;
}

// The \\?\ form of a path: a relative one (x.iso, \x.iso, D:x.iso) is taken
// from the current directory (of its drive) first. A path that already has
// the form, or one that cannot be made absolute, is passed on as it is.
std::wstring systemPath(const char* path) {
  std::wstring wide = toWide(path);
  if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) {
    return wide;
  }
  // The names of the text as the system reads them; those of the current
  // folder are the system's own already.
  wide = trimmedPath(wide);
  std::wstring root;
  std::wstring rest;
  if (splitRoot(wide, &root, &rest)) {
    return joinComponents(root, rest);
  }
  std::wstring base;
  if (wide.size() >= 2 && isDriveLetter(wide[0]) && wide[1] == L':') {
    base = driveDirectory(wide[0]);
    wide.erase(0, 2);
  } else {
    base = everydayForm(currentDirectoryW());
  }
  if (!splitRoot(base, &root, &rest)) {
    return toWide(path);
  }
  if (!wide.empty() && isSlash(wide[0])) {
    rest.clear();  // from the root of the current drive
  }
  return joinComponents(root, rest + L"\\" + wide);
}

void copyEntry(const WIN32_FIND_DATAW& data, FindData* entry) {
  entry->isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::string name = toUtf8(data.cFileName);
  size_t length = name.size() < nameLimit ? name.size() : nameLimit;
  memcpy(entry->name, name.c_str(), length);
  entry->name[length] = '\0';
}

// Kept for the whole run: the texts live as long as the program.
const char* keep(const std::string& text) {
  static std::deque<std::string>* texts = new std::deque<std::string>();
  texts->push_back(text);
  return texts->back().c_str();
}

}  // namespace

// The access and flag words that the file classes are built on.
static_assert((GENERIC_READ | FILE_READ_DATA) == 0x80000001u, "read access");
static_assert((GENERIC_WRITE | FILE_WRITE_DATA) == 0x40000002u, "write access");
static_assert((FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_READONLY) == 0x08000001u, "read flags");
static_assert(FILE_FLAG_SEQUENTIAL_SCAN == 0x08000000u, "write flags");

namespace {

std::string lastOpenFailure;

// A file (no folder) that this process may read.
bool readableFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(file);
  return true;
}

// The reason of a failed open from GetLastError. Access refused for
// writing a file that can be read (its read-only attribute, a disk that
// takes no writes) is its being read-only.
std::string openReason(DWORD error, const std::wstring& path, DWORD access) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "not found";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "in use by another program";
    case ERROR_WRITE_PROTECT:
      return "the file is read-only";
    case ERROR_ACCESS_DENIED:
      return (access & GENERIC_WRITE) != 0 && readableFile(path) ? "the file is read-only"
                                                                 : "access denied";
    default:
      break;
  }
  wchar_t* words = NULL;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      NULL, error, 0, reinterpret_cast<wchar_t*>(&words), 0, NULL);
  std::string text = length != 0 ? toUtf8(words, static_cast<int>(length)) : std::string();
  LocalFree(words);
  while (!text.empty() &&
         (text.back() == '.' || text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) {
    return "error " + std::to_string(error);
  }
  if (text[0] >= 'A' && text[0] <= 'Z' && (text.size() == 1 || text[1] < 'A' || text[1] > 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// Keeps the reason of an open that failed, or forgets the last one when it
// succeeded.
Handle noteOpen(HANDLE file, const std::wstring& path, DWORD access) {
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    lastOpenFailure = openReason(error, path, access);
    SetLastError(error);
  } else {
    lastOpenFailure.clear();
  }
  return fromHandle(file);
}

}  // namespace

const char* openFailure() {
  return lastOpenFailure.c_str();
}

Handle openFile(const char* path, OpenMode mode) {
  if (shouldFail(callOpen)) {
    SetLastError(ERROR_ACCESS_DENIED);  // an armed fault is refused access
    lastOpenFailure = "access denied";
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
      share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      break;
    case openWriteNew:
      disposition = CREATE_NEW;
      flags = FILE_ATTRIBUTE_NORMAL;
      break;
  }
  if (path == nullptr) {
    lastOpenFailure = "not found";
    return invalidHandle;
  }
  std::wstring wide = systemPath(path);
  return noteOpen(CreateFileW(wide.c_str(), access, share, NULL, disposition, flags, NULL), wide,
                  access);
}

static bool fileSizeUnnoted(Handle file, uint64_t* size) {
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

static bool readFileUnnoted(Handle file, void* buffer, uint32_t length) {
  if (shouldFail(callRead)) {
    SetLastError(ERROR_ACCESS_DENIED);  // an armed fault is refused access
    return false;
  }
  DWORD done = 0;
  if (!ReadFile(toHandle(file), buffer, length, &done, NULL)) {
    return false;
  }
  return done == length;
}

namespace {

// Writes all `length` bytes, at `where` when given (else at the file's
// position): the rest of a write that the system took only in part is
// written again, so that a disk that filled meanwhile says so.
bool writeWhole(HANDLE file, const void* buffer, uint32_t length, OVERLAPPED* where) {
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  while (length > 0) {
    DWORD done = 0;
    if (!WriteFile(file, bytes, length, &done, where) || done == 0) {
      return false;
    }
    bytes += done;
    length -= done;
    if (where != NULL) {
      uint64_t next = ((static_cast<uint64_t>(where->OffsetHigh) << 32) | where->Offset) + done;
      where->Offset = static_cast<DWORD>(next & 0xFFFFFFFFu);
      where->OffsetHigh = static_cast<DWORD>(next >> 32);
    }
  }
  return true;
}

}  // namespace

static bool writeFileUnnoted(Handle file, const void* buffer, uint32_t length) {
  if (shouldFail(callWrite)) {
    SetLastError(ERROR_ACCESS_DENIED);  // an armed fault is refused access
    return false;
  }
  return writeWhole(toHandle(file), buffer, length, NULL);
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
static bool readAtUnnoted(Handle file, uint64_t offset, void* buffer, uint32_t length) {
  if (shouldFail(callRead)) {
    SetLastError(ERROR_ACCESS_DENIED);  // an armed fault is refused access
    return false;
  }
  OVERLAPPED where = at(offset);
  DWORD done = 0;
  if (!ReadFile(toHandle(file), buffer, length, &done, &where)) {
    return false;
  }
  return done == length;
}

// Windows scatters only unbuffered, page-sized reads: the bytes come in
// through a buffer of 64 KiB, one ReadFile for each.
static bool readPiecesUnnoted(Handle file, uint64_t offset, const Piece* pieces, uint32_t count) {
  if (shouldFail(callRead)) {
    SetLastError(ERROR_ACCESS_DENIED);  // an armed fault is refused access
    return false;
  }
  const uint32_t bufferSize = 64 * 1024;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    total += pieces[i].length;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(total < bufferSize ? total : bufferSize));
  uint32_t next = 0;
  uint32_t within = 0;
  while (total > 0) {
    DWORD take = static_cast<DWORD>(total < bufferSize ? total : bufferSize);
    OVERLAPPED where = at(offset);
    DWORD done = 0;
    if (!ReadFile(toHandle(file), buffer.data(), take, &done, &where) || done != take) {
      return false;
    }
    for (DWORD used = 0; used < take;) {
      uint32_t room = pieces[next].length - within;
      uint32_t put = room < take - used ? room : take - used;
      memcpy(static_cast<uint8_t*>(pieces[next].bytes) + within, buffer.data() + used, put);
      used += put;
      within += put;
      if (within == pieces[next].length) {
        ++next;
        within = 0;
      }
    }
    offset += take;
    total -= take;
  }
  return true;
}

static bool writeAtUnnoted(Handle file, uint64_t offset, const void* buffer, uint32_t length) {
  if (shouldFail(callWrite)) {
    SetLastError(ERROR_ACCESS_DENIED);  // an armed fault is refused access
    return false;
  }
  std::vector<uint8_t> flippedCopy;
  buffer = bytesToWrite(offset, buffer, length, flippedCopy);
  OVERLAPPED where = at(offset);
  return writeWhole(toHandle(file), buffer, length, &where);
}

namespace {

bool moveTo(HANDLE file, uint64_t offset) {
  LARGE_INTEGER where;
  where.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, where, NULL, FILE_BEGIN) != FALSE;
}

}  // namespace

// Under Wine a ReadFile or WriteFile at an OVERLAPPED offset asks its server
// to queue the completion, once a call; a move of the position first costs
// nothing of the kind.
static bool readAtUnsharedUnnoted(Handle file, uint64_t offset, void* buffer, uint32_t length) {
  if (shouldFail(callRead)) {
    SetLastError(ERROR_ACCESS_DENIED);  // an armed fault is refused access
    return false;
  }
  DWORD done = 0;
  return moveTo(toHandle(file), offset) && ReadFile(toHandle(file), buffer, length, &done, NULL) &&
         done == length;
}

static bool writeAtUnsharedUnnoted(Handle file, uint64_t offset, const void* buffer,
                                   uint32_t length) {
  if (shouldFail(callWrite)) {
    SetLastError(ERROR_ACCESS_DENIED);  // an armed fault is refused access
    return false;
  }
  std::vector<uint8_t> flippedCopy;
  buffer = bytesToWrite(offset, buffer, length, flippedCopy);
  return moveTo(toHandle(file), offset) && writeWhole(toHandle(file), buffer, length, NULL);
}

// Windows has no copy between two open files that keeps the bytes out of
// the process: the caller reads and writes.
bool copyRange(Handle, uint64_t, Handle, uint64_t, uint32_t, uint32_t* copied) {
  *copied = 0;
  shouldFail(callCopy);
  return false;
}

void* allocateCopyBuffer(uint32_t length) {
  return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void freeCopyBuffer(void* block, uint32_t) {
  if (block != nullptr) {
    VirtualFree(block, 0, MEM_RELEASE);
  }
}

static bool setEndOfFileUnnoted(Handle file) {
  if (shouldFail(callSetEnd)) {
    SetLastError(ERROR_ACCESS_DENIED);  // an armed fault is refused access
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
  DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return pathMissing;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? pathDirectory : pathFile;
}

static bool renameFileUnnoted(const char* from, const char* to) {
  return MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING) !=
         FALSE;
}

bool removeFile(const char* path) {
  return DeleteFileW(systemPath(path).c_str()) != FALSE;
}

namespace {

// The \\?\ path of a name of the folder held open, the folder named anew
// by the system from its handle (empty when it cannot be).
std::wstring pathInFolder(Handle folder, const char* name) {
  const DWORD form = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD needed = GetFinalPathNameByHandleW(toHandle(folder), NULL, 0, form);
  if (needed == 0) {
    return std::wstring();
  }
  std::wstring text(needed, L'\0');
  DWORD length = GetFinalPathNameByHandleW(toHandle(folder), &text[0], needed, form);
  if (length == 0 || length >= needed) {
    return std::wstring();
  }
  text.resize(length);
  if (text.back() != L'\\') {
    text += L'\\';
  }
  return text + toWide(name);
}

}  // namespace

namespace {

// No sharing of deletion: the folder cannot be moved or removed while held.
HANDLE holdFolder(const wchar_t* path) {
  return CreateFileW(path, FILE_LIST_DIRECTORY | FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
}

}  // namespace

Handle openCurrentFolder() {
  return noteOpen(holdFolder(L"."), std::wstring(L"."), GENERIC_READ);
}

Handle openFolder(const char* path) {
  std::wstring wide = systemPath(path);
  Handle folder = noteOpen(holdFolder(wide.c_str()), wide, GENERIC_READ);
  // Backup semantics open a file too: it holds no names.
  BY_HANDLE_FILE_INFORMATION info;
  if (folder != invalidHandle && (!GetFileInformationByHandle(toHandle(folder), &info) ||
                                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
    CloseHandle(toHandle(folder));
    lastOpenFailure = "not found";
    return invalidHandle;
  }
  return folder;
}

void closeFolder(Handle folder) {
  closeFile(folder);
}

Handle createInFolder(Handle folder, const char* name) {
  if (shouldFail(callOpen)) {
    lastOpenFailure = "access denied";  // an armed fault is refused access
    return invalidHandle;
  }
  std::wstring path = pathInFolder(folder, name);
  if (path.empty()) {
    lastOpenFailure = "not found";
    return invalidHandle;
  }
  return noteOpen(CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL),
                  path, GENERIC_WRITE);
}

PathType pathTypeInFolder(Handle folder, const char* name) {
  // The folder's listing, which shows a link itself, one that leads
  // nowhere too.
  std::wstring path = pathInFolder(folder, name);
  WIN32_FIND_DATAW data;
  HANDLE search = path.empty() ? INVALID_HANDLE_VALUE : FindFirstFileW(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? pathMissing : pathFile;
  }
  FindClose(search);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? pathDirectory : pathFile;
}

bool canReplaceInFolder(Handle folder, const char* name) {
  PathType type = pathTypeInFolder(folder, name);
  if (type != pathFile) {
    return type == pathMissing;
  }
  // A read-only file is never replaced by a rename.
  DWORD attributes = GetFileAttributesW(pathInFolder(folder, name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    lastOpenFailure = "the file is read-only";
    return false;
  }
  // The rename opens the file it replaces for deletion: so does this.
  HANDLE held = CreateFileW(pathInFolder(folder, name).c_str(), DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
  if (held == INVALID_HANDLE_VALUE) {
    // Held, or kept; a link that leads nowhere (as Wine shows one) is replaced.
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) {
      return true;
    }
    lastOpenFailure =
        error == ERROR_SHARING_VIOLATION ? "in use by another program" : "access denied";
    return false;
  }
  CloseHandle(held);
  return true;
}

static bool renameInFolderUnnoted(Handle folder, const char* from, const char* to) {
  std::wstring source = pathInFolder(folder, from);
  std::wstring target = pathInFolder(folder, to);
  return !source.empty() && !target.empty() &&
         MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool removeInFolder(Handle folder, const char* name) {
  std::wstring path = pathInFolder(folder, name);
  return !path.empty() && DeleteFileW(path.c_str()) != FALSE;
}

void startProcess() {}

namespace {

// A path in its everyday form into the caller's buffer: its length, or the
// size that the buffer needs.
uint32_t giveText(const std::wstring& path, char* buffer, uint32_t bufferLength) {
  return giveToCaller(toUtf8(everydayForm(path).c_str()), buffer, bufferLength);
}

}  // namespace

uint32_t getCurrentDirectory(char* buffer, uint32_t bufferLength) {
  std::wstring current = currentDirectoryW();
  if (current.empty()) {
    return 0;
  }
  return giveText(current, buffer, bufferLength);
}

uint32_t fullPath(const char* path, char* buffer, uint32_t bufferLength) {
  std::wstring full = path != nullptr && *path != '\0' ? systemPath(path) : std::wstring();
  // A path that could not be made absolute keeps its relative form.
  if (!startsWith(full, L"\\\\?\\")) {
    return 0;
  }
  return giveText(full, buffer, bufferLength);
}

bool setCurrentDirectory(const char* path) {
  // Windows keeps the current directory below MAX_PATH (unless the program
  // is declared long-path aware); Wine takes a longer one but overruns its
  // own buffer with it. Longer paths are refused here, as Windows does.
  std::wstring full = path != nullptr ? systemPath(path) : std::wstring();
  if (full.empty() || everydayForm(full).size() >= MAX_PATH - 1) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return SetCurrentDirectoryW(full.c_str()) != FALSE;
}

Handle findFirst(const char* pattern, FindData* entry) {
  WIN32_FIND_DATAW data;
  std::wstring wide = systemPath(pattern);
  HANDLE search = FindFirstFileW(wide.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    noteOpen(search, wide, GENERIC_READ);
    return invalidHandle;
  }
  copyEntry(data, entry);
  return fromHandle(search);
}

bool findNext(Handle search, FindData* entry) {
  WIN32_FIND_DATAW data;
  if (!FindNextFileW(toHandle(search), &data)) {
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
  return CreateDirectoryW(systemPath(path).c_str(), NULL) ? 0 : -1;
}

bool removeDirectory(const char* path) {
  return RemoveDirectoryW(systemPath(path).c_str()) != FALSE;
}

namespace {

bool isBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

}  // namespace

std::vector<std::wstring> splitCommandLine(const wchar_t* line) {
  std::vector<std::wstring> arguments;
  const wchar_t* at = line;
  // The program: quotes only group, backslashes are its own.
  std::wstring program;
  if (*at == L'"') {
    for (++at; *at != L'\0' && *at != L'"'; ++at) {
      program += *at;
    }
    if (*at == L'"') {
      ++at;
    }
  } else {
    for (; *at != L'\0' && !isBlank(*at); ++at) {
      program += *at;
    }
  }
  arguments.push_back(program);
  while (true) {
    while (isBlank(*at)) {
      ++at;
    }
    if (*at == L'\0') {
      return arguments;
    }
    std::wstring argument;
    // 0 outside quotes, 1 inside; a run of quotes counts on, and each third
    // one of a run is a quote of the argument.
    int quotes = 0;
    while (*at != L'\0' && (quotes != 0 || !isBlank(*at))) {
      size_t backslashes = 0;
      while (at[backslashes] == L'\\') {
        ++backslashes;
      }
      if (at[backslashes] != L'"') {
        argument.append(backslashes, L'\\');
        at += backslashes;
        if (backslashes == 0) {
          argument += *at++;
        }
        continue;
      }
      argument.append(backslashes / 2, L'\\');
      at += backslashes + 1;
      if (backslashes % 2 == 1) {
        argument += L'"';
        continue;
      }
      ++quotes;
      for (; *at == L'"'; ++at) {
        if (++quotes == 3) {
          argument += L'"';
          quotes = 0;
        }
      }
      if (quotes == 2) {
        quotes = 0;
      }
    }
    arguments.push_back(argument);
  }
}

const char* const* programArguments(int* argc, char** argv) {
  const wchar_t* line = GetCommandLineW();
  if (line == NULL) {
    return argv;
  }
  std::vector<std::wstring> wide = splitCommandLine(line);
  int count = static_cast<int>(wide.size());
  const char** texts = new const char*[count + 1];
  for (int i = 0; i < count; ++i) {
    texts[i] = keep(toUtf8(wide[i].c_str()));
  }
  texts[count] = nullptr;
  *argc = count;
  return texts;
}

const char* argumentPath(const char* arg) {
  if (arg == nullptr) {
    return arg;
  }
  std::string text(arg);
  // The runtime reads \" as a quote inside the argument: "C:\patch\" ends
  // in a quote that no path can hold.
  if (!text.empty() && text.back() == '"') {
    text.back() = '\\';
  }
  // Its names as the system reads them ("game.iso " is game.iso), so that
  // the messages name the files that the run opens.
  std::wstring wide = toWide(text.c_str());
  if (!startsWith(wide, L"\\\\?\\") && !startsWith(wide, L"\\\\.\\")) {
    std::wstring trimmed = trimmedPath(wide);
    text = toUtf8(trimmed.c_str());
  }
  // A path from the root of the current drive (\games\x.iso) would lose its
  // leading separator in the path value and name a file below the current
  // directory instead: it takes the current drive (or share) in front.
  // Network paths (two separators) are left as they are.
  bool separator = text[0] == '\\' || text[0] == '/';
  bool share = separator && (text[1] == '\\' || text[1] == '/');
  if (separator && !share) {
    std::wstring root;
    std::wstring rest;
    if (splitRoot(everydayForm(currentDirectoryW()), &root, &rest)) {
      text = toUtf8(everydayForm(root + L"\\").c_str()) + text.substr(1);
    }
  }
  return text == arg ? arg : keep(text);
}

bool fromCodePage(uint32_t codePage, const char* bytes, uint32_t length, char* utf8,
                  uint32_t room) {
  if (room == 0) {
    return false;
  }
  if (length == 0) {
    *utf8 = '\0';
    return true;
  }
  int units =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), NULL, 0);
  if (units <= 0) {
    return false;
  }
  std::wstring wide(units, L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), &wide[0],
                      units);
  std::string text = toUtf8(wide.c_str(), units);
  if (text.size() >= room) {
    return false;
  }
  memcpy(utf8, text.c_str(), text.size() + 1);
  return true;
}

uint32_t ansiCodePage() {
  return GetACP();
}

uint32_t usableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    return 1;
  }
  uint32_t count = 0;
  for (; process != 0; process &= process - 1) {
    ++count;
  }
  return count > 0 ? count : 1;
}

bool reachesNetworkPaths() {
  return true;
}

bool showsLinuxPaths() {
  return false;
}

bool sameNames(const char* first, const char* second) {
  std::wstring texts[2] = {toWide(first), toWide(second)};
  if (texts[0].size() != texts[1].size())
    return false;
  // The file systems compare names in capitals, each unit on its own.
  for (std::wstring& text : texts) {
    if (!text.empty())
      LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &text[0], int(text.size()), &text[0],
                   int(text.size()));
  }
  return texts[0] == texts[1];
}

bool namesDevice(const char* path) {
  // Opened for no access, which even a file that others hold allows.
  HANDLE file = CreateFileW(systemPath(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD type = GetFileType(file);
  CloseHandle(file);
  return type != FILE_TYPE_DISK;
}

namespace {

// Whether the handle is a console, asked of the system once for each handle
// the output is on: under Wine each asking is a round trip to its server,
// and a copy prints a hundred progress lines.
bool isConsoleOutput(HANDLE output) {
  static HANDLE known = INVALID_HANDLE_VALUE;
  static bool console = false;
  if (output != known) {
    DWORD mode = 0;
    console = output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
    known = output;
  }
  return console;
}

// Whether the runtime writes the descriptor in text mode. The runtime tells
// a descriptor's mode only by setting it, so it is set back at once.
bool inTextMode(int descriptor) {
  int previous = _setmode(descriptor, _O_BINARY);
  if (previous == -1) {
    return false;
  }
  _setmode(descriptor, previous);
  return (previous & _O_BINARY) == 0;
}

// The text with each LF as CR LF, as the runtime writes a text-mode stream.
std::string withCrLf(const char* text, uint32_t length) {
  std::string lines;
  lines.reserve(length + 16);
  for (uint32_t i = 0; i < length; i++) {
    if (text[i] == '\n') {
      lines.push_back('\r');
    }
    lines.push_back(text[i]);
  }
  return lines;
}

}  // namespace

void writeOutput(const char* text, uint32_t length) {
  fflush(stdout);
  HANDLE output = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  if (isConsoleOutput(output)) {
    std::wstring wide = toWide(text, static_cast<int>(length));
    DWORD done = 0;
    WriteConsoleW(output, wide.c_str(), static_cast<DWORD>(wide.size()), &done, NULL);
    return;
  }
  // The bytes go to the handle with WriteFile: the runtime's _write asks the
  // system on every call whether the handle is a console (under Wine a round
  // trip to its server, a hundred times in a copy), and it would write a
  // stream on a device such as NUL byte by byte. The descriptor's text mode
  // still decides the bytes: LF goes out as CR LF unless it is binary.
  std::string lines;
  if (inTextMode(_fileno(stdout))) {
    lines = withCrLf(text, length);
    text = lines.data();
    length = static_cast<uint32_t>(lines.size());
  }
  while (length > 0) {
    DWORD done = 0;
    if (!WriteFile(output, text, length, &done, NULL) || done == 0) {
      return;  // a closed output ends no run
    }
    text += done;
    length -= done;
  }
}

bool inputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin))), &mode) != FALSE;
}

bool outputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))), &mode) != FALSE;
}

bool consoleClosesWithProgram() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

namespace {

bool identityOfOpen(HANDLE file, DirectoryId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    return false;
  }
  id->volume = info.dwVolumeSerialNumber;
  id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// The identity of what the path names. Attributes alone, with backup
// semantics (a directory opens only so): the open works while another holds
// the file, even without sharing, and disturbs nobody.
bool identityOf(const wchar_t* path, DirectoryId* id) {
  HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  bool known = identityOfOpen(file, id);
  CloseHandle(file);
  return known;
}

}  // namespace

bool currentDirectoryId(DirectoryId* id) {
  return identityOf(L".", id);
}

bool fileId(const char* path, DirectoryId* id) {
  return identityOf(systemPath(path).c_str(), id);
}

bool handleId(Handle file, DirectoryId* id) {
  return identityOfOpen(toHandle(file), id);
}

namespace {

// Keeps why the transfer failed (the last error cleared before it), or
// forgets the last failure when it succeeded. A read that meets the end of
// the file is short, whichever way the system tells it.
bool noteTransfer(bool done) {
  DWORD error = done ? NO_ERROR : GetLastError();
  setTransferFailure(done ? 0
                     : error == NO_ERROR || error == ERROR_HANDLE_EOF
                         ? transferShort
                         : static_cast<int32_t>(error));
  return done;
}

}  // namespace

const char* systemReason(int32_t code) {
  static std::string words;
  words = openReason(static_cast<DWORD>(code), std::wstring(), 0);
  return words.c_str();
}

bool fileSize(Handle file, uint64_t* size) {
  SetLastError(NO_ERROR);
  return noteTransfer(fileSizeUnnoted(file, size));
}

bool readFile(Handle file, void* buffer, uint32_t length) {
  SetLastError(NO_ERROR);
  return noteTransfer(readFileUnnoted(file, buffer, length));
}

bool writeFile(Handle file, const void* buffer, uint32_t length) {
  SetLastError(NO_ERROR);
  return noteTransfer(writeFileUnnoted(file, buffer, length));
}

bool readAt(Handle file, uint64_t offset, void* buffer, uint32_t length) {
  SetLastError(NO_ERROR);
  return noteTransfer(readAtUnnoted(file, offset, buffer, length));
}

bool readPieces(Handle file, uint64_t offset, const Piece* pieces, uint32_t count) {
  SetLastError(NO_ERROR);
  return noteTransfer(readPiecesUnnoted(file, offset, pieces, count));
}

bool writeAt(Handle file, uint64_t offset, const void* buffer, uint32_t length) {
  SetLastError(NO_ERROR);
  return noteTransfer(writeAtUnnoted(file, offset, buffer, length));
}

bool readAtUnshared(Handle file, uint64_t offset, void* buffer, uint32_t length) {
  SetLastError(NO_ERROR);
  return noteTransfer(readAtUnsharedUnnoted(file, offset, buffer, length));
}

bool writeAtUnshared(Handle file, uint64_t offset, const void* buffer, uint32_t length) {
  SetLastError(NO_ERROR);
  return noteTransfer(writeAtUnsharedUnnoted(file, offset, buffer, length));
}

bool setEndOfFile(Handle file) {
  SetLastError(NO_ERROR);
  return noteTransfer(setEndOfFileUnnoted(file));
}

bool renameFile(const char* from, const char* to) {
  SetLastError(NO_ERROR);
  return noteRename(noteTransfer(renameFileUnnoted(from, to)));
}

bool renameInFolder(Handle folder, const char* from, const char* to) {
  SetLastError(NO_ERROR);
  return noteRename(noteTransfer(renameInFolderUnnoted(folder, from, to)));
}

}  // namespace Platform
