// The Android stand-in: the current activity, its package path and intents.
//
// On the phone these are reached through the Android runtime's Java
// interface; here the activity is a plain object whose package resource path
// is the package file the player runs, and `startActivity` records intents.
#pragma once

#include <string>
#include <vector>

namespace gh::android {

struct Uri {
  std::string text;  // "file:///path"
  static Uri fromFile(const std::string& path);
};

struct Intent {
  static constexpr const char* ACTION_VIEW = "android.intent.action.VIEW";
  static constexpr int FLAG_ACTIVITY_NEW_TASK = 0x10000000;

  explicit Intent(std::string action) : action(std::move(action)) {}
  void setDataAndType(Uri uri, std::string mimeType);
  void addFlags(int extra) { flags |= extra; }
  void setClassName(std::string package, std::string className);

  std::string action;
  Uri data;
  std::string type;
  int flags = 0;
  std::string componentPackage;
  std::string componentClass;
};

class Activity {
 public:
  // The current activity, or nullptr when no package has been set up (as
  // when the host runs outside a phone's player).
  static Activity* current();
  static void setCurrent(Activity* activity);

  explicit Activity(std::string packageResourcePath) : packageResourcePath_(std::move(packageResourcePath)) {}

  const std::string& getPackageResourcePath() const { return packageResourcePath_; }

  // Records the intent; throws std::runtime_error like the system does when
  // no activity handles an explicit component (set with failNextStart).
  void startActivity(const Intent& intent);
  const std::vector<Intent>& startedIntents() const { return started_; }
  void failNextStart(std::string message) { failure_ = std::move(message); }

 private:
  std::string packageResourcePath_;
  std::vector<Intent> started_;
  std::string failure_;
};

}  // namespace gh::android
