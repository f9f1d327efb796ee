/*
 * Checks DiscImage against fixtures of one 83-sector disc held as a plain image, raw Mode 1 and
 * raw Mode 2, where the same logical address has to give the same user bytes. A typical test loops
 * over the table of images, places a copy in its folder, acts on it through a DiscImage, closes it
 * and compares the whole file with a reference. Failures come from bad arguments or from faults
 * armed in Platform, and are read back from ErrorState. The image holds its file and may still be
 * writing after write() returns, so it is closed before the file is read again.
 */
#include "disc/disc_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disc/cue_sheet.h"
#include "disc/edc_ecc.h"
#include "error/error_state.h"
#include "platform/faults.h"
#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

std::string fixture(const std::string& name) {
  return TestSupport::rawFixture(name);
}

// The pointer is borrowed from the string, which has to outlive its use and keep its size. For an
// empty string it is still a valid pointer, so a write of length 0 can be passed one.
const uint8_t* bytesOf(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// The host files of patch/ and the logical addresses they are written at.
struct Patch {
  const char* file;
  uint64_t address;
};

// The addresses are all sector starts: 0xD000 is 26 * 2048, and the others begin sectors 41, 42,
// 77 and 78. The empty file makes the tests cover a write of no bytes.
const Patch patches[] = {{"slus_123.45", 0xD000},
                         {"system.cnf", 0x14800},
                         {"data/bgm.bin", 0x15000},
                         {"data/empty.bin", 0x26800},
                         {"data/text.txt", 0x27000}};

// A fixture, the reference it must equal once the files of patch/ are written into it, and the
// form that open() has to find out by itself.
struct ImageCase {
  const char* name;
  const char* patched;
  SectorForm form;
};

const ImageCase images[] = {{"game.iso", "game-patched.iso", plainSectors},
                            {"game-mode1.bin", "game-mode1-patched.bin", rawMode1},
                            {"game-mode2.bin", "game-mode2-patched.bin", rawMode2}};

const uint64_t discSectors = 83;

// Each test works on writable copies in a fresh folder.
class DiscImageTest : public testing::Test {
 protected:
  // A failed ASSERT leaves the test body at once, perhaps between failCall and the clearFaults
  // that follows it. Clearing here keeps an armed fault out of the next test.
  void TearDown() override { Platform::clearFaults(); }

  // The bytes written as `name` in the folder; its system path.
  std::string place(const std::string& name, const std::string& bytes) {
    // Loops place the same name again in every round. That works because the DiscImage of the
    // round before has gone out of scope and let go of the file.
    TestSupport::writeFile(folder_.file(name), bytes);
    return TestSupport::systemPath(folder_.file(name));
  }
  std::string copy(const std::string& name) { return place(name, fixture(name)); }
  std::string contents(const std::string& name) const {
    return TestSupport::readFile(folder_.file(name));
  }

  TestSupport::TemporaryDirectory folder_;
};

TEST_F(DiscImageTest, TellsTheFormAndReadsEveryLogicalSector) {
  const std::string iso = fixture("game.iso");
  // Checked first because the loops below index iso by sector number: a shorter fixture would make
  // memcmp read past its end.
  ASSERT_EQ(discSectors * logicalSectorSize, iso.size());
  for (const ImageCase& c : images) {
    SCOPED_TRACE(c.name);
    DiscImage image;
    ASSERT_TRUE(image.open(copy(c.name).c_str()));
    EXPECT_EQ(0, ErrorState.code);
    EXPECT_EQ(c.form, image.form());
    EXPECT_EQ(discSectors, image.sectorCount());
    uint8_t sector[logicalSectorSize];
    for (uint64_t n = 0; n < discSectors; ++n) {
      ASSERT_TRUE(image.readSectors(n, 1, sector));
      ASSERT_EQ(0, memcmp(iso.data() + n * logicalSectorSize, sector, sizeof sector)) << n;
    }
    std::string all(iso.size(), '\0');
    ASSERT_TRUE(image.readSectors(0, discSectors, reinterpret_cast<uint8_t*>(&all[0])));
    EXPECT_TRUE(all == iso);
    // Across sector boundaries, starting and ending inside sectors.
    std::string part(5000, '\0');
    // The range starts 1000 bytes into sector 26 and takes 1048 bytes there, all 2048 of sector 27
    // and the first 1904 of sector 28, 5000 in all.
    ASSERT_TRUE(image.read(0xD000 + 1000, 5000, reinterpret_cast<uint8_t*>(&part[0])));
    EXPECT_TRUE(part == iso.substr(0xD000 + 1000, 5000));
  }
}

// The host files written at their addresses, whole or in pieces that start
// and end inside sectors, give the reference images. A sector that no
// write touches keeps its bytes even when its ECC is wrong.
TEST_F(DiscImageTest, WritingThePatchGivesTheReferenceImages) {
  // 0 stands for the whole file in one write. Pieces of 1000 make the third one cross from the
  // first sector into the second; pieces of 2055 cover a whole sector and 7 bytes more, so sectors
  // are rewritten several times and must still end up right.
  const uint32_t pieces[] = {0, 1000, logicalSectorSize + 7};
  // Sector 62 lies between the start of data/bgm.bin at sector 42 and that of data/empty.bin at
  // 77, past the end of the former.
  const uint64_t untouched = 62;
  for (const ImageCase& c : images) {
    for (uint32_t piece : pieces) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      std::string bytes = fixture(c.name);
      std::string expected = fixture(c.patched);
      uint64_t wrongEcc = untouched * RawSector::size + RawSector::eccQ + 3;
      if (c.form != plainSectors) {
        // The same bit is flipped in the input and in the expected image. If a write regenerated
        // this sector too, its ECC would be put right and the comparison would fail.
        bytes[wrongEcc] ^= 0x40;
        expected[wrongEcc] ^= 0x40;
      }
      std::string path = place(c.name, bytes);
      DiscImage image;
      ASSERT_TRUE(image.open(path.c_str()));
      for (const Patch& p : patches) {
        std::string data = fixture(std::string("patch/") + p.file);
        uint32_t step = piece == 0 ? static_cast<uint32_t>(data.size()) : piece;
        // The test for at == 0 lets an empty file have its one write of length 0. A file of 2500
        // bytes in pieces of 1000 gives lengths 1000, 1000 and 500.
        for (size_t at = 0; at < data.size() || at == 0; at += step) {
          uint32_t length = static_cast<uint32_t>(std::min<size_t>(step, data.size() - at));
          ASSERT_TRUE(image.write(p.address + at, bytesOf(data) + at, length)) << p.file;
          // With an empty file written whole, step is 0 and at would stay 0 for good, so the loop
          // has to be left here.
          if (data.empty()) {
            break;
          }
        }
      }
      image.close();
      EXPECT_TRUE(contents(c.name) == expected);
    }
  }
}

