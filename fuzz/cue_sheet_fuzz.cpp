// libFuzzer target: arbitrary bytes as the text of a cue sheet. A sheet is
// read or refused with one sentence; a track it finds starts no later than
// it ends.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "disc/cue_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Quendral::CueTrack track;
  Quendral::String problem;
  const char* text = reinterpret_cast<const char*>(data);
  bool read = Quendral::parseCueSheet(text, static_cast<uint32_t>(size), "/fuzz/disc.cue", &track,
                                      &problem);
  if (read && track.endByte != Quendral::toEndOfFile && track.endByte < track.startByte) {
    fprintf(stderr, "the track ends before it starts\n");
    abort();
  }
  if (!read && problem.getSize() == 0) {
    fprintf(stderr, "a refusal without a sentence\n");
    abort();
  }
  return 0;
}
