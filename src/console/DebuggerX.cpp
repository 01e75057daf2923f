#include "console/DebuggerX.h"

#include <optional>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/ObjectRegistry.h"

namespace gui = gh::engine::gui;
using gh::engine::ObjectKind;

namespace {

struct MemoryTab {
  std::optional<ObjectKind> kind;  // every kind when empty
  const char* typeName;            // the {K} of the sampler's texts
};

// In the order of ProfilerMenoryType.
constexpr std::array<MemoryTab, 8> kMemoryTabs{{
    {std::nullopt, "Object"},
    {ObjectKind::Texture, "Texture"},
    {ObjectKind::Mesh, "Mesh"},
    {ObjectKind::Material, "Material"},
    {ObjectKind::AnimationClip, "AnimationClip"},
    {ObjectKind::AudioClip, "AudioClip"},
    {ObjectKind::Font, "Font"},
    {ObjectKind::Component, "Component"},
}};

RuntimeMemoryInformationWindow::ObjectSource registryOf(std::optional<ObjectKind> kind) {
  return [kind] {
    std::vector<LoadedObject> objects;
    for (auto& info : gh::engine::ObjectRegistry::instance().list(kind))
      objects.push_back({std::move(info.name), std::move(info.type), info.size});
    return objects;
  };
}

const gh::engine::Color& lineColor(const std::string& type) {
  if (type == "Error" || type == "Fatal") return console_colors::red;
  if (type == "Warning") return console_colors::yellow;
  return console_colors::white;
}

}  // namespace

DebuggerX::DebuggerX(ConsoleFacts facts)
    : facts_(std::move(facts)),
      context_{&facts_, nullptr},
      systemWindow_(&context_),
      environmentWindow_(&context_),
      screenWindow_(&context_),
      graphicsWindow_(&context_),
      inputWindow_(&context_),
      qualityWindow_(&context_),
      profilerWindow_(&context_) {
  for (size_t i = 0; i < kMemoryTabs.size(); ++i)
    memoryWindows_[i] =
        std::make_unique<RuntimeMemoryInformationWindow>(kMemoryTabs[i].typeName, registryOf(kMemoryTabs[i].kind));
}

DebuggerX::~DebuggerX() {
  if (subscription_ != 0) gh::Log::unsubscribe(subscription_);
}

gui::Gui& DebuggerX::gui() { return engine().gui; }

void DebuggerX::Awake() {
  context_.engine = &engine();
  if (!clock) clock = [this] { return engine().realtimeSinceStartup(); };
  thread_ = std::this_thread::get_id();
  // The log calls its subscribers on the thread that logged: a worker's line
  // is handed to the console's thread instead of touching the list.
  if (AllowDebugging)
    subscription_ = gh::Log::subscribe(
        [this](const std::string& message, const std::string& stack, gh::LogType type) {
          if (std::this_thread::get_id() == thread_) {
            LogHandler(message, stack, type);
            return;
          }
          std::lock_guard lock(pendingMutex_);
          pending_.push_back({message, stack, type});
        });
}

// Capture stops at teardown whatever AllowDebugging says by then: a handler
// left behind would outlive the console.
void DebuggerX::OnDestroy() {
  if (subscription_ != 0) gh::Log::unsubscribe(subscription_);
  subscription_ = 0;
}

// -- Capture ------------------------------------------------------------------

const std::string& DebuggerX::captureTime() {
  // Lines come in bursts: the text is made once per second.
  const std::time_t now = std::time(nullptr);
  if (now != lastCaptureSecond_) {
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    lastCaptureTime_ = buffer;
    lastCaptureSecond_ = now;
  }
  return lastCaptureTime_;
}

void DebuggerX::takePendingLines() {
  std::vector<PendingLine> lines;
  {
    std::lock_guard lock(pendingMutex_);
    lines.swap(pending_);
  }
  for (const PendingLine& line : lines) LogHandler(line.message, line.stackTrace, line.type);
}

