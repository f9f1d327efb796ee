/*
 * Runs cue sheets through readCueSheet and parseCueSheet and compares either the track found or
 * the exact error text. The fixture writes each sheet to the same path in a temporary folder, and
 * the expected data file paths are built from that folder. Sheets with a UTF-8 name need no data
 * file on disk, since the reader returns such a path without looking for it; the code page test
 * has to create its files first, because there an existing file decides which reading is taken.
 */
#include "disc/cue_sheet.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

// Bytes per raw sector, written out here so that the expected offsets do not depend on the
// constant the reader multiplies by.
const uint64_t sector = 2352;

// One sheet that must be accepted, with the fields of CueTrack it must give.
struct CueCase {
  const char* what;
  const char* text;
  const char* bin;  // the path after the cue's folder; an absolute one as it is
  SectorForm form;
  uint64_t start;
  uint64_t end;
};

// The offsets follow from mm:ss:ff at 75 sectors a second: 00:02:00 is sector 150, 00:04:26 is 4 *
// 75 + 26 = 326, and 01:00:10 is 60 * 75 + 10 = 4510. The end is toEndOfFile where no later track
// shares the data track's file, and otherwise the next track's INDEX 00, or its INDEX 01 when it
// has no INDEX 00.
const CueCase goodSheets[] = {
    {"the fixtures' form",
     "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n", "game.bin",
     rawMode2, 0, toEndOfFile},
    {"unquoted, lower case, tabs, LF, no last line end",
     "file game.bin binary\n\ttrack 01 mode1/2352\n\t\tindex 01 00:00:00", "game.bin", rawMode1, 0,
     toEndOfFile},
    {"a quoted name with blanks, REM lines and a byte order mark",
     "\xEF\xBB\xBFREM GENRE Game\r\nREM DATE 2001\r\nFILE \"My Game (Disc 1).bin\" BINARY\r\n"
     "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n",
     "My Game (Disc 1).bin", rawMode2, 0, toEndOfFile},
    {"a pregap, and audio after the data in the same file",
     "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 00 00:00:00\n"
     "    INDEX 01 00:02:00\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 00 10:00:00\n"
     "    INDEX 01 10:02:00\n",
     "game.bin", rawMode2, 150 * sector, (600 * 75) * sector},
    {"the next track's pregap, which is the next track's",
     "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:04:26\n    INDEX 01 00:04:46\n",
     "game.bin", rawMode2, 0, (4 * 75 + 26) * sector},
    {"the data track after an audio track of another file",
     "FILE \"intro.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"data.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n",
     "data.bin", rawMode1, 0, toEndOfFile},
    {"audio of another file after the data track",
     "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
     "FILE \"music.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
     "data.bin", rawMode1, 0, toEndOfFile},
    {"audio before the data in one file",
     "FILE \"game.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 MODE1/2352\n    INDEX 01 01:00:10\n  TRACK 03 AUDIO\n    INDEX 01 02:00:00\n",
     "game.bin", rawMode1, 4510 * sector, 9000 * sector},
    {"a name in a folder below the cue's",
     "FILE \"tracks/game.bin\" BINARY\nTRACK 1 MODE2/2352\nINDEX 1 0:00:00\n", "tracks\\game.bin",
     rawMode2, 0, toEndOfFile},
    {"an unquoted name with blanks, up to the file's type",
     "FILE My Game  (Disc 1).bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
     "My Game  (Disc 1).bin", rawMode1, 0, toEndOfFile},
    {"a remark that leaves a quote open",
     "REM COMMENT \"ripped by\nrem \"\nFILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\n"
     "INDEX 01 00:00:00\n",
     "game.bin", rawMode1, 0, toEndOfFile},
    {"an absolute name",
     "FILE \"Z:\\discs\\game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
     "Z:\\discs\\game.bin", rawMode1, 0, toEndOfFile},
};

class CueSheetTest : public testing::Test {
 protected:
  // The sheet written as discs/game.cue in a fresh folder; its system path.
  std::string writeCue(const std::string& text) {
    TestSupport::writeFile(folder_.file("discs/game.cue"), text);
    return TestSupport::systemPath(folder_.file("discs/game.cue"));
  }
  // Ends with the separator, as the reader keeps everything of the cue's path up to its file name
  // and puts a relative name right behind it.
  std::string cueFolder() const { return TestSupport::systemPath(folder_.file("discs")) + "\\"; }

