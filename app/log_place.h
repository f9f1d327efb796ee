#ifndef DISCGRAFT_APP_LOG_PLACE_H
#define DISCGRAFT_APP_LOG_PLACE_H

#include <cstdint>

#include "core/string.h"
#include "platform/platform.h"

namespace Quendral {

// Where log.txt goes, made ready before the image is touched: the folder the
// run started in, held open, and the new log's file created in it, the first
// free name of log.txt.tmp, log.txt.tmp1 ... log.txt.tmp99 (an earlier run
// may have left one; a link holding a name is never followed). The log is
// written through what was opened and then takes the name log.txt; a place
// that was never used is removed when the object goes.
class LogPlace {
 public:
  static const char logName[];

  LogPlace();
  ~LogPlace();

  enum Outcome { ready, noFolder, noFile, noRoom, logIsFolder, logHeld };
  // Opens the current folder and creates the new log's file there, with
  // `room` bytes written in it: the disk holds them for the log, which
  // then only overwrites them.
  Outcome prepare(uint32_t room);
  // Writes the text (at most the room) into the new log's file, cut to its
  // length, which then replaces log.txt. False when either fails (the new
  // file is removed).
  bool save(const String& text);
  // Removes the new log's file and lets the folder go.
  void release();

 private:
  LogPlace(const LogPlace&);
  LogPlace& operator=(const LogPlace&);

  Platform::Handle folder;
  Platform::Handle file;
  String temporary;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_LOG_PLACE_H
