// The platform layer on Linux. The system works with Windows paths; here the
// Linux tree is the drive Z: (Z:\home\a is /home/a), paths are translated
// on the way in and out, and the Windows behaviour that the file classes
// rely on is rebuilt: exclusive opens, directories that cannot be opened as
// files, directory listings in a stable, case-folded order.
#define _FILE_OFFSET_BITS 64

#include "platform/platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/caller_buffer.h"
#include "platform/cgroup_quota-posix.h"
#include "platform/faults.h"
#include "platform/transfer_failure.h"

namespace Platform {

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

namespace {

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The Linux path of a system path: the drive Z: is the Linux root, any
// other drive does not exist; backslashes become slashes.
bool toLocalPath(const char* path, std::string* local) {
  if (path == nullptr) {
    errno = ENOENT;
    return false;
  }
  // No network: \\server\share\... and \\?\... name nothing here.
  bool separator = path[0] == '\\' || path[0] == '/';
  if (separator && path[1] == '\\') {
    errno = ENOENT;
    return false;
  }
  const char* rest = path;
  if (isLetter(path[0]) && path[1] == ':') {
    if (upper(path[0]) != 'Z') {
      errno = ENOENT;
      return false;
    }
    rest = path + 2;
    if (*rest == '\0') {
      rest = ".";  // the drive alone: its current directory
    }
  }
  local->assign(rest);
  for (char& c : *local) {
    if (c == '\\') {
      c = '/';
    }
  }
  return true;
}

int toDescriptor(Handle file) {
  return static_cast<int>(file);
}

// Only what Windows would open as a file: no directory, and nothing that
// could block a read or a write forever.
bool isOpenable(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    errno = EACCES;
    return false;
  }
  return true;
}

// Of the status flags that can change, the files are opened with
// O_NONBLOCK alone: clearing them all clears it.
bool clearNonBlocking(int fd) {
  return fcntl(fd, F_SETFL, 0) != -1;
}

// Where a Linux path is reached from: a directory and a name in it for the
// *at() calls. A path of PATH_MAX bytes or more, which the system refuses
// whole, is reached by opening its directories a stretch at a time.
struct Reached {
  int dir = AT_FDCWD;
  std::string name;
  Reached() = default;
  Reached(const Reached&) = delete;
  Reached& operator=(const Reached&) = delete;
  ~Reached() {
    if (dir >= 0) {
      close(dir);
    }
  }
};

bool reach(const std::string& local, Reached* at) {
  size_t start = 0;
  while (local.size() - start >= PATH_MAX) {
    size_t cut = local.rfind('/', start + PATH_MAX - 1);
    if (cut == std::string::npos || cut <= start) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string stretch = local.substr(start, cut - start);
    int next = openat(at->dir, stretch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) {
      return false;
    }
    if (at->dir >= 0) {
      close(at->dir);
    }
    at->dir = next;
    start = cut + 1;
  }
  at->name = start < local.size() ? local.substr(start) : ".";
  return true;
}

// toLocalPath() and reach() in one.
bool reachPath(const char* path, Reached* at) {
  std::string local;
  return toLocalPath(path, &local) && reach(local, at);
}

}  // namespace

namespace {

std::string lastOpenFailure;

bool writes(OpenMode mode) {
  return mode != openRead && mode != openReadShared;
}

// The reason of a failed open from errno. Refused for writing a file that
// can be read, or on a file system mounted read-only, the file is read-only.
std::string openReason(int error, const char* path, OpenMode mode) {
  std::string local;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "not found";
    case EWOULDBLOCK:
    case ETXTBSY:
    case EBUSY:
      return "in use by another program";
    case EROFS:
      return "the file is read-only";
    case EISDIR:  // Windows refuses a folder opened as a file so
      return "access denied";
    case EACCES:
    case EPERM:
      if (writes(mode) && path != nullptr && toLocalPath(path, &local) &&
          access(local.c_str(), R_OK) == 0) {
        return "the file is read-only";
      }
      return "access denied";
    default:
      break;
  }
  std::string words = strerror(error);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z' &&
      (words.size() == 1 || words[1] < 'A' || words[1] > 'Z')) {
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  }
  return words;
}

