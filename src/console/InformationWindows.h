// The console's information panels: system, environment, screen, graphics,
// input and quality facts under "Information", and the profiler summary
// under "Profiler". Each reads its values at every draw and lays them out as
// title/value rows in a boxed group.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Device.h"
#include "platform/engine/Vectors.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Screen.h"

namespace gh::engine {
class Engine;
}

// What the player knows about the application it runs.
struct ApplicationInfo {
  std::string productName = "gamehost";
  std::string companyName = "gamehost";
  std::string identifier = "com.gamehost.player";
  std::string version = "1.0";
  std::string engineName = "gamehost";
  std::string engineVersion = "1.0";
  std::string platform = "LinuxPlayer";
  std::string scriptRuntimeName = "Lua";
};

// Where the panels read from; tests replace parts of it.
struct ConsoleFacts {
  gh::engine::DeviceFacts device;
  ApplicationInfo application;
  // Bytes the script runtime holds; none when unset.
  std::function<int64_t()> scriptMemory;
};

// The panels' view of the running game: its facts and its engine.
struct PanelContext {
  const ConsoleFacts* facts = nullptr;
  gh::engine::Engine* engine = nullptr;
};

struct Touch {
  gh::engine::Vector2 position;
  gh::engine::Vector2 deltaPosition;
  gh::engine::Vector2 rawPosition;
  float pressure = 0;
  std::string phase = "Began";
};

using gh::engine::Resolution;

class ScrollableDebuggerWindowBase {
 public:
  static constexpr float TitleWidth = 240;

  explicit ScrollableDebuggerWindowBase(const PanelContext* context = nullptr) : context_(context) {}
  virtual ~ScrollableDebuggerWindowBase() = default;
  virtual void OnDrawScrollableWindow(gh::engine::gui::Gui& gui) { (void)gui; }

  static std::string GetBatteryLevelString(float batteryLevel);
  static std::string GetResolutionString(const Resolution& resolution);
  static std::string GetResolutionsString(const std::vector<Resolution>& resolutions);
  static std::string GetSleepTimeoutDescription(int sleepTimeout);
  static std::string GetShaderLevelString(int shaderLevel);
  static std::string GetTouchString(const Touch& touch);
  static std::string GetTouchesString(const std::vector<Touch>& touches);

 protected:
  void DrawItem(gh::engine::gui::Gui& gui, std::string_view title, std::string_view content) const;
  const PanelContext* context_;
};

class SystemInformationWindow {
 public:
  static constexpr float TitleWidth = 240;
  explicit SystemInformationWindow(const PanelContext* context = nullptr) : context_(context) {}
  void OnDrawScrollableWindow(gh::engine::gui::Gui& gui);
  void DrawItem(gh::engine::gui::Gui& gui, std::string_view title, std::string_view content) const;

 private:
  const PanelContext* context_;
};

class EnvironmentInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  using ScrollableDebuggerWindowBase::ScrollableDebuggerWindowBase;
  void OnDrawScrollableWindow(gh::engine::gui::Gui& gui) override;
};

class ScreenInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  using ScrollableDebuggerWindowBase::ScrollableDebuggerWindowBase;
  void OnDrawScrollableWindow(gh::engine::gui::Gui& gui) override;
};

class GraphicsInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  using ScrollableDebuggerWindowBase::ScrollableDebuggerWindowBase;
  void OnDrawScrollableWindow(gh::engine::gui::Gui& gui) override;
};

class InputSummaryInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  using ScrollableDebuggerWindowBase::ScrollableDebuggerWindowBase;
  void OnDrawScrollableWindow(gh::engine::gui::Gui& gui) override;
  gh::engine::Vector2 _scrollSystemView;
};

class QualityInformationWindow : public ScrollableDebuggerWindowBase {
 public:
  using ScrollableDebuggerWindowBase::ScrollableDebuggerWindowBase;
  void OnDrawScrollableWindow(gh::engine::gui::Gui& gui) override;
};

class ProfilerInformationWindow {
 public:
  static constexpr int64_t MBSize = 1048576;
  static constexpr float TitleWidth = 240;
  explicit ProfilerInformationWindow(const PanelContext* context = nullptr) : context_(context) {}
  void OnDrawScrollableWindow(gh::engine::gui::Gui& gui);
  void DrawItem(gh::engine::gui::Gui& gui, std::string_view title, std::string_view content) const;
  // "{0} MB" with the bytes in MiB, three decimals.
  static std::string GetMemoryString(int64_t bytes);

 private:
  const PanelContext* context_;
};

// Helpers the panels and the memory sampler share.
namespace console_text {
// `value` with `decimals` digits after a point, whatever the locale.
std::string fixed(double value, int decimals);
const char* flag(bool value);
}  // namespace console_text
