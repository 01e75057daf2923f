#include "console/InformationWindows.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "platform/engine/Engine.h"

namespace gui = gh::engine::gui;
using gh::engine::Color;

namespace console_text {

std::string fixed(double value, int decimals) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return ec == std::errc{} ? std::string(buffer, end) : std::string("NaN");
}

const char* flag(bool value) { return value ? "True" : "False"; }

}  // namespace console_text

namespace {

using console_text::fixed;
using console_text::flag;

// "(x, y, z)" with two decimals. Appended in turn: GCC 12 warns falsely
// (-Wrestrict) about a literal prepended to a string at -O3.
std::string vector(std::initializer_list<float> values) {
  std::string out = "(";
  for (float v : values) {
    if (out.size() > 1) out += ", ";
    out += fixed(v, 2);
  }
  out += ')';
  return out;
}
std::string vector2(gh::engine::Vector2 v) { return vector({v.x, v.y}); }
std::string vector3(float x, float y, float z) { return vector({x, y, z}); }

// One title/value row; the title is exactly TitleWidth wide.
void drawRow(gui::Gui& gui, std::string_view title, std::string_view content) {
  gui.beginHorizontal();
  gui.label(title, gui::Width(ScrollableDebuggerWindowBase::TitleWidth));
  gui.label(content);
  gui.endHorizontal();
}

const ConsoleFacts& factsOf(const PanelContext* context) {
  static const ConsoleFacts defaults;
  return context && context->facts ? *context->facts : defaults;
}

gh::engine::Engine* engineOf(const PanelContext* context) {
  return context && context->engine ? context->engine : gh::engine::Engine::current();
}

// The system language by the locale the process was started in.
std::string systemLanguage() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string_view lang(value);
    if (lang.starts_with("zh")) return "Chinese";
    if (lang.starts_with("en") || lang == "C" || lang.starts_with("C.") || lang == "POSIX") return "English";
    if (lang.starts_with("ja")) return "Japanese";
    if (lang.starts_with("ko")) return "Korean";
    if (lang.starts_with("fr")) return "French";
    if (lang.starts_with("de")) return "German";
    return "Unknown";
  }
  return "English";
}

const char* orientationName(gh::engine::ScreenOrientation orientation) {
  switch (orientation) {
    case gh::engine::ScreenOrientation::Portrait: return "Portrait";
    case gh::engine::ScreenOrientation::PortraitUpsideDown: return "PortraitUpsideDown";
    case gh::engine::ScreenOrientation::LandscapeLeft: return "LandscapeLeft";
    case gh::engine::ScreenOrientation::LandscapeRight: return "LandscapeRight";
    case gh::engine::ScreenOrientation::AutoRotation: return "AutoRotation";
  }
  return "Unknown";
}

}  // namespace

// -- String helpers -----------------------------------------------------------

std::string ScrollableDebuggerWindowBase::GetBatteryLevelString(float batteryLevel) {
  if (batteryLevel < 0) return "Unavailable";
  return std::to_string(static_cast<int>(std::lround(batteryLevel * 100))) + "%";
}

std::string ScrollableDebuggerWindowBase::GetResolutionString(const Resolution& r) {
  return std::to_string(r.width) + " x " + std::to_string(r.height) + " @ " + std::to_string(r.refreshRate) + "Hz";
}

std::string ScrollableDebuggerWindowBase::GetResolutionsString(const std::vector<Resolution>& resolutions) {
  std::string out;
  for (size_t i = 0; i < resolutions.size(); ++i) {
    if (i > 0) out += "; ";
    out += GetResolutionString(resolutions[i]);
  }
  return out;
}

std::string ScrollableDebuggerWindowBase::GetSleepTimeoutDescription(int sleepTimeout) {
  if (sleepTimeout == -2) return "System Setting";
  if (sleepTimeout == -1) return "Never Sleep";
  return std::to_string(sleepTimeout);
}

std::string ScrollableDebuggerWindowBase::GetShaderLevelString(int shaderLevel) {
  return "Shader Model " + std::to_string(shaderLevel / 10) + "." + std::to_string(shaderLevel % 10);
}

std::string ScrollableDebuggerWindowBase::GetTouchString(const Touch& t) {
  return vector2(t.position) + ", " + vector2(t.deltaPosition) + ", " + vector2(t.rawPosition) + ", " +
         fixed(t.pressure, 2) + ", " + t.phase;
}