Handle openOnce(const char* path, OpenMode mode);

}  // namespace

const char* openFailure() {
  return lastOpenFailure.c_str();
}

namespace {

// Keeps the reason of an open that failed (errno set to 0 before it), or
// forgets the last one when it succeeded.
Handle noteOpen(Handle file, const char* path, OpenMode mode) {
  if (file == invalidHandle) {
    int error = errno != 0 ? errno : EACCES;  // an armed fault is refused access
    lastOpenFailure = openReason(error, path, mode);
    errno = error;
  } else {
    lastOpenFailure.clear();
  }
  return file;
}

}  // namespace

Handle openFile(const char* path, OpenMode mode) {
  errno = 0;
  return noteOpen(shouldFail(callOpen) ? invalidHandle : openOnce(path, mode), path, mode);
}

namespace {

Handle openOnce(const char* path, OpenMode mode) {
  Reached at;
  if (!reachPath(path, &at)) {
    return invalidHandle;
  }
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case openRead:
      flags |= O_RDONLY;
      break;
    case openWriteKeep:
    case openWriteCreate:
      // No O_TRUNC: the file is emptied only once the lock is held.
      flags |= O_WRONLY | O_CREAT;
      break;
    case openResize:
      flags |= O_WRONLY;
      break;
    case openReadWrite:
      flags |= O_RDWR;
      break;
    case openReadShared:
      flags |= O_RDONLY;
      break;
    case openWriteNew:
      // O_EXCL: an existing name fails, a link included (it is never followed).
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
  }
  int fd = openat(at.dir, at.name.c_str(), flags, 0666);
  if (fd < 0) {
    return invalidHandle;
  }
  // Windows' share mode 0: the open fails while anyone else holds the file;
  // read sharing: while nobody holds it exclusively.
  int lock = mode == openReadShared ? LOCK_SH : LOCK_EX;
  bool ready = isOpenable(fd) && flock(fd, lock | LOCK_NB) == 0 &&
               (mode != openWriteCreate || ftruncate(fd, 0) == 0) && clearNonBlocking(fd);
  if (!ready) {
    int saved = errno;
    close(fd);
    errno = saved;
    return invalidHandle;
  }
  return fd;
}

}  // namespace

static bool fileSizeUnnoted(Handle file, uint64_t* size) {
  struct stat st;
  if (fstat(toDescriptor(file), &st) != 0) {
    return false;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool setPosition(Handle file, uint64_t offset) {
  if (shouldFail(callPosition)) {
    return false;
  }
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return false;
  }
  return lseek(toDescriptor(file), static_cast<off_t>(offset), SEEK_SET) != -1;
}

static bool readFileUnnoted(Handle file, void* buffer, uint32_t length) {
  if (shouldFail(callRead)) {
    errno = EACCES;  // an armed fault is refused access
    return false;
  }
  char* at = static_cast<char*>(buffer);
  uint32_t left = length;
  while (left > 0) {
    ssize_t done = read(toDescriptor(file), at, left);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;  // an error, or the end of the file before `length` bytes
    }
    at += done;
    left -= static_cast<uint32_t>(done);
  }
  return true;
}

static bool writeFileUnnoted(Handle file, const void* buffer, uint32_t length) {
  if (shouldFail(callWrite)) {
    errno = EACCES;  // an armed fault is refused access
    return false;
  }
  const char* at = static_cast<const char*>(buffer);
  uint32_t left = length;
  while (left > 0) {
    ssize_t done = write(toDescriptor(file), at, left);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;
    }
    at += done;
    left -= static_cast<uint32_t>(done);
  }
  return true;
}