TEST_F(DiscImageTest, FindsAForm2Sector) {
  std::string bytes = fixture("game-mode2.bin");
  const uint64_t form2 = 50;
  // Sector 0 is left alone, so open() still takes the image for Mode 2; the mark is set in both
  // copies of the submode, as a real Form 2 sector has it.
  bytes[form2 * RawSector::size + RawSector::submode] |= RawSector::submodeForm2;
  bytes[form2 * RawSector::size + RawSector::submodeCopy] |= RawSector::submodeForm2;
  DiscImage image;
  ASSERT_TRUE(image.open(place("game.bin", bytes).c_str()));
  struct RangeCase {
    uint64_t offset;
    uint64_t length;
    bool form2;
  };
  // Sector 50 covers logical bytes 102400 to 104447. The rows end just before it, straddle its
  // first byte, take only its last byte, start just after it and run to the end of the disc, take
  // the whole disc, and take nothing at its start, which touches no sector.
  const RangeCase ranges[] = {
      {0, form2 * logicalSectorSize, false},
      {form2 * logicalSectorSize - 1, 2, true},
      {form2 * logicalSectorSize + 2047, 1, true},
      {(form2 + 1) * logicalSectorSize, 32 * logicalSectorSize, false},
      {0, discSectors * logicalSectorSize, true},
      {form2 * logicalSectorSize, 0, false},
  };
  for (const RangeCase& r : ranges) {
    SCOPED_TRACE(std::to_string(r.offset) + " + " + std::to_string(r.length));
    // Starts as the opposite of the expected answer, so a call that returns true without setting
    // it fails the test.
    bool found = !r.form2;
    ASSERT_TRUE(image.touchesForm2(r.offset, r.length, &found));
    EXPECT_EQ(r.form2, found);
  }
  DiscImage mode1;
  ASSERT_TRUE(mode1.open(copy("game-mode1.bin").c_str()));
  // A Mode 1 sector has no submode, so the answer must be false whatever user bytes lie at that
  // place.
  bool found = true;
  ASSERT_TRUE(mode1.touchesForm2(0, discSectors * logicalSectorSize, &found));
  EXPECT_FALSE(found);
}

