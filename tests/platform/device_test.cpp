/*
 * Checks how DeviceFacts turns Linux system files into SystemInfo values. Two tests build a small
 * proc, sys and etc tree in a temporary directory and pass it as the root, so the expected values
 * do not depend on the machine. The last one uses the default root and can therefore ask only for
 * plausible values.
 */
#include "platform/engine/Device.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

namespace {

using gh::engine::DeviceFacts;
using gh::engine::SystemInfo;
namespace fs = std::filesystem;

// Creates the parent directories first, because an ofstream does not create them and would fail
// without a word.
void write(const gh::test::TempDir& root, const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(root / path).parent_path());
  std::ofstream(root / path) << text;
}

TEST(DeviceFacts, ReadsTheMachineFromProcSysAndOsRelease) {
  gh::test::TempDir root;
  write(root, "etc/machine-id", "0123abcd\n");
  write(root, "proc/cpuinfo",
        "processor\t: 0\nmodel name\t: Example CPU @ 2.00GHz\ncpu MHz\t\t: 1999.875\n\n"
        "processor\t: 1\nmodel name\t: Example CPU @ 2.00GHz\ncpu MHz\t\t: 800.000\n");
  write(root, "proc/meminfo", "MemTotal:        8192000 kB\nMemFree:  100 kB\n");
  write(root, "etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  write(root, "sys/class/power_supply/AC/type", "Mains\n");
  write(root, "sys/class/power_supply/BAT0/type", "Battery\n");
  write(root, "sys/class/power_supply/BAT0/capacity", "57\n");
  write(root, "sys/class/power_supply/BAT0/status", "Not charging\n");
  write(root, "sys/devices/virtual/dmi/id/product_name", "Test Book\n");
  const SystemInfo info = DeviceFacts(root.path()).system();
  EXPECT_EQ(info.deviceUniqueIdentifier, "0123abcd");
  EXPECT_EQ(info.deviceModel, "Test Book");
  EXPECT_EQ(info.processorType, "Example CPU @ 2.00GHz");
  EXPECT_EQ(info.processorCount, 2);
  // Taken from the first processor, 1999.875, with the fraction cut off; the second one's 800 is
  // not used.
  EXPECT_EQ(info.processorFrequency, 1999);
  // MemTotal is in kB: 8192000 / 1024 = 8000 MB.
  EXPECT_EQ(info.systemMemorySize, 8000);
  EXPECT_TRUE(info.operatingSystem.starts_with("Debian GNU/Linux 12 (bookworm) (Linux ")) << info.operatingSystem;
  EXPECT_FLOAT_EQ(info.batteryLevel, 0.57f);
  // The kernel's "Not charging" loses its space and gains a capital.
  EXPECT_EQ(info.batteryStatus, "NotCharging");
}

TEST(DeviceFacts, MissingOrUnreadableFilesLeaveTheDefaults) {
  gh::test::TempDir root;
  // A folder where a file should be cannot be read as one.
  fs::create_directories(root.path() / "proc/cpuinfo");
  write(root, "proc/meminfo", "garbage without fields");
  write(root, "sys/class/power_supply/BAT0/type", "Battery\n");
  // A battery is present but its charge is not a number, so the level must stay at -1 rather than
  // become 0.
  write(root, "sys/class/power_supply/BAT0/capacity", "lots\n");
  write(root, "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3400000\n");
  SystemInfo info;
  ASSERT_NO_THROW(info = DeviceFacts(root.path()).system());
  const SystemInfo defaults;
  EXPECT_EQ(info.deviceUniqueIdentifier, defaults.deviceUniqueIdentifier);
  EXPECT_EQ(info.processorType, "Unknown");
  EXPECT_GE(info.processorCount, 1);
  // cpufreq gives kHz: 3400000 / 1000 = 3400 MHz.
  EXPECT_EQ(info.processorFrequency, 3400) << "from cpufreq when cpuinfo has none";
  EXPECT_EQ(info.systemMemorySize, 0);
  EXPECT_EQ(info.batteryLevel, -1);
  EXPECT_EQ(info.batteryStatus, "Unknown");
  EXPECT_FALSE(info.operatingSystem.empty());

  const SystemInfo none = DeviceFacts(root.path() / "nothing-here").system();
  EXPECT_EQ(none.batteryLevel, -1);
  EXPECT_EQ(none.processorType, "Unknown");
  // The root has no process files, so the size is 0 instead of an error.
  EXPECT_EQ(DeviceFacts(root.path()).processMemory().residentBytes, 0);
}

TEST(DeviceFacts, TheRealMachineHasProcessorsAndMemory) {
  const SystemInfo info = DeviceFacts().system();
  EXPECT_GE(info.processorCount, 1);
  EXPECT_GT(info.systemMemorySize, 0);
  EXPECT_GT(DeviceFacts().processMemory().residentBytes, 0);
}

}  // namespace
