#include "app/image_sector_map.h"

#include "app/iso9660.h"
#include "error/messages.h"

namespace Quendral {

namespace {

const uint32_t sectorSize = Iso9660::sectorSize;

uint64_t sectorsOf(uint64_t length) {
  return (length + sectorSize - 1) / sectorSize;
}

SectorOwnerKind kindOfUdfArea(UdfAreaKind kind) {
  switch (kind) {
    case udfAnchorArea:
      return ownerUdfAnchor;
    case udfSequenceArea:
      return ownerUdfDescriptors;
    case udfIntegrityArea:
      return ownerUdfIntegrity;
    case udfFileSetArea:
      return ownerUdfFileSet;
    case udfEntryArea:
      return ownerUdfEntry;
    case udfDirectoryArea:
      return ownerUdfDirectory;
    case udfDataArea:
      break;
  }
  return ownerFile;
}

void addVolumes(uint64_t imageSectors, const CatalogueLayout& layout, SectorMap& map) {
  for (size_t i = 0; i < layout.volumes.size(); i++) {
    uint64_t end = layout.volumes[i].end;
    if (i + 1 < layout.volumes.size() && end > layout.volumes[i + 1].first)
      end = layout.volumes[i + 1].first;
    if (end > imageSectors)
      end = imageSectors;
    map.addVolume(layout.volumes[i].first, end);
  }
}

SectorClaim labelled(uint64_t first, uint64_t count, SectorOwnerKind kind, uint32_t label) {
  return SectorClaim{first, count, SectorOwner{kind, namedByLabel, label}};
}

// The UDF walk's areas: its data extents, or every other one.
void claimUdfAreas(const UdfScan* udf, bool data, std::vector<SectorClaim>& claims) {
  if (udf == nullptr)
    return;
  for (const UdfArea& area : udf->areas) {
    if ((area.kind == udfDataArea) != data)
      continue;
    SectorOwner owner;
    owner.kind = kindOfUdfArea(area.kind);
    owner.source = area.kind == udfAnchorArea || area.kind == udfSequenceArea ||
                           area.kind == udfIntegrityArea || area.kind == udfFileSetArea
                       ? namedByLabel
                   : area.ofDirectory ? namedByUdfDirectory
                                      : namedByUdfFile;
    owner.id = owner.source == namedByLabel ? SectorMap::noLabel : area.owner;
    claims.push_back(SectorClaim{area.first, area.count, owner});
  }
}

}  // namespace

void buildSectorMap(uint64_t imageSectors, const IsoFileTable& table, const CatalogueLayout& layout,
                    const std::vector<RecordPlace>& joliet, const UdfScan* udf, SectorMap& map) {
  addVolumes(imageSectors, layout, map);
  // Every claim in its turn (the first to claim a sector keeps it), made in
  // one sweep.
  std::vector<SectorClaim> claims;
  claims.reserve(table.getCount() + joliet.size() + layout.directories.size() +
                 (udf != nullptr ? udf->areas.size() : 0) + 64);
  claims.push_back(
      labelled(0, Iso9660::Descriptor::systemAreaSectors, ownerSystemArea, SectorMap::noLabel));
  for (size_t v = 0; v < layout.volumes.size(); v++) {
    const VolumeLayout& volume = layout.volumes[v];
    if (v != 0) {
      // A second volume's own sectors 0-15 are the first volume's last ones.
      String label("of layer ");
      label.appendUnsigned(uint32_t(v));
      claims.push_back(labelled(volume.base, Iso9660::Descriptor::systemAreaSectors,
                                ownerSystemArea, map.addLabel(label)));
    }
    uint64_t descriptors = volume.base + Iso9660::Descriptor::sector;
    if (volume.descriptorsEnd > descriptors) {
      claims.push_back(labelled(descriptors, volume.descriptorsEnd - descriptors,
                                ownerVolumeDescriptors, SectorMap::noLabel));
    }
    for (const auto& pathTable : volume.pathTables)
      claims.push_back(labelled(pathTable.first, sectorsOf(pathTable.second), ownerPathTable,
                                SectorMap::noLabel));
  }
  for (const DirectoryPlace& directory : layout.directories) {
    uint32_t label = directory.joliet                ? SectorMap::noLabel
                     : directory.path.getSize() == 0 ? map.addLabel(String("\\"))
                                                     : map.addLabel(directory.path);
    claims.push_back(
        labelled(directory.sector, sectorsOf(directory.length), ownerDirectory, label));
  }
  for (const auto& continuation : layout.continuations)
    claims.push_back(labelled(continuation.first, sectorsOf(continuation.second), ownerContinuation,
                              SectorMap::noLabel));
  // The UDF structures before the files, so that a file whose data overlaps
  // one shows the structure as the sector's owner; the UDF side's data
  // extents after them.
  claimUdfAreas(udf, false, claims);
  for (uint32_t i = 0; i < table.getCount(); i++) {
    const IsoFileEntry& entry = table.entry(i);
    if (entry.size != 0)
      claims.push_back(SectorClaim{entry.offset / sectorSize, sectorsOf(entry.size),
                                   SectorOwner{ownerFile, namedByCatalogue, i}});
  }
  for (const RecordPlace& record : joliet) {
    if (record.size != 0) {
      claims.push_back(labelled(record.offset / sectorSize, sectorsOf(record.size), ownerFile,
                                SectorMap::noLabel));
    }
  }
  claimUdfAreas(udf, true, claims);
  map.claimInTurn(claims);
}

String describeSectorOwner(const SectorMap& map, uint64_t sector, const IsoFileTable& table,
                           const UdfScan* udf) {
  const SectorOwner* owner = map.ownerOf(sector);
  if (owner == nullptr)
    return sentence(map.volumeOf(sector) < 0 ? Message::ownerNothingOutside
                                             : Message::ownerNothingFree);
  String name;
  switch (owner->source) {
    case namedByCatalogue:
      if (owner->id < table.getCount())
        name = table.entry(owner->id).path->pathText();
      break;
    case namedByUdfFile:
      if (udf != nullptr && owner->id < udf->files.size())
        name = udf->files[owner->id].path;
      break;
    case namedByUdfDirectory:
      if (udf != nullptr && owner->id < udf->directories.size())
        name =
            udf->directories[owner->id].getSize() == 0 ? String("\\") : udf->directories[owner->id];
      break;
    case namedByLabel:
      name = map.label(owner->id);
      break;
  }
  String text = owner->kind == ownerFile
                    ? sentence(Message::ownerTheFile, name)
                    : sentence(Message::ownerThe, sectorOwnerName(owner->kind), name);
  while (text.getSize() > 0 && text.charAt(text.getSize() - 1) == ' ')
    text.setLength(text.getSize() - 1);
  return text;
}

}  // namespace Quendral