// A write of many sectors, shared out among threads: each sector takes its
// own bytes and gets its own EDC and ECC, and the sectors around keep theirs.
TEST_F(DiscImageTest, AWriteOfManySectorsRegeneratesEachOfThem) {
  // The write covers logical bytes 6151 to 159850: 2041 bytes of sector 3, sectors 4 to 77 whole,
  // and 107 bytes of sector 78. Both ends must therefore keep some of their old user bytes.
  const uint64_t start = 3 * logicalSectorSize + 7;
  std::string data(75 * logicalSectorSize + 100, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    // i * 7 alone repeats every 256 bytes and would fill all sectors alike. Adding i / 2048 makes
    // neighbouring sectors differ, so bytes put into the wrong one are noticed.
    data[i] = static_cast<char>(i * 7 + i / 2048);
  }
  for (const ImageCase& c : images) {
    SCOPED_TRACE(c.name);
    std::string path = copy(c.name);
    DiscImage image;
    ASSERT_TRUE(image.open(path.c_str()));
    ASSERT_TRUE(image.write(start, bytesOf(data), static_cast<uint32_t>(data.size())));
    std::string back(data.size(), '\0');
    ASSERT_TRUE(image.read(start, static_cast<uint32_t>(back.size()),
                           reinterpret_cast<uint8_t*>(&back[0])));
    EXPECT_TRUE(back == data);
    image.close();
    if (c.form == plainSectors) {
      continue;
    }
    std::string now = contents(c.name);
    std::string before = fixture(c.name);
    uint64_t firstWritten = start / logicalSectorSize;
    // The last byte written is one before the end of the range; without the - 1, a write ending
    // exactly on a sector boundary would count the next sector as written.
    uint64_t lastWritten = (start + data.size() - 1) / logicalSectorSize;
    for (uint64_t n = 0; n < discSectors; ++n) {
      SCOPED_TRACE(n);
      std::string sector = now.substr(n * RawSector::size, RawSector::size);
      if (n < firstWritten || n > lastWritten) {
        ASSERT_TRUE(sector == before.substr(n * RawSector::size, RawSector::size));
        continue;
      }
      // EDC and ECC are computed from the other bytes of the sector, so regenerating a copy
      // changes nothing exactly when the stored codes already fit.
      std::string regenerated = sector;
      regenerateSector(reinterpret_cast<uint8_t*>(&regenerated[0]), c.form);
      ASSERT_TRUE(regenerated == sector);
      // The sync and header need their own check: regeneration leaves them as they are, and for
      // Form 1 neither code depends on the header, so a changed address would pass the comparison
      // above.
      ASSERT_TRUE(sector.substr(0, 16) == before.substr(n * RawSector::size, 16));
    }
  }
}