static bool readAtUnnoted(Handle file, uint64_t offset, void* buffer, uint32_t length) {
  if (shouldFail(callRead)) {
    errno = EACCES;  // an armed fault is refused access
    return false;
  }
  char* at = static_cast<char*>(buffer);
  uint32_t left = length;
  while (left > 0) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
      errno = EINVAL;
      return false;
    }
    ssize_t done = pread(toDescriptor(file), at, left, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;  // an error, or the end of the file before `length` bytes
    }
    at += done;
    offset += static_cast<uint64_t>(done);
    left -= static_cast<uint32_t>(done);
  }
  return true;
}

bool readAtUnshared(Handle file, uint64_t offset, void* buffer, uint32_t length) {
  return readAt(file, offset, buffer, length);
}

bool writeAtUnshared(Handle file, uint64_t offset, const void* buffer, uint32_t length) {
  return writeAt(file, offset, buffer, length);
}

// preadv of up to IOV_MAX pieces a call; a short read goes on from the
// byte where it stopped.
static bool readPiecesUnnoted(Handle file, uint64_t offset, const Piece* pieces, uint32_t count) {
  if (shouldFail(callRead)) {
    errno = EACCES;  // an armed fault is refused access
    return false;
  }
  const uint32_t most = IOV_MAX < 1024 ? IOV_MAX : 1024;
  struct iovec vectors[1024];
  uint32_t next = 0;    // the first piece not yet read whole
  uint32_t within = 0;  // its bytes already read
  for (;;) {
    while (next < count && pieces[next].length == within) {
      ++next;
      within = 0;
    }
    if (next == count) {
      return true;
    }
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
      errno = EINVAL;
      return false;
    }
    uint32_t n = 0;
    for (; n < most && next + n < count; ++n) {
      uint32_t skip = n == 0 ? within : 0;
      vectors[n].iov_base = static_cast<char*>(pieces[next + n].bytes) + skip;
      vectors[n].iov_len = pieces[next + n].length - skip;
    }
    ssize_t done =
        preadv(toDescriptor(file), vectors, static_cast<int>(n), static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;  // an error, or the end of the file before the last piece
    }
    offset += static_cast<uint64_t>(done);
    uint64_t left = static_cast<uint64_t>(done);
    while (next < count && left >= pieces[next].length - within) {
      left -= pieces[next].length - within;
      within = 0;
      ++next;
    }
    within += static_cast<uint32_t>(left);
  }
}

static bool writeAtUnnoted(Handle file, uint64_t offset, const void* buffer, uint32_t length) {
  if (shouldFail(callWrite)) {
    errno = EACCES;  // an armed fault is refused access
    return false;
  }
  std::vector<uint8_t> flippedCopy;
  buffer = bytesToWrite(offset, buffer, length, flippedCopy);
  const char* at = static_cast<const char*>(buffer);
  uint32_t left = length;
  while (left > 0) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
      errno = EINVAL;
      return false;
    }
    ssize_t done = pwrite(toDescriptor(file), at, left, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;
    }
    at += done;
    offset += static_cast<uint64_t>(done);
    left -= static_cast<uint32_t>(done);
  }
  return true;
}

// copy_file_range: the page cache copies the bytes once, where a read and a
// write copy them twice. Whatever it refuses (EXDEV, EOPNOTSUPP, ENOSYS,
// EINVAL, an I/O error) or leaves short goes back to the caller.
bool copyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t toOffset, uint32_t length,
               uint32_t* copied) {
  *copied = 0;
  if (shouldFail(callCopy)) {
    return false;
  }
  if (fromOffset > static_cast<uint64_t>(INT64_MAX) ||
      toOffset > static_cast<uint64_t>(INT64_MAX)) {
    return false;
  }
  off_t in = static_cast<off_t>(fromOffset);
  off_t out = static_cast<off_t>(toOffset);
  while (*copied < length) {
    ssize_t done =
        copy_file_range(toDescriptor(from), &in, toDescriptor(to), &out, length - *copied, 0);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;
    }
    *copied += static_cast<uint32_t>(done);
  }
  return true;
}

