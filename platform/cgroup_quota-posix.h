// The processor time that Linux control groups allow a process: a container
// limited to two processors' worth of time may still see all the machine's
// processors, and threads beyond the quota only wait for their turn.

#ifndef PLATFORM_CGROUP_QUOTA_POSIX_H
#define PLATFORM_CGROUP_QUOTA_POSIX_H

#include <stdint.h>

#include <string>

namespace Platform {

// The whole processors' worth of time per period (rounded up) that the
// tightest quota among the process's groups and their parents allows; 0
// when none sets one. `membership` is the text of /proc/self/cgroup, `root`
// the folder under which the groups' file systems are mounted
// (/sys/fs/cgroup): version 2's cpu.max, or version 1's cpu.cfs_quota_us
// and cpu.cfs_period_us in the cpu controller's folder.
uint32_t cgroupProcessorQuota(const std::string& membership, const std::string& root);

// The same for this process: its /proc/self/cgroup under /sys/fs/cgroup.
uint32_t cgroupProcessorQuotaOfProcess();

}  // namespace Platform

#endif  // PLATFORM_CGROUP_QUOTA_POSIX_H
