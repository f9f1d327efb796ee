// Hints of the plan: one line after a problem that leads to its fix. A hint
// never changes a verdict.
#ifndef DISCGRAFT_APP_HINTS_H
#define DISCGRAFT_APP_HINTS_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/iso_file_table.h"
#include "app/run_objects.h"
#include "core/string.h"
#include "platform/platform.h"

namespace Quendral {

// For a file too big without -u: "Hint: with -u (--update-sizes) this file
// may take up to <room> B." when the end of its last sector holds the host
// file; otherwise where a check with -u would look for more room (nothing
// for an empty record or a host file of 4 GiB or more).
String updateSizesHint(uint64_t room, uint64_t hostSize);

// "(without -u the image keeps recording <recorded> B)", after a check's
// "shrinks".
String keptSizeNote(uint64_t recorded);

// The Levenshtein distance of two names with a swap of two neighbours
// counting as one edit; any distance above `limit` gives limit + 1.
uint32_t nameDistance(const std::string& a, const std::string& b, uint32_t limit);

// Watches the host files of a plan for the signs of a wrong host folder, and
// finds near names of the image for the host paths it lacks.
class PlanHints {
 public:
  // Before the walk: the image's identity is taken while the current
  // folder is the one the run started in.
  PlanHints(const RunObjects& run, const IsoFileTable& table);

  // A host file found in the image.
  void noteFound() { looked++; }
  // A host file whose path below the host root names no image file: a hint
  // of a near name of the same image folder, or the empty text.
  String noteMissing(const String& relativePath, const String& hostPath);
  // After the walk: when most host files are missing, the hint of the
  // folder that seems to hold the image's files, or of the image lying in
  // the host tree; otherwise the empty text.
  String folderHint(const RunObjects& run) const;

 private:
  // The image files by their folder's key (the key up to its last
  // separator), made at the first near-name search.
  void indexFolders();
  String nearName(const std::string& key);
  // The folder as the user would type it: below the start folder, relative
  // to it; in the system's form, without its last separator.
  String shownFolder(const RunObjects& run, const std::string& absolute) const;

  const IsoFileTable& table;
  uint32_t looked;
  std::vector<std::string> missing;
  std::string hostRoot;  // the host root's absolute text, ending in a separator
  bool imageKnown;
  Platform::DirectoryId imageId;
  bool imageInTree;
  bool indexed;
  std::unordered_map<std::string, std::vector<uint32_t>> folders;
  uint64_t budget;  // name comparisons left for near-name searches
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_HINTS_H
