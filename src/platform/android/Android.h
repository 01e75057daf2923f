// The Android stand-in: the current activity, its package path and intents.
//
// On the phone these are reached through the Android runtime's Java
// interface (JavaClass.h reaches them by name); here the activity is a
// plain object whose package resource path is the package file the player
// runs. `startActivity` resolves an intent against the activities the
// stand-in device has (the system's package installer unless a test says
// otherwise), fails as the system does when none answers, and records and
// logs every intent it starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/android/JavaException.h"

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

  // "Intent { act=... dat=... typ=... flg=0x... cmp=package/class }", the
  // parts that are set, as the system describes an intent.
  std::string describe() const;

  std::string action;
  Uri data;
  std::string type;
  int flags = 0;
  std::string componentPackage;
  std::string componentClass;
};

// An activity of the device: started by name (an explicit intent), or by
// an implicit intent of its action and data type.
struct DeviceActivity {
  std::string package;
  std::string className;
  std::string action;
  std::string type;

  // The system's package installer, which views package archives.
  static DeviceActivity packageInstaller();
};

class Activity {
 public:
  // The current activity, or nullptr when no package has been set up (as
  // when the host runs outside a phone's player).
  static Activity* current();
  static void setCurrent(Activity* activity);

  explicit Activity(std::string packageResourcePath) : packageResourcePath_(std::move(packageResourcePath)) {}

  const std::string& getPackageResourcePath() const { return packageResourcePath_; }

  // Starts the activity the intent names, or for an implicit intent the
  // first device activity of its action and type; records the intent and
  // logs "startActivity " + its description. Throws the system's
  // android.content.ActivityNotFoundException when no activity answers
  // (nothing is recorded then), or once the exception given to failNextStart.
  void startActivity(const Intent& intent);
  const std::vector<Intent>& startedIntents() const { return started_; }
  void failNextStart(JavaException failure) { failure_ = std::move(failure); }

  // The activities intents can reach; the package installer at first.
  std::vector<DeviceActivity> deviceActivities{DeviceActivity::packageInstaller()};

 private:
  std::string packageResourcePath_;
  std::vector<Intent> started_;
  std::optional<JavaException> failure_;
};

}  // namespace gh::android