void DebuggerX::LogHandler(const std::string& condition, const std::string& stackTrace, gh::LogType type) {
  const char* name = "Info";
  bool show = _showInfoLog;
  switch (type) {
    case gh::LogType::Error:
    case gh::LogType::Exception:
      name = "Error";
      show = _showErrorLog;
      ++_errorLogCount;
      break;
    case gh::LogType::Assert:
      name = "Fatal";
      show = _showFatalLog;
      ++_fatalLogCount;
      break;
    case gh::LogType::Warning:
      name = "Warning";
      show = _showWarningLog;
      ++_warningLogCount;
      break;
    case gh::LogType::Log:
      ++_infoLogCount;
      break;
  }
  _logInformations.push_back({captureTime(), name, condition, stackTrace});
  if (show) shownLines_.push_back(static_cast<int32_t>(_logInformations.size() - 1));
  if (_warningLogCount > 0) _fpsColor = console_colors::yellow;
  if (_errorLogCount > 0) _fpsColor = console_colors::red;
}

void DebuggerX::clearLog() {
  _logInformations.clear();
  shownLines_.clear();
  _currentLogIndex = -1;
  _infoLogCount = _warningLogCount = _errorLogCount = _fatalLogCount = 0;
  _fpsColor = console_colors::white;
}

bool DebuggerX::shown(const LogData& line) const {
  if (line.type == "Info") return _showInfoLog;
  if (line.type == "Warning") return _showWarningLog;
  if (line.type == "Error") return _showErrorLog;
  return _showFatalLog;
}

void DebuggerX::rebuildShownLines() {
  shownLines_.clear();
  for (size_t i = 0; i < _logInformations.size(); ++i)
    if (shown(_logInformations[i])) shownLines_.push_back(static_cast<int32_t>(i));
}

// -- Frame rate ---------------------------------------------------------------

void DebuggerX::Update() {
  takePendingLines();
  if (!AllowDebugging) return;
  ++_frameNumber;
  const double now = clock();
  const double elapsed = now - _lastShowFPSTime;
  if (elapsed >= 1.0) {
    _fps = static_cast<int32_t>(_frameNumber / elapsed);
    _frameNumber = 0;
    _lastShowFPSTime = static_cast<float>(now);
  }
}

// -- Window -------------------------------------------------------------------

void DebuggerX::OnGUI() {
  takePendingLines();
  if (!AllowDebugging) return;
  // The contents may resize the window (FPS, Close); the GUI hands back
  // where a drag has moved it.
  const gui::Rect moved = gui().window(
      0, _windowRect,
      [this](int id) {
        if (_expansion) {
          ExpansionGUIWindow(id);
        } else {
          ShrinkGUIWindow(id);
        }
      },
      "DEBUGGER");
  _windowRect.x = moved.x;
  _windowRect.y = moved.y;
}

void DebuggerX::ShrinkGUIWindow(int) {
  gui::Gui& g = gui();
  g.dragWindow({0, 0, 10000, 20});
  g.contentColor = _fpsColor;
  if (g.button("FPS:" + std::to_string(_fps), {80, 30})) {
    _debugType = DebugType::Console;
    _expansion = true;
    _windowRect.width = 1200;
    _windowRect.height = 800;
  }
  g.contentColor = console_colors::white;
}

template <size_t N>
int DebuggerX::tabRow(gui::Gui& g, const std::array<const char*, N>& labels, int selected) {
  int pressed = selected;
  g.beginHorizontal();
  for (size_t i = 0; i < N; ++i) {
    g.contentColor = static_cast<int>(i) == selected ? console_colors::white : console_colors::grey;
    if (g.button(labels[i], gui::Height(30))) pressed = static_cast<int>(i);
  }
  g.endHorizontal();
  return pressed;
}

void DebuggerX::ExpansionGUIWindow(int) {
  gui::Gui& g = gui();
  g.dragWindow({0, 0, 10000, 20});
  _debugType = static_cast<DebugType>(tabRow(g, debugTypes, static_cast<int>(_debugType)));
  switch (_debugType) {
    case DebugType::Console: drawConsoleTab(g); break;
    case DebugType::Information: drawInformationTab(g); break;
    case DebugType::Profiler: drawProfilerTab(g); break;
    case DebugType::Close:
      _expansion = false;
      _windowRect.width = 100;
      _windowRect.height = 60;
      break;
  }
}

