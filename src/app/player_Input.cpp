/*
 * Reads a pointer-event script line by line into a list ordered by frame. parseLine checks one
 * line and throws a bare reason, to which readInputScript adds the script's name and line number.
 * The first bad line ends the reading, so the caller gets either the whole script or an exception.
 */
#include "app/player_Input.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace gh::app {
namespace {

using Json = nlohmann::json;

// A value that is not a string compares unequal to all three names and ends in the same error.
gh::engine::PointerEvent::Type eventType(const Json& value) {
  if (value == "down") return gh::engine::PointerEvent::Type::Down;
  if (value == "move") return gh::engine::PointerEvent::Type::Move;
  if (value == "up") return gh::engine::PointerEvent::Type::Up;
  throw std::runtime_error("\"type\" must be \"down\", \"move\" or \"up\"");
}

// 1e39 is a valid double but lies beyond the largest float, about 3.4e38, so it is refused.
float coordinate(const Json& line, const char* key) {
  const auto it = line.find(key);
  if (it == line.end()) throw std::runtime_error(std::string("no \"") + key + "\"");
  // Also within float range: the engine keeps positions as floats.
  if (!it->is_number() || !(std::abs(it->get<double>()) <= std::numeric_limits<float>::max()))
    throw std::runtime_error(std::string("\"") + key + "\" must be a number");
  return it->get<float>();
}

ScriptedPointerEvent parseLine(const std::string& text, int64_t previousFrame) {
  Json line;
  try {
    line = Json::parse(text);
  } catch (const Json::parse_error& e) {
    throw std::runtime_error(std::string("not JSON (") + e.what() + ")");
  }
  if (!line.is_object()) throw std::runtime_error("not a JSON object");
  // Naming the unknown field makes a misspelt key easy to spot, before the checks for missing ones
  // run.
  for (const auto& [key, value] : line.items())
    if (key != "frame" && key != "type" && key != "x" && key != "y")
      throw std::runtime_error("unknown field \"" + key + "\"");
  const auto frame = line.find("frame");
  if (frame == line.end()) throw std::runtime_error("no \"frame\"");
  // 1.0 is not an integer to the JSON library and fails. A value beyond int64_t, such as
  // 18446744073709551615, reads as -1 and fails as well.
  if (!frame->is_number_integer() || frame->get<int64_t>() < 1)
    throw std::runtime_error("\"frame\" must be a whole number of 1 or more");
  // Far past any run, and small enough to add to the engine's frame count.
  constexpr int64_t kLastFrame = 1'000'000'000'000;
  if (frame->get<int64_t>() > kLastFrame)
    throw std::runtime_error("\"frame\" must be at most " + std::to_string(kLastFrame));
  ScriptedPointerEvent out;
  out.frame = frame->get<int64_t>();
  // Equal frames pass, so a down and an up may share one frame.
  if (out.frame < previousFrame)
    throw std::runtime_error("frame " + std::to_string(out.frame) + " is earlier than the previous event's frame " +
                             std::to_string(previousFrame));
  const auto type = line.find("type");
  if (type == line.end()) throw std::runtime_error("no \"type\"");
  out.event.type = eventType(*type);
  out.event.position = {coordinate(line, "x"), coordinate(line, "y")};
  return out;
}

}  // namespace

std::vector<ScriptedPointerEvent> readInputScript(std::istream& in, const std::string& name) {
  std::vector<ScriptedPointerEvent> events;
  std::string text;
  // The counter also advances over skipped blank lines, so reported numbers match the file.
  // Counting \r as blank covers empty lines with Windows endings.
  for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    try {
      // The list's last frame is the lower bound for the next event; the first event gets 1, the
      // smallest frame allowed anyway.
      events.push_back(parseLine(text, events.empty() ? 1 : events.back().frame));
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(name + ":" + std::to_string(lineNumber) + ": " + e.what());
    }
  }
  // getline stops alike at the end and on a read error; this keeps a half-read script from passing
  // as complete.
  if (in.bad()) throw std::runtime_error(name + ": read failed");
  return events;
}

std::vector<ScriptedPointerEvent> readInputScriptFile(const std::string& path) {
  // A directory opens as a stream but fails at its first read.
  std::error_code ec;
  // With an error code this does not throw; a missing path yields false and is reported by the
  // open check below.
  if (std::filesystem::is_directory(path, ec)) throw std::runtime_error(path + ": is a directory, not a file of events");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open the file");
  return readInputScript(in, path);
}

}  // namespace gh::app
