#include "app/driver.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/catalogue.h"
#include "app/extractor_names.h"
#include "app/file_moves.h"
#include "app/image_refusal.h"
#include "app/image_sector_map.h"
#include "app/insertion_log.h"
#include "app/iso_file_table.h"
#include "app/lba_list.h"
#include "app/map_file.h"
#include "app/output_names.h"
#include "app/patch_file.h"
#include "app/replacement.h"
#include "app/replacement_plan.h"
#include "app/run_objects.h"
#include "app/run_proof.h"
#include "app/size_update.h"
#include "app/version.h"
#include "core/console.h"
#include "core/shown_path.h"
#include "disc/cue_sheet.h"
#include "disc/udf_reader.h"
#include "error/error_state.h"
#include "error/messages.h"
#include "platform/platform.h"

namespace Quendral {

namespace {

// A refusal of an argument: its "File" line and one sentence.
void refuseArgument(const Dir& path, Message why) {
  print(sentence(Message::fileLine, shownPath(path.pathText())));
  print(sentence(why, path.fileName().pathText()));
  waitForKey();
}

// The folder the run starts in, which receives log.txt.
bool findStartFolder(Dir& folder) {
  uint32_t needed = Platform::getCurrentDirectory(nullptr, 0);
  std::vector<char> text(needed != 0 ? needed : 1);
  uint32_t length = needed != 0 ? Platform::getCurrentDirectory(text.data(), needed) : 0;
  if (length == 0 || length >= needed) {
    print(sentence(Message::startFolderUnnamed));
    waitForKey();
    return false;
  }
  folder.assign(text.data(), directory);
  return true;
}

// The image must name a file and the host tree a folder, whatever dots their
// names hold.
bool checkArgumentKinds(const RunObjects& run) {
  if (Platform::pathType(run.imagePath.pathText().text()) == Platform::pathDirectory) {
    refuseArgument(run.imagePath, Message::imageIsFolder);
    return false;
  }
  // A folder path ends in a separator, which no file name takes.
  String hostText(run.hostRoot.pathText());
  if (hostText.getSize() > 1 && hostText.charAt(hostText.getSize() - 1) == '\\')
    hostText.setLength(hostText.getSize() - 1);
  if (Platform::pathType(hostText.text()) == Platform::pathFile) {
    Dir shown(hostText, file);
    refuseArgument(shown, Message::hostTreeIsFile);
    return false;
  }
  return true;
}

bool endsWithCue(const String& path) {
  uint32_t size = path.getSize();
  if (size < 4 || path.charAt(size - 4) != '.')
    return false;
  const char* tail = path.text() + size - 3;
  return (tail[0] | 0x20) == 'c' && (tail[1] | 0x20) == 'u' && (tail[2] | 0x20) == 'e';
}

// Opens the image for the run: a cue sheet's first data track, or the image
// file itself, whose sectors tell their form.
bool openImage(RunObjects& run) {
  const String& path = run.imagePath.pathText();
  bool readOnly = run.options.checkOnly;  // a check writes nothing
  if (!endsWithCue(path)) {
    if (run.image.open(path.text(), readOnly))
      return true;
    if (!run.image.rawOfNoMode())
      return checkError();
    refuseNotPlayStation(run.imagePath, sentence(Message::rawModeFinding));
    return false;
  }
  CueTrack track;
  String problem;
  if (!readCueSheet(path.text(), &track, &problem)) {
    print(sentence(Message::fileLine, shownPath(path)));
    print(problem);
    waitForKey();
    return false;
  }
  if (run.image.openTrack(track.binPath.text(), track.form, track.startByte, track.endByte,
                          readOnly))
    return true;
  printFileReport();
  print(sentence(Message::cueSheetNamesFile, run.imagePath.fileName().pathText()));
  waitForKey();
  return false;
}

// The last component of the program's path, whatever dots it holds.
const char* programName(const char* path) {
  const char* name = path;
  for (const char* at = path; *at != 0; at++) {
    if (*at == '\\' || *at == '/')
      name = at + 1;
  }
  return name;
}

// The one sentence of a network path on a system that has none.
bool refuseNetworkPaths(const std::vector<const char*>& positional) {
  if (Platform::reachesNetworkPaths())
    return false;
  for (size_t i = 1; i < positional.size() && i <= 2; ++i) {
    if (Dir(positional[i], false, detect).hasNetworkRoot()) {
      print(sentence(Message::networkPath, String(positional[i])));
      waitForKey();
      return true;
    }
  }
  return false;
}

// Files dropped on the program arrive in the order Explorer chooses: when
// the first argument is a folder and the second a file, the file is the image
// and the folder the host tree.
void orderByKind(const char*& image, const char*& host) {
  if (Platform::pathType(image) == Platform::pathDirectory &&
      Platform::pathType(host) == Platform::pathFile)
    std::swap(image, host);
}

void printHelp(const char* programPath) {
  print(sentence(Message::helpCommandLine, String(programName(programPath))));
  print(sentence(Message::help));
}

// Windows programs answer /? with their help; on Linux it is a path.
bool isWindowsHelp(const char* arg) {
#ifdef _WIN32
  return std::strcmp(arg, "/?") == 0;
#else
  (void)arg;
  return false;
#endif
}

enum ParseOutcome { parsedRun, parsedDone, parsedRefused };

ParseOutcome refuseOption(const char* arg, Message why, std::vector<const char*>& positional) {
  static const char* const names[] = {"ISO_to_modify", "ISO_files_path"};
  print(sentence(why, String(arg)));
  printUsage(1, positional.data(), 2, names);
  return parsedRefused;
}

// The option of `--name=value` or `--name`: the text before its '='.
std::string optionName(const char* arg) {
  const char* equals = std::strchr(arg, '=');
  return equals == nullptr ? std::string(arg) : std::string(arg, size_t(equals - arg));
}

// A name of a C header: FILE.h (or .hh, .hpp, .hxx), in any case.
bool namesHeader(const String& path) {
  std::string text = path.text();
  // A name with a separator at its end is a folder's: the checks of the
  // outputs' places refuse it, with the folder named.
  while (!text.empty() && (text.back() == '\\' || text.back() == '/'))
    text.pop_back();
  size_t dot = text.rfind('.');
  if (dot == std::string::npos || text.find_first_of("\\/", dot) != std::string::npos)
    return false;
  std::string extension = text.substr(dot + 1);
  for (char& c : extension)
    c = char(c | 0x20);
  return extension == "h" || extension == "hh" || extension == "hpp" || extension == "hxx";
}

// The last option that took the next argument as its value, and that
// value: when too few arguments are left, the user may have meant it as one.
const char* valueOption = nullptr;
const char* valueTaken = nullptr;

// Takes the value of `--name=value` or `--name value` (the next argument: i
// moves past it) into `value`; false when there is none or it is empty.
bool takeValue(int argc, const char* const* argv, int& i, const char* name, String& value) {
  const char* arg = argv[i];
  size_t length = std::strlen(name);
  bool separate = arg[length] != '=';
  const char* text = !separate ? arg + length + 1 : ++i < argc ? argv[i] : "";
  if (separate && i < argc) {
    valueOption = name;
    valueTaken = text;
  }
  value.assign(text);
  return text[0] != 0;
}

bool isOption(const char* arg, const char* name) {
  size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 && (arg[length] == 0 || arg[length] == '=');
}

enum GrowthOption { notGrowthOption, growthOptionTaken, growthValueMissing, growthOptionRepeated };

// takeValue for an option that takes one value: false with *repeated set
// when it already has one.
bool takeOnlyValue(int argc, const char* const* argv, int& i, const char* name, String& value,
                   bool* repeated) {
  *repeated = value.getSize() != 0;
  return !*repeated && takeValue(argc, argv, i, name, value);
}

// The options of growth, relocation and the run's map and report.
GrowthOption parseGrowthOption(int argc, const char* const* argv, int& i, RunOptions& options) {
  const char* arg = argv[i];
  GrowthOptions& growth = options.growth;
  bool valued = true;
  bool repeated = false;
  if (std::strcmp(arg, "--relocate") == 0) {
    growth.relocateAll = true;
  } else if (std::strncmp(arg, "--relocate=", 11) == 0) {
    growth.relocatePaths.push_back(String(arg + 11));
    valued = arg[11] != 0;
  } else if (isOption(arg, "--donor")) {
    valued = takeOnlyValue(argc, argv, i, "--donor", growth.donorPath, &repeated);
  } else if (isOption(arg, "--report")) {
    valued = takeOnlyValue(argc, argv, i, "--report", growth.reportName, &repeated);
  } else if (isOption(arg, "--map")) {
    valued = takeOnlyValue(argc, argv, i, "--map", growth.mapPath, &repeated);
    growth.mapPath.assign(Platform::argumentPath(growth.mapPath.text()));
  } else {
    return notGrowthOption;
  }
  // Moving a file gives it a new size in its records: sizes follow the host files.
  if (std::strncmp(arg, "--relocate", 10) == 0 || isOption(arg, "--donor"))
    options.updateSizes = true;
  return repeated ? growthOptionRepeated : valued ? growthOptionTaken : growthValueMissing;
}

// Takes the options out of the arguments; the others are left in
// `positional`, after the program's name.
ParseOutcome parseArguments(int argc, const char* const* argv, RunOptions& options,
                            std::vector<const char*>& positional) {
  positional.push_back(argc > 0 ? argv[0] : "");
  valueOption = nullptr;  // of these arguments only, not of an earlier call's
  valueTaken = nullptr;
  bool optionsEnded = false;
  const char* afterRelocate = nullptr;  // the argument right after a bare --relocate
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (!optionsEnded && std::strcmp(arg, "--relocate") == 0 && i + 1 < argc)
      afterRelocate = argv[i + 1];
    if (!optionsEnded && isWindowsHelp(arg)) {
      printHelp(positional[0]);
      return parsedDone;
    } else if (optionsEnded || arg[0] != '-') {
      positional.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(arg, "-u") == 0 || std::strcmp(arg, "--update-sizes") == 0) {
      options.updateSizes = true;
    } else if (std::strcmp(arg, "-n") == 0 || std::strcmp(arg, "--check") == 0) {
      options.checkOnly = true;
    } else if (GrowthOption growth = parseGrowthOption(argc, argv, i, options)) {
      if (growth == growthOptionRepeated)
        return refuseOption(optionName(arg).c_str(), Message::optionRepeated, positional);
      if (growth == growthValueMissing)
        return refuseOption(arg, Message::optionNeedsValue, positional);
    } else if (isOption(arg, "--lba-list") || isOption(arg, "--lba-header")) {
      bool list = isOption(arg, "--lba-list");
      const char* name = list ? "--lba-list" : "--lba-header";
      bool repeated = false;
      if (!takeOnlyValue(argc, argv, i, name, list ? options.lbaList : options.lbaHeader,
                         &repeated))
        return repeated ? refuseOption(name, Message::optionRepeated, positional)
                        : refuseOption(arg, Message::optionNeedsFileName, positional);
    } else if (isOption(arg, "--patch")) {
      bool repeated = false;
      if (!takeOnlyValue(argc, argv, i, "--patch", options.patchPath, &repeated))
        return refuseOption("--patch",
                            repeated ? Message::optionRepeated : Message::optionNeedsPatchName,
                            positional);
      options.patchPath.assign(Platform::argumentPath(options.patchPath.text()));
    } else if (std::strcmp(arg, "--patch-undo") == 0) {
      options.patchUndo = true;
    } else if (std::strcmp(arg, "--hash") == 0) {
      options.hash = true;
    } else if (std::strcmp(arg, "--verify") == 0) {
      options.verify = true;
    } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      printHelp(positional[0]);
      return parsedDone;
    } else if (std::strcmp(arg, "--version") == 0) {
      print(beginLine(emptyString, programVersion)->append("\n"));
      return parsedDone;
    } else {
      return refuseOption(arg, Message::optionUnknown, positional);
    }
  }
  if (options.patchUndo && !namesPpf(options.patchPath))
    return refuseOption("--patch-undo", Message::optionNeedsPpf, positional);
  if (options.lbaHeader.getSize() != 0 && !namesHeader(options.lbaHeader))
    return refuseOption("--lba-header", Message::optionNeedsHeader, positional);
  // --relocate PATH ISO_to_modify ISO_files_path: PATH is taken for the image.
  if (positional.size() > 3 && afterRelocate == positional[1])
    return refuseOption(afterRelocate, Message::relocateTakesEquals, positional);
  return parsedRun;
}

}  // namespace

