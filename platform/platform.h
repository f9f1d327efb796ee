// The system calls that the file classes and the directory walker need,
// behind one small interface. platform-win32.cpp calls the Win32 API;
// platform-posix.cpp gives the same effects on Linux, where the system's
// Windows paths are mapped onto the Linux tree with the root shown as the
// drive Z: (Z:\home\a is /home/a).
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <stdint.h>

namespace Platform {

// An open file or an open directory search.
typedef intptr_t Handle;
const Handle invalidHandle = -1;

// Every open but openReadShared is exclusive: while a file is open nobody
// else can open it, and an open of a file that someone else holds fails.
enum OpenMode {
  openRead,         // read an existing file
  openWriteKeep,    // write; an existing file keeps its bytes, a missing one is created
  openWriteCreate,  // write; the file is created or emptied
  openResize,       // write an existing file (to set its length)
  openReadWrite,    // read and write an existing file; never created
  openReadShared,   // read an existing file that others may be reading too (none writing)
  openWriteNew      // write a file made by this open: it fails when the name exists, even as a link
};

// invalidHandle on failure. A directory cannot be opened as a file.
Handle openFile(const char* path, OpenMode mode);
// The file's length in bytes.
bool fileSize(Handle file, uint64_t* size);
// Sets the position from the start of the file; a position past the end is
// accepted (a write there extends the file).
bool setPosition(Handle file, uint64_t offset);
// Read or write all `length` bytes at the position, or fail.
bool readFile(Handle file, void* buffer, uint32_t length);
bool writeFile(Handle file, const void* buffer, uint32_t length);
// Read or write all `length` bytes at `offset` from the start of the file,
// in one call where the system can, or fail. The position afterwards is
// undefined (a later readFile or writeFile must set it first).
bool readAt(Handle file, uint64_t offset, void* buffer, uint32_t length);
bool writeAt(Handle file, uint64_t offset, const void* buffer, uint32_t length);
// Copies `length` bytes of `from` at fromOffset over the bytes of `to` at
// toOffset inside the system, without bringing them into the process. True
// when every byte is copied; false when the system cannot (another file
// system, no support, a failure, fewer bytes), with *copied the bytes it did
// copy: the caller copies the rest itself. On Windows it never can.
bool copyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t toOffset, uint32_t length,
               uint32_t* copied);
// Cuts or extends the file to the position.
bool setEndOfFile(Handle file);
void closeFile(Handle file);
// True when the open file is an ordinary file of a disk, not a device, a
// pipe or a console.
bool isOrdinaryFile(Handle file);

// What a path names, links followed.
enum PathType { pathMissing, pathFile, pathDirectory };
PathType pathType(const char* path);
// Gives the file `from` the name `to`, replacing what `to` names (a link
// itself, never the file it leads to).
bool renameFile(const char* from, const char* to);
bool removeFile(const char* path);

// Sets the process up before anything else runs: a closed standard output
// must end no run.
void startProcess();

// The current directory as an absolute path with backslashes: its length
// without the terminating zero; when the buffer is too small, the size it
// needs (with the zero) and the buffer is left untouched; 0 on failure (on
// Linux also when a name of the path holds a backslash, which a path of the
// system cannot carry).
uint32_t getCurrentDirectory(char* buffer, uint32_t bufferLength);
bool setCurrentDirectory(const char* path);

// One entry of a directory search.
struct FindData {
  bool isDirectory;
  char name[260];
};

// Opens a search and gives its first entry; invalidHandle when the
// directory cannot be listed. With "*" it lists the current directory.
Handle findFirst(const char* pattern, FindData* entry);
// The next entry; false when there is none.
bool findNext(Handle search, FindData* entry);
void findClose(Handle search);

// Creates one directory; 0 on success.
int makeDirectory(const char* path);

// A command-line argument in the form of the system's paths.
const char* argumentPath(const char* arg);

// What tells directories apart whatever path leads to them (a link, a
// junction): the volume and the directory's index on it.
struct DirectoryId {
  uint64_t volume;
  uint64_t index;
};

// The identity of the current directory; false when it cannot be had.
bool currentDirectoryId(DirectoryId* id);

}  // namespace Platform

#endif  // PLATFORM_PLATFORM_H