// The bytes of an open file read straight into the sectors make the image
// that write() makes of the same bytes; a failed read of that file is its
// own (ErrorState untouched) and leaves the image as it was; a plain image
// is refused.
TEST_F(DiscImageTest, WritesFromAFileAsFromMemory) {
  std::string data(90 * logicalSectorSize + 300, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>(i * 13 + i / 2048);
  }
  // The seven bytes in front put data[0] at file offset 7, so a mix-up of the offset in the host
  // file with the one in the image shows up.
  std::string hostPath = place("host.bin", "0123456" + data);
  Platform::Handle host = Platform::openFile(hostPath.c_str(), Platform::openReadShared);
  ASSERT_NE(Platform::invalidHandle, host);
  struct WriteCase {
    uint64_t offset;
    uint32_t length;
  };
  // A write inside sector 0, a long run with both ends inside sectors (3 to 78), and a run of
  // whole sectors (1 to 64).
  const WriteCase writes[] = {{5, 10},
                              {3 * logicalSectorSize + 7, 75 * logicalSectorSize + 100},
                              {logicalSectorSize, 64 * logicalSectorSize}};
  for (const ImageCase& c : images) {
    for (const WriteCase& w : writes) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << w.offset << ", " << w.length);
      // The reference is made by write() from the same bytes, so this test compares the two ways
      // of writing and leaves the correctness of write() to the tests above.
      std::string expectedPath = place("expected.bin", fixture(c.name));
      DiscImage expected;
      ASSERT_TRUE(expected.open(expectedPath.c_str()));
      ASSERT_TRUE(expected.write(w.offset, bytesOf(data), w.length));
      expected.close();
      std::string path = copy(c.name);
      DiscImage image;
      ASSERT_TRUE(image.open(path.c_str()));
      bool fromFailed = true;
      if (c.form == plainSectors) {
        // The refusal is the image's own error: code 513 is set, and fromFailed, true until now,
        // has to become false.
        EXPECT_FALSE(image.writeFrom(host, 7, w.offset, w.length, &fromFailed));
        EXPECT_EQ(513, ErrorState.code);
        EXPECT_FALSE(fromFailed);
        continue;
      }
      // The file ends 100 bytes short: the read of the last slice fails.
      ErrorState.code = 77;
      // The range asked for ends 100 bytes past the end of the file. For the 10-byte write it even
      // starts past it, at 184717 in a file of 184627 bytes.
      EXPECT_FALSE(
          image.writeFrom(host, 7 + data.size() - w.length + 100, w.offset, w.length, &fromFailed));
      EXPECT_TRUE(fromFailed);
      EXPECT_EQ(77, ErrorState.code);
      // The failed read of the host file must not linger as a failed write of the image, which
      // this call would report.
      ASSERT_TRUE(image.finishWrites());
      image.close();  // Windows reads no file held open
      EXPECT_TRUE(contents(c.name) == fixture(c.name));
      ASSERT_TRUE(image.open(path.c_str()));
      ASSERT_TRUE(image.writeFrom(host, 7, w.offset, w.length, &fromFailed));
      // The flag still holds true from the failed call, so a success has to reset it.
      EXPECT_FALSE(fromFailed);
      image.close();
      EXPECT_TRUE(contents(c.name) == contents("expected.bin"));
    }
  }
  Platform::closeFile(host);
}

TEST_F(DiscImageTest, RefusesReadsAndWritesPastTheLastSector) {
  const uint64_t size = discSectors * logicalSectorSize;
  for (const ImageCase& c : images) {
    SCOPED_TRACE(c.name);
    std::string path = copy(c.name);
    DiscImage image;
    ASSERT_TRUE(image.open(path.c_str()));
    uint8_t bytes[2 * logicalSectorSize] = {};
    // The first of the two bytes exists and the second does not; the read is refused as a whole,
    // not shortened.
    EXPECT_FALSE(image.read(size - 1, 2, bytes));
    EXPECT_EQ(258, ErrorState.code);
    EXPECT_EQ(path, ErrorState.subject.pathText().text());
    EXPECT_FALSE(image.readSectors(discSectors, 1, bytes));
    EXPECT_EQ(258, ErrorState.code);
    bool form2 = false;
    EXPECT_FALSE(image.touchesForm2(size, 1, &form2));
    EXPECT_EQ(258, ErrorState.code);
    // The first 2048 bytes would fit into the last sector, yet none may be written: the comparison
    // at the end of the round would show them.
    EXPECT_FALSE(image.write(size - logicalSectorSize, bytes, sizeof bytes));
    EXPECT_EQ(514, ErrorState.code);
    // Offset plus length wraps round to 0 here, so a bounds check that simply adds the two would
    // let this write through.
    EXPECT_FALSE(image.write(UINT64_MAX, bytes, 1));
    EXPECT_EQ(514, ErrorState.code);
    EXPECT_TRUE(image.read(size - 1, 1, bytes));
    image.close();
    EXPECT_TRUE(contents(c.name) == fixture(c.name));
  }
}

