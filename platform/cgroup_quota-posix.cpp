/*
 * Works out how many processors' worth of time a process's control groups leave it. The lines of
 * the membership text lead to group folders; quota files are read from a group's folder up to the
 * mount's root, and the smallest result wins. Among the functions that return processors, 0 stands
 * for no quota, and a missing file or one without a number counts as that, so the caller gets no
 * error.
 */
#include "platform/cgroup_quota-posix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace Platform {

namespace {

// A small file's text, "" when it cannot be read.
std::string smallFileText(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return text;
  }
  char chunk[256];
  ssize_t n;
  while (text.size() < 65536 && (n = read(fd, chunk, sizeof chunk)) > 0) {
    text.append(chunk, size_t(n));
  }
  close(fd);
  return text;
}

// A number at the start of text, or -1 (also for "max", version 2's word
// for no quota, and version 1's -1).
long long leadingNumber(const std::string& text, size_t* end) {
  const char* start = text.c_str();
  char* stop = nullptr;
  long long value = strtoll(start, &stop, 10);
  *end = size_t(stop - start);
  // No digits leave stop at start; 0 and negative numbers are refused as well.
  return stop == start || value <= 0 ? -1 : value;
}

uint32_t processorsOf(long long quota, long long period) {
  if (quota <= 0 || period <= 0) {
    return 0;
  }
  // Rounds up: 250000 per 100000 gives 349999 / 100000 = 3.
  long long whole = (quota + period - 1) / period;
  return whole > 0xFFFF ? 0xFFFF : uint32_t(whole);
}

// Version 2: "max 100000" or "150000 100000".
uint32_t quotaOfVersion2(const std::string& folder) {
  std::string text = smallFileText(folder + "/cpu.max");
  size_t end = 0;
  long long quota = leadingNumber(text, &end);
  if (quota < 0 || end >= text.size()) {
    return 0;
  }
  size_t periodEnd = 0;
  // In "150000 100000" end is 6 and the period starts at 7. Without a period the number is -1 and
  // the result 0.
  return processorsOf(quota, leadingNumber(text.substr(end + 1), &periodEnd));
}

uint32_t quotaOfVersion1(const std::string& folder) {
  size_t end = 0;
  long long quota = leadingNumber(smallFileText(folder + "/cpu.cfs_quota_us"), &end);
  if (quota < 0) {
    return 0;
  }
  return processorsOf(quota, leadingNumber(smallFileText(folder + "/cpu.cfs_period_us"), &end));
}

uint32_t tighter(uint32_t a, uint32_t b) {
  // 0 is no quota, so it gives way to the other value instead of winning as the smaller.
  return a == 0 ? b : b == 0 ? a : a < b ? a : b;
}

// The tightest quota of the group at path under mount and of its parents.
uint32_t quotaAlong(const std::string& mount, std::string path, bool version2) {
  uint32_t found = 0;
  for (;;) {
    std::string folder = mount + (path == "/" ? "" : path);
    found = tighter(found, version2 ? quotaOfVersion2(folder) : quotaOfVersion1(folder));
    size_t slash = path.rfind('/');
    if (path.empty() || path == "/" || slash == std::string::npos) {
      return found;
    }
    // From /docker/abc this climbs to /docker and then to /, which is the mount itself and ends
    // the loop.
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

bool listsCpu(const std::string& controllers) {
  size_t start = 0;
  while (start <= controllers.size()) {
    size_t comma = controllers.find(',', start);
    size_t end = comma == std::string::npos ? controllers.size() : comma;
    // Compares whole items, so cpuset and cpuacct do not pass for cpu.
    if (controllers.compare(start, end - start, "cpu") == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

uint32_t cgroupProcessorQuota(const std::string& membership, const std::string& root) {
  uint32_t found = 0;
  size_t start = 0;
  while (start < membership.size()) {
    size_t newline = membership.find('\n', start);
    size_t end = newline == std::string::npos ? membership.size() : newline;
    std::string line = membership.substr(start, end - start);
    start = end + 1;
    // hierarchy-ID:controllers:path
    size_t first = line.find(':');
    size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    // A path must start with a slash; lines such as 0::relative are passed over.
    if (second == std::string::npos || second + 1 >= line.size() || line[second + 1] != '/') {
      continue;
    }
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    // Version 2's line has ID 0 and no controllers, as in 0::/box.
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      found = tighter(found, quotaAlong(root, path, true));
    } else if (listsCpu(controllers)) {
      // Mounted under the list's name (cpu,cpuacct), often with cpu as a
      // link to it.
      uint32_t quota = quotaAlong(root + "/" + controllers, path, false);
      // 0 may also mean that no folder has the list's name, so the plain cpu folder gets a try.
      if (quota == 0 && controllers != "cpu") {
        quota = quotaAlong(root + "/cpu", path, false);
      }
      found = tighter(found, quota);
    }
  }
  return found;
}

uint32_t cgroupProcessorQuotaOfProcess() {
  return cgroupProcessorQuota(smallFileText("/proc/self/cgroup"), "/sys/fs/cgroup");
}

}  // namespace Platform
