// The other names of the image's files: their Joliet names (what Windows
// tools show of a CD image) and their UDF names (what 7-Zip extracts of a
// DVD image), where these differ from the ISO 9660 names. A host path names
// an image file by any of them.
#ifndef DISCGRAFT_APP_EXTRACTOR_NAMES_H
#define DISCGRAFT_APP_EXTRACTOR_NAMES_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/catalogue.h"
#include "app/iso_file_table.h"
#include "disc/udf_reader.h"

namespace Quendral {

enum NameKind { isoName, jolietName, udfName };

// "ISO 9660", "Joliet", "UDF".
const char* nameKindText(NameKind kind);

// An image file that a host path names, and by which of its names.
struct NameMatch {
  int32_t entry;  // the table entry of the file's ISO 9660 path (its first)
  NameKind kind;
};

class ExtractorNames {
 public:
  // Where the Joliet and UDF names (udf may be null) of the table's files
  // come from, which stay as they are while the lookups are made. The names
  // are learnt when a lookup first needs them (a run without host files
  // learns none): a record names the file whose first extent starts at the
  // same sector with the same size.
  void learnFrom(const IsoFileTable& table, const std::vector<RecordPlace>& joliet,
                 const UdfScan* udf);

  // The different image files that the key (a host path below the host
  // root, a to z made capitals) names: by its ISO 9660 name first, then by
  // its other names. Two names of one file count once.
  std::vector<NameMatch> lookup(const IsoFileTable& table, const char* key) const;

 private:
  void learn() const;
  void add(const char* path, uint64_t offset, uint64_t size, NameKind kind) const;

  struct Named {
    int32_t entry;
    NameKind kind;
  };
  const IsoFileTable* sourceTable = nullptr;
  const std::vector<RecordPlace>* sourceJoliet = nullptr;
  const UdfScan* sourceUdf = nullptr;
  // What the first lookup learns.
  mutable bool learnt = false;
  // The first table entry of each file by the byte of its first extent, in
  // the order of the bytes (and of the table at one byte).
  mutable std::vector<std::pair<uint64_t, uint32_t>> byOffset;
  // The other names by their key, each with the files it names in the
  // order they were learnt.
  mutable std::unordered_map<std::string, std::vector<Named>> names;
};

}  // namespace Quendral

#endif  // DISCGRAFT_APP_EXTRACTOR_NAMES_H
