// `Main`: the boot component, the entry of the whole host.
//
// On start it prepares the loading screen, opens the package, unpacks the
// script archive when the device's copy is stale, points the script file
// loader at the scripts, attaches the script client and starts the socket
// worker. Afterwards it pumps the socket worker every fixed tick and stops it
// at teardown and quit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ByteArray.h"
#include "platform/MemoryRegionStream.h"
#include "platform/engine/Component.h"
#include "platform/engine/Task.h"
#include "platform/engine/Ui.h"

// The constants class of the game; the boot uses only VERSION_NUM_FILE.
struct App {
  static constexpr const char* PLATFORM = "android";
  static constexpr const char* VERSION_FILE = "version.txt";
  static constexpr const char* VERSION_NUM_FILE = "cfg";
  static constexpr const char* LOADED_FILES_BAK = "loadedfiles.bak";
  static constexpr const char* RESOURCES_DIR = "_Resources";
};

class Main : public gh::engine::Component {
 public:
  // The phases of start-up, for the player and the tests.
  enum class Phase { Starting, ReadingVersion, Unpacking, Failed, Initialising, Running };

  explicit Main(bool hasZip) : hasZip(hasZip) {}
  std::string typeName() const override { return "Main"; }

  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;
  void OnApplicationQuit() override;

  // Called by the Android side with a JSON text for the scripts.
  void onExternalInterface(const std::string& jsonStr);

  std::string APK_PATH;
  std::string APK_PATH_SHORT;
  std::string DATA_PATH;
  std::shared_ptr<gh::engine::Text> text;
  std::shared_ptr<gh::engine::Image> bar;
  const bool hasZip;

  Phase phase() const { return phase_; }
  // Why start-up stopped, when phase() is Failed.
  const std::string& failure() const { return failure_; }

  // Marks an unpack in progress in the data directory. While it exists the
  // device's scripts count as stale whatever its "cfg" says, so an unpack
  // that failed or was killed half-way is done again on the next start.
  static constexpr const char* kUnpackMarker = "unpack.pending";

 private:
  void setup(bool unzipFile);
  void onInit();
  gh::engine::Task onReadBgImage();
  gh::engine::Task onReadVersionNum();
  void onBgImage(const std::optional<gh::Bytes>& bytes);
  void onVersionNum(const std::string& versionNum);
  void onUnzipProgress(const std::string& name, int32_t current, int32_t total);
  void onUnzipComplete(bool result, const std::string& error);
  bool existsLuaFile(const std::string& fileName) const;
  std::shared_ptr<MemoryRegionStream> onReadLuaFile(const std::string& fileName, int32_t& size) const;
  void setStatus(const std::string& line);
  void stopSocketWorker();
  void fail(std::string reason);

  Phase phase_ = Phase::Starting;
  float last_ = 0;
  std::string failure_;
};
