/*
 * Samples the loaded objects of one kind and draws the result as a scrollable table. TakeSample
 * asks objects_ for the list, totals it, sorts it and marks repeats. OnDrawScrollableWindow draws
 * from those stored members, so between button presses the figures stay as they were at
 * m_SampleTime. The order set by SampleComparer serves both the table, which shows only the first
 * rows, and the duplicate search, which compares neighbours.
 */
#include "console/RuntimeMemoryInformationWindow.h"

#include <algorithm>
#include <ctime>
#include <locale>

#include "console/InformationWindows.h"
#include "platform/Format.h"

namespace gui = gh::engine::gui;

namespace {

// The user's locale for collation; the classic one when the environment
// names a locale this machine does not have.
const std::collate<char>& collation() {
  // Built once, on the first call, so a later change to the environment has no effect.
  // std::locale("") throws std::runtime_error for an unknown locale name, which is caught here to
  // keep sorting usable.
  static const std::locale locale = [] {
    try {
      return std::locale("");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  // The facet reference stays valid only while a locale holding it exists; the static above
  // provides that.
  return std::use_facet<std::collate<char>>(locale);
}

int collate(const std::string& a, const std::string& b) {
  return collation().compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

std::string localTimeText(RuntimeMemoryInformationWindow::TimePoint when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

// The sampler's texts, with the kind name {K} where each pattern says.
constexpr const char* kTitle = "<b>{0} Runtime Memory Information</b>";
constexpr const char* kTakeSample = "Take Sample for {0}";
constexpr const char* kPleaseSample = "<b>Please take sample for {0} first.</b>";
constexpr const char* kSummary = "<b>{0} {1}s ({2}) obtained at {3}.</b>";
constexpr const char* kSummaryWithDuplicates =
    "<b>{0} {1}s ({2}) obtained at {3}, while {4} {1}s ({5}) might be duplicated.</b>";
constexpr const char* kNameHeader = "<b>{0} Name</b>";
constexpr const char* kMarked = "<color=yellow>{0}</color>";

}  // namespace

// Equal samples return false in both directions, as the sort requires. A 200-byte sample goes
// before a 100-byte one whatever their names; type and name only break ties.
bool RuntimeMemoryInformationWindow::SampleComparer(const Sample& a, const Sample& b) {
  if (a.Size() != b.Size()) return a.Size() > b.Size();
  if (const int byType = collate(a.Type(), b.Type()); byType != 0) return byType < 0;
  return collate(a.Name(), b.Name()) < 0;
}

// The unit is picked from the exact integer, and each limit belongs to the larger unit: 1023 gives
// "1023 Bytes", 1536 gives "1.50 KB". The division is done in float, so large sizes are
// approximate.
std::string RuntimeMemoryInformationWindow::GetSizeString(int64_t size) {
  constexpr int64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
  const float value = static_cast<float>(size);
  if (size < KB) return std::to_string(size) + " Bytes";
  if (size < MB) return console_text::fixed(value / 1024.0f, 2) + " KB";
  if (size < GB) return console_text::fixed(value / 1024.0f / 1024.0f, 2) + " MB";
  if (size < TB) return console_text::fixed(value / 1024.0f / 1024.0f / 1024.0f, 2) + " GB";
  return console_text::fixed(value / 1024.0f / 1024.0f / 1024.0f / 1024.0f, 2) + " TB";
}

void RuntimeMemoryInformationWindow::TakeSample() {
  // Totals start again at zero because the loops below add to them.
  m_SampleTime = std::chrono::system_clock::now();
  m_SampleSize = 0;
  m_DuplicateSampleSize = 0;
  m_DuplicateSimpleCount = 0;
  m_Samples.clear();
  // With no object source set, the list is empty, yet the sample still counts as taken because the
  // time is already stored.
  for (LoadedObject& object : objects_ ? objects_() : std::vector<LoadedObject>{}) {
    m_SampleSize += object.size;
    m_Samples.emplace_back(std::move(object.name), std::move(object.type), object.size);
  }
  // Must come before the duplicate loop, which looks only at the preceding entry.
  std::stable_sort(m_Samples.begin(), m_Samples.end(), SampleComparer);
  for (size_t i = 1; i < m_Samples.size(); ++i) {
    const Sample& before = m_Samples[i - 1];
    Sample& s = m_Samples[i];
    // The first of a run stays unmarked, so only the extra copies count: three identical 100-byte
    // objects add 2 to the count and 200 to the size.
    if (s.Name() != before.Name() || s.Type() != before.Type() || s.Size() != before.Size()) continue;
    s.Highlight(true);
    m_DuplicateSampleSize += s.Size();
    ++m_DuplicateSimpleCount;
  }
}

void RuntimeMemoryInformationWindow::OnDrawScrollableWindow(gui::Gui& gui) {
  const std::string& k = kindName_;
  gui.label(gh::format(kTitle, {k}));
  // The returned position is stored and passed back at the next draw; otherwise the view could not
  // stay scrolled.
  _scrollProfilerView = gui.beginScrollView(_scrollProfilerView, "Box", gui::Height(kViewHeight));
  gui.beginVertical("box");
  if (gui.button(gh::format(kTakeSample, {k}), gui::Height(30))) TakeSample();
  // TimePoint::min() means no sample yet. The button is handled first, so a new sample shows in
  // the same draw.
  if (m_SampleTime == TimePoint::min()) {
    gui.label(gh::format(kPleaseSample, {k}));
  } else {
    const std::string count = std::to_string(m_Samples.size()), size = GetSizeString(m_SampleSize),
                      time = localTimeText(m_SampleTime);
    if (m_DuplicateSimpleCount > 0) {
      gui.label(gh::format(kSummaryWithDuplicates, {count, k, size, time, std::to_string(m_DuplicateSimpleCount),
                                                    GetSizeString(m_DuplicateSampleSize)}));
    } else {
      gui.label(gh::format(kSummary, {count, k, size, time}));
    }
    if (!m_Samples.empty()) {
      gui.beginHorizontal();
      gui.label(gh::format(kNameHeader, {k}));
      gui.label("<b>Type</b>", gui::Width(240));
      gui.label("<b>Size</b>", gui::Width(80));
      gui.endHorizontal();
    }
    // Caps the rows only; the summary above still covers the whole sample.
    const size_t rows = std::min(m_Samples.size(), static_cast<size_t>(ShowSampleCount));
    for (size_t i = 0; i < rows; ++i) {
      const Sample& s = m_Samples[i];
      const auto mark = [&s](const std::string& text) { return s.Highlight() ? gh::format(kMarked, {text}) : text; };
      gui.beginHorizontal();
      gui.label(mark(s.Name()));
      gui.label(mark(s.Type()), gui::Width(240));
      gui.label(mark(GetSizeString(s.Size())), gui::Width(80));
      gui.endHorizontal();
    }
  }
  gui.endVertical();
  gui.endScrollView();
}
