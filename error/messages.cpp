/*
 * Turns a message code and its arguments into finished text. The wording sits in one constant
 * table with a row for each message, and entryOf uses the code as the index, so the order of the
 * rows matters. sentence is the main way in: it counts the arguments given, has checkArgumentCount
 * compare that number with the row, then goes through the row's text once, putting each argument
 * where its numbered place stands. messageText and messageArgumentCount give parts of the row as
 * they are. The table does not change, so calls share no state that one could spoil for another.
 */
#include "error/messages.h"

#include <cstdio>
#include <cstdlib>

namespace Quendral {

// Stands for an argument that was not given. sentence knows it by its address and does not look at
// its content, so an empty String of the caller's own still counts as an argument. The whole
// program must use this one object, since a copy has another address.
const String noArgument;

namespace {

// The rows are initialised by position, so the fields must keep this order. A field added at the
// end would be zero in each row that does not set it.
struct MessageEntry {
  // Repeats what the row's position already says. Rows are found by position alone, and this field
  // serves only to notice one that stands in the wrong place.
  Message code;
  // Compared with the number of arguments in a call, not with the places in the text. A text that
  // gains or loses a place therefore needs this number changed by hand: verdictSizes has places
  // {1} to {4} and the number 4.
  uint8_t arguments;
  // Line ends belong to the text, as sentence adds none: fileReason begins with one because the
  // message before it stops at its full stop. Singular and plural are separate rows, such as
  // placeOfOneSector and placeOfSectors, so that choice is made before the row is looked up. A
  // percent sign, as in copyProgress, is plain text to sentence.
  const char* text;
};

// One entry a code, in the order of the codes.
const MessageEntry messages[] = {
    {Message::fileLine, 1, "File      {1}\n"},
    {Message::fileCannotOpen, 1, "Error: Impossible to open the file {1}."},
    {Message::fileReason, 1, "\nReason: {1}"},
    {Message::bufferPositionTooHigh, 0,
     "Error: The specified position of the buffer of the object is too high."},
    {Message::copyWithoutFile, 0,
     "Error: Impossible to copy the file because no file is specified."},
    {Message::dirMissing, 1, "Error: Dir {1} doesn't exist."},
    {Message::fileCannotResize, 1, "Error: Impossible to resize the file {1}."},
    {Message::fileCannotRead, 1, "Error: Impossible to read the file {1}."},
    {Message::readPositionTooHigh, 1,
     "Error: The specified position of the file {1} is too high to read."},
    {Message::readTooLong, 0, "Error: The length to read mustn't be higher than 1GB."},
    {Message::notATextFile, 1, "{1} is not a text file."},
    {Message::fileCannotWrite, 1, "Error: Impossible to write on the file {1}."},
    {Message::writePositionTooHigh, 1,
     "Error: The specified position of the file {1} is too high to write."},
    {Message::unknownError, 0, "Unknown error."},
    {Message::argumentLines, 2, "Line      {1}\nArgument  {2}\n"},
    {Message::argumentMissing, 1, "Error: The argument {1} is missing."},
    {Message::tooManyArguments, 1, "Error: Too many arguments, there must be {1} argument(s)."},
    {Message::intRangeReversed, 0, "Error: Min argument of IntRange is bigger than Max argument."},
    {Message::uintRangeReversed, 0,
     "Error: Min argument of UIntRange is bigger than Max argument."},
    {Message::doubleRangeReversed, 0,
     "Error: Min argument of DoubleRange is bigger than Max argument."},
    {Message::notACharNumber, 2,
     "Error: The tested string argument is not a char number. Min : {1} Max : {2}."},
    {Message::notAShortNumber, 2,
     "Error: The tested string argument is not a short number. Min : {1} Max : {2}."},
    {Message::notALongNumber, 0, "Error: The tested string argument is not a long number."},
    {Message::notAnUnsignedNumber, 0,
     "Error: The tested string argument is not a unsigned number."},
    {Message::notAFloatNumber, 0, "Error: The tested string argument is not a float number."},
    {Message::charOutOfRange, 2,
     "Error: The tested string argument is a char number but it must be between {1} and {2}."},
    {Message::shortOutOfRange, 2,
     "Error: The tested string argument is a short number but it must be between {1} and {2}."},
    {Message::longOutOfRange, 2,
     "Error: The tested string argument is a long number but it must be between {1} and {2}."},
    {Message::unsignedOutOfRange, 2,
     "Error: The tested string argument is a unsigned number but it must be between {1} and {2}."},
    {Message::floatOutOfRange, 2,
     "Error: The tested string argument is a float number but it must be between {1} and {2}."},
    {Message::textDiffers, 1, "Error: The tested string argument is different than \"{1}\"."},
    {Message::numberDiffers, 1, "Error: The tested string argument is not a number equal to {1}."},
    {Message::notAPsdFile, 1, "Error: File {1}is not a psd file."},
    {Message::bitsNotEight, 0, "The number of bits by color must be 8."},
    {Message::colorModeWrong, 0, "The color mode must be RGB or indexed."},
    {Message::imageBufferTooSmall, 0, "A source or destination buffer for an image is too small."},
    {Message::notRleOrRaw, 0, "The buffer to decompress is not in the RLE or raw format."},
    {Message::psdLayerMissing, 0, "The selected layer of the psd file doesn't exist."},
    {Message::layerOfIndexedPsd, 0, "Layer methods are forbidden with an indexed psd file."},
    {Message::notATimFile, 0, "The file is not in the TIM format."},
    {Message::psdChannelMissing, 0, "The selected channel of the psd file doesn't exist."},
    {Message::paletteMismatch, 0, "The chosen palette doesn't match to the buffer image."},
    {Message::channelSizeMismatch, 0,
     "The channel or background what you want to add is not the same size than the psd image."},
    {Message::readEndedEarly, 0, "the file ends before the bytes to read"},
    {Message::writeTakenInPart, 0, "the system took only part of the bytes"},
    {Message::checkHeading, 1, "Check of the ISO file {1}: nothing is written.\n\n"},
    {Message::verdictLine, 3, "{1}: {2}{3}\n"},
    {Message::verdictSizes, 4, "address {1}, ISO size {2} B, host size {3} B, room {4} B: "},
    {Message::allWouldBeInserted, 2, "All the files ({1}) would be inserted into the {2} file."},
    {Message::oneWouldBeInserted, 2,
     "{1} file would be inserted, {2} cannot be: the run would fail."},
    {Message::someWouldBeInserted, 2,
     "{1} files would be inserted, {2} cannot be: the run would fail."},
    {Message::verdictFolderUnreadable, 0, "a folder that cannot be read"},
    {Message::verdictFolderTooDeep, 0, "a folder deeper than a path can hold"},
    {Message::verdictNameNotAComponent, 0, "a name that cannot be one component of a path"},
    {Message::verdictLinkToNothing, 0, "a link that leads to no file"},
    {Message::verdictCannotBeOpened, 0, "cannot be opened"},
    {Message::verdictDevice, 0, "a device, not a file"},
    {Message::verdictCannotBeRead, 0, "cannot be read"},
    {Message::verdictImageUnreadable, 0, "the image cannot be read"},
    {Message::verdictTooBig, 0, "too big"},
    {Message::verdictShorterThanExtents, 0, "shorter than its extents before the last"},
    {Message::verdictPastImageEnd, 0, "past the end of a damaged or truncated image"},
    {Message::verdictUnwritableSectors, 0, "in sectors that cannot be written"},
    {Message::verdictForm2Sectors, 0, "in Mode 2 Form 2 sectors"},
    {Message::verdictOverStructure, 0, "over a structure of the image"},
    {Message::verdictUdfCannotTakeSize, 0, "its UDF record cannot take the size"},
    {Message::verdictSizeUnwritable, 0, "its size recorded in a sector that cannot be written"},
    {Message::verdictSameSize, 0, "same size"},
    {Message::verdictShrinks, 0, "shrinks"},
    {Message::verdictGrows, 0, "grows"},
    {Message::verdictNamesTwoFiles, 0, "names two image files"},
    {Message::verdictRelocateUnused, 0, "named by --relocate, but no host file replaces it"},
    {Message::verdictLeftOut, 1, "left out: {1}"},
    {Message::verdictReplacedByOutput, 1, "{1} would replace it at the end of the run"},
    {Message::verdictNotInImage, 0, "not in the image"},
    {Message::verdictReplacedAlready, 0, "replaced by another host file already"},
    {Message::verdictSharesData, 0, "shares its data with another host file's"},
    {Message::verdictLogIsFolder, 0, "a folder, where the run writes its log"},
    {Message::verdictNoRoomForLog, 0, "no room on the disk for the log"},
    {Message::verdictLogHeld, 0,
     "read-only or held by another program: the log could not replace it"},
    {Message::verdictLogNotCreated, 0, "cannot be created in the current folder"},
    {Message::folderUnreadable, 1, "Error: Impossible to read the folder {1}."},
    {Message::folderTooDeep, 1, "Error: The folder {1} lies deeper than a path can hold."},
    {Message::nameNotAComponent, 1, "Error: The name {1} cannot be one component of a path."},
    {Message::linkToNothing, 1, "Error: The file {1} is a link that leads to no file."},
    {Message::deviceNotFile, 1, "Error: The file {1} is a device, not a file."},
    {Message::fileTooBig, 2,
     "Error: The size of the file {1} is too big to fit in the ISO file {2}.\n"},
    {Message::fileSizeLine, 1, "File size: {1} B\n"},
    {Message::isoSpaceLine, 1, "ISO space: {1} B\n"},
    {Message::shorterThanExtents, 3,
     "Error: The file {1} of the ISO file {2} is recorded in {3} extents: with --update-sizes its "
     "host file must fill every extent but the last, which readers count whole.\n"},
    {Message::extentsBeforeLastLine, 1, "Extents before the last: {1} B\n"},
    {Message::dataPastImageEnd, 2,
     "Error: The data of the file {1} runs past the end of the ISO file {2}: the image is damaged "
     "or truncated."},
    {Message::sectorNotWritable, 4,
     "Error: The file {1} of the ISO file {2} would be written in sector {3}, which cannot be: "
     "{4}."},
    {Message::inForm2Sectors, 2,
     "Error: The file {1} of the ISO file {2} lies in Mode 2 Form 2 sectors (XA audio or video), "
     "which cannot be written."},
    {Message::sectorOfStructure, 1, "it belongs to {1} (a damaged or crafted image)"},
    {Message::udfCannotTakeSize, 2,
     "Error: The UDF record of the file {1} of the ISO file {2} cannot take its new size."},
    {Message::sizeInUnwritableSector, 4,
     "Error: The size of the file {1} of the ISO file {2} is recorded in sector {3}, which cannot "
     "be written: {4}."},
    {Message::faultNoSync, 0, "it has no sync pattern: it is no data sector"},
    {Message::faultOtherMode, 0, "its mode is not the data track's"},
    {Message::faultForm2, 0,
     "it is a Mode 2 Form 2 sector (XA audio or video), whose user data is not 2048 bytes"},
    {Message::otherNameNote, 2, " ({1} name of {2})"},
    {Message::namesTwoFiles, 6,
     "Error: The file {1} names two files of the ISO file {2}: {3} by its {4} name and {5} by its "
     "{6} name."},
    {Message::relocateUnused, 1, "Error: --relocate={1} names no file that a host file replaces."},
    {Message::systemFileReason, 0, "a file Windows or macOS makes for its own use"},
    {Message::leftOutLine, 2, "Left out: {1} ({2})\n"},
    {Message::runLogReason, 0, "the log this run writes"},
    {Message::runReportReason, 0, "the report of moves this run writes"},
    {Message::hostFileIsOutput, 2,
     "Error: The host file {1} would be replaced at the end of the run by {2}: start the program "
     "from another folder."},
    {Message::logIsFolder, 1,
     "Error: {1} is a folder, not a file: the run could not write its log."},
    {Message::logDiskFull, 0, "\nThe disk of the current folder is full: make room for the log."},
    {Message::logHeld, 0,
     "\nThe old log.txt is read-only or held by another program: clear its read-only attribute, or "
     "close that program."},
    {Message::logFolderNotWritable, 0,
     "\nThe log is written in the folder the program starts in: start it from a folder you may "
     "write in."},
    {Message::fileNotInImage, 2, "Error: The file {1} doesn't exist in the ISO file {2}."},
    {Message::replacedAlready, 3,
     "Error: The file {1} of the ISO file {2} is replaced by {3} already."},
    {Message::sharesData, 4,
     "Error: The file {1} of the ISO file {2} shares its data with {3}, replaced by {4} already: "
     "only one host file can write it."},
    {Message::startFolderUnnamed, 0,
     "Error: The current folder cannot be named by a path of this system (on Linux, a name in its "
     "path may hold a \\)."},
    {Message::imageIsFolder, 1, "Error: {1} is a folder, not an ISO file."},
    {Message::hostTreeIsFile, 1, "Error: {1} is a file, not a folder of files to insert."},
    {Message::cueSheetNamesFile, 1, "\nHint: the cue sheet {1} names this file."},
    {Message::networkPath, 1, "Error: Network paths are not supported on this system: {1}."},
    {Message::helpCommandLine, 1,
     "Command line: {1} [options] \"ISO_to_modify\" \"ISO_files_path\"\n"},
    {Message::optionNeedsValue, 1, "Error: The option {1} needs a value.\n"},
    {Message::optionNeedsFileName, 1, "Error: The option {1} needs a file name.\n"},
    {Message::optionNeedsPatchName, 1, "Error: The option {1} needs the name of the patch file.\n"},
    {Message::optionUnknown, 1, "Error: The option {1} is unknown.\n"},
    {Message::optionNeedsPpf, 1, "Error: The option {1} needs a PPF patch (--patch FILE.ppf).\n"},
    {Message::optionRepeated, 1, "Error: The option {1} is given twice: give it once.\n"},
    {Message::optionNeedsHeader, 1,
     "Error: The option {1} needs the name of a C header (FILE.h).\n"},
    {Message::argumentEmpty, 1, "Error: The argument {1} is empty: give it a path.\n"},
    {Message::relocateTakesEquals, 1,
     "Error: The option --relocate takes its PATH after an equals sign: --relocate={1}.\n"},
    {Message::optionTookArgumentHint, 2, "Hint: the option {1} took {2} as its value.\n"},
    {Message::usage, 1, "Command line: {1}"},
    {Message::usageArgument, 1, " \"{1}\""},
    {Message::banner, 0, "\n**** Discgraft ****\n\n\n"},
    {Message::help, 0,
     "\n"
     "Replaces files inside a PlayStation disc image in place: each file of the\n"
     "folder ISO_files_path overwrites the data of the image file of the same\n"
     "path, every sector staying where it is; log.txt lists every image file.\n"
     "\n"
     "Options (anywhere among the arguments; -- ends them):\n"
     "  -u, --update-sizes  make each replaced file's recorded size its host file's\n"
     "                      size (ISO 9660, Joliet and UDF records); a host file may\n"
     "                      grow up to the end of its file's last sector\n"
     "  -n, --check         show what a run would do with each host file and write\n"
     "                      nothing (no image byte, no log.txt)\n"
     "      --relocate[=PATH]  move a host file that does not fit its room (every\n"
     "                      such file, or the image file PATH; repeatable) to the\n"
     "                      first free, all-zero sectors of its volume (implies -u)\n"
     "      --donor=PATH    let moved files take the zero sectors at the end of the\n"
     "                      image file PATH, which shrinks by as much\n"
     "      --report=NAME   name of the moves report in the log's folder\n"
     "                      (relocations.txt)\n"
     "      --map FILE.svg  draw the image's sectors and their owners (also with -n)\n"
     "      --lba-list FILE every image file by its sector (LBA), with its sectors,\n"
     "                      size, size before the run and status, tab-separated\n"
     "      --lba-header FILE.h  the same as C #defines\n"
     "      --patch FILE    also write a patch from the image as it was to the image\n"
     "                      as it is written: PPF 3.0 when FILE ends in .ppf, else\n"
     "                      VCDIFF (apply it with xdelta3 -d -s ORIGINAL FILE OUT)\n"
     "      --patch-undo    keep the old bytes in the PPF patch too (undo data)\n"
     "      --hash          show the CRC-32, MD5 and SHA-1 of the whole image before\n"
     "                      and after the run\n"
     "      --verify        read every replaced file back through the image and\n"
     "                      check every written raw sector's EDC and ECC\n"
     "  -h, --help          show this help\n"
     "      --version       show the program's name and version\n"},
    {Message::placeOfOneSector, 4, "LBA {1} ({2}), {3} sector ({4} B)"},
    {Message::placeOfSectors, 4, "LBA {1} ({2}), {3} sectors ({4} B)"},
    {Message::donorNotInImage, 1, "The donor file {1} given with --donor is not in the ISO file."},
    {Message::donorInExtents, 1,
     "The donor file {1} is recorded in several extents: it cannot give sectors."},
    {Message::donorReplaced, 1,
     "The donor file {1} is also replaced by a host file: it cannot give its sectors too."},
    {Message::donorRefused, 1, "Error: {1}"},
    {Message::donorFileName, 1, "{1} (donor)"},
    {Message::stopAtUnclaimedBytes, 1,
     "LBA {1}, which nothing claims but holds bytes (or is a Mode 2 Form 2 sector)"},
    {Message::stopAtVolumeEnd, 1, "LBA {1}, the end of its volume"},
    {Message::stopAtOwner, 2, "LBA {1}, which holds {2}"},
    {Message::movedIntoDonor, 3, "{1}: {2} -> {3}, moved into the donor's end"},
    {Message::moved, 3, "{1}: {2} -> {3}, moved"},
    {Message::grown, 3, "{1}: {2} -> {3}, grown"},
    {Message::gaveItsEnd, 3, "{1}: {2} -> {3}, gave its end to moved files"},
    {Message::verdictGrowsIntoOne, 3, "grows into {1} free sector after it (LBA {2} to {3})"},
    {Message::verdictGrowsInto, 3, "grows into {1} free sectors after it (LBA {2} to {3})"},
    {Message::afterEmptyFile, 0, "The sectors after it: none, an empty file owns no sector.\n"},
    {Message::afterUdfRecord, 0,
     "The sectors after it: not taken, its UDF record cannot describe a longer extent.\n"},
    {Message::afterRecordSize, 0,
     "The sectors after it: not taken, its record cannot hold a size of 4 GiB or more.\n"},
    {Message::afterFreeSectors, 2, "The sectors after it: {1} free and all-zero, up to {2}.\n"},
    {Message::relocateHint, 0,
     "Hint: --relocate moves it to free sectors of its volume (the game's own tables of sectors "
     "may then need the new place).\n"},
    {Message::cannotMoveEmptyFile, 0,
     "It cannot be moved: an empty file owns no sector to move from.\n"},
    {Message::cannotMoveExtents, 0, "It cannot be moved: it is recorded in several extents.\n"},
    {Message::cannotMoveNoRun, 3,
     "It cannot be moved: no run of {1} free, all-zero sectors ({2} B) lies in its volume; the "
     "longest has {3}.\n"},
    {Message::cannotMoveNoRunNorDonor, 3,
     "It cannot be moved: no run of {1} free, all-zero sectors ({2} B) lies in its volume; the "
     "longest has {3}, and the donor file cannot give them.\n"},
    {Message::verdictMovesTo, 1, "moves to {1}"},
    {Message::verdictMovesFromDonor, 1, "moves to {1}, taken from the end of the donor file"},
    {Message::sectorDamagedBefore, 2,
     "Warning: The sector {1} of the ISO file {2} did not match its EDC and ECC before the run: "
     "its bytes that the run did not replace may be damaged.\n"},
    {Message::sectorDamagedAfter, 3,
     "Error: The sector {1} of the ISO file {2} does not match its EDC and ECC after the run (byte "
     "0x{3} of the file)."},
    {Message::moreSectorsDamagedBefore, 1,
     "Warning: {1} more sectors did not match their EDC and ECC before the run.\n"},
    {Message::lengthReadBack, 5,
     "Error: The {1} of the ISO file {2} records the file {3} with {4} bytes, not its host file's "
     "{5}."},
    {Message::jolietTree, 0, "Joliet tree"},
    {Message::primaryTree, 0, "primary tree"},
    {Message::udfFileEntry, 0, "UDF File Entry"},
    {Message::fileGoneFromTree, 2,
     "Error: The primary tree of the ISO file {1} no longer holds the file {2} where it was."},
    {Message::fileReadsBackOtherwise, 3,
     "Error: The file {1} of the ISO file {2} does not read back as its host file: they differ "
     "from byte {3} on."},
    {Message::checkGrowthHint, 0,
     "Hint: --check -u tells whether the free sectors after it, or --relocate, give it room."},
    {Message::updateSizesHint, 1, "Hint: with -u (--update-sizes) this file may take up to {1} B."},
    {Message::keptSizeNote, 1, "(without -u the image keeps recording {1} B)"},
    {Message::didYouMeanHint, 1, "Hint: did you mean {1}?"},
    {Message::filesUnderFolderHint, 1,
     "Hint: the image's files seem to be under {1}: run with that folder."},
    {Message::imageInHostFolderHint, 1,
     "Hint: the host folder holds the image {1} itself: run with the folder of its extracted "
     "files."},
    {Message::directoryPastImageEnd, 2,
     "Error: The ISO file {1} is damaged or truncated: its directory {2} lies past its end."},
    {Message::noMemoryForCatalogue, 1,
     "Error: Not enough memory to list the files of the ISO file {1}."},
    {Message::directoriesTooDeep, 1,
     "Error: The directories of the ISO file {1} are nested too deeply."},
    {Message::outputsShareFile, 2,
     "Error: {1} and {2} name one file: each file the run writes needs a name of its own."},
    {Message::outputNamesNewFile, 3,
     "Error: {1} names {2}, a name the new file of {3} may hold until the run ends: each file "
     "the run writes needs a name of its own."},
    {Message::outputIsImage, 1, "Error: {1} names the image itself, which no output may replace."},
    {Message::outputIsImageOptionHint, 1, "Hint: give {1} the name of a new file."},
    {Message::outputIsImageNameHint, 1,
     "Hint: the run writes {1} in the folder it starts in: start it in another folder, or give "
     "the image another name."},
    {Message::outputInHostFolder, 1,
     "Error: {1} names a file inside the host folder, whose files all go into the image: write "
     "it elsewhere."},
    {Message::reportNameNotAName, 1,
     "Error: --report={1} is not a file name: the report is written in the folder the run starts "
     "in."},
    {Message::reportNameHint, 0,
     "Hint: give --report a name alone (moves.txt), and start the run in the folder the report "
     "should go to."},
    {Message::patchNamesFolder, 0, "Error: The patch file names a folder."},
    {Message::imageReadProgress, 1, "-> the whole image read ({1}%)"},
    {Message::verifiedFile, 2, "\nVerified: {1} file reads back as its host file{2}.\n"},
    {Message::verifiedFiles, 2, "\nVerified: {1} files read back as their host files{2}.\n"},
    {Message::verifiedSector, 2, "; {1} written sector matches its EDC and ECC{2}"},
    {Message::verifiedSectors, 2, "; {1} written sectors match their EDC and ECC{2}"},
    {Message::verifiedDamagedBefore, 1, " ({1} damaged before the run)"},
    {Message::imageBeforeRun, 1, "\nImage before the run: {1}\n"},
    {Message::imageAfterRun, 1, "Image after the run:  {1}\n"},
    {Message::imageChecksums, 1, "\nImage: {1}\n"},
    {Message::ppfPatchWritten, 2, "\nPatch {1} (PPF 3.0) written, for the image of CRC-32 {2}.\n"},
    {Message::vcdiffPatchWritten, 2,
     "\nPatch {1} (VCDIFF) written, for the image of CRC-32 {2}.\n"},
    {Message::mapIsFolder, 1, "Error: The map file {1} is a folder, not a file for the map."},
    {Message::mapFolderMissing, 1, "Error: The map file {1} lies in a folder that does not exist."},
    {Message::udfUnreadable, 2,
     "Error: The UDF file system of the ISO file {1} cannot be read ({2}): its sizes cannot be "
     "kept in step."},
    {Message::sizeChangedBeforeCopy, 3,
     "Error: The file {1} changed its size since it was checked ({2} B, now {3} B): it was not "
     "written."},
    {Message::sizeChangedDuringCopy, 3,
     "Error: The file {1} changed its size while it was copied ({2} B, now {3} B)."},
    {Message::copyProgress, 2, "-> {1} ({2}%)"},
    {Message::rawModeFinding, 0, "a raw image whose sectors are not Mode 1 or Mode 2"},
    {Message::noVolumeDescriptor, 0, "no volume descriptor at sector 16"},
    {Message::systemIdentifierFinding, 1, "the system identifier is \"{1}\""},
    {Message::notAPlayStationImage, 1, "Error: The file {1} is not a valid PS2 ISO file.\n"},
    {Message::imageFinding, 1, "Found: {1}."},
    {Message::udfPartitionCannotReach, 2,
     "Error: The UDF partition of the ISO file {1} cannot be made to reach LBA {2} for the data "
     "moved there (an anchor stands in the way, or its descriptors cannot be found)."},
    {Message::movesHeading, 0, "\nMoved and grown files (old place -> new place):\n"},
    {Message::moveListed, 1, "  {1}\n"},
    {Message::ownerSystemArea, 0, "system area"},
    {Message::ownerVolumeDescriptors, 0, "volume descriptors"},
    {Message::ownerPathTable, 0, "path table"},
    {Message::ownerDirectory, 0, "directory"},
    {Message::ownerContinuation, 0, "system use continuation area"},
    {Message::ownerFile, 0, "file"},
    {Message::ownerUdfAnchor, 0, "UDF anchor"},
    {Message::ownerUdfDescriptors, 0, "UDF volume descriptors"},
    {Message::ownerUdfIntegrity, 0, "UDF integrity descriptor"},
    {Message::ownerUdfFileSet, 0, "UDF file set"},
    {Message::ownerUdfEntry, 0, "UDF file entry"},
    {Message::ownerUdfDirectory, 0, "UDF directory"},
    {Message::ownerStructure, 0, "structure"},
    {Message::ownerTheFile, 1, "the file {1}"},
    {Message::ownerThe, 2, "the {1} {2}"},
    {Message::ownerNothingFree, 0, "nothing (free)"},
    {Message::ownerNothingOutside, 0, "nothing (outside the volume)"},
    {Message::cueLineUnreadable, 2, "Error: Line {1} of the cue sheet {2} cannot be read."},
    {Message::cueNoDataTrack, 1, "Error: The cue sheet {1} names no data track."},
    {Message::cueTrackWithoutIndex, 2, "Error: The cue sheet {1} gives track {2} no INDEX 01."},
    {Message::cueTrackBeforeFile, 2,
     "Error: The cue sheet {1} names track {2} before any FILE line."},
    {Message::cueTrackTypeUnsupported, 2,
     "Error: The cue sheet {1} names the track type {2}, which is not supported."},
    {Message::cueFileTypeUnsupported, 2,
     "Error: The cue sheet {1} names the file type {2} for its data track, which is not "
     "supported."},
    {Message::cueTrackBeforeDataTrack, 2,
     "Error: The cue sheet {1} starts track {2} before the data track."},
    {Message::cueNameHoldsNul, 2,
     "Error: Line {1} of the cue sheet {2} names a file whose name holds a NUL byte."},
    {Message::cueNotAFileName, 3,
     "Error: Line {1} of the cue sheet {2} names \"{3}\", which is not a file name."},
    {Message::cueReadAsBytes, 0, "its bytes as they stand"},
    {Message::cueReadInCodePage, 2, "{1} (code page {2})"},
    {Message::cueNoTextInCodePage, 1, "no text in code page {1}"},
    {Message::cueNameNotUtf8, 3,
     "Error: Line {1} of the cue sheet {2} names a file that is not UTF-8 text, and none of its "
     "readings names a file: {3}."},
    {Message::cueSheetTooLarge, 1, "Error: The file {1} is too large to be a cue sheet."},
    {Message::allInserted, 1, "\nAll the files have been inserted into the {1} file!"},
    {Message::fileChoiceLine, 2, "{1} : {2}\n"},
    {Message::fileChoicePrompt, 0, "\nWhat is the file to open ?\nEnter number (0 : none): "},
};

// The array takes its length from its rows, so a code added without a row, or a row without a
// code, stops the build here. With a row missing, the codes after it would get their neighbour's
// text and the last would read past the end. Only the number is compared: two swapped rows pass,
// and entryOf finds those at run time. Message::count must stay the last enumerator.
static_assert(sizeof messages / sizeof messages[0] == size_t(Message::count),
              "one entry for each message");

// A table out of the codes' order, or a call that gives a sentence the wrong
// number of arguments, is a fault of the program: a build with its tests
// stops there, a release shows what it has.
void stopOnFault(const char* fault, Message code, uint32_t number) {
#ifdef DISCGRAFT_TEST_SEAMS
  // Prints the code, the fault and a number. A call for argumentLines, the row at index 14, with
  // one argument gives "message 14 wants arguments: 2". The casts supply the unsigned int that %u
  // needs, as a variadic call does not convert to suit the format.
  fprintf(stderr, "message %u %s %u\n", unsigned(code), fault, unsigned(number));
  // Ends the process on the spot, so a test that makes a wrong call fails even if it never
  // compares the text. In the other branch the function returns, and its callers carry on with the
  // row and arguments they have.
  abort();
#else
  (void)fault;
  (void)code;
  (void)number;
#endif
}

// Each of the look-ups below goes through here, so one check of the order covers them all. The
// code must be a real message: Message::count has no row. The reference stays good for the whole
// run, as the table is static.
const MessageEntry& entryOf(Message code) {
  // Works only while the enumerators count up from 0 without gaps. An explicit value given to one
  // of them would move the codes after it away from their rows.
  const MessageEntry& entry = messages[size_t(code)];
  // If the rows at 5 and 6 were swapped, a request for code 5 would find code 6 here, and the
  // fault would name both. Where stopOnFault returns, the caller gets the row at that index all
  // the same.
  if (entry.code != code)
    stopOnFault("has the entry of message", code, uint32_t(entry.code));
  return entry;
}

// Runs before any text is filled in, so a wrong call is named by its code instead of showing up as
// an odd sentence. The fault tells the number wanted, not the number given.
void checkArgumentCount(Message code, uint32_t given) {
  // Too few and too many are both faults. Too few would leave a place such as {2} standing in the
  // sentence, and too many would drop an argument without a trace.
  if (given != entryOf(code).arguments)
    stopOnFault("wants arguments:", code, entryOf(code).arguments);
}

}  // namespace

// Gives the wording with its places unfilled. For a row without arguments that is already the
// finished text. The pointer leads to a string literal: it stays good for the whole run and must
// not be freed or written through.
const char* messageText(Message code) {
  return entryOf(code).text;
}

// Gives the number of arguments that sentence must be called with for this code: 1 for
// argumentMissing, 0 for unknownError. It is the number kept in the row, not a count of the places
// in the text.
uint32_t messageArgumentCount(Message code) {
  return entryOf(code).arguments;
}

// Place {1} takes the first argument and {6} the sixth. Arguments are given from the left without
// gaps. The number in a place decides what goes there, not its position, so a text may name {2}
// before {1} or use one place twice. Numbers must already be text when they arrive here. The
// result is a new String, and the arguments are only read.
String sentence(Message code, const String& first, const String& second, const String& third,
                const String& fourth, const String& fifth, const String& sixth) {
  // Pointers and not copies, because the loop below compares addresses. They stay valid during the
  // call even when the caller passed temporaries, which live until its full expression ends.
  const String* arguments[] = {&first, &second, &third, &fourth, &fifth, &sixth};
  uint32_t given = 0;
  // The limit is tested first, so that with all six given, as namesTwoFiles needs, arguments[6] is
  // not read. Counting stops at the first gap: an argument, noArgument and another argument count
  // as 1.
  while (given < 6 && arguments[given] != &noArgument)
    given++;
  // Where a wrong number does not stop the program, the loop below still has to work with any
  // count from 0 to 6. That is why it tests each place against given and not against the row's
  // number.
  checkArgumentCount(code, given);
  // Only added to at its end and never scanned for places, so an argument that itself holds {2},
  // as a file name may, goes into the sentence unchanged.
  String filled;
  const char* text = entryOf(code).text;
  uint32_t copied = 0;  // the bytes of the text already in `filled`
  // Ordinary characters are just passed over. The stretch since the last place is copied in one
  // piece when the next place or the end of the text is reached.
  for (uint32_t at = 0; text[at] != '\0'; at++) {
    // Worked out for each character, before it is known whether a place starts there. On the last
    // one, at + 1 is the terminator, which is still inside the string. Characters below '0' wrap
    // round to huge values, the terminator to 4294967248, so the upper limit in the next test
    // rejects them as it does letters.
    uint32_t number = uint32_t(text[at + 1] - '0');
    // The order of the tests matters: text[at + 2] is read only once text[at + 1] is known to be a
    // digit and so not the terminator. What fails stays plain text: a lone brace, {0}, {12}, or
    // {2} when only one argument was given.
    if (text[at] != '{' || number < 1 || number > given || text[at + 2] != '}')
      continue;
    // Copies the text between the last place and this one. In fileLine the brace stands at 10 and
    // copied is 0, so ten bytes go over. In verdictLine {3} follows {2} directly: at and copied
    // are both 8, and there is nothing to copy.
    if (at > copied)
      filled.insertText(text, filled.getSize(), at - copied, copied);
    // Places count from 1, the array from 0. The test above keeps number within given, so
    // noArgument is not reached. An empty argument adds nothing: verifiedFile with an empty second
    // one ends in "host file." and the line end.
    filled.append(*arguments[number - 1]);
    // Moves to the closing brace, and the loop's own step then goes past it. In fileLine at goes
    // from 10 to 12, then to 13.
    at += 2;
    // The first byte behind the place, 13 in fileLine. It must be set after at has moved: from the
    // opening brace it would be 11, and the sentence would show "1}" after the argument.
    copied = at + 1;
  }
  // Adds what follows the last place, which is empty when the text ends with one. For a text
  // without places copied is still 0, so the whole of it goes over here.
  filled.append(text + copied);
  return filled;
}

}  // namespace Quendral
