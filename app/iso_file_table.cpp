/*
 * Keeps the image's file records in one growing array and finds them by path text through a hash
 * index laid over it. Adding only appends; the next lookup or chain walk first calls catchUp,
 * which puts the entries added since into the slots and links repeated paths into chains. Index
 * and chains name entries by position, since growth may move the array; a pointer to an entry
 * holds only until the next add or release.
 */
#include "app/iso_file_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Quendral {

namespace {

// FNV-1a over the path text.
uint32_t hashOf(const char* text) {
  uint32_t hash = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; p++) {
    hash = (hash ^ *p) * 16777619u;
  }
  return hash;
}

}  // namespace

IsoFileTable::IsoFileTable() : entries(nullptr), count(0), capacity(0), indexed(0) {}

IsoFileTable::~IsoFileTable() {
  release();
}

bool IsoFileTable::create() {
  release();
  return grow(growth);
}

bool IsoFileTable::grow(uint32_t newCapacity) {
  // With a null array realloc allocates, so this makes the first block too; on failure the old
  // block and its capacity stay valid.
  void* block = realloc(entries, sizeof(IsoFileEntry) * static_cast<size_t>(newCapacity));
  if (block == nullptr)
    return false;
  entries = static_cast<IsoFileEntry*>(block);
  capacity = newCapacity;
  return true;
}

bool IsoFileTable::add(const Dir& path, uint64_t offset, uint32_t size) {
  if (entries == nullptr && !create())
    return false;
  Dir* copy = new (std::nothrow) Dir(path);
  if (copy == nullptr)
    return false;
  return adopt(copy, offset, size);
}

bool IsoFileTable::adopt(Dir* copy, uint64_t offset, uint32_t size) {
  if (entries == nullptr && !create()) {
    delete copy;
    return false;
  }
  IsoFileEntry& added = entries[count];
  added.path = copy;
  added.offset = offset;
  added.size = size;
  added.replaced = 0;
  added.record = 0;
  added.volume = 0;
  added.moreExtents = 0;
  added.nextSamePath = -1;
  added.lastSamePath = int32_t(count);
  count++;
  if (count == capacity && !grow(capacity + growth))
    return false;
  return true;
}

IsoFileEntry* IsoFileTable::find(const char* pathText) {
  int32_t index = indexOf(pathText);
  return index < 0 ? nullptr : &entries[index];
}

void IsoFileTable::catchUp() const {
  if (indexed == count)
    return;
  // At least two slots for each entry leave a free one, at which slotOf's probe ends. 1024 entries
  // fit in 2048 slots; the 1025th needs 2050 and brings 4096.
  uint64_t wanted = 2048;
  while (wanted < uint64_t(count) * 2)
    wanted *= 2;
  if (wanted > slots.size())
    rebuildIndex(uint32_t(wanted));
  for (; indexed < count; indexed++) {
    const char* text = entries[indexed].path->pathText().text();
    uint32_t hash = hashOf(text);
    uint32_t slot = slotOf(text, hash);
    if (slots[slot].held == 0) {
      slots[slot] = {indexed + 1, hash};  // keeps the first of a path
    } else {
      IsoFileEntry& first = entries[slots[slot].held - 1];
      // Links the entry after the chain's last without walking the chain: for a path at 0, 2 and
      // 3, entry 0 ends with next 2 and last 3, entry 2 with next 3.
      entries[first.lastSamePath].nextSamePath = int32_t(indexed);
      first.lastSamePath = int32_t(indexed);
    }
  }
}

int32_t IsoFileTable::indexOf(const char* pathText) const {
  catchUp();
  if (slots.empty())
    return -1;
  uint32_t slot = slotOf(pathText, hashOf(pathText));
  // A free slot holds 0, so a path not found gives -1.
  return int32_t(slots[slot].held) - 1;
}

int32_t IsoFileTable::nextOfPath(int32_t index) const {
  catchUp();
  return entries[index].nextSamePath;
}

// The slot that holds the path, or the free slot where it would go.
uint32_t IsoFileTable::slotOf(const char* pathText, uint32_t hash) const {
  uint32_t mask = uint32_t(slots.size()) - 1;
  for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& at = slots[slot];
    if (at.held == 0)
      return slot;
    if (at.hash == hash && strcmp(entries[at.held - 1].path->pathText().text(), pathText) == 0)
      return slot;
  }
}

// The slots' paths are distinct: each goes to the first free slot from its
// hash, no text compared.
void IsoFileTable::rebuildIndex(uint32_t slotCount) const {
  std::vector<Slot> old(slotCount, Slot{0, 0});
  // From here slots is the new empty array and old the filled one.
  old.swap(slots);
  uint32_t mask = slotCount - 1;
  for (const Slot& moved : old) {
    if (moved.held == 0)
      continue;
    uint32_t slot = moved.hash & mask;
    while (slots[slot].held != 0)
      slot = (slot + 1) & mask;
    slots[slot] = moved;
  }
}

void IsoFileTable::release() {
  for (uint32_t i = 0; i < count; i++)
    delete entries[i].path;
  free(entries);
  entries = nullptr;
  count = 0;
  capacity = 0;
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<Slot>().swap(slots);
  indexed = 0;
}

}  // namespace Quendral