std::string ScrollableDebuggerWindowBase::GetTouchesString(const std::vector<Touch>& touches) {
  std::string out;
  for (size_t i = 0; i < touches.size(); ++i) {
    if (i > 0) out += "; ";
    out += GetTouchString(touches[i]);
  }
  return out;
}

void ScrollableDebuggerWindowBase::DrawItem(gui::Gui& gui, std::string_view title, std::string_view content) const {
  drawRow(gui, title, content);
}

void SystemInformationWindow::DrawItem(gui::Gui& gui, std::string_view title, std::string_view content) const {
  drawRow(gui, title, content);
}

void ProfilerInformationWindow::DrawItem(gui::Gui& gui, std::string_view title, std::string_view content) const {
  drawRow(gui, title, content);
}

// -- Panels -------------------------------------------------------------------

// Drawn in the colour the information tab row left behind.
void SystemInformationWindow::OnDrawScrollableWindow(gui::Gui& gui) {
  const gh::engine::SystemInfo s = factsOf(context_).device.system();
  gui.label("<b>System Information</b>");
  gui.beginVertical("box");
  DrawItem(gui, "Device Unique ID:", s.deviceUniqueIdentifier);
  DrawItem(gui, "Device Name:", s.deviceName);
  DrawItem(gui, "Device Type:", s.deviceType);
  DrawItem(gui, "Device Model:", s.deviceModel);
  DrawItem(gui, "Processor Type:", s.processorType);
  DrawItem(gui, "Processor Count:", std::to_string(s.processorCount));
  DrawItem(gui, "Processor Frequency:", std::to_string(s.processorFrequency) + " MHz");
  DrawItem(gui, "Memory Size:", std::to_string(s.systemMemorySize) + " MB");
  DrawItem(gui, "Operating System Family:", s.operatingSystemFamily);
  DrawItem(gui, "Operating System:", s.operatingSystem);
  DrawItem(gui, "Battery Status:", s.batteryStatus);
  DrawItem(gui, "Battery Level:", ScrollableDebuggerWindowBase::GetBatteryLevelString(s.batteryLevel));
  DrawItem(gui, "Supports Audio:", flag(s.supportsAudio));
  DrawItem(gui, "Supports Location Service:", flag(s.supportsLocationService));
  DrawItem(gui, "Supports Accelerometer:", flag(s.supportsAccelerometer));
  DrawItem(gui, "Supports Gyroscope:", flag(s.supportsGyroscope));
  DrawItem(gui, "Supports Vibration:", flag(s.supportsVibration));
  gui.endVertical();
}

void EnvironmentInformationWindow::OnDrawScrollableWindow(gui::Gui& gui) {
  const ConsoleFacts& facts = factsOf(context_);
  const gh::engine::SystemInfo s = facts.device.system();
  const gh::engine::GraphicsInfo g = facts.device.graphics();
  const ApplicationInfo& app = facts.application;
  gui.contentColor = Color{1, 1, 1, 1};
  gui.label("<b>系统属性</b>");
  gui.beginVertical("box");
  DrawItem(gui, "操作系统：", s.operatingSystem);
  DrawItem(gui, "系统内存：", std::to_string(s.systemMemorySize) + "MB");
  DrawItem(gui, "处理器：", s.processorType);
  DrawItem(gui, "处理器数量：", std::to_string(s.processorCount));
  DrawItem(gui, "显卡：", g.graphicsDeviceName);
  DrawItem(gui, "显卡类型：", g.graphicsDeviceType);
  DrawItem(gui, "显存：", std::to_string(g.graphicsMemorySize) + "MB");
  DrawItem(gui, "显卡标识：", std::to_string(g.graphicsDeviceID));
  DrawItem(gui, "显卡供应商：", g.graphicsDeviceVendor);
  DrawItem(gui, "显卡供应商标识码：", std::to_string(g.graphicsDeviceVendorID));
  DrawItem(gui, "设备模式：", s.deviceModel);
  DrawItem(gui, "设备名称：", s.deviceName);
  DrawItem(gui, "设备类型：", s.deviceType);
  DrawItem(gui, "设备标识：", s.deviceUniqueIdentifier);
  DrawItem(gui, "项目名称:", app.productName);
  DrawItem(gui, "公司名称:", app.companyName);
  DrawItem(gui, "项目ID:", app.identifier);
  DrawItem(gui, "项目版本:", app.version);
  DrawItem(gui, app.engineName + "版本:", app.engineVersion);
  DrawItem(gui, "发布平台:", app.platform);
  DrawItem(gui, "语言:", systemLanguage());
  gui.endVertical();
}

