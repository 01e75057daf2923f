#include "platform/engine/Device.h"

#include <malloc.h>
#include <sys/utsname.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

namespace gh::engine {
namespace {

namespace fs = std::filesystem;

// The whole file, or empty when it cannot be read.
std::string readSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return in.bad() ? std::string() : text.str();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Calls f(key, value) for each "key<sep>value" line.
template <class F>
void forEachField(std::string_view text, char separator, F&& f) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    if (const size_t sep = line.find(separator); sep != std::string_view::npos)
      f(trim(line.substr(0, sep)), trim(line.substr(sep + 1)));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

// The leading integer of `s` ("2400.000" reads 2400), or `fallback`.
int64_t leadingInt(std::string_view s, int64_t fallback) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc{} && end != s.data() ? value : fallback;
}

std::string unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  return std::string(s);
}

std::string batteryStatusName(std::string_view status) {
  if (status == "Charging") return "Charging";
  if (status == "Discharging") return "Discharging";
  if (status == "Not charging") return "NotCharging";
  if (status == "Full") return "Full";
  return "Unknown";
}

}  // namespace

fs::path DeviceFacts::file(std::string_view path) const { return root_ / fs::path(path).relative_path(); }

SystemInfo DeviceFacts::system() const {
  SystemInfo info;
  if (const std::string id(trim(readSmallFile(file("/etc/machine-id")))); !id.empty()) info.deviceUniqueIdentifier = id;

  std::string kernel;
  if (utsname u{}; ::uname(&u) == 0) {
    info.deviceName = u.nodename;
    kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
  }
  if (const std::string model(trim(readSmallFile(file("/sys/devices/virtual/dmi/id/product_name"))));
      !model.empty())
    info.deviceModel = model;

  int processors = 0;
  forEachField(readSmallFile(file("/proc/cpuinfo")), ':', [&](std::string_view key, std::string_view value) {
    if (key == "processor") ++processors;
    if (key == "model name" && info.processorType == "Unknown") info.processorType = std::string(value);
    if (key == "cpu MHz" && info.processorFrequency == 0)
      info.processorFrequency = static_cast<int>(leadingInt(value, 0));
  });
  info.processorCount = processors > 0 ? processors : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (info.processorFrequency == 0) {
    const int64_t khz = leadingInt(trim(readSmallFile(file("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))), 0);
    info.processorFrequency = static_cast<int>(khz / 1000);
  }

  forEachField(readSmallFile(file("/proc/meminfo")), ':', [&](std::string_view key, std::string_view value) {
    if (key == "MemTotal") info.systemMemorySize = static_cast<int>(leadingInt(value, 0) / 1024);
  });

  std::string pretty;
  forEachField(readSmallFile(file("/etc/os-release")), '=', [&](std::string_view key, std::string_view value) {
    if (key == "PRETTY_NAME") pretty = unquote(value);
  });
  if (!pretty.empty() && !kernel.empty()) {
    info.operatingSystem = pretty + " (" + kernel + ")";
  } else if (!pretty.empty() || !kernel.empty()) {
    info.operatingSystem = pretty.empty() ? kernel : pretty;
  }

  std::error_code ec;
  for (fs::directory_iterator it(file("/sys/class/power_supply"), ec), end; !ec && it != end; it.increment(ec)) {
    if (trim(readSmallFile(it->path() / "type")) != "Battery") continue;
    const int64_t capacity = leadingInt(trim(readSmallFile(it->path() / "capacity")), -1);
    if (capacity >= 0) info.batteryLevel = static_cast<float>(std::min<int64_t>(capacity, 100)) / 100.0f;
    info.batteryStatus = batteryStatusName(trim(readSmallFile(it->path() / "status")));
    break;
  }
  info.supportsAudio = fs::is_directory(file("/dev/snd"), ec);
  return info;
}

ProcessMemory DeviceFacts::processMemory() const {
  ProcessMemory memory;
  forEachField(readSmallFile(file("/proc/self/status")), ':', [&](std::string_view key, std::string_view value) {
    if (key == "VmRSS") memory.residentBytes = leadingInt(value, 0) * 1024;
  });
  const struct mallinfo2 m = ::mallinfo2();
  memory.allocatedBytes = static_cast<int64_t>(m.uordblks + m.hblkhd);
  memory.reservedBytes = static_cast<int64_t>(m.arena + m.hblkhd);
  memory.unusedReservedBytes = static_cast<int64_t>(m.fordblks);
  return memory;
}

}  // namespace gh::engine
