// The sentences the program shows its user, each under one name, and the
// one function that fills a sentence with its arguments.
//
//   print(sentence(Message::fileNotInImage, shown, image));
//
// A text names its arguments by number, {1} to {6}; the table says how many
// it takes, and a call gives exactly that many (a build with its tests stops
// on a call that does not).
#ifndef DISCGRAFT_ERROR_MESSAGES_H
#define DISCGRAFT_ERROR_MESSAGES_H

#include <cstdint>

#include "core/string.h"

namespace Quendral {

enum class Message : uint16_t {
  // The class library's reports (error/error_state).
  fileLine,
  fileCannotOpen,
  fileReason,
  bufferPositionTooHigh,
  copyWithoutFile,
  dirMissing,
  fileCannotResize,
  fileCannotRead,
  readPositionTooHigh,
  readTooLong,
  notATextFile,
  fileCannotWrite,
  writePositionTooHigh,
  unknownError,
  argumentLines,
  argumentMissing,
  tooManyArguments,
  intRangeReversed,
  uintRangeReversed,
  doubleRangeReversed,
  notACharNumber,
  notAShortNumber,
  notALongNumber,
  notAnUnsignedNumber,
  notAFloatNumber,
  charOutOfRange,
  shortOutOfRange,
  longOutOfRange,
  unsignedOutOfRange,
  floatOutOfRange,
  textDiffers,
  numberDiffers,
  notAPsdFile,
  bitsNotEight,
  colorModeWrong,
  imageBufferTooSmall,
  notRleOrRaw,
  psdLayerMissing,
  layerOfIndexedPsd,
  notATimFile,
  psdChannelMissing,
  paletteMismatch,
  channelSizeMismatch,
  readEndedEarly,
  writeTakenInPart,

  // The plan of a run (app/replacement_plan) and its check.
  checkHeading,
  verdictLine,
  verdictSizes,
  allWouldBeInserted,
  oneWouldBeInserted,
  someWouldBeInserted,
  verdictFolderUnreadable,
  verdictFolderTooDeep,
  verdictNameNotAComponent,
  verdictLinkToNothing,
  verdictCannotBeOpened,
  verdictDevice,
  verdictCannotBeRead,
  verdictImageUnreadable,
  verdictTooBig,
  verdictShorterThanExtents,
  verdictPastImageEnd,
  verdictUnwritableSectors,
  verdictForm2Sectors,
  verdictOverStructure,
  verdictUdfCannotTakeSize,
  verdictSizeUnwritable,
  verdictSameSize,
  verdictShrinks,
  verdictGrows,
  verdictNamesTwoFiles,
  verdictRelocateUnused,
  verdictLeftOut,
  verdictReplacedByOutput,
  verdictNotInImage,
  verdictReplacedAlready,
  verdictSharesData,
  verdictLogIsFolder,
  verdictNoRoomForLog,
  verdictLogHeld,
  verdictLogNotCreated,
  folderUnreadable,
  folderTooDeep,
  nameNotAComponent,
  linkToNothing,
  deviceNotFile,
  fileTooBig,
  fileSizeLine,
  isoSpaceLine,
  shorterThanExtents,
  extentsBeforeLastLine,
  dataPastImageEnd,
  sectorNotWritable,
  inForm2Sectors,
  sectorOfStructure,
  udfCannotTakeSize,
  sizeInUnwritableSector,
  faultNoSync,
  faultOtherMode,
  faultForm2,
  otherNameNote,
  namesTwoFiles,
  relocateUnused,
  systemFileReason,
  leftOutLine,
  runLogReason,
  runReportReason,
  hostFileIsOutput,
  logIsFolder,
  logDiskFull,
  logHeld,
  logFolderNotWritable,
  fileNotInImage,
  replacedAlready,
  sharesData,

  // The driver (app/driver): the arguments, the options and the help.
  startFolderUnnamed,
  imageIsFolder,
  hostTreeIsFile,
  cueSheetNamesFile,
  networkPath,
  helpCommandLine,
  optionNeedsValue,
  optionNeedsFileName,
  optionNeedsPatchName,
  optionUnknown,
  optionNeedsPpf,
  optionRepeated,
  optionNeedsHeader,
  argumentEmpty,
  relocateTakesEquals,
  optionTookArgumentHint,
  usage,
  usageArgument,
  banner,
  help,

