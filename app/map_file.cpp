/*
 * Checks the place for the map, turns the replacement plan into one mark for each table entry and
 * saves the drawn SVG. prepareMapFile must succeed first: it sets up run.mapPlace, which
 * writeMapFile fills and names.
 */
#include "app/map_file.h"

#include <string>

#include "app/output_file.h"
#include "app/sector_map_svg.h"
#include "core/console.h"
#include "error/error_state.h"
#include "error/messages.h"
#include "files/path_parts.h"
#include "platform/platform.h"

namespace Quendral {

bool prepareMapFile(RunObjects& run) {
  Dir path(run.options.growth.mapPath, file);
  Message problem = Message::count;  // none
  if (Platform::pathType(path.pathText().text()) == Platform::pathDirectory) {
    problem = Message::mapIsFolder;
  } else {
    Dir folder(path);
    // A path without a folder leaves an empty text here, and the folder test is skipped.
    folder.removeFileName();
    const String& folderText = folder.pathText();
    if (folderText.getSize() != 0 &&
        Platform::pathType(folderText.text()) != Platform::pathDirectory)
      problem = Message::mapFolderMissing;
  }
  if (problem == Message::count)
    return prepareOutput(run.mapPlace, path.pathText());
  // A folder's path, which ends in its separator, is named as the folder.
  String named =
      lastName(path.pathText()).getSize() == 0 ? folderOf(path.pathText()) : path.pathText();
  print(sentence(Message::fileLine, named));
  print(sentence(problem, lastName(named)));
  waitForKey();
  return false;
}

std::vector<uint8_t> planMarks(const IsoFileTable& table, const ReplacementPlan& plan) {
  std::vector<uint8_t> marks(table.getCount(), fileUntouched);
  for (const PlannedFile& planned : plan) {
    for (size_t t = 0; t < planned.targets.size(); t++) {
      uint8_t mark = fileReplaced;
      // A relocated file is marked moved even if it also grows; a target with no element in moves
      // stays marked replaced.
      if (t < planned.moves.size() && planned.moves[t].relocated)
        mark = fileMoved;
      else if (t < planned.moves.size() && planned.moves[t].grows)
        mark = fileGrown;
      // One target can stand for several table entries, which get the same mark; if two targets
      // share an entry, the later one wins.
      for (uint32_t index : planned.targets[t])
        marks[index] = mark;
    }
  }
  return marks;
}

bool writeMapFile(RunObjects& run, const IsoFileTable& table, const UdfScan* udf,
                  const ReplacementPlan& plan) {
  String title("Sectors of ");
  title.append(run.imagePath.fileName().pathText());
  std::string svg = drawSectorMap(run.sectorMap, table, udf, planMarks(table, plan), title);
  // saveOutput takes a 32-bit length, to which the cast would cut a larger size, so such a text is
  // refused and the place given up.
  if (svg.size() >= 0xFFFFFFFFu) {
    setFileError(FileError::cannotWrite, run.mapPlace.finalPath().text());
    run.mapPlace.discard();
    return checkError();
  }
  return saveOutput(run.mapPlace, svg.data(), uint32_t(svg.size()));
}

}  // namespace Quendral
