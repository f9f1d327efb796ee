/*
 * Keeps claimed sectors as a sorted vector of disjoint half-open spans, which claims, releases and
 * lookups alike search through spanAfter(). A claim fills only the gaps between existing spans, so
 * the first owner keeps a sector until a release cuts it out; claimInTurn() reaches the same spans
 * by rebuilding the vector in one sweep. Claims are not clipped to the volumes: the owner and
 * free-run queries apply those bounds when asked.
 */
#include "disc/sector_map.h"

#include <algorithm>
#include <cstddef>
#include <queue>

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

namespace {

// Stops at the largest 64-bit value instead of wrapping round, so a huge count cannot give an end
// below the start.
uint64_t endOf(uint64_t first, uint64_t count) {
  return count > SectorMap::none - first ? SectorMap::none : first + count;
}

// A run of the sweep: a span of the map or a claim, with its turn (the
// map's spans before every claim).
struct TurnRun {
  uint64_t first;
  uint64_t end;
  size_t turn;
};

struct StartsBefore {
  bool operator()(const TurnRun& a, const TurnRun& b) const { return a.first < b.first; }
};

// For the heap of the runs that cover the sweep's place: the earliest turn
// on top.
struct LaterTurn {
  bool operator()(const TurnRun& a, const TurnRun& b) const { return a.turn > b.turn; }
};

}  // namespace