namespace {

const size_t hugePage = size_t(2) << 20;
const size_t smallPage = 4096;

// A buffer of half a huge page or more lies on whole huge pages; a smaller
// one (all the host files are short) on whole small pages.
bool onHugePages(uint32_t length) {
  return length >= hugePage / 2;
}

size_t copyBufferSpan(uint32_t length) {
  size_t page = onHugePages(length) ? hugePage : smallPage;
  size_t span = (size_t(length) + page - 1) / page * page;
  return span == 0 ? page : span;
}

}  // namespace

// A long buffer is a mapping of whole huge pages, aligned to one: the system
// may back it with huge pages (with transparent huge pages on madvise or
// always). Either way its pages are taken in one call (MADV_POPULATE_WRITE,
// Linux 5.14; before, at the first touch).
void* allocateCopyBuffer(uint32_t length) {
  size_t span = copyBufferSpan(length);
  size_t slack = onHugePages(length) ? hugePage : 0;
  void* mapped =
      mmap(nullptr, span + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    return nullptr;
  }
  uintptr_t first = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = first;
  if (slack != 0) {
    aligned = (first + hugePage - 1) / hugePage * hugePage;
    if (aligned > first) {
      munmap(mapped, aligned - first);
    }
    if (first + slack > aligned) {
      munmap(reinterpret_cast<void*>(aligned + span), first + slack - aligned);
    }
  }
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  if (slack != 0) {
    madvise(block, span, MADV_HUGEPAGE);
  }
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(block, span, MADV_POPULATE_WRITE);
#endif
  return block;
}

void freeCopyBuffer(void* block, uint32_t length) {
  if (block != nullptr) {
    munmap(block, copyBufferSpan(length));
  }
}

static bool setEndOfFileUnnoted(Handle file) {
  if (shouldFail(callSetEnd)) {
    errno = EACCES;  // an armed fault is refused access
    return false;
  }
  off_t position = lseek(toDescriptor(file), 0, SEEK_CUR);
  return position != -1 && ftruncate(toDescriptor(file), position) == 0;
}

void closeFile(Handle file) {
  if (file != invalidHandle) {
    close(toDescriptor(file));
  }
}

bool isOrdinaryFile(Handle file) {
  struct stat st;
  return fstat(toDescriptor(file), &st) == 0 && S_ISREG(st.st_mode);
}

PathType pathType(const char* path) {
  Reached at;
  struct stat st;
  if (!reachPath(path, &at) || fstatat(at.dir, at.name.c_str(), &st, 0) != 0) {
    return pathMissing;
  }
  return S_ISDIR(st.st_mode) ? pathDirectory : pathFile;
}

static bool renameFileUnnoted(const char* from, const char* to) {
  Reached atFrom;
  Reached atTo;
  return reachPath(from, &atFrom) && reachPath(to, &atTo) &&
         renameat(atFrom.dir, atFrom.name.c_str(), atTo.dir, atTo.name.c_str()) == 0;
}

bool removeFile(const char* path) {
  Reached at;
  return reachPath(path, &at) && unlinkat(at.dir, at.name.c_str(), 0) == 0;
}

Handle openCurrentFolder() {
  errno = 0;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return noteOpen(fd < 0 ? invalidHandle : fd, nullptr, openRead);
}