void DebuggerX::drawConsoleTab(gui::Gui& g) {
  // "Clear" keeps the colour the tab row left (grey: "Close" is not selected).
  g.beginHorizontal();
  if (g.button("Clear")) clearLog();
  const bool before[] = {_showInfoLog, _showWarningLog, _showErrorLog, _showFatalLog};
  const auto filter = [&g](bool& show, const char* label, int32_t count) {
    g.contentColor = show ? console_colors::white : console_colors::grey;
    show = g.toggle(show, std::string(label) + std::to_string(count) + "]");
  };
  filter(_showInfoLog, "Info [", _infoLogCount);
  filter(_showWarningLog, "Warning [", _warningLogCount);
  filter(_showErrorLog, "Error [", _errorLogCount);
  filter(_showFatalLog, "Fatal [", _fatalLogCount);
  g.endHorizontal();
  g.contentColor = console_colors::white;
  if (before[0] != _showInfoLog || before[1] != _showWarningLog || before[2] != _showErrorLog ||
      before[3] != _showFatalLog)
    rebuildShownLines();

  _scrollLogView = g.beginScrollView(_scrollLogView, "Box", gui::Height(165));
  const gui::RowRange rows = g.visibleRows(shownLines_.size(), kLogRowHeight);
  for (size_t row = rows.first; row < rows.last; ++row) {
    const int32_t index = shownLines_[row];
    const LogData& line = _logInformations[static_cast<size_t>(index)];
    g.beginHorizontal({}, gui::Height(kLogRowHeight));
    const bool selected = index == _currentLogIndex;
    if (g.toggle(selected, "") && !selected) _currentLogIndex = index;
    g.contentColor = lineColor(line.type);
    g.label("[" + line.type + "] ");
    g.label("[" + line.time + "] ");
    g.label(line.message);
    g.flexibleSpace();
    g.endHorizontal();
    g.contentColor = console_colors::white;
  }
  g.endScrollView();

  _scrollCurrentLogView = g.beginScrollView(_scrollCurrentLogView, "Box", gui::Height(100));
  if (_currentLogIndex >= 0 && static_cast<size_t>(_currentLogIndex) < _logInformations.size()) {
    const LogData& line = _logInformations[static_cast<size_t>(_currentLogIndex)];
    g.label(line.message + "\r\n\r\n" + line.stackTrace);
  }
  g.endScrollView();
}

void DebuggerX::drawInformationTab(gui::Gui& g) {
  _InformationType = static_cast<Information>(tabRow(g, Informations, static_cast<int>(_InformationType)));
  g.beginHorizontal();
  switch (_InformationType) {
    case Information::System: systemWindow_.OnDrawScrollableWindow(g); break;
    case Information::Environmen: environmentWindow_.OnDrawScrollableWindow(g); break;
    case Information::screen: screenWindow_.OnDrawScrollableWindow(g); break;
    case Information::Graphic: graphicsWindow_.OnDrawScrollableWindow(g); break;
    case Information::Input: inputWindow_.OnDrawScrollableWindow(g); break;
    case Information::Other: qualityWindow_.OnDrawScrollableWindow(g); break;
  }
  g.endHorizontal();
}

void DebuggerX::drawProfilerTab(gui::Gui& g) {
  static constexpr std::array<const char*, 2> kProfilerTabs{"总体", "内存"};
  _profilerType = static_cast<ProfilerType>(tabRow(g, kProfilerTabs, static_cast<int>(_profilerType)));
  if (_profilerType == ProfilerType::Summary) {
    g.contentColor = console_colors::white;
    profilerWindow_.OnDrawScrollableWindow(g);
    return;
  }
  _profilerMenoryType =
      static_cast<ProfilerMenoryType>(tabRow(g, ProfilerMenorys, static_cast<int>(_profilerMenoryType)));
  g.beginHorizontal();
  g.contentColor = console_colors::white;
  memoryWindows_[static_cast<size_t>(_profilerMenoryType)]->OnDrawScrollableWindow(g);
  g.endHorizontal();
}