TEST_F(DiscImageTest, HoldsTheFileAndCannotOpenAHeldOne) {
  std::string path = copy("game-mode2.bin");
  {
    DiscImage image;
    ASSERT_TRUE(image.open(path.c_str()));
    EXPECT_EQ(Platform::invalidHandle, Platform::openFile(path.c_str(), Platform::openRead));
    DiscImage second;
    EXPECT_FALSE(second.open(path.c_str()));
    EXPECT_EQ(1, ErrorState.code);
    EXPECT_EQ(path, ErrorState.subject.pathText().text());
  }
  // This open succeeds only if the image above let go of the file when its scope ended.
  Platform::Handle holder = Platform::openFile(path.c_str(), Platform::openReadWrite);
  ASSERT_NE(Platform::invalidHandle, holder);
  DiscImage image;
  EXPECT_FALSE(image.open(path.c_str()));
  EXPECT_FALSE(image.openTrack(path.c_str(), rawMode2, 0, toEndOfFile));
  EXPECT_EQ(1, ErrorState.code);
  Platform::closeFile(holder);
  // A missing file gives the same code as one held by somebody else.
  EXPECT_FALSE(image.open(TestSupport::systemPath(folder_.file("missing.bin")).c_str()));
  EXPECT_EQ(1, ErrorState.code);
}

TEST_F(DiscImageTest, ARawImageOfNoDataModeIsNotOpened) {
  std::string bytes = fixture("game-mode1.bin");
  // The offset has no sector number in it, so this is the mode byte of sector 0, which decides
  // whether open() accepts the image.
  bytes[RawSector::mode] = 0;
  DiscImage image;
  EXPECT_FALSE(image.open(place("game.bin", bytes).c_str()));
  EXPECT_EQ(1, ErrorState.code);
}

// What the system refuses reaches ErrorState with the image's path, and a
// write that fails leaves the file as it was. Every read and write names its
// offset, so nothing positions the file. A plain image reads nothing to
// write; a raw one reads the sectors, then writes them back.
TEST_F(DiscImageTest, SystemFailuresGiveTheirCodes) {
  enum Operation { openIt, readIt, writeIt };
  struct FaultCase {
    Platform::Call call;
    unsigned nth;
    Operation operation;
    int32_t plainCode;
    int32_t rawCode;
  };
  // A code of 0 means the operation must succeed although the fault is armed, which shows that it
  // does not make that call. Code 1 stands for a failed open, 257 for a failed read and 513 for a
  // failed write.
  const FaultCase faults[] = {
      {Platform::callOpen, 1, openIt, 1, 1},      {Platform::callRead, 1, openIt, 257, 257},
      {Platform::callPosition, 1, openIt, 0, 0},  {Platform::callRead, 1, readIt, 257, 257},
      {Platform::callPosition, 1, readIt, 0, 0},  {Platform::callRead, 1, writeIt, 0, 257},
      {Platform::callPosition, 1, writeIt, 0, 0}, {Platform::callWrite, 1, writeIt, 513, 513},
      {Platform::callCopy, 1, writeIt, 0, 0},
  };
  for (const ImageCase& c : images) {
    for (const FaultCase& f : faults) {
      SCOPED_TRACE(std::string(c.name) + ": call " + std::to_string(f.call) + " number " +
                   std::to_string(f.nth) + " in operation " + std::to_string(f.operation));
      std::string path = copy(c.name);
      DiscImage image;
      // The image is opened before the fault is armed, so that nth counts the calls of the tested
      // operation and not those of open().
      if (f.operation != openIt) {
        ASSERT_TRUE(image.open(path.c_str()));
      }
      Platform::failCall(f.call, f.nth);
      // From byte 5 of sector 26, 3000 bytes take 2043 there and 957 in sector 27. Neither sector
      // is covered whole, so a raw image has to read both to keep the rest.
      uint8_t bytes[3000] = {1, 2, 3};
      bool done = false;
      if (f.operation == openIt) {
        done = image.open(path.c_str());
      } else if (f.operation == readIt) {
        done = image.read(0xD000 + 5, sizeof bytes, bytes);
      } else {
        done = image.write(0xD000 + 5, bytes, sizeof bytes);
      }
      // A fault that was not met is still armed here and would otherwise strike a later call.
      Platform::clearFaults();
      int32_t expected = c.form == plainSectors ? f.plainCode : f.rawCode;
      EXPECT_EQ(expected == 0, done);
      EXPECT_EQ(expected, ErrorState.code);
      if (expected != 0) {
        EXPECT_EQ(path, ErrorState.subject.pathText().text());
        // This also runs after a failed open, so close() has to accept an image that holds no
        // file.
        image.close();
        EXPECT_TRUE(contents(c.name) == fixture(c.name));
      }
    }
  }
}