  // The room of a host file that grows or moves (app/room_finder).
  placeOfOneSector,
  placeOfSectors,
  donorNotInImage,
  donorInExtents,
  donorReplaced,
  donorRefused,
  donorFileName,
  stopAtUnclaimedBytes,
  stopAtVolumeEnd,
  stopAtOwner,
  movedIntoDonor,
  moved,
  grown,
  gaveItsEnd,
  verdictGrowsIntoOne,
  verdictGrowsInto,
  afterEmptyFile,
  afterUdfRecord,
  afterRecordSize,
  afterFreeSectors,
  relocateHint,
  cannotMoveEmptyFile,
  cannotMoveExtents,
  cannotMoveNoRun,
  cannotMoveNoRunNorDonor,
  verdictMovesTo,
  verdictMovesFromDonor,

  // The read-back of --verify (app/verification).
  sectorDamagedBefore,
  sectorDamagedAfter,
  moreSectorsDamagedBefore,
  lengthReadBack,
  jolietTree,
  primaryTree,
  udfFileEntry,
  fileGoneFromTree,
  fileReadsBackOtherwise,

  // The hints after a problem of the plan (app/hints).
  checkGrowthHint,
  updateSizesHint,
  keptSizeNote,
  didYouMeanHint,
  filesUnderFolderHint,
  imageInHostFolderHint,

  // The catalogue of the image (app/catalogue).
  directoryPastImageEnd,
  noMemoryForCatalogue,
  directoriesTooDeep,

  // The files a run writes, each under a name of its own (app/output_names).
  outputsShareFile,
  outputNamesNewFile,
  outputIsImage,
  outputIsImageOptionHint,
  outputIsImageNameHint,
  outputInHostFolder,
  reportNameNotAName,
  reportNameHint,

  // The proof of a run: --patch, --hash and --verify (app/run_proof).
  patchNamesFolder,
  imageReadProgress,
  verifiedFile,
  verifiedFiles,
  verifiedSector,
  verifiedSectors,
  verifiedDamagedBefore,
  imageBeforeRun,
  imageAfterRun,
  imageChecksums,
  ppfPatchWritten,
  vcdiffPatchWritten,

  // The map, the sizes, the copy, the refused image and the moves

  // (app/map_file, size_update, replacement, image_refusal, file_moves).
  mapIsFolder,
  mapFolderMissing,
  udfUnreadable,
  sizeChangedBeforeCopy,
  sizeChangedDuringCopy,
  copyProgress,
  rawModeFinding,
  noVolumeDescriptor,
  systemIdentifierFinding,
  notAPlayStationImage,
  imageFinding,
  udfPartitionCannotReach,
  movesHeading,
  moveListed,

  // The owners of the image's sectors, as sentences and the map's titles
  // name them (disc/sector_map, app/image_sector_map).
  ownerSystemArea,
  ownerVolumeDescriptors,
  ownerPathTable,
  ownerDirectory,
  ownerContinuation,
  ownerFile,
  ownerUdfAnchor,
  ownerUdfDescriptors,
  ownerUdfIntegrity,
  ownerUdfFileSet,
  ownerUdfEntry,
  ownerUdfDirectory,
  ownerStructure,
  ownerTheFile,
  ownerThe,
  ownerNothingFree,
  ownerNothingOutside,

  // The cue sheet of an image (disc/cue_sheet).
  cueLineUnreadable,
  cueNoDataTrack,
  cueTrackWithoutIndex,
  cueTrackBeforeFile,
  cueTrackTypeUnsupported,
  cueFileTypeUnsupported,
  cueTrackBeforeDataTrack,
  cueNameHoldsNul,
  cueNotAFileName,
  cueReadAsBytes,
  cueReadInCodePage,
  cueNoTextInCodePage,
  cueNameNotUtf8,
  cueSheetTooLarge,

  // The end of a run that wrote every file (app/insertion_log).
  allInserted,

  // The choice of a file from a list (files/file_choice).
  fileChoiceLine,
  fileChoicePrompt,

  count  // not a message: the number of them
};

// Stands for an argument not given.
extern const String noArgument;

// The text of the code, with its placeholders, and how many arguments it takes.
const char* messageText(Message code);
uint32_t messageArgumentCount(Message code);

// The text of the code with {n} replaced by the n-th argument's text. An
// argument's own text is never read for placeholders.
String sentence(Message code, const String& first = noArgument, const String& second = noArgument,
                const String& third = noArgument, const String& fourth = noArgument,
                const String& fifth = noArgument, const String& sixth = noArgument);

}  // namespace Quendral

#endif  // DISCGRAFT_ERROR_MESSAGES_H