  // GoogleTest builds a new fixture for each test, so no files carry over from one test to the
  // next; within a test, each sheet takes the place of the one before.
  TestSupport::TemporaryDirectory folder_;
};

TEST_F(CueSheetTest, FindsTheFirstDataTrack) {
  for (const CueCase& c : goodSheets) {
    SCOPED_TRACE(c.what);
    std::string cue = writeCue(c.text);
    CueTrack track;
    String problem;
    // An assertion that ends the test, because a failed read may leave the fields of track unset
    // and the comparisons below would then read them.
    ASSERT_TRUE(readCueSheet(cue.c_str(), &track, &problem)) << problem.text();
    // A drive letter marks the absolute name, which must come back unchanged. The others are
    // relative, and a slash in them comes back as a backslash: tracks/game.bin is expected as
    // tracks\game.bin.
    std::string expected = c.bin[1] == ':' ? c.bin : cueFolder() + c.bin;
    EXPECT_EQ(expected, track.binPath.text());
    EXPECT_EQ(c.form, track.form);
    EXPECT_EQ(c.start, track.startByte);
    EXPECT_EQ(c.end, track.endByte);
  }
}

// The path game.cue is all file name, so the folder part put before the data file's name is empty.
// The text is handed over directly and no sheet is opened.
TEST_F(CueSheetTest, ARelativeNameBesideACueWithoutFolder) {
  const char text[] = "FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  CueTrack track;
  String problem;
  ASSERT_TRUE(parseCueSheet(text, sizeof text - 1, "game.cue", &track, &problem));
  EXPECT_STREQ("game.bin", track.binPath.text());
}

// A sheet that must be refused and the whole message it must give; a change to the wording of a
// message has to be made here too.
struct BadCase {
  const char* text;
  const char* problem;
};