// The write of a long raw run goes on after write() returns: its failure is
// reported by the next call of the image, whichever it is, and once only.
TEST_F(DiscImageTest, AFailedWriteOfALongRunIsReportedByTheNextCall) {
  enum NextCall { finishIt, readIt, writeIt, form2It };
  const NextCall calls[] = {finishIt, readIt, writeIt, form2It};
  std::string data(75 * logicalSectorSize, '\x5a');
  for (const char* name : {"game-mode1.bin", "game-mode2.bin"}) {
    for (NextCall call : calls) {
      SCOPED_TRACE(std::string(name) + ": next call " + std::to_string(call));
      std::string path = copy(name);
      DiscImage image;
      ASSERT_TRUE(image.open(path.c_str()));
      Platform::failCall(Platform::callWrite, 1);
      // The call returns true although its first write to the system is set to fail: 75 sectors
      // are long enough for the work to outlast it.
      ASSERT_TRUE(image.write(2 * logicalSectorSize, bytesOf(data), uint32_t(data.size())));
      uint8_t bytes[16] = {};
      bool form2 = false;
      bool done = true;
      if (call == finishIt) {
        done = image.finishWrites();
      } else if (call == readIt) {
        done = image.read(0, sizeof bytes, bytes);
      } else if (call == writeIt) {
        done = image.write(0, bytes, sizeof bytes);
      } else {
        done = image.touchesForm2(0, sizeof bytes, &form2);
      }
      // The fault stays armed until the next call has returned. Cleared straight after write(), it
      // could be gone before the write still under way reached it.
      Platform::clearFaults();
      EXPECT_FALSE(done);
      EXPECT_EQ(513, ErrorState.code);
      EXPECT_EQ(path, ErrorState.subject.pathText().text());
      EXPECT_TRUE(image.finishWrites());
      image.close();
      EXPECT_TRUE(contents(name) == fixture(name));
    }
  }
}

// The copy inside the system writes where write() would, in a plain image
// only; whatever it cannot do it leaves undone and untold.
TEST_F(DiscImageTest, CopiesFromAnOpenFileIntoAPlainImageOnly) {
  const Patch& p = patches[2];
  std::string data = fixture(std::string("patch/") + p.file);
  std::string hostPath = place("host.bin", "xyz" + data);
  struct CopyCase {
    const char* why;
    uint64_t address;
    Platform::Call fault;
  };
  // callCount names no real call, so arming it makes nothing fail. The last address leaves room
  // for 10 bytes only.
  const CopyCase cases[] = {
      {"copied", p.address, Platform::callCount},
      {"refused by the system", p.address, Platform::callCopy},
      {"past the last sector", discSectors * logicalSectorSize - 10, Platform::callCount},
  };
  for (const ImageCase& c : images) {
    for (const CopyCase& k : cases) {
      SCOPED_TRACE(std::string(c.name) + ": " + k.why);
      std::string path = copy(c.name);
      DiscImage image;
      ASSERT_TRUE(image.open(path.c_str()));
      Platform::Handle host = Platform::openFile(hostPath.c_str(), Platform::openReadShared);
      ASSERT_NE(Platform::invalidHandle, host);
      Platform::failCall(k.fault, 1);
      // Both values are markers: 77 must survive, since copyFrom() reports nothing through
      // ErrorState, and 99 must be replaced by 0 when nothing is copied.
      ErrorState.code = 77;
      uint32_t copied = 99;
      uint32_t length = static_cast<uint32_t>(data.size());
      bool done = image.copyFrom(host, 3, k.address, length, &copied);
      Platform::clearFaults();
      Platform::closeFile(host);
      image.close();
      EXPECT_EQ(77, ErrorState.code);
      std::string now = contents(c.name);
      std::string expected = fixture(c.name);
      // The file is checked against whatever the call claims to have done; which claim is right
      // for the case is settled separately below.
      if (done) {
        EXPECT_EQ(length, copied);
        expected.replace(k.address, data.size(), data);
      } else {
        EXPECT_EQ(0u, copied);
      }
      EXPECT_TRUE(now == expected);
#ifndef _WIN32
      // Outside Windows the copy succeeds just for the plain image with no fault and an address in
      // range. On Windows it is never done.
      EXPECT_EQ(c.form == plainSectors && k.fault == Platform::callCount && k.address == p.address,
                done);
#else
      EXPECT_FALSE(done);
#endif
    }
  }
}

