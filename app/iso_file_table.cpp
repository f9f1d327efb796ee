#include "app/iso_file_table.h"

#include <cstdlib>
#include <new>

namespace Quendral {

IsoFileTable::IsoFileTable() : entries(nullptr), count(0), capacity(0) {}

IsoFileTable::~IsoFileTable() { release(); }

bool IsoFileTable::create() {
  release();
  return grow(growth);
}

bool IsoFileTable::grow(uint32_t newCapacity) {
  void* block = realloc(entries, sizeof(IsoFileEntry) * static_cast<size_t>(newCapacity));
  if (block == nullptr) return false;
  entries = static_cast<IsoFileEntry*>(block);
  capacity = newCapacity;
  return true;
}

bool IsoFileTable::add(const Dir& path, uint64_t offset, uint32_t size) {
  if (entries == nullptr && !create()) return false;
  Dir* copy = new (std::nothrow) Dir(path);
  if (copy == nullptr) return false;
  IsoFileEntry& added = entries[count];
  added.path = copy;
  added.offset = offset;
  added.size = size;
  added.replaced = 0;
  index.emplace(std::string(copy->pathText().text()), count);  // keeps the first of a path
  count++;
  if (count == capacity && !grow(capacity + growth)) return false;
  return true;
}

IsoFileEntry* IsoFileTable::find(const char* pathText) {
  std::unordered_map<std::string, uint32_t>::const_iterator found = index.find(pathText);
  if (found == index.end()) return nullptr;
  return &entries[found->second];
}

void IsoFileTable::release() {
  for (uint32_t i = 0; i < count; i++) delete entries[i].path;
  free(entries);
  entries = nullptr;
  count = 0;
  capacity = 0;
  index.clear();
}

}  // namespace Quendral