TEST_F(CueSheetTest, TellsWhatIsWrongInOneSentence) {
  const BadCase cases[] = {
      {"TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       "Error: The cue sheet game.cue names track 01 before any FILE line."},
      {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
       "INDEX 01 03:00:00\n",
       "Error: The cue sheet game.cue names no data track."},
      {"", "Error: The cue sheet game.cue names no data track."},
      {"FILE \"game.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n",
       "Error: The cue sheet game.cue names the track type MODE1/2048, which is not supported."},
      {"FILE \"game.bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n",
       "Error: The cue sheet game.cue names the track type MODE2/2336, which is not supported."},
      {"FILE \"game.wav\" WAVE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       "Error: The cue sheet game.cue names the file type WAVE for its data track, which is not "
       "supported."},
      {"FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\n",
       "Error: The cue sheet game.cue gives track 01 no INDEX 01."},
      {"FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
       "Error: The cue sheet game.cue gives track 01 no INDEX 01."},
      {"FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:60:00\n",
       "Error: Line 3 of the cue sheet game.cue cannot be read."},
      {"FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:75\n",
       "Error: Line 3 of the cue sheet game.cue cannot be read."},
      {"FILE \"game.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       "Error: Line 1 of the cue sheet game.cue cannot be read."},
      {"FILE \"game.bin\" BINARY extra\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       "Error: Line 1 of the cue sheet game.cue cannot be read."},
      {"FILE game.bin\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       "Error: Line 1 of the cue sheet game.cue cannot be read."},
      {"REM x\nFILE \"\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       "Error: Line 2 of the cue sheet game.cue names \"\", which is not a file name."},
      {"FILE \".\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       "Error: Line 1 of the cue sheet game.cue names \".\", which is not a file name."},
      {"FILE \"tracks\\\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
       "Error: Line 1 of the cue sheet game.cue names \"tracks\\\", which is not a file name."},
      {"FILE \"game.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 05:00:00\nTRACK 02 MODE1/2352\n"
       "INDEX 01 10:00:00\nTRACK 03 AUDIO\nINDEX 01 09:00:00\n",
       "Error: The cue sheet game.cue starts track 03 before the data track."},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string cue = writeCue(c.text);
    CueTrack track;
    String problem;
    // Neither check ends the test, so one wrong message does not hide the results of the later
    // cases.
    EXPECT_FALSE(readCueSheet(cue.c_str(), &track, &problem));
    EXPECT_STREQ(c.problem, problem.text());
  }
}

TEST_F(CueSheetTest, ANulByteOrANetworkNameIsRefused) {
  CueTrack track;
  String problem;
  const char nulText[] = "FILE \"game\0.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  // Built with an explicit length: from the bare pointer the string would stop at the NUL inside
  // the name, and the sheet would fail for its open quote instead.
  std::string nul(nulText, sizeof nulText - 1);
  EXPECT_FALSE(readCueSheet(writeCue(nul).c_str(), &track, &problem));
  EXPECT_STREQ("Error: Line 1 of the cue sheet game.cue names a file whose name holds a NUL byte.",
               problem.text());
  std::string network =
      "FILE \"\\\\server\\share\\game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
  bool read = readCueSheet(writeCue(network).c_str(), &track, &problem);
  // What is right depends on the system. Where network paths can be reached, the name counts as
  // absolute and comes back as written, without a server being asked; elsewhere it is refused
  // before a path is made.
  if (Platform::reachesNetworkPaths()) {
    EXPECT_TRUE(read);
    EXPECT_STREQ("\\\\server\\share\\game.bin", track.binPath.text());
  } else {
    EXPECT_FALSE(read);
    EXPECT_STREQ(
        "Error: Network paths are not supported on this system: \\\\server\\share\\game.bin.",
        problem.text());
  }
}

// A name that is no UTF-8 text is read in the code pages that Windows
// tools write: the reading that names an existing file is taken.
TEST_F(CueSheetTest, ANameInACodePage) {
  // Made through the platform layer, which takes UTF-8 names on every system.
  writeCue("");
  // The files stay empty, as only their existence matters. The empty sheet is written first so
  // that the discs folder is there to hold them.
  for (const char* name :
       {"Jeu \xC3\xA9.bin", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.bin", "\xE8\x83\xBD"}) {
    Platform::closeFile(
        Platform::openFile((cueFolder() + name).c_str(), Platform::openWriteCreate));
  }
  // Each name must fail in the other readings for its own file to be found. In code page 932 the
  // byte E9 opens a two-byte character that a full stop cannot complete, so the first name is left
  // to 1252. The last name ends in the byte 5C: cutting it at separators before decoding would
  // leave an empty file name.
  const char* cases[][2] = {
      // (the name's bytes, the file)
      {"Jeu \xE9.bin", "Jeu \xC3\xA9.bin"},  // code page 1252
      {"\x83\x5C\x83\x74\x83\x67.bin", "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.bin"},  // 932: ソフト
      {"\x94\x5C", "\xE8\x83\xBD"},  // 932: 能, whose second byte is a backslash's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[1]);
    std::string cue = writeCue(std::string("FILE \"") + c[0] +
                               "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    CueTrack track;
    String problem;
    ASSERT_TRUE(readCueSheet(cue.c_str(), &track, &problem)) << problem.text();
    EXPECT_EQ(cueFolder() + c[1], track.binPath.text());
  }
  // No reading names a file: the sentence gives them all.
  std::string cue =
      writeCue("FILE \"Jeu \xE8.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
  // Only the name with \xC3\xA9 was created above, so the 1252 reading is valid text but names no
  // file.
  CueTrack track;
  String problem;
  EXPECT_FALSE(readCueSheet(cue.c_str(), &track, &problem));
  // The readings are listed in the order they are tried. Without an ANSI code page the plain bytes
  // come first, then 932 and 1252; with 1252 as the ANSI code page it comes first and is not tried
  // again at the end.
  std::string readings = Platform::ansiCodePage() == 0
                             ? "its bytes as they stand, no text in code page 932, "
                               "Jeu \xC3\xA8.bin (code page 1252)"
                             : "Jeu \xC3\xA8.bin (code page 1252), no text in code page 932";
  EXPECT_EQ(
      "Error: Line 1 of the cue sheet game.cue names a file that is not UTF-8 text, and none "
      "of its readings names a file: " +
          readings + ".",
      problem.text());
}

// The message gives the sheet's file name without its folder, followed by the reason the platform
// layer reports for the failed open.
TEST_F(CueSheetTest, AMissingSheetCannotBeOpened) {
  CueTrack track;
  String problem;
  std::string cue = TestSupport::systemPath(folder_.file("missing.cue"));
  EXPECT_FALSE(readCueSheet(cue.c_str(), &track, &problem));
  EXPECT_STREQ("Error: Impossible to open the file missing.cue.\nReason: not found",
               problem.text());
}

}  // namespace