bool printUsage(int argc, const char* const* argv, uint32_t expected, const char* const* names) {
  if (argc > 0 && expected < uint32_t(argc))
    return false;
  Dir program(argc > 0 ? argv[0] : "", false, detect);
  Dir name = program.fileName();
  print(sentence(Message::usage, name.pathText()));
  for (uint32_t i = 0; i < expected; i++) {
    print(sentence(Message::usageArgument, String(names[i])));
  }
  waitForKey();
  return true;
}

int runDiscgraft(int argc, const char* const* argv) {
  Platform::startProcess();
  stopOnFailedNew();
  static const char* const names[] = {"ISO_to_modify", "ISO_files_path"};
  RunOptions options;
  std::vector<const char*> positional;
  ParseOutcome parsed = parseArguments(argc, argv, options, positional);
  if (parsed != parsedRun)
    return parsed == parsedDone ? 0 : 1;
  if (refuseNetworkPaths(positional))
    return 1;
  // Too few arguments, and an option took one that names a file or folder.
  if (positional.size() <= 2 && valueOption != nullptr &&
      Platform::pathType(Platform::argumentPath(valueTaken)) != Platform::pathMissing)
    print(sentence(Message::optionTookArgumentHint, String(valueOption), String(valueTaken)));
  if (printUsage(int(positional.size()), positional.data(), 2, names))
    return 1;
  for (int i = 1; i <= 2; i++) {
    if (positional[i][0] == 0) {
      refuseOption(names[i - 1], Message::argumentEmpty, positional);
      return 1;
    }
  }

  const char* imageArg = Platform::argumentPath(positional[1]);
  const char* hostArg = Platform::argumentPath(positional[2]);
  orderByKind(imageArg, hostArg);
  RunObjects run(imageArg, hostArg);
  run.options = options;
  static DirLevel dirStack[dirStackSlots];
  memset(dirStack, 0, sizeof dirStack);
  print(sentence(Message::banner));

  if (!findStartFolder(run.logFolder) || !checkArgumentKinds(run))
    return 1;
  if (!openImage(run) || !checkOutputNames(run))
    return 1;
  IsoFileTable table;
  SizeRecords sizes;
  bool updating = run.options.updateSizes;
  // Who owns each sector: for the room after a file, and for the picture.
  bool picturing = run.options.growth.mapPath.getSize() != 0;
  CatalogueLayout layout;
  if (!scanCatalogue(run, dirStack, table, &sizes.joliet, updating, &layout))
    return 1;
  if (updating && !readUdfRecords(run, sizes))
    return 1;
  if (!updating && picturing && hasUdfBridge(run.image))
    scanUdf(run.image, sizes.udf);  // a picture only: what a damaged bridge gives is drawn
  if (picturing && !prepareMapFile(run))
    return 1;
  // Every run knows the image's structures, which no host byte may overwrite;
  // without -u a UDF bridge that cannot be read whole is only left out (a
  // picture draws what it gives).
  UdfScan mappedUdf;
  bool mappedWhole = false;
  if (!updating && !picturing && hasUdfBridge(run.image)) {
    scanUdf(run.image, mappedUdf);
    mappedWhole = mappedUdf.result == udfComplete;
  }
  const UdfScan* udfOfMap = updating      ? (sizes.hasUdf ? &sizes.udf : nullptr)
                            : picturing   ? (sizes.udf.areas.empty() ? nullptr : &sizes.udf)
                            : mappedWhole ? &mappedUdf
                                          : nullptr;
  buildSectorMap(run.image.sectorCount(), table, layout, sizes.joliet, udfOfMap, run.sectorMap);
  run.sectorMapMade = true;
  if (updating)
    indexRecords(table, sizes);
  ExtractorNames otherNames;
  // The UDF names as far as the bridge could be read, whole or not.
  otherNames.learnFrom(table, sizes.joliet,
                       updating    ? (sizes.hasUdf ? &sizes.udf : nullptr)
                       : picturing ? &sizes.udf
                                   : &mappedUdf);
  ReplacementPlan plan;
  if (!planReplacement(run, table, updating ? &sizes : nullptr, otherNames, plan))
    return 1;
  const UdfScan* udf = sizes.hasUdf || !sizes.udf.areas.empty() ? &sizes.udf : nullptr;
  if (!checkMoves(run, sizes))
    return 1;
  LbaLists lists;
  if (!lists.prepare(run, table))
    return 1;
  RunProof proof(run);
  if (run.options.checkOnly) {
    printMoves(run);
    // The patch's file is made and removed: a check tells whether the run could.
    if (!proof.prepare() || (run.options.hash && !proof.showChecksums()))
      return 1;
    if (picturing && !writeMapFile(run, table, udf, plan))
      return 1;
    return lists.save(table) ? 0 : 1;
  }
  if (!proof.prepare())
    return 1;
  if (updating && !prepareMoves(run, table, plan, sizes))
    return 1;
  if (!replaceFiles(run, table, plan))
    return 1;
  if (updating && (!updateSizes(run, table, plan, sizes) || !finishMoves(run, sizes)))
    return 1;
  if (!run.image.finishWrites()) {
    checkError();  // a raw write still under way failed: never left to the close
    return 1;
  }
  if (!proof.conclude(dirStack, table, plan))
    return 1;
  // The outputs of a run that succeeded, log.txt last.
  if ((picturing && !writeMapFile(run, table, udf, plan)) || (updating && !writeReport(run)) ||
      !lists.save(table) || !writeInsertionLog(run, table)) {
    proof.abandon();
    return 1;
  }
  return 0;
}

}  // namespace Quendral