// Binary search by start. The span before the result, if there is one, is the only one that can
// hold the sector: with starts 0, 16 and 30, sector 16 gives 2, and span 1 is the candidate.
size_t SectorMap::spanAfter(uint64_t sector) const {
  size_t low = 0, high = byFirst.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (byFirst[middle].first <= sector)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// Walks the gaps from the first unclaimed sector on. With [30, 35) claimed, a claim of [33, 37)
// moves its start to 35 and adds only [35, 37).
void SectorMap::claim(uint64_t first, uint64_t count, const SectorOwner& owner) {
  uint64_t at = first;
  uint64_t end = endOf(first, count);
  size_t next = spanAfter(at);
  if (next != 0 && byFirst[next - 1].end > at)
    at = byFirst[next - 1].end;
  while (at < end) {
    uint64_t gapEnd =
        next == byFirst.size() || byFirst[next].first >= end ? end : byFirst[next].first;
    // There is no gap where two spans touch. After an insert, next must move past the new span,
    // back to the one that ended the gap.
    if (gapEnd > at)
      byFirst.insert(byFirst.begin() + ptrdiff_t(next++), SectorSpan{at, gapEnd, owner});
    if (gapEnd == end)
      break;
    at = byFirst[next++].end;
  }
}

void SectorMap::claimInTurn(const std::vector<SectorClaim>& claims) {
  // Each sector goes to the first run that covers it: swept in the order of
  // the sectors, the runs that cover the place in a heap by their turn, one
  // span for each stretch that a run wins.
  std::vector<TurnRun> runs;
  runs.reserve(byFirst.size() + claims.size());
  for (size_t i = 0; i < byFirst.size(); i++)
    runs.push_back(TurnRun{byFirst[i].first, byFirst[i].end, i});
  for (size_t i = 0; i < claims.size(); i++) {
    uint64_t end = endOf(claims[i].first, claims[i].count);
    if (end > claims[i].first)
      runs.push_back(TurnRun{claims[i].first, end, byFirst.size() + i});
  }
  // Stable: the runs that start together stay in the order of their turns.
  std::stable_sort(runs.begin(), runs.end(), StartsBefore());
  // Reads byFirst, so the old spans must stay in place until the sweep is over; the new ones are
  // built in made and swapped in last.
  auto ownerOfTurn = [&](size_t turn) -> const SectorOwner& {
    return turn < byFirst.size() ? byFirst[turn].owner : claims[turn - byFirst.size()].owner;
  };
  std::vector<SectorSpan> made;
  made.reserve(runs.size());
  std::priority_queue<TurnRun, std::vector<TurnRun>, LaterTurn> covering;
  size_t lastTurn = 0;
  uint64_t at = 0;
  for (size_t next = 0;;) {
    if (covering.empty()) {
      if (next == runs.size())
        break;
      // A run that wins each of its sectors, as most do: the runs that
      // start inside it lie inside it too and come later (a second record
      // of a file).
      const TurnRun& run = runs[next];
      size_t after = next + 1;
      // Stops at a run that reaches past this one's end or has an earlier turn. If that run starts
      // inside this one, the heap below has to decide between them.
      while (after < runs.size() && runs[after].first < run.end && runs[after].end <= run.end &&
             runs[after].turn > run.turn)
        after++;
      if (after == runs.size() || runs[after].first >= run.end) {
        made.push_back(SectorSpan{run.first, run.end, ownerOfTurn(run.turn)});
        lastTurn = run.turn;
        at = run.end;
        next = after;
        continue;
      }
      at = run.first;
    }
    while (next < runs.size() && runs[next].first <= at)
      covering.push(runs[next++]);
    // Only the top is checked: an ended run may stay deeper in the heap until it surfaces.
    while (!covering.empty() && covering.top().end <= at)
      covering.pop();
    if (covering.empty())
      continue;
    const TurnRun& winner = covering.top();
    uint64_t to =
        next < runs.size() && runs[next].first < winner.end ? runs[next].first : winner.end;
    // A later turn that starts inside the winner cuts the stretch without winning it, so the
    // pieces are joined again: turn 0 over [20, 30) and turn 1 over [25, 35) give [20, 25),
    // extended to 30, then [30, 35).
    if (!made.empty() && lastTurn == winner.turn && made.back().end == at) {
      made.back().end = to;
    } else {
      made.push_back(SectorSpan{at, to, ownerOfTurn(winner.turn)});
    }
    lastTurn = winner.turn;
    at = to;
  }
  byFirst.swap(made);
}

void SectorMap::claimFile(uint64_t first, uint64_t count, uint32_t entry) {
  claim(first, count, SectorOwner{ownerFile, namedByCatalogue, entry});
}

void SectorMap::claimLabelled(uint64_t first, uint64_t count, SectorOwnerKind kind,
                              uint32_t label) {
  claim(first, count, SectorOwner{kind, namedByLabel, label});
}

// Erases every span that meets the run, then puts back what sticks out on either side: releasing
// [32, 36) from [30, 35) and [35, 37) leaves [30, 32) and [36, 37).
void SectorMap::release(uint64_t first, uint64_t count) {
  uint64_t end = endOf(first, count);
  size_t from = spanAfter(first);
  if (from != 0 && byFirst[from - 1].end > first)
    from--;
  size_t to = from;
  while (to < byFirst.size() && byFirst[to].first < end)
    to++;
  if (to == from)
    return;
  // Copies, because the erase removes the originals; both are the same span when the run lies
  // within one. The tail goes back first, so that the head, inserted at the same index, lands
  // before it.
  SectorSpan head = byFirst[from], tail = byFirst[to - 1];
  byFirst.erase(byFirst.begin() + ptrdiff_t(from), byFirst.begin() + ptrdiff_t(to));
  // What the first and the last span keep outside the run.
  if (tail.end > end)
    byFirst.insert(byFirst.begin() + ptrdiff_t(from), SectorSpan{end, tail.end, tail.owner});
  if (head.first < first)
    byFirst.insert(byFirst.begin() + ptrdiff_t(from), SectorSpan{head.first, first, head.owner});
}

const SectorOwner* SectorMap::ownerOf(uint64_t sector) const {
  const SectorSpan* span = spanAt(sector);
  return span != nullptr ? &span->owner : nullptr;
}

const SectorSpan* SectorMap::spanAt(uint64_t sector) const {
  // A span can reach beyond the volumes, so finding one is not enough.
  if (volumeOf(sector) < 0)
    return nullptr;
  size_t next = spanAfter(sector);
  if (next == 0)
    return nullptr;
  const SectorSpan& span = byFirst[next - 1];
  return sector < span.end ? &span : nullptr;
}

uint64_t SectorMap::firstClaimedFrom(uint64_t sector) const {
  size_t next = spanAfter(sector);
  if (next != 0 && byFirst[next - 1].end > sector)
    return sector;
  return next == byFirst.size() ? none : byFirst[next].first;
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
      // As at lies inside the volume, a count of 0 means it is claimed, so spanAfter(at) is at
      // least 1 below. The skip may pass the volume's end: with [98, 102) across a border at 100,
      // the next volume starts claimed and its free run begins at 102.
      if (run.count != 0) {
        runs.push_back(run);
        at += run.count;
        continue;
      }
      // Claimed: past the claimed spans that follow one another.
      for (size_t next = spanAfter(at) - 1; next < byFirst.size() && byFirst[next].first <= at;
           next++)
        at = byFirst[next].end;
    }
  }
  return runs;
}

std::vector<SectorSpan> SectorMap::spans() const {
  return byFirst;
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
  // Reached only by a value outside the enumerators.
  return sentence(Message::ownerStructure);
}

}  // namespace Quendral