// A data track inside a larger file: the bytes around it are never touched.
TEST_F(DiscImageTest, WorksOnATrackInsideItsFile) {
  const std::string before(3 * RawSector::size, '\x11');
  const std::string after(2 * RawSector::size, '\x22');
  const std::string bin = fixture("game-mode2.bin");
  const std::string path = place("game.bin", before + bin + after);
  const std::string iso = fixture("game.iso");
  struct TrackCase {
    uint64_t end;
    uint64_t sectors;
  };
  // The 100 extra bytes make no whole sector and are not counted. Up to the end of the file the
  // track takes in the two filler sectors as well, giving 85: openTrack() trusts the form it is
  // told and does not look for a sync in them.
  const TrackCase ends[] = {{before.size() + bin.size(), discSectors},
                            {before.size() + bin.size() + 100, discSectors},
                            {toEndOfFile, discSectors + 2}};
  for (const TrackCase& t : ends) {
    DiscImage image;
    ASSERT_TRUE(image.openTrack(path.c_str(), rawMode2, before.size(), t.end));
    EXPECT_EQ(rawMode2, image.form());
    EXPECT_EQ(t.sectors, image.sectorCount());
    std::string all(iso.size(), '\0');
    ASSERT_TRUE(image.readSectors(0, discSectors, reinterpret_cast<uint8_t*>(&all[0])));
    EXPECT_TRUE(all == iso);
  }
  DiscImage image;
  ASSERT_TRUE(image.openTrack(path.c_str(), rawMode2, before.size(), before.size() + bin.size()));
  for (const Patch& p : patches) {
    std::string data = fixture(std::string("patch/") + p.file);
    ASSERT_TRUE(image.write(p.address, bytesOf(data), static_cast<uint32_t>(data.size())));
  }
  uint8_t byte = 0;
  // Sector 83 of the track does exist in the file, as the first filler sector after it, so the
  // refusal must come from the end of the track and not of the file.
  EXPECT_FALSE(image.write(discSectors * logicalSectorSize, &byte, 1));
  image.close();
  EXPECT_TRUE(contents("game.bin") == before + fixture("game-mode2-patched.bin") + after);
}