void ScreenInformationWindow::OnDrawScrollableWindow(gui::Gui& gui) {
  const gh::engine::Engine* engine = engineOf(context_);
  const gh::engine::Screen screen = engine ? engine->screen : gh::engine::Screen{};
  const bool autoRotation = screen.orientation == gh::engine::ScreenOrientation::AutoRotation;
  gui.contentColor = Color{1, 1, 1, 1};
  gui.label("<b>屏幕信息</b>");
  gui.beginVertical("box");
  DrawItem(gui, "分辨率", GetResolutionString(screen.currentResolution()));
  DrawItem(gui, "宽", std::to_string(screen.width) + " px ");
  DrawItem(gui, "高", std::to_string(screen.height) + " px ");
  DrawItem(gui, "屏幕 DPI", fixed(screen.dpi, 2));
  DrawItem(gui, "屏幕方向", orientationName(screen.orientation));
  DrawItem(gui, "是否全屏", flag(screen.fullScreen));
  DrawItem(gui, "Sleep Timeout", GetSleepTimeoutDescription(engine ? engine->device.sleepTimeout : -2));
  DrawItem(gui, "Cursor Visible", flag(true));
  DrawItem(gui, "Cursor Lock State", "None");
  // Under AutoRotation the stand-in allows every orientation; otherwise none.
  DrawItem(gui, "Auto Landscape Left", flag(autoRotation));
  DrawItem(gui, "Auto Landscape Right", flag(autoRotation));
  DrawItem(gui, "Auto Portrait", flag(autoRotation));
  DrawItem(gui, "Auto Portrait Upside Down", flag(autoRotation));
  DrawItem(gui, "支持分辨率", GetResolutionsString(screen.resolutions()));
  gui.endVertical();
}

void GraphicsInformationWindow::OnDrawScrollableWindow(gui::Gui& gui) {
  const gh::engine::GraphicsInfo g = factsOf(context_).device.graphics();
  gui.contentColor = Color{1, 1, 1, 1};
  gui.label("<b>设备信息</b>");
  gui.beginVertical("box");
  DrawItem(gui, "Device ID:", std::to_string(g.graphicsDeviceID));
  DrawItem(gui, "Device Name:", g.graphicsDeviceName);
  DrawItem(gui, "Device Vendor ID:", std::to_string(g.graphicsDeviceVendorID));
  DrawItem(gui, "Device Vendor:", g.graphicsDeviceVendor);
  DrawItem(gui, "Device Type:", g.graphicsDeviceType);
  DrawItem(gui, "Device Version:", g.graphicsDeviceVersion);
  DrawItem(gui, "Memory Size:", std::to_string(g.graphicsMemorySize) + " MB");
  DrawItem(gui, "Multi Threaded:", flag(g.graphicsMultiThreaded));
  DrawItem(gui, "Shader Level:", GetShaderLevelString(g.graphicsShaderLevel));
  DrawItem(gui, "NPOT Support:", g.npotSupport);
  DrawItem(gui, "Max Texture Size:", std::to_string(g.maxTextureSize));
  DrawItem(gui, "Max Cubemap Size:", std::to_string(g.maxCubemapSize));
  DrawItem(gui, "Copy Texture Support:", g.copyTextureSupport);
  DrawItem(gui, "Supported Render Target Count:", std::to_string(g.supportedRenderTargetCount));
  DrawItem(gui, "Supports Sparse Textures:", flag(g.supportsSparseTextures));
  DrawItem(gui, "Supports 3D Textures:", flag(g.supports3DTextures));
  DrawItem(gui, "Supports 3D Render Textures:", flag(g.supports3DRenderTextures));
  DrawItem(gui, "Supports 2D Array Textures:", flag(g.supports2DArrayTextures));
  DrawItem(gui, "Supports Shadows:", flag(g.supportsShadows));
  DrawItem(gui, "Supports Raw Shadow Depth Sampling:", flag(g.supportsRawShadowDepthSampling));
  DrawItem(gui, "Supports Render To Cubemap:", flag(g.supportsRenderToCubemap));
  DrawItem(gui, "Supports Compute Shader:", flag(g.supportsComputeShaders));
  DrawItem(gui, "Supports Instancing:", flag(g.supportsInstancing));
  DrawItem(gui, "Supports Image Effects:", flag(g.supportsImageEffects));
  DrawItem(gui, "Supports Cubemap Array Textures:", flag(g.supportsCubemapArrayTextures));
  DrawItem(gui, "Supports Motion Vectors:", flag(g.supportsMotionVectors));
  DrawItem(gui, "Graphics UV Starts At Top:", flag(g.graphicsUVStartsAtTop));
  DrawItem(gui, "Uses Reversed ZBuffer:", flag(g.usesReversedZBuffer));
  gui.endVertical();
}

