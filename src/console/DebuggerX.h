// DebuggerX: the in-game debug console. Captures every engine log line,
// measures the frame rate and draws a draggable window in the engine's
// immediate-mode GUI: shrunk, a frame-rate button coloured by the worst line
// logged; expanded, the tabs Console, Information, Profiler and Close.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/InformationWindows.h"
#include "console/RuntimeMemoryInformationWindow.h"
#include "platform/Log.h"
#include "platform/engine/Component.h"
#include "platform/engine/Gui.h"

// One captured log line, copied by value.
struct LogData {
  std::string time;  // "HH:mm:ss", local time at capture
  std::string type;  // "Info", "Warning", "Error" or "Fatal"
  std::string message;
  std::string stackTrace;
};

enum class DebugType { Console = 0, Information = 1, Profiler = 2, Close = 3 };
enum class Information { System = 0, Environmen = 1, screen = 2, Graphic = 3, Input = 4, Other = 5 };
enum class ProfilerType { Summary = 0, Memory = 1 };
enum class ProfilerMenoryType {
  ALL = 0, Texture = 1, Mesh = 2, Material = 3, AnimitionClip = 4, AudioClip = 5, Font = 6, Componet = 7
};

namespace console_colors {
inline constexpr gh::engine::Color white{1, 1, 1, 1};
inline constexpr gh::engine::Color grey{0.5f, 0.5f, 0.5f, 1};
inline constexpr gh::engine::Color yellow{1, 0.92156863f, 0.015686275f, 1};
inline constexpr gh::engine::Color red{1, 0, 0, 1};
}  // namespace console_colors

class DebuggerX : public gh::engine::Component {
 public:
  using Vector2 = gh::engine::Vector2;
  using Rect = gh::engine::gui::Rect;
  using Color = gh::engine::Color;

  // Real seconds since start-up; the engine's clock unless a test sets one.
  using Clock = std::function<double()>;

  explicit DebuggerX(ConsoleFacts facts = {});
  ~DebuggerX() override;

  std::string typeName() const override { return "DebuggerX"; }
  void Awake() override;
  void Update() override;
  void OnGUI() override;
  void OnDestroy() override;

  void LogHandler(const std::string& condition, const std::string& stackTrace, gh::LogType type);
  // What "Clear" does: no lines, no selection, counters at 0, a white button.
  void clearLog();
  void ExpansionGUIWindow(int windowId);
  void ShrinkGUIWindow(int windowId);

  bool AllowDebugging = true;

  DebugType _debugType = DebugType::Console;
  ProfilerType _profilerType = ProfilerType::Summary;
  ProfilerMenoryType _profilerMenoryType = ProfilerMenoryType::ALL;
  Information _InformationType = Information::System;
  std::vector<LogData> _logInformations;
  int32_t _currentLogIndex = -1;
  int32_t _infoLogCount = 0, _warningLogCount = 0, _errorLogCount = 0, _fatalLogCount = 0;
  bool _showInfoLog = true, _showWarningLog = true, _showErrorLog = true, _showFatalLog = true;
  Vector2 _scrollLogView, _scrollCurrentLogView;
  bool _expansion = false;
  Rect _windowRect{0, 0, 100, 60};
  static constexpr std::array<const char*, 4> debugTypes{"Console", "Information", "Profiler", "Close"};
  static constexpr std::array<const char*, 6> Informations{"System", "Environmen", "screen",
                                                           "Graphic", "Input",      "Other"};
  static constexpr std::array<const char*, 8> ProfilerMenorys{"ALL",           "Texture",   "Mesh", "Material",
                                                              "AnimitionClip", "AudioClip", "Font", "Componet"};
  int32_t _fps = 0;
  Color _fpsColor = console_colors::white;
  int32_t _frameNumber = 0;
  float _lastShowFPSTime = 0;

  // The height of one row of the log list, in pixels.
  static constexpr float kLogRowHeight = 20;

  Clock clock;

 private:
  gh::engine::gui::Gui& gui();
  bool shown(const LogData& line) const;
  void rebuildShownLines();
  void drawConsoleTab(gh::engine::gui::Gui& gui);
  void drawInformationTab(gh::engine::gui::Gui& gui);
  void drawProfilerTab(gh::engine::gui::Gui& gui);
  // A row of buttons, the selected one white and the others grey; returns
  // the index pressed this frame, or `selected`.
  template <size_t N>
  int tabRow(gh::engine::gui::Gui& gui, const std::array<const char*, N>& labels, int selected);
  const std::string& captureTime();
  // Lines logged on other threads wait here for the console's thread.
  void takePendingLines();

  ConsoleFacts facts_;
  PanelContext context_;
  int subscription_ = 0;
  struct PendingLine {
    std::string message, stackTrace;
    gh::LogType type;
  };
  std::thread::id thread_;
  std::mutex pendingMutex_;
  std::vector<PendingLine> pending_;
  // Indices into _logInformations of the lines the filters let through, so
  // a pass costs the rows in sight, not the lines captured.
  std::vector<int32_t> shownLines_;
  std::time_t lastCaptureSecond_ = -1;
  std::string lastCaptureTime_;

  SystemInformationWindow systemWindow_;
  EnvironmentInformationWindow environmentWindow_;
  ScreenInformationWindow screenWindow_;
  GraphicsInformationWindow graphicsWindow_;
  InputSummaryInformationWindow inputWindow_;
  QualityInformationWindow qualityWindow_;
  ProfilerInformationWindow profilerWindow_;
  std::array<std::unique_ptr<RuntimeMemoryInformationWindow>, 8> memoryWindows_;
};
