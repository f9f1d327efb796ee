// The interactive choice of a file: the files that a directory walk finds
// are listed on the console, numbered from 1, and the user enters the
// number of the one to open. FileBin and FileTxt read the chosen file whole
// (their chooseFile, defined here with it).
#ifndef FILES_FILE_CHOICE_H_
#define FILES_FILE_CHOICE_H_

#include <vector>

#include "files/dir.h"

namespace Quendral {

// Lists the files of a walk of dirText (null: the current directory; see
// WalkState::step for pattern) as "n : path below dirText" lines, then asks
// "\nWhat is the file to open ?\nEnter number (0 : none): " until a line of
// standard input holds 0 or the number of a listed file. True: `chosen` is
// the file's absolute path, the one listed (a file that is gone since, or
// one that came in between, changes nothing: opening it tells). False with
// code -1 (nothing more to tell): the entry was 0, or standard input ended. False with code 4:
// dirText cannot be walked (nothing is asked). The walk is a walk of its own: no object's walk
// state is touched.
bool chooseListedFile(const char* pattern, const char* dirText, Dir& chosen);

// The two steps of chooseListedFile. listFiles prints the lines and keeps
// the absolute path of every listed file (false with code 4 when dirText
// cannot be walked); pickListedFile asks for the number and gives that
// file's path as it was listed, so that the file opened afterwards is the
// one the user read on the screen.
bool listFiles(const char* pattern, const char* dirText, std::vector<Dir>& listed);
bool pickListedFile(const std::vector<Dir>& listed, Dir& chosen);

}  // namespace Quendral

#endif  // FILES_FILE_CHOICE_H_
