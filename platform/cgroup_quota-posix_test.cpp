/*
 * Runs cgroupProcessorQuota on small trees of quota files, one per case, and compares the
 * processors it reports. A case gives the membership text and the files under the mount's root, so
 * both versions' layouts are tried without the machine's own groups.
 */
#include "platform/cgroup_quota-posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

struct GroupFile {
  const char* path;  // under the mount root
  const char* text;
};

struct QuotaCase {
  const char* name;
  const char* membership;
  std::vector<GroupFile> files;
  // 0 when no quota is expected.
  uint32_t processors;
};

// The quota read from groups laid out as the kernel mounts them, in a
// folder standing in for /sys/fs/cgroup.
TEST(CgroupProcessorQuota, FollowsTheTightestGroup) {
  // With a parent at 100000 per 100000 and its child at 400000, the results are 1 and 4, and 1
  // wins. For the group cpuacct,cpu at /docker/abc no folder of that name exists, so the search
  // goes on in cpu, climbs to its root and rounds 50000 per 100000 up to 1.
  const QuotaCase cases[] = {
      {"version 2, no quota", "0::/user.slice\n", {{"user.slice/cpu.max", "max 100000\n"}}, 0},
      {"version 2, two and a half processors rounded up",
       "0::/box\n",
       {{"box/cpu.max", "250000 100000\n"}},
       3},
      {"version 2, a parent's quota is tighter",
       "0::/outer/inner\n",
       {{"outer/cpu.max", "100000 100000\n"}, {"outer/inner/cpu.max", "400000 100000\n"}},
       1},
      {"version 2 in its own namespace: the root's file",
       "0::/\n",
       {{"cpu.max", "200000 50000\n"}},
       4},
      {"version 1, cpu and cpuacct mounted together",
       "12:memory:/x\n4:cpu,cpuacct:/docker/abc\n",
       {{"cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "200000\n"},
        {"cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
       2},
      {"version 1, no quota (-1)",
       "4:cpu:/\n",
       {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
       0},
      {"version 1 seen from a container: the host's path, the group at the root",
       "3:cpuacct,cpu:/docker/abc\n",
       {{"cpu/cpu.cfs_quota_us", "50000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
       1},
      {"groups that say nothing, or text that is no group",
       "garbage\n2:cpuset:/\n0::relative\n",
       {{"cpu.max", "100000 100000\n"}},
       0},
      {"a malformed cpu.max", "0::/\n", {{"cpu.max", "100000\n"}}, 0},
  };
  for (const QuotaCase& c : cases) {
    // A fresh root for each case keeps its cpu.max from counting in the next.
    TestSupport::TemporaryDirectory root;
    for (const GroupFile& file : c.files) {
      TestSupport::writeFile(root.file(file.path), file.text);
    }
    EXPECT_EQ(c.processors, Platform::cgroupProcessorQuota(c.membership, root.path())) << c.name;
  }
}

}  // namespace