void InputSummaryInformationWindow::OnDrawScrollableWindow(gui::Gui& gui) {
  gh::engine::Engine* engine = engineOf(context_);
  float mouseX = 0, mouseY = 0;
  bool held = false, wentDown = false;
  if (engine) {
    const gh::engine::Input& input = engine->input;
    mouseX = input.pointerPosition().x;
    mouseY = input.pointerPosition().y;
    held = input.pointerPressed();
    for (const auto& e : input.frameEvents()) wentDown |= e.type == gh::engine::PointerEvent::Type::Down;
  }
  gui.contentColor = Color{1, 1, 1, 1};
  gui.label("<b>输入设备信息</b>");
  _scrollSystemView = gui.beginScrollView(_scrollSystemView, {}, gui::Height(300));
  gui.beginVertical("box");
  DrawItem(gui, "Back Button Leaves App:", flag(false));
  DrawItem(gui, "Device Orientation:", "Unknown");
  DrawItem(gui, "Mouse Present:", flag(true));
  DrawItem(gui, "Mouse Position:", vector3(mouseX, mouseY, 0));
  DrawItem(gui, "Mouse Scroll Delta:", vector2({0, 0}));
  DrawItem(gui, "Any Key:", flag(held));
  DrawItem(gui, "Any Key Down:", flag(wentDown));
  DrawItem(gui, "Input String:", "");
  DrawItem(gui, "IME Is Selected:", flag(false));
  DrawItem(gui, "IME Composition Mode:", "Auto");
  DrawItem(gui, "Compensate Sensors:", flag(true));
  DrawItem(gui, "Composition Cursor Position:", vector2({0, 0}));
  DrawItem(gui, "Composition String:", "");
  DrawItem(gui, "Touch Supported:", flag(false));
  DrawItem(gui, "Touch Pressure Supported:", flag(false));
  DrawItem(gui, "Stylus Touch Supported:", flag(false));
  DrawItem(gui, "Simulate Mouse With Touches:", flag(true));
  DrawItem(gui, "Multi Touch Enabled:", flag(true));
  // The pointer of the stand-in is a mouse: there are no touches.
  const std::vector<Touch> touches;
  DrawItem(gui, "Touch Count:", std::to_string(touches.size()));
  DrawItem(gui, "Touches:", GetTouchesString(touches));
  gui.endVertical();
  gui.endScrollView();
}

void QualityInformationWindow::OnDrawScrollableWindow(gui::Gui& gui) {
  gui.beginHorizontal();
  if (gui.button("退出")) {
    if (gh::engine::Engine* engine = engineOf(context_)) engine->requestQuit();
  }
  gui.endHorizontal();
}

std::string ProfilerInformationWindow::GetMemoryString(int64_t bytes) {
  return fixed(static_cast<float>(bytes) / static_cast<float>(MBSize), 3) + " MB";
}

void ProfilerInformationWindow::OnDrawScrollableWindow(gui::Gui& gui) {
  const ConsoleFacts& facts = factsOf(context_);
  const gh::engine::ProcessMemory memory = facts.device.processMemory();
  const int64_t script = facts.scriptMemory ? facts.scriptMemory() : 0;
  const std::string& runtime = facts.application.scriptRuntimeName;
  gui.label("<b>Profiler Information</b>");
  gui.beginVertical("box");
  // The stand-in has no sampling profiler of its own.
  DrawItem(gui, "Supported:", flag(false));
  DrawItem(gui, "Enabled:", flag(false));
  DrawItem(gui, "Enable Binary Log:", "False");
  DrawItem(gui, runtime + " Used Size:", GetMemoryString(script));
  DrawItem(gui, runtime + " Heap Size:", GetMemoryString(script));
  DrawItem(gui, "Used Heap Size:", GetMemoryString(memory.residentBytes));
  DrawItem(gui, "Total Allocated Memory:", GetMemoryString(memory.allocatedBytes));
  DrawItem(gui, "Total Reserved Memory:", GetMemoryString(memory.reservedBytes));
  DrawItem(gui, "Total Unused Reserved Memory:", GetMemoryString(memory.unusedReservedBytes));
  DrawItem(gui, "Temp Allocator Size:", GetMemoryString(0));
  gui.endVertical();
}
