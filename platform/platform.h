// The system calls that the file classes and the directory walker need,
// behind one small interface. platform-win32.cpp calls the Win32 API;
// platform-posix.cpp gives the same effects on Linux, where the system's
// Windows paths are mapped onto the Linux tree with the root shown as the
// drive Z: (Z:\home\a is /home/a).
//
// Every path and name is UTF-8 text. On Windows the layer hands the system's
// wide functions the \\?\ form of the absolute path (\\?\C:\..., or
// \\?\UNC\server\share\...), so that paths of any length the system allows
// work and no name (AUX, NUL.BIN) is taken for a device.
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <stdint.h>

#ifdef _WIN32
#include <string>
#include <vector>
#endif

namespace Platform {

// An open file or an open directory search.
typedef intptr_t Handle;
const Handle invalidHandle = -1;

// Every open but openReadShared is exclusive: while a file is open nobody
// else can open it, and an open of a file that someone else holds fails.
// openReadShared lets others read, write and delete the file meanwhile (an
// editor keeps its file open for writing): only a holder that shares no
// reading keeps it closed.
enum OpenMode {
  openRead,         // read an existing file
  openWriteKeep,    // write; an existing file keeps its bytes, a missing one is created
  openWriteCreate,  // write; the file is created or emptied
  openResize,       // write an existing file (to set its length)
  openReadWrite,    // read and write an existing file; never created
  openReadShared,   // read an existing file that others may be reading or writing too
  openWriteNew      // write a file made by this open: it fails when the name exists, even as a link
};

// invalidHandle on failure. A directory cannot be opened as a file.
Handle openFile(const char* path, OpenMode mode);
// Why the last openFile (or createInFolder, openFolder, openCurrentFolder) that failed did, as the
// "Reason:" line of a report says it: "not found", "in use by another program", "the file is
// read-only", "access denied", or else the system's own words; empty once an open succeeds.
const char* openFailure();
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
// readAt and writeAt for a handle that no other thread uses meanwhile, in the
// system's fastest way: on Windows the position is set, then the bytes read
// or written (a ReadFile at an offset costs Wine one more round trip to its
// server); on Linux readAt and writeAt themselves.
bool readAtUnshared(Handle file, uint64_t offset, void* buffer, uint32_t length);
bool writeAtUnshared(Handle file, uint64_t offset, const void* buffer, uint32_t length);
// Reads the consecutive bytes at `offset` into the pieces in order, each
// filled before the next (one system call on Linux), or fails.
struct Piece {
  void* bytes;
  uint32_t length;
};
bool readPieces(Handle file, uint64_t offset, const Piece* pieces, uint32_t count);
// Copies `length` bytes of `from` at fromOffset over the bytes of `to` at
// toOffset inside the system, without bringing them into the process. True
// when every byte is copied; false when the system cannot (another file
// system, no support, a failure, fewer bytes), with *copied the bytes it did
// copy: the caller copies the rest itself. On Windows it never can.
bool copyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t toOffset, uint32_t length,
               uint32_t* copied);
// Memory for the chunks of a copy: `length` bytes on pages of their own,
// taken from the system at once rather than at the first touch of each page
// (Linux: a buffer of 1 MiB or more on a huge page where the system gives
// one, so that reading into it and writing from it costs no fault and few
// address translations). Null when there is no memory. freeCopyBuffer takes
// the same length.
void* allocateCopyBuffer(uint32_t length);
void freeCopyBuffer(void* block, uint32_t length);
// Cuts or extends the file to the position.
bool setEndOfFile(Handle file);

// Why the last fileSize, readFile, writeFile, readAt, writeAt (or its
// Unshared form), readPieces, setEndOfFile, renameFile or renameInFolder of
// this thread failed: 0 when
// it succeeded, else the system's code (errno, GetLastError), or
// transferShort when it moved fewer bytes than asked and the system gave
// no error (a read that met the end of the file).
const int32_t transferShort = -1;
int32_t transferFailure();
// Gives this thread the failure of another thread's transfer, for the
// report the caller makes of it.
void setTransferFailure(int32_t code);
// A system's code of transferFailure() in the words of openFailure ("access
// denied", or else the system's own, such as "disk full"); the text lasts
// until the next call.
const char* systemReason(int32_t code);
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

// A folder held open: files are made, named and removed in it by their
// names alone, whatever becomes of the folder's path meanwhile (Windows
// keeps the folder from being moved or removed while it is held).
Handle openCurrentFolder();
// The folder the path names, held open as the current one; on failure
// openFailure() tells why (a path that names no folder is not found).
Handle openFolder(const char* path);
void closeFolder(Handle folder);
// A new file of the folder, opened for writing as openWriteNew does: it
// fails when the name exists, even as a link, which is never followed.
Handle createInFolder(Handle folder, const char* name);
// What the name of the folder is: a link itself, not what it leads to.
PathType pathTypeInFolder(Handle folder, const char* name);
// Whether a rename within the folder could give a file this name now: the
// name is free, or a file or link holds it that nobody keeps from being
// replaced (Windows: it is not read-only, and no process holds it without
// sharing its deletion). When not, openFailure() tells why.
bool canReplaceInFolder(Handle folder, const char* name);
bool renameInFolder(Handle folder, const char* from, const char* to);
bool removeInFolder(Handle folder, const char* name);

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
// The absolute form of a path, a relative one taken from the current
// directory (of its drive): "." and ".." resolved on the text, as Windows
// does, backslash separators. Whether it exists is not looked at. Its
// length, or the size it needs, as getCurrentDirectory gives; 0 when it
// cannot be made (an empty path, the current directory cannot be read; on
// Linux another drive than Z: or a network path).
uint32_t fullPath(const char* path, char* buffer, uint32_t bufferLength);

