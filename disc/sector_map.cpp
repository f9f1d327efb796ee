#include "disc/sector_map.h"

#include <cstddef>
#include <iterator>

#include "error/messages.h"

namespace Quendral {

void SectorMap::addVolume(uint64_t first, uint64_t end) {
  if (end > first)
    volumes.push_back(SectorRun{first, end - first});
}

uint32_t SectorMap::addLabel(const String& text) {
  labels.push_back(text);
  return uint32_t(labels.size() - 1);
}

void SectorMap::claim(uint64_t first, uint64_t count, const SectorOwner& owner) {
  claimAfter(byFirst.empty() ? byFirst.end() : std::prev(byFirst.end()),
             SectorClaim{first, count, owner});
}

void SectorMap::claimInTurn(const std::vector<SectorClaim>& claims) {
  Spans::iterator near = byFirst.end();
  for (const SectorClaim& claim : claims)
    near = claimAfter(near, claim);
}

SectorMap::Spans::iterator SectorMap::claimAfter(Spans::iterator near, const SectorClaim& claim) {
  uint64_t at = claim.first;
  uint64_t end = claim.count > none - at ? none : at + claim.count;
  // The span after the run's first sector: next to `near` when that is the
  // last span to start at or before it, else searched for.
  Spans::iterator next;
  if (near != byFirst.end() && near->first <= at &&
      (std::next(near) == byFirst.end() || std::next(near)->first > at))
    next = std::next(near);
  else
    next = byFirst.upper_bound(at);
  Spans::iterator made = byFirst.end();
  if (next != byFirst.begin()) {
    auto before = std::prev(next);
    if (before->second.end > at)
      at = before->second.end;
  }
  while (at < end) {
    uint64_t gapEnd = next == byFirst.end() || next->first >= end ? end : next->first;
    if (gapEnd > at)
      made = byFirst.emplace_hint(next, at, SectorSpan{at, gapEnd, claim.owner});
    if (gapEnd == end)
      break;
    at = next->second.end;
    ++next;
  }
  return made;
}

void SectorMap::claimFile(uint64_t first, uint64_t count, uint32_t entry) {
  claim(first, count, SectorOwner{ownerFile, namedByCatalogue, entry});
}

void SectorMap::claimLabelled(uint64_t first, uint64_t count, SectorOwnerKind kind,
                              uint32_t label) {
  claim(first, count, SectorOwner{kind, namedByLabel, label});
}

void SectorMap::release(uint64_t first, uint64_t count) {
  uint64_t end = count > none - first ? none : first + count;
  auto at = byFirst.upper_bound(first);
  if (at != byFirst.begin() && std::prev(at)->second.end > first)
    at = std::prev(at);
  while (at != byFirst.end() && at->first < end) {
    SectorSpan span = at->second;
    at = byFirst.erase(at);
    if (span.first < first)
      byFirst.emplace(span.first, SectorSpan{span.first, first, span.owner});
    if (span.end > end)
      byFirst.emplace(end, SectorSpan{end, span.end, span.owner});
  }
}

const SectorOwner* SectorMap::ownerOf(uint64_t sector) const {
  if (volumeOf(sector) < 0)
    return nullptr;
  auto next = byFirst.upper_bound(sector);
  if (next == byFirst.begin())
    return nullptr;
  const SectorSpan& span = std::prev(next)->second;
  return sector < span.end ? &span.owner : nullptr;
}

uint64_t SectorMap::firstClaimedFrom(uint64_t sector) const {
  auto next = byFirst.upper_bound(sector);
  if (next != byFirst.begin() && std::prev(next)->second.end > sector)
    return sector;
  return next == byFirst.end() ? none : next->first;
}

int32_t SectorMap::volumeOf(uint64_t sector) const {
  for (size_t i = 0; i < volumes.size(); i++) {
    if (sector >= volumes[i].first && sector - volumes[i].first < volumes[i].count)
      return int32_t(i);
  }
  return -1;
}

SectorRun SectorMap::freeRunAt(uint64_t sector) const {
  int32_t index = volumeOf(sector);
  if (index < 0)
    return SectorRun{sector, 0};
  uint64_t end = volumes[index].first + volumes[index].count;
  uint64_t claimed = firstClaimedFrom(sector);
  if (claimed < end)
    end = claimed;
  return SectorRun{sector, end - sector};
}

std::vector<SectorRun> SectorMap::freeRuns() const {
  std::vector<SectorRun> runs;
  for (const SectorRun& volume : volumes) {
    uint64_t end = volume.first + volume.count;
    for (uint64_t at = volume.first; at < end;) {
      SectorRun run = freeRunAt(at);
      if (run.count != 0) {
        runs.push_back(run);
        at += run.count;
        continue;
      }
      // Claimed: past the claimed spans that follow one another.
      auto span = std::prev(byFirst.upper_bound(at));
      at = span->second.end;
      for (auto next = std::next(span); next != byFirst.end() && next->first == at; ++next)
        at = next->second.end;
    }
  }
  return runs;
}

std::vector<SectorSpan> SectorMap::spans() const {
  std::vector<SectorSpan> all;
  all.reserve(byFirst.size());
  for (const auto& span : byFirst)
    all.push_back(span.second);
  return all;
}

const String& SectorMap::label(uint32_t id) const {
  return id < labels.size() ? labels[id] : noText;
}

String sectorOwnerName(SectorOwnerKind kind) {
  switch (kind) {
    case ownerSystemArea:
      return sentence(Message::ownerSystemArea);
    case ownerVolumeDescriptors:
      return sentence(Message::ownerVolumeDescriptors);
    case ownerPathTable:
      return sentence(Message::ownerPathTable);
    case ownerDirectory:
      return sentence(Message::ownerDirectory);
    case ownerContinuation:
      return sentence(Message::ownerContinuation);
    case ownerFile:
      return sentence(Message::ownerFile);
    case ownerUdfAnchor:
      return sentence(Message::ownerUdfAnchor);
    case ownerUdfDescriptors:
      return sentence(Message::ownerUdfDescriptors);
    case ownerUdfIntegrity:
      return sentence(Message::ownerUdfIntegrity);
    case ownerUdfFileSet:
      return sentence(Message::ownerUdfFileSet);
    case ownerUdfEntry:
      return sentence(Message::ownerUdfEntry);
    case ownerUdfDirectory:
      return sentence(Message::ownerUdfDirectory);
  }
  return sentence(Message::ownerStructure);
}

}  // namespace Quendral
