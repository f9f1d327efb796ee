// A cue sheet: the text file that lays out the tracks of a disc dumped as
// raw sectors. The program works on its first data track only; the other
// tracks, audio ones included, are left as they are.
#ifndef DISCGRAFT_DISC_CUE_SHEET_H
#define DISCGRAFT_DISC_CUE_SHEET_H

#include <cstdint>

#include "core/string.h"
#include "disc/sector_layout.h"

namespace Quendral {

// The end of a track that runs to the end of its file.
const uint64_t toEndOfFile = UINT64_MAX;

// The first data track of a cue sheet.
struct CueTrack {
  String binPath;      // its file, a system path (a relative name taken from the cue's folder)
  SectorForm form;     // rawMode1 or rawMode2
  uint64_t startByte;  // where its INDEX 01 lies in the file
  uint64_t endByte;    // where the next track of the same file starts (its pregap, INDEX 00,
                       // where it has one), or toEndOfFile
};

// Reads the cue sheet at cuePath (a system path) and finds its first data
// track. On failure `problem` receives one sentence starting with "Error: "
// that names the cue sheet by its file name.
bool readCueSheet(const char* cuePath, CueTrack* track, String* problem);

// The same from the cue sheet's text, already read (cuePath gives the folder
// and the name of the sheet).
bool parseCueSheet(const char* text, uint32_t length, const char* cuePath, CueTrack* track,
                   String* problem);

}  // namespace Quendral

#endif  // DISCGRAFT_DISC_CUE_SHEET_H
