// Console output: every message line is built in the shared lineBuffer,
// starting from the always-empty emptyString, and printed whole.
//
//   StringRef line = beginLine(emptyString, "Error: The file ");
//   line->append(name).append(" is not a valid PS2 ISO file.\n");
//   print(line);
//
// One line at a time: print a line before the next beginLine, and do not build
// an argument of a line with beginLine.
#ifndef CORE_CONSOLE_H_
#define CORE_CONSOLE_H_

#include "core/string.h"
#include "core/string_ref.h"

namespace Quendral {

extern String lineBuffer;   // the scratch line
extern String emptyString;  // always empty; the base of every line

// lineBuffer = base followed by text; a handle on lineBuffer.
StringRef beginLine(const String& base, const char* text);
// lineBuffer = base followed by text.
String& beginLine(const String& base, const String& text);

// Writes the text (up to its first zero byte) to standard output and flushes it.
void print(StringRef line);
void print(const String& line);
void print(const char* text);

// Flushes standard output, then reads one character from standard input
// (returns at once at the end of input). The character is ignored. On a
// console (input and output) it says so first, on a line of its own: "Press
// Enter to close."; with a console for input but the output sent to a file or
// a pipe, where nobody sees it, it returns at once.
void waitForKey();
// What waitForKey does where the program stands, for a pause that may not
// allocate (the one when memory runs out).
enum PauseKind {
  noPause,     // a console for input, the output to a file or a pipe
  quietPause,  // the input from a file or a pipe: its next character
  toldPause,   // consoles both: "Press Enter to close." first
};
PauseKind pauseKind();
extern const char pausePrompt[];  // "\nPress Enter to close."

// As print, for a console of code page 850: the text is read as UTF-8 and
// each character that the code page has (the Latin-1 letters, signs and
// marks of its table) becomes its byte, any other becomes '?'. A byte that
// starts no well-formed UTF-8 sequence is read as a Latin-1 character.
void printTranslated(StringRef line);
void printTranslated(const String& line);
void printTranslated(const char* text);

}  // namespace Quendral

#endif  // CORE_CONSOLE_H_