Handle openFolder(const char* path) {
  errno = 0;
  Reached at;
  int fd = -1;
  if (reachPath(path, &at)) {
    fd = openat(at.dir, at.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  return noteOpen(fd < 0 ? invalidHandle : fd, nullptr, openRead);
}

void closeFolder(Handle folder) {
  closeFile(folder);
}

namespace {

Handle createOnce(Handle folder, const char* name) {
  int fd = openat(toDescriptor(folder), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    fd = -1;
  }
  return fd < 0 ? invalidHandle : fd;
}

}  // namespace

Handle createInFolder(Handle folder, const char* name) {
  errno = 0;
  return noteOpen(shouldFail(callOpen) ? invalidHandle : createOnce(folder, name), nullptr,
                  openWriteNew);
}

PathType pathTypeInFolder(Handle folder, const char* name) {
  struct stat st;
  if (fstatat(toDescriptor(folder), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? pathMissing : pathFile;
  }
  return S_ISDIR(st.st_mode) ? pathDirectory : pathFile;
}

bool canReplaceInFolder(Handle folder, const char* name) {
  return pathTypeInFolder(folder, name) != pathDirectory;
}

static bool renameInFolderUnnoted(Handle folder, const char* from, const char* to) {
  int fd = toDescriptor(folder);
  return renameat(fd, from, fd, to) == 0;
}

bool removeInFolder(Handle folder, const char* name) {
  return unlinkat(toDescriptor(folder), name, 0) == 0;
}

void startProcess() {
  // A write to a pipe whose reader has gone fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
}

namespace {

// The Linux current directory; false when it cannot be read or a name of it
// holds a backslash, which no path of the system can carry.
bool currentLocal(std::string* local) {
  char* current = getcwd(nullptr, 0);
  if (current == nullptr) {
    return false;
  }
  local->assign(current);
  free(current);
  if (local->find('\\') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  return true;
}

// An absolute Linux path as a system path (Z:\...) into the caller's
// buffer: its length, or the size that the buffer needs.
uint32_t giveText(const std::string& local, char* buffer, uint32_t bufferLength) {
  std::string text = "Z:" + local;
  for (char& c : text) {
    if (c == '/') {
      c = '\\';
    }
  }
  return giveToCaller(text, buffer, bufferLength);
}

}  // namespace

uint32_t getCurrentDirectory(char* buffer, uint32_t bufferLength) {
  std::string local;
  if (!currentLocal(&local)) {
    return 0;
  }
  return giveText(local, buffer, bufferLength);
}

uint32_t fullPath(const char* path, char* buffer, uint32_t bufferLength) {
  std::string local;
  if (path == nullptr || *path == '\0' || !toLocalPath(path, &local)) {
    return 0;
  }
  if (local[0] != '/') {
    std::string current;
    if (!currentLocal(&current)) {
      return 0;
    }
    local = current + "/" + local;
  }
  // "." and ".." on the text; ".." at the root stays at the root.
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < local.size()) {
    size_t next = local.find('/', at);
    if (next == std::string::npos) {
      next = local.size();
    }
    std::string part = local.substr(at, next - at);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::string full;
  for (const std::string& part : parts) {
    full += "/" + part;
  }
  return giveText(full.empty() ? "/" : full, buffer, bufferLength);
}

bool setCurrentDirectory(const char* path) {
  std::string local;
  return toLocalPath(path, &local) && chdir(local.c_str()) == 0;
}

namespace {

// One open search: the whole listing, read at its start.
struct Search {
  bool open;
  std::vector<FindData> entries;
  size_t next;
};

// The table that the search handles index. It is never destroyed, so that
// searches can still be closed while the program's own objects are being
// destroyed at exit.
std::vector<Search>& searches() {
  static std::vector<Search>* table = new std::vector<Search>();
  return *table;
}

Search* findSearch(Handle search) {
  std::vector<Search>& table = searches();
  if (search < 0 || static_cast<size_t>(search) >= table.size() || !table[search].open) {
    return nullptr;
  }
  return &table[search];
}

// Windows wildcards: '*' any run of characters, '?' one character, letters
// A to Z equal to a to z. "*" and "*.*" take every name.
bool matches(const char* pattern, const char* name) {
  if (strcmp(pattern, "*") == 0 || strcmp(pattern, "*.*") == 0) {
    return true;
  }
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern != '\0' && upper(*pattern) == upper(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') {
    ++pattern;
  }
  return *pattern == '\0';
}

int rank(const char* name) {
  if (strcmp(name, ".") == 0) {
    return 0;
  }
  return strcmp(name, "..") == 0 ? 1 : 2;
}

// The order in which NTFS lists a directory: "." and "..", then the names
// compared with a to z taken as capitals. Names that differ only in case
// (possible on Linux) keep a fixed order by their bytes.
bool listedBefore(const FindData& a, const FindData& b) {
  int rankA = rank(a.name);
  int rankB = rank(b.name);
  if (rankA != rankB) {
    return rankA < rankB;
  }
  for (size_t i = 0;; ++i) {
    unsigned char ca = static_cast<unsigned char>(upper(a.name[i]));
    unsigned char cb = static_cast<unsigned char>(upper(b.name[i]));
    if (ca != cb) {
      return ca < cb;
    }
    if (ca == '\0') {
      break;
    }
  }
  return strcmp(a.name, b.name) < 0;
}

// Reads the entries of `directory` whose names match `pattern`.
bool readListing(const std::string& directory, const char* pattern,
                 std::vector<FindData>* entries) {
  Reached at;
  if (!reach(directory, &at)) {
    return false;
  }
  int fd = openat(at.dir, at.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
  if (listing == nullptr) {
    if (fd >= 0) {
      close(fd);
    }
    return false;
  }
  while (struct dirent* found = readdir(listing)) {
    if (!matches(pattern, found->d_name)) {
      continue;
    }
    FindData entry;
    strncpy(entry.name, found->d_name, sizeof(entry.name) - 1);
    entry.name[sizeof(entry.name) - 1] = '\0';
    // Following links: a link to a directory is a directory.
    struct stat st;
    entry.isDirectory = fstatat(dirfd(listing), found->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    entries->push_back(entry);
  }
  closedir(listing);
  return true;
}

}  // namespace

Handle findFirst(const char* pattern, FindData* entry) {
  std::string local;
  if (!toLocalPath(pattern, &local)) {
    return invalidHandle;
  }
  std::string directory = ".";
  std::string namePattern = local;
  size_t slash = local.rfind('/');
  if (slash != std::string::npos) {
    directory = local.substr(0, slash == 0 ? 1 : slash);
    namePattern = local.substr(slash + 1);
  }
  std::vector<FindData> entries;
  errno = 0;
  if (!readListing(directory, namePattern.c_str(), &entries)) {
    noteOpen(invalidHandle, nullptr, openRead);
    return invalidHandle;
  }
  if (entries.empty()) {
    return invalidHandle;
  }
  std::sort(entries.begin(), entries.end(), listedBefore);

  std::vector<Search>& table = searches();
  size_t slot = 0;
  while (slot < table.size() && table[slot].open) {
    ++slot;
  }
  if (slot == table.size()) {
    table.push_back(Search());
  }
  Search& search = table[slot];
  search.open = true;
  search.entries.swap(entries);
  search.next = 1;
  *entry = search.entries[0];
  return static_cast<Handle>(slot);
}

bool findNext(Handle search, FindData* entry) {
  Search* open = findSearch(search);
  if (open == nullptr || open->next >= open->entries.size()) {
    return false;
  }
  *entry = open->entries[open->next++];
  return true;
}

void findClose(Handle search) {
  Search* open = findSearch(search);
  if (open != nullptr) {
    open->open = false;
    std::vector<FindData>().swap(open->entries);
  }
}

int makeDirectory(const char* path) {
  Reached at;
  if (!reachPath(path, &at)) {
    return -1;
  }
  return mkdirat(at.dir, at.name.c_str(), 0777);
}

bool removeDirectory(const char* path) {
  Reached at;
  return reachPath(path, &at) && unlinkat(at.dir, at.name.c_str(), AT_REMOVEDIR) == 0;
}

const char* const* programArguments(int* argc, char** argv) {
  (void)argc;
  return argv;
}

const char* argumentPath(const char* arg) {
  if (arg == nullptr || arg[0] != '/') {
    return arg;
  }
  // Kept for the whole run (and never destroyed: see searches()).
  static std::deque<std::string>* texts = new std::deque<std::string>();
  texts->push_back(std::string("Z:") + arg);
  return texts->back().c_str();
}

// glibc's converters read the code pages by their Windows names.
bool fromCodePage(uint32_t codePage, const char* bytes, uint32_t length, char* utf8,
                  uint32_t room) {
  if (room == 0) {
    return false;
  }
  std::string name = "CP" + std::to_string(codePage);
  iconv_t converter = iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  char* in = const_cast<char*>(bytes);
  size_t inLeft = length;
  char* out = utf8;
  size_t outLeft = room - 1;
  bool read = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
              iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1) &&
              inLeft == 0;
  iconv_close(converter);
  *out = '\0';
  return read;
}

uint32_t ansiCodePage() {
  return 0;
}

uint32_t usableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  int count = CPU_COUNT(&set);
  uint32_t usable = count > 0 ? uint32_t(count) : 1;
  uint32_t quota = cgroupProcessorQuotaOfProcess();
  return quota != 0 && quota < usable ? quota : usable;
}

bool reachesNetworkPaths() {
  return false;
}

bool showsLinuxPaths() {
  return true;
}

bool sameNames(const char* first, const char* second) {
  return strcmp(first, second) == 0;
}

bool namesDevice(const char* path) {
  Reached at;
  struct stat st;
  return reachPath(path, &at) && fstatat(at.dir, at.name.c_str(), &st, 0) == 0 &&
         !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void writeOutput(const char* text, uint32_t length) {
  fwrite(text, 1, length, stdout);
  fflush(stdout);
}

bool inputIsConsole() {
  return isatty(STDIN_FILENO) == 1;
}

bool outputIsConsole() {
  return isatty(STDOUT_FILENO) == 1;
}

bool consoleClosesWithProgram() {
  return false;
}

bool currentDirectoryId(DirectoryId* id) {
  struct stat st;
  if (stat(".", &st) != 0) {
    return false;
  }
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool fileId(const char* path, DirectoryId* id) {
  Reached at;
  struct stat st;
  if (!reachPath(path, &at) || fstatat(at.dir, at.name.c_str(), &st, 0) != 0) {
    return false;
  }
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool handleId(Handle file, DirectoryId* id) {
  struct stat st;
  if (fstat(toDescriptor(file), &st) != 0) {
    return false;
  }
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  return true;
}

namespace {

// Keeps why the transfer failed (errno set to 0 before it), or forgets the
// last failure when it succeeded.
bool noteTransfer(bool done) {
  setTransferFailure(done ? 0 : errno != 0 ? errno : transferShort);
  return done;
}

}  // namespace

const char* systemReason(int32_t code) {
  static std::string words;
  words = openReason(code, nullptr, openRead);
  return words.c_str();
}

bool fileSize(Handle file, uint64_t* size) {
  errno = 0;
  return noteTransfer(fileSizeUnnoted(file, size));
}

bool readFile(Handle file, void* buffer, uint32_t length) {
  errno = 0;
  return noteTransfer(readFileUnnoted(file, buffer, length));
}

bool writeFile(Handle file, const void* buffer, uint32_t length) {
  errno = 0;
  return noteTransfer(writeFileUnnoted(file, buffer, length));
}

bool readAt(Handle file, uint64_t offset, void* buffer, uint32_t length) {
  errno = 0;
  return noteTransfer(readAtUnnoted(file, offset, buffer, length));
}

bool readPieces(Handle file, uint64_t offset, const Piece* pieces, uint32_t count) {
  errno = 0;
  return noteTransfer(readPiecesUnnoted(file, offset, pieces, count));
}

bool writeAt(Handle file, uint64_t offset, const void* buffer, uint32_t length) {
  errno = 0;
  return noteTransfer(writeAtUnnoted(file, offset, buffer, length));
}

bool setEndOfFile(Handle file) {
  errno = 0;
  return noteTransfer(setEndOfFileUnnoted(file));
}

bool renameFile(const char* from, const char* to) {
  errno = 0;
  return noteRename(noteTransfer(renameFileUnnoted(from, to)));
}

bool renameInFolder(Handle folder, const char* from, const char* to) {
  errno = 0;
  return noteRename(noteTransfer(renameInFolderUnnoted(folder, from, to)));
}

}  // namespace Platform
