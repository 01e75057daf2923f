// The console's runtime memory sampler: on request, lists every loaded
// object of one kind with the bytes the engine reports for it, largest
// first, totals them and marks likely duplicates (same name, type and size).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Vectors.h"
#include "platform/engine/Gui.h"

// One object as the engine lists it.
struct LoadedObject {
  std::string name;
  std::string type;  // the concrete type's name
  int64_t size = 0;  // bytes
};

class Sample {
 public:
  Sample(std::string name, std::string type, int64_t size)
      : m_Name(std::move(name)), m_Type(std::move(type)), m_Size(size) {}
  const std::string& Name() const { return m_Name; }
  const std::string& Type() const { return m_Type; }
  int64_t Size() const { return m_Size; }
  bool Highlight() const { return m_Highlight; }
  void Highlight(bool value) { m_Highlight = value; }

 private:
  std::string m_Name;
  std::string m_Type;
  int64_t m_Size;
  bool m_Highlight = false;
};

class RuntimeMemoryInformationWindow {
 public:
  using ObjectSource = std::function<std::vector<LoadedObject>()>;
  using TimePoint = std::chrono::system_clock::time_point;

  static constexpr int ShowSampleCount = 300;
  // The sampler's scroll view, so every listed row can be scrolled to.
  static constexpr float kViewHeight = 600;

  // `kindName` is the {K} of every text; `objects` lists the loaded ones.
  RuntimeMemoryInformationWindow(std::string kindName, ObjectSource objects)
      : kindName_(std::move(kindName)), objects_(std::move(objects)) {}

  void OnDrawScrollableWindow(gh::engine::gui::Gui& gui);
  void TakeSample();
  static std::string GetSizeString(int64_t size);
  // True when a sorts before b: larger size first, then type, then name,
  // compared by the current locale's collation.
  static bool SampleComparer(const Sample& a, const Sample& b);

  const std::string& kindName() const { return kindName_; }

  TimePoint m_SampleTime = TimePoint::min();
  int64_t m_SampleSize = 0;
  int64_t m_DuplicateSampleSize = 0;
  int32_t m_DuplicateSimpleCount = 0;
  std::vector<Sample> m_Samples;
  gh::engine::Vector2 _scrollProfilerView;

 private:
  std::string kindName_;
  ObjectSource objects_;
};
