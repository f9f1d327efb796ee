/*
 * Builds the parts of a PPF 3.0 patch by appending bytes to the caller's vector, with no file
 * access and no state between calls. The caller keeps the order: header, records, trailer.
 */
#include "app/ppf_patch.h"

namespace Quendral {

namespace {

// Lowest byte first: 300 in 2 bytes gives 2C 01. The size may be 8 at most, the width of the
// value.
void appendLittle(uint64_t value, uint32_t size, std::vector<uint8_t>& out) {
  for (uint32_t i = 0; i < size; i++)
    out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

void ppfHeader(const std::string& description, const uint8_t* checkBlock, bool undo,
               std::vector<uint8_t>& out) {
  const char magic[] = "PPF30";
  out.insert(out.end(), magic, magic + 5);
  out.push_back(2);  // the encoding method of PPF 3.0
  // Cut, then padded, so that the flags after it stay at their fixed offsets.
  std::string text = description.substr(0, PpfLayout::descriptionSize);
  text.resize(PpfLayout::descriptionSize, ' ');
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);  // image type: a BIN or an ISO image, checked at 0x9320
  out.push_back(checkBlock != nullptr ? 1 : 0);
  out.push_back(undo ? 1 : 0);
  out.push_back(0);
  if (checkBlock != nullptr)
    out.insert(out.end(), checkBlock, checkBlock + PpfLayout::checkBlockSize);
}

void ppfRecords(uint64_t offset, const uint8_t* now, const uint8_t* before, uint32_t length,
                std::vector<uint8_t>& out) {
  for (uint32_t at = 0; at < length;) {
    // The cut keeps the length within its single byte: 300 bytes become records of 255 and 45, the
    // second at offset + 255. A length of zero writes no record.
    uint32_t take = length - at < PpfLayout::longestRecord ? length - at : PpfLayout::longestRecord;
    appendLittle(offset + at, 8, out);
    out.push_back(uint8_t(take));
    out.insert(out.end(), now + at, now + at + take);
    if (before != nullptr)
      out.insert(out.end(), before + at, before + at + take);
    at += take;
  }
}

void ppfTrailer(const std::string& text, std::vector<uint8_t>& out) {
  const std::string begin = "@BEGIN_FILE_ID.DIZ", end = "@END_FILE_ID.DIZ";
  std::string body = text.substr(0, 65535);
  out.insert(out.end(), begin.begin(), begin.end());
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), end.begin(), end.end());
  // Counts the text without its two markers; the cut at 65535 makes it fit 2 bytes.
  appendLittle(body.size(), 2, out);
}

}  // namespace Quendral