// The longest name a directory entry can have, in UTF-8 bytes: 255 UTF-16
// units of up to three bytes each.
const uint32_t nameLimit = 765;

// One entry of a directory search.
struct FindData {
  bool isDirectory;
  char name[nameLimit + 1];
};

// Opens a search and gives its first entry; invalidHandle when the
// directory cannot be listed (openFailure() tells why). With "*" it lists the current directory,
// with C:\dir\* the directory at that path, whatever its length.
Handle findFirst(const char* pattern, FindData* entry);
// The next entry; false when there is none.
bool findNext(Handle search, FindData* entry);
void findClose(Handle search);

// Creates one directory; 0 on success.
int makeDirectory(const char* path);
// Removes one empty directory (one just made, when what needed it failed).
bool removeDirectory(const char* path);

// The program's arguments as UTF-8 texts, kept for the whole run: on
// Windows read again from the wide command line (whatever the code page),
// on Linux argv itself. argc receives their count.
const char* const* programArguments(int* argc, char** argv);

#ifdef _WIN32
// The wide command line split into its arguments by the rules of the
// system's CommandLineToArgvW (without loading SHELL32 for it): the first
// argument, the program, ends at the first space or tab outside quotes and
// keeps its backslashes; in the others 2n backslashes before a quote are n
// and the quote opens or closes a quoted part, 2n + 1 are n and a quote, and
// backslashes before anything else stay. Inside quotes, "" is one quote that
// also ends the quoted part.
std::vector<std::wstring> splitCommandLine(const wchar_t* line);
#endif

// A command-line argument in the form of the system's paths. On Windows an
// argument whose last character is a '"' had a trailing backslash before
// its closing quote ("C:\patch\" arrives as C:\patch"): it gets it back.
const char* argumentPath(const char* arg);

// Text written in a code page (932, 1252, ...) as UTF-8 into utf8, which
// holds room bytes (three for each byte of the text, and one for the
// terminating zero, are always enough): false when the bytes are no text of
// that code page or the system cannot read it.
bool fromCodePage(uint32_t codePage, const char* bytes, uint32_t length, char* utf8, uint32_t room);
// The code page of the system's ANSI texts (Windows: 1252 in western
// Europe, 932 in Japan); 0 on Linux, whose names are bytes.
uint32_t ansiCodePage();

// The processors that this process may run on (a pinned process: those it
// is pinned to; on Linux no more than its control groups' quota of
// processor time covers); at least 1.
uint32_t usableProcessors();

// Whether the system reaches network paths (\\server\share\..., \\?\...).
bool reachesNetworkPaths();

// Whether two paths (or names) are one to the system's file names: on
// Windows letter case aside (as its file systems fold it), on Linux byte for
// byte.
bool sameNames(const char* first, const char* second);

// Whether the system's users write Linux paths (/home/a, a/b) rather than
// the Windows form the program speaks (Z:\home\a, a\b): messages show
// paths in their form.
bool showsLinuxPaths();

// Whether the path names something that is neither a file of a disk nor a
// directory (a device, a FIFO, a socket), links followed.
bool namesDevice(const char* path);

// Writes the text to standard output and flushes it. A console shows every
// character (Windows: written as UTF-16); anything else receives the bytes.
void writeOutput(const char* text, uint32_t length);

// Whether standard input, and standard output, is a console (on Linux a
// terminal): a person may be typing and reading there.
bool inputIsConsole();
bool outputIsConsole();

// Whether the console window goes when the program ends: the program is the
// only process on it, as when it was started from Explorer. False without a
// console and on Linux.
bool consoleClosesWithProgram();

// What tells directories apart whatever path leads to them (a link, a
// junction): the volume and the directory's index on it.
struct DirectoryId {
  uint64_t volume;
  uint64_t index;
};

inline bool sameId(const DirectoryId& first, const DirectoryId& second) {
  return first.volume == second.volume && first.index == second.index;
}

// The identity of the current directory; false when it cannot be had.
bool currentDirectoryId(DirectoryId* id);
// The identity of the file (or directory) that path names, the same for
// every text that leads to it; false when it cannot be had (no such file).
bool fileId(const char* path, DirectoryId* id);
// The identity of the open file, as fileId tells it for a path that leads to
// it.
bool handleId(Handle file, DirectoryId* id);

}  // namespace Platform

#endif  // PLATFORM_PLATFORM_H
