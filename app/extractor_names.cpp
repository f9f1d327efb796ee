#include "app/extractor_names.h"

#include <algorithm>

#include "app/iso9660.h"

namespace Quendral {

namespace {

// a to z made capitals, as a host path's key is.
std::string keyOf(const char* text) {
  std::string key = text;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z')
      c = char(c - 32);
  }
  return key;
}

// Whether the key is the text's, without making the text's.
bool isKeyOf(const std::string& key, const char* text) {
  size_t i = 0;
  for (; text[i] != 0; i++) {
    char c = text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 32) : text[i];
    if (i == key.size() || key[i] != c)
      return false;
  }
  return i == key.size();
}

// Whether the entry goes on from the one before it (a further extent).
bool continuesFile(const IsoFileTable& table, uint32_t index) {
  if (index == 0)
    return false;
  const IsoFileEntry& before = table.entry(index - 1);
  const IsoFileEntry& entry = table.entry(index);
  return before.moreExtents != 0 && before.volume == entry.volume &&
         before.path->pathText() == entry.path->pathText();
}

// The size of the file that starts at the entry, its extents together.
uint64_t fileSize(const IsoFileTable& table, uint32_t index) {
  uint64_t size = table.entry(index).size;
  while (table.entry(index).moreExtents != 0 && index + 1 < table.getCount() &&
         continuesFile(table, index + 1)) {
    index++;
    size += table.entry(index).size;
  }
  return size;
}

// Whether two entries are one image file: one path, or one extent of data.
bool sameFile(const IsoFileTable& table, int32_t a, int32_t b) {
  const IsoFileEntry& first = table.entry(uint32_t(a));
  const IsoFileEntry& second = table.entry(uint32_t(b));
  if (first.path->pathText() == second.path->pathText())
    return true;
  return first.size != 0 && second.size != 0 && first.offset == second.offset;
}

}  // namespace

const char* nameKindText(NameKind kind) {
  switch (kind) {
    case jolietName:
      return "Joliet";
    case udfName:
      return "UDF";
    default:
      return "ISO 9660";
  }
}

void ExtractorNames::learnFrom(const IsoFileTable& table, const std::vector<RecordPlace>& joliet,
                               const UdfScan* udf) {
  sourceTable = &table;
  sourceJoliet = &joliet;
  sourceUdf = udf;
  learnt = false;
  byOffset.clear();
  names.clear();
}

void ExtractorNames::learn() const {
  learnt = true;
  const IsoFileTable* table = sourceTable;
  const UdfScan* udf = sourceUdf;
  if (table == nullptr || (sourceJoliet->empty() && (udf == nullptr || udf->files.empty())))
    return;  // no other name to learn
  byOffset.reserve(table->getCount());
  for (uint32_t i = 0; i < table->getCount(); i++) {
    if (!continuesFile(*table, i))
      byOffset.push_back(std::make_pair(table->entry(i).offset, i));
  }
  if (!std::is_sorted(byOffset.begin(), byOffset.end()))
    std::sort(byOffset.begin(), byOffset.end());
  for (const RecordPlace& place : *sourceJoliet) {
    if (place.path.getSize() != 0)
      add(place.path.text(), place.offset, place.size, jolietName);
  }
  if (udf == nullptr)
    return;
  for (const UdfFile& file : udf->files) {
    if (file.firstExtentSector != 0 && file.path.getSize() != 0) {
      add(file.path.text(), file.firstExtentSector * Iso9660::sectorSize, file.informationLength,
          udfName);
    }
  }
}

void ExtractorNames::add(const char* path, uint64_t offset, uint64_t size, NameKind kind) const {
  const IsoFileTable& table = *sourceTable;
  std::string key = keyOf(path);
  int32_t found = -1;
  uint32_t candidates = 0;
  auto from = std::lower_bound(byOffset.begin(), byOffset.end(), std::make_pair(offset, 0u));
  auto to = std::upper_bound(from, byOffset.end(), std::make_pair(offset, ~0u));
  // The files at the byte, the one last in the table first: of the entries
  // of a hard link, the record names the last.
  for (auto at = to; at != from;) {
    uint32_t index = (--at)->second;
    if (table.entry(index).size != size && fileSize(table, index) != size)
      continue;
    if (isKeyOf(key, table.entry(index).path->pathText().text()))
      return;  // the ISO 9660 name itself
    if (found < 0)
      found = int32_t(index);
    candidates++;
  }
  // Empty files may share a sector number without sharing anything.
  if (found < 0 || (size == 0 && candidates > 1))
    return;
  // The first entry of the file's ISO 9660 path, which the plan looks up.
  int32_t first = table.indexOf(table.entry(uint32_t(found)).path->pathText().text());
  std::vector<Named>& known = names[key];
  for (const Named& named : known) {
    if (sameFile(table, named.entry, first))
      return;
  }
  known.push_back(Named{first, kind});
}

std::vector<NameMatch> ExtractorNames::lookup(const IsoFileTable& table, const char* key) const {
  if (!learnt)
    learn();
  std::vector<NameMatch> matches;
  int32_t primary = table.indexOf(key);
  if (primary >= 0)
    matches.push_back(NameMatch{primary, isoName});
  auto found = names.find(key);
  if (found == names.end())
    return matches;
  for (const Named& named : found->second) {
    bool known = false;
    for (const NameMatch& match : matches)
      known = known || sameFile(table, match.entry, named.entry);
    if (!known)
      matches.push_back(NameMatch{named.entry, named.kind});
  }
  return matches;
}

}  // namespace Quendral