// What keeps a raw sector from being written, as the track's layout tells
// it: one sector of a range changed, in each raw form. Bytes 18 and 22 lie
// in a Mode 2 sector's subheader but in a Mode 1 sector's user data.
TEST_F(DiscImageTest, TellsTheSectorThatAWriteMustNotTouch) {
  struct ChangeCase {
    const char* what;
    uint32_t at;  // in the sector
    uint8_t value;
    DiscImage::SectorFault mode1;
    DiscImage::SectorFault mode2;
  };
  // Form 2 is reported when either copy of the submode says so. The row that sets the mode an
  // image already has changes nothing and must stay writable.
  const ChangeCase changes[] = {
      {"a sync byte", RawSector::sync + 5, 0x00, DiscImage::sectorNoSync, DiscImage::sectorNoSync},
      {"no mode", RawSector::mode, 0, DiscImage::sectorOtherMode, DiscImage::sectorOtherMode},
      {"mode 1", RawSector::mode, 1, DiscImage::sectorWritable, DiscImage::sectorOtherMode},
      {"mode 2", RawSector::mode, 2, DiscImage::sectorOtherMode, DiscImage::sectorWritable},
      {"Form 2 in the submode", RawSector::submode, 0x28, DiscImage::sectorWritable,
       DiscImage::sectorForm2},
      {"Form 2 in its copy", RawSector::submodeCopy, 0x28, DiscImage::sectorWritable,
       DiscImage::sectorForm2},
      {"a user byte", RawSector::form1UserData + 9, 0x20, DiscImage::sectorWritable,
       DiscImage::sectorWritable},
  };
  const uint64_t changed = 40;
  for (const ImageCase& c : images) {
    if (c.form == plainSectors) {
      continue;
    }
    for (const ChangeCase& k : changes) {
      SCOPED_TRACE(std::string(c.name) + ": " + k.what);
      std::string bytes = fixture(c.name);
      bytes[changed * RawSector::size + k.at] = static_cast<char>(k.value);
      DiscImage image;
      ASSERT_TRUE(image.open(place("game.bin", bytes).c_str()));
      DiscImage::SectorFault expected = c.form == rawMode1 ? k.mode1 : k.mode2;
      // The starting values differ from what a writable range gives, so both results must really
      // be set.
      DiscImage::SectorFault fault = DiscImage::sectorForm2;
      uint64_t sector = 1;
      // The range runs from byte 5 of sector 30 to byte 4 of sector 50, with the changed sector 40
      // inside it.
      ASSERT_TRUE(
          image.checkWritable(30 * logicalSectorSize + 5, 20 * logicalSectorSize, &fault, &sector));
      EXPECT_EQ(expected, fault);
      EXPECT_EQ(expected == DiscImage::sectorWritable ? 0 : changed, sector);
      // A range that ends before it.
      ASSERT_TRUE(image.checkWritable(0, changed * logicalSectorSize, &fault, &sector));
      EXPECT_EQ(DiscImage::sectorWritable, fault);
    }
  }
}

// Sectors that are no data sectors (every byte around their user bytes
// overwritten) are made data sectors of the image's form again from a model
// sector: sync, address, mode, subheader, the zeros after a Mode 1 EDC, EDC
// and ECC give back the reference image's sectors. A plain image is left as
// it is.
TEST_F(DiscImageTest, FormatsSectorsAsTheDataSectorsOfItsForm) {
  const uint64_t first = 30;
  const uint64_t count = 4;
  // The model lies outside sectors 30 to 33 and is intact. Its address differs from theirs, so the
  // address has to be worked out for each sector, not copied.
  const uint64_t model = 20;
  for (const ImageCase& c : images) {
    SCOPED_TRACE(c.name);
    const std::string reference = fixture(c.name);
    std::string bytes = reference;
    if (c.form != plainSectors) {
      uint32_t user = c.form == rawMode1 ? RawSector::mode1UserData : RawSector::form1UserData;
      for (uint64_t n = first; n < first + count; ++n) {
        char* sector = &bytes[n * RawSector::size];
        // The two fills surround the 2048 user bytes and leave them alone, as formatting has no
        // way to give those back.
        memset(sector, 0x77, user);
        memset(sector + user + logicalSectorSize, 0x77, RawSector::size - user - logicalSectorSize);
      }
    }
    std::string path = place(c.name, bytes);
    DiscImage image;
    ASSERT_TRUE(image.open(path.c_str()));
    DiscImage::SectorFault fault = DiscImage::sectorWritable;
    uint64_t sector = 0;
    ASSERT_TRUE(
        image.checkWritable(first * logicalSectorSize, count * logicalSectorSize, &fault, &sector));
    // Sync, mode and, in Mode 2, the subheader are all wrong now; the missing sync is the fault
    // that gets reported.
    EXPECT_EQ(c.form == plainSectors ? DiscImage::sectorWritable : DiscImage::sectorNoSync, fault);
    ASSERT_TRUE(image.formatSectors(first, count, model));
    ASSERT_TRUE(
        image.checkWritable(first * logicalSectorSize, count * logicalSectorSize, &fault, &sector));
    EXPECT_EQ(DiscImage::sectorWritable, fault);
    image.close();
    EXPECT_TRUE(contents(c.name) == reference);
  }
}

}  // namespace
