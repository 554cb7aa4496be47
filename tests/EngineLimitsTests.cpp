// The bounds on what a page may take of the machine, chosen from what the
// machine reports, including reports no sound system makes.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "framework/EngineLimits.h"

namespace {

constexpr std::uint64_t kGiB = 1024 * fw::kMiB;
constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

struct MeminfoCase {
  const char* text;
  std::optional<std::uint64_t> expected;
};

TEST(EngineLimits, MachineMemoryIsReadFromTheMemTotalLineAlone) {
  const MeminfoCase cases[] = {
      {"MemTotal:       24576000 kB\nMemFree:        17000000 kB\n", 24576000ull * 1024},
      {"MemFree:  1000 kB\nMemTotal: 2048 kB\n", 2048ull * 1024},
      {"MemTotal:2048 kB", 2048ull * 1024},
      {"MemTotal:\t2048 kB\r\n", 2048ull * 1024},
      {"MemTotal: 18014398509481983 kB\n", 18014398509481983ull * 1024},
      // Nothing sound to read.
      {"", std::nullopt},
      {"MemFree: 1000 kB\n", std::nullopt},
      {"XMemTotal: 2048 kB\n", std::nullopt},
      {"MemTotal: kB\n", std::nullopt},
      {"MemTotal: abc kB\n", std::nullopt},
      {"MemTotal: -2048 kB\n", std::nullopt},
      {"MemTotal: 0 kB\n", std::nullopt},
      {"MemTotal: 2048 MB\n", std::nullopt},
      {"MemTotal: 2048\n", std::nullopt},
      {"MemTotal: 2048 kB and more\n", std::nullopt},
      {"MemTotal: 2048.5 kB\n", std::nullopt},
      // Too large to be bytes in 64 bits.
      {"MemTotal: 18014398509481984 kB\n", std::nullopt},
      {"MemTotal: 99999999999999999999999 kB\n", std::nullopt},
  };
  for (const MeminfoCase& c : cases) {
    EXPECT_EQ(fw::MachineMemoryFromMeminfo(c.text), c.expected) << "meminfo: " << c.text;
  }
}

struct MachineCase {
  std::optional<std::uint64_t> machine;
  std::uint32_t expected;
};

TEST(EngineLimits, AWebProcessMayUseAQuarterOfTheMachineWithinFixedBounds) {
  const MachineCase cases[] = {
      // Small machines: a page still gets enough to be usable.
      {1, 512},
      {512 * fw::kMiB, 512},
      {1 * kGiB, 512},
      {2 * kGiB, 512},
      {3 * kGiB, 768},
      {4 * kGiB, 1024},
      {6 * kGiB, 1536},
      // Large ones: no page takes more than 2 GiB however much there is.
      {8 * kGiB, 2048},
      {24 * kGiB, 2048},
      {1024 * kGiB, 2048},
      {kMost, 2048},
      // Unknown.
      {std::nullopt, 1024},
  };
  for (const MachineCase& c : cases) {
    EXPECT_EQ(fw::WebProcessMemoryLimitMiB(c.machine), c.expected)
        << "machine: " << (c.machine ? std::to_string(*c.machine) : "unknown");
  }
}

TEST(EngineLimits, TheStorageShareComesToTheBoundOnAnyVolume) {
  const std::uint64_t volumes[] = {fw::kAllSitesStorageBytes + 1, 1 * kGiB, 252 * kGiB, 16384 * kGiB,
                                   kMost / 2};
  for (std::uint64_t volume : volumes) {
    for (std::uint64_t bound : {8 * fw::kMiB, fw::kSiteStorageBytes, fw::kAllSitesStorageBytes}) {
      const double ratio = fw::StorageRatio(bound, volume);
      EXPECT_GT(ratio, 0.0);
      EXPECT_LT(ratio, 1.0);
      // The engine multiplies the volume's size by the share.
      EXPECT_NEAR(static_cast<double>(volume) * ratio, static_cast<double>(bound),
                  static_cast<double>(bound) * 1e-9)
          << "bound " << bound << " on a volume of " << volume;
    }
  }
}

TEST(EngineLimits, AVolumeSmallerThanTheBoundOrOfUnknownSizeGivesTheWholeOrNothing) {
  EXPECT_EQ(fw::StorageRatio(fw::kSiteStorageBytes, fw::kSiteStorageBytes), 1.0);
  EXPECT_EQ(fw::StorageRatio(fw::kSiteStorageBytes, 10 * fw::kMiB), 1.0);
  EXPECT_EQ(fw::StorageRatio(fw::kSiteStorageBytes, 1), 1.0);
  // Data whose bound cannot be worked out is not stored at all.
  EXPECT_EQ(fw::StorageRatio(fw::kSiteStorageBytes, 0), 0.0);
}

struct LeaveCase {
  std::uint64_t processBytes;
  std::uint32_t limitMiB;
  bool fresh;
};

TEST(EngineLimits, AToolbarNavigationLeavesAPageThatFilledAQuarterOfItsLimitInAFreshProcess) {
  const LeaveCase cases[] = {
      {0, 2048, false},
      {150 * fw::kMiB, 2048, false},
      {512 * fw::kMiB, 2048, false},
      {512 * fw::kMiB + 1, 2048, true},
      {3 * kGiB, 2048, true},
      {150 * fw::kMiB, 512, true},
      {100 * fw::kMiB, 512, false},
      {kMost, 2048, true},
  };
  for (const LeaveCase& c : cases) {
    EXPECT_EQ(fw::LeaveInFreshProcess(c.processBytes, c.limitMiB), c.fresh)
        << c.processBytes << " bytes against a limit of " << c.limitMiB << " MiB";
  }
}

TEST(EngineLimits, TheSystemsOwnFiguresAreRead) {
  // This machine reports its memory and the size of its temporary folder's
  // volume; a folder that does not exist has no volume.
  ASSERT_TRUE(fw::MachineMemory().has_value());
  EXPECT_GT(*fw::MachineMemory(), 64 * fw::kMiB);
  EXPECT_GT(fw::VolumeBytes("/tmp"), 0u);
  EXPECT_EQ(fw::VolumeBytes("/nonexistent/tambourin-volume"), 0u);
}

TEST(EngineLimits, TheMemoryOfChildProcessesIsFoundByTheirName) {
  pid_t child = 0;
  char program[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {program, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);
  // The child has its own name once it has started.
  std::uint64_t found = 0;
  for (int i = 0; i < 200 && found == 0; ++i) {
    found = fw::DescendantsMemory("sleep");
    if (found == 0) usleep(10000);
  }
  EXPECT_GT(found, 0u);
  EXPECT_LT(found, 64 * fw::kMiB);
  EXPECT_EQ(fw::DescendantsMemory("tambourin-no-such-child"), 0u);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
