// Player preferences: small named values (int, float or string; one name
// holds one value) that survive the game. Kept in memory; Save() writes
// them to one file in the data directory through a temporary file that is
// renamed over the old one, so a kill mid-write leaves the old file or the
// new one, never half of one. The engine saves at quit as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace gh::engine {

class PlayerPrefs {
 public:
  static constexpr const char* kFileName = "PlayerPrefs.dat";

  // Values persist in `directory`/kFileName; an empty directory keeps them
  // in memory only. Reads the file now: a damaged file gives the values
  // before the damage and a warning in the log.
  explicit PlayerPrefs(std::filesystem::path directory);

  void SetInt(const std::string& key, int32_t value) { set(key, value); }
  void SetFloat(const std::string& key, float value) { set(key, value); }
  void SetString(const std::string& key, const std::string& value) { set(key, value); }
  // The stored value when the key holds one of that type, else `fallback`.
  int32_t GetInt(const std::string& key, int32_t fallback = 0) const { return get(key, fallback); }
  float GetFloat(const std::string& key, float fallback = 0) const { return get(key, fallback); }
  std::string GetString(const std::string& key, const std::string& fallback = "") const { return get(key, fallback); }
  bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
  void DeleteKey(const std::string& key);
  void DeleteAll();

  // Writes the values when they changed since the last save. A failure is
  // an error line in the log; the values stay in memory and the next Save
  // tries again. Returns whether the file now holds the values.
  bool Save();
  bool dirty() const { return dirty_; }
  std::filesystem::path file() const { return directory_.empty() ? std::filesystem::path() : directory_ / kFileName; }

 private:
  using Stored = std::variant<int32_t, float, std::string>;
  template <class T>
  void set(const std::string& key, T value) {
    values_[key] = Stored(std::move(value));
    dirty_ = true;
  }
  template <class T>
  T get(const std::string& key, T fallback) const {
    auto it = values_.find(key);
    if (it == values_.end() || !std::holds_alternative<T>(it->second)) return fallback;
    return std::get<T>(it->second);
  }
  void load();
  std::string serialize() const;

  std::filesystem::path directory_;
  std::map<std::string, Stored> values_;
  bool dirty_ = false;
};

}  // namespace gh::engine
