#include "app/image_pass.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

using namespace Quendral;

ImageDigest digestOf(const std::string& bytes) {
  DigestStream stream;
  for (uint32_t which = 0; which < DigestStream::kinds; which++)
    stream.update(which, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ImageDigest digest;
  stream.finish(digest);
  return digest;
}

// Keeps what the pass hands over.
class Collector : public PassSink {
 public:
  bool take(uint64_t offset, const uint8_t* now, const uint8_t* before, uint32_t length,
            const std::vector<Stretch>& changed) override {
    offsets.push_back(offset);
    this->now.append(reinterpret_cast<const char*>(now), length);
    this->before.append(reinterpret_cast<const char*>(before), length);
    for (const Stretch& s : changed)
      stretches.push_back({offset + s.begin, offset + s.end});
    return true;
  }
  std::vector<uint64_t> offsets;
  std::string now, before;
  std::vector<ChangeRecord::Range> stretches;
};

// A file of two stretches and a bit, written in three places (one across
// the first stretch's end, one that grows the file) after the record was
// told: the checksums of the file as it was and as it is, and the changed
// bytes only, handed over stretch by stretch.
TEST(ImagePassTest, OneReadGivesBothChecksumsAndTheChanges) {
  TestSupport::TemporaryDirectory folder;
  std::string original(2 * passStretch + 1000, '\0');
  for (size_t i = 0; i < original.size(); i++)
    original[i] = char(i * 131 + (i >> 12));
  TestSupport::writeFile(folder.file("image"), original);
  TestSupport::writeFile(folder.file("spill"), "");
  Platform::Handle image =
      Platform::openFile(folder.file("image").c_str(), Platform::openReadWrite);
  Platform::Handle spill =
      Platform::openFile(folder.file("spill").c_str(), Platform::openReadWrite);
  ChangeRecord record(original.size(), spill);
  std::string now = original;
  struct Write {
    uint64_t offset;
    std::string bytes;
  } writes[] = {
      {100, original.substr(100, 20) + "xy" + original.substr(122, 3) + "z"},  // two apart by 3
      {passStretch - 2, "ABCD"},
      {original.size() - 1, "tail"},
  };
  bool readFailed;
  for (const Write& w : writes) {
    ASSERT_TRUE(record.beforeWrite(image, w.offset, w.bytes.size(), &readFailed));
    ASSERT_TRUE(Platform::writeAt(image, w.offset, w.bytes.data(), uint32_t(w.bytes.size())));
    now.resize(std::max(now.size(), size_t(w.offset + w.bytes.size())));
    now.replace(w.offset, w.bytes.size(), w.bytes);
  }
  Collector collector;
  PassOutcome outcome;
  ASSERT_TRUE(readImageOnce(image, record, true, true, &collector, outcome));
  EXPECT_EQ(digestOf(original).text(), outcome.before.text());
  EXPECT_EQ(digestOf(now).text(), outcome.after.text());
  EXPECT_EQ((std::vector<uint64_t>{0, passStretch, 2 * passStretch}), collector.offsets);
  EXPECT_TRUE(collector.now == now);
  EXPECT_TRUE(collector.before.substr(0, original.size()) == original);
  // The stretches that differ, joined when they lie close; the byte before
  // the old end stays when the write gave it its own value again.
  std::vector<ChangeRecord::Range> expected = {{120, 126},
                                               {passStretch - 2, passStretch},
                                               {passStretch, passStretch + 2},
                                               {original.size() - 1, original.size() + 3}};
  if (original[original.size() - 1] == 't')
    expected.back().begin++;
  ASSERT_EQ(expected.size(), collector.stretches.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(expected[i].begin, collector.stretches[i].begin) << i;
    EXPECT_EQ(expected[i].end, collector.stretches[i].end) << i;
  }
  Platform::closeFile(image);
  Platform::closeFile(spill);
}

}  // namespace
