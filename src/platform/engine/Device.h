// Device facts and settings: what the engine knows of the machine and its
// screen. On Linux the machine's facts come from /proc, /sys,
// /etc/os-release and uname; the graphics facts are the stand-in software
// renderer's own. Every read is fresh; a file that is missing or unreadable
// leaves its fact at the default shown below, and nothing throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace gh::engine {

struct Device {
  static constexpr int kSleepNever = -1;
  // Screen.sleepTimeout: seconds before the screen dims, or kSleepNever.
  int sleepTimeout = 0;
};

struct SystemInfo {
  std::string deviceUniqueIdentifier = "n/a";
  std::string deviceName = "localhost";
  std::string deviceType = "Desktop";
  std::string deviceModel = "PC";
  std::string processorType = "Unknown";
  int processorCount = 1;
  int processorFrequency = 0;  // MHz
  int systemMemorySize = 0;    // MiB
  std::string operatingSystemFamily = "Linux";
  std::string operatingSystem = "Linux";
  std::string batteryStatus = "Unknown";  // Unknown, Charging, Discharging, NotCharging, Full
  float batteryLevel = -1;                // 0 to 1; -1 when the device cannot tell
  bool supportsAudio = false;
  bool supportsLocationService = false;
  bool supportsAccelerometer = false;
  bool supportsGyroscope = false;
  bool supportsVibration = false;
};

// The software renderer the stand-in draws with.
struct GraphicsInfo {
  int graphicsDeviceID = 0;
  std::string graphicsDeviceName = "gamehost software renderer";
  int graphicsDeviceVendorID = 0;
  std::string graphicsDeviceVendor = "gamehost";
  std::string graphicsDeviceType = "Null";
  std::string graphicsDeviceVersion = "Software 1.0";
  int graphicsMemorySize = 0;  // MiB: it draws into system memory
  bool graphicsMultiThreaded = false;
  int graphicsShaderLevel = 0;
  std::string npotSupport = "Full";
  int maxTextureSize = 16384;
  int maxCubemapSize = 0;
  std::string copyTextureSupport = "None";
  int supportedRenderTargetCount = 1;
  bool supportsSparseTextures = false;
  bool supports3DTextures = false;
  bool supports3DRenderTextures = false;
  bool supports2DArrayTextures = false;
  bool supportsShadows = false;
  bool supportsRawShadowDepthSampling = false;
  bool supportsRenderToCubemap = false;
  bool supportsComputeShaders = false;
  bool supportsInstancing = false;
  bool supportsImageEffects = false;
  bool supportsCubemapArrayTextures = false;
  bool supportsMotionVectors = false;
  bool graphicsUVStartsAtTop = true;
  bool usesReversedZBuffer = false;
};

// The process's own memory, in bytes.
struct ProcessMemory {
  int64_t residentBytes = 0;   // VmRSS of /proc/self/status
  int64_t allocatedBytes = 0;  // in use through the allocator
  int64_t reservedBytes = 0;   // held by the allocator
  int64_t unusedReservedBytes = 0;
};

// Reads the facts under `root` ("/" on a real machine; a test points it at
// a folder of its own).
class DeviceFacts {
 public:
  DeviceFacts() = default;
  explicit DeviceFacts(std::filesystem::path root) : root_(std::move(root)) {}

  SystemInfo system() const;
  GraphicsInfo graphics() const { return {}; }
  ProcessMemory processMemory() const;

 private:
  std::filesystem::path file(std::string_view path) const;
  std::filesystem::path root_ = "/";
};

}  // namespace gh::engine
