/*
 * Models an activity that starts intents against a list of device activities, without a phone. An
 * intent is filled in by its setters, matched in startActivity, and then either recorded and
 * logged or answered with a JavaException. The current activity is one process-wide pointer that
 * is set from outside and not owned here.
 */
#include "platform/android/Android.h"

#include <algorithm>
#include <cstdio>

#include "platform/Log.h"

namespace gh::android {
namespace {
Activity* currentActivity = nullptr;

constexpr const char* kInstallerPackage = "com.android.packageinstaller";
constexpr const char* kInstallerClass = "com.android.packageinstaller.PackageInstallerActivity";
constexpr const char* kPackageArchiveType = "application/vnd.android.package-archive";

JavaException activityNotFound(const std::string& detail) {
  return JavaException("android.content.ActivityNotFoundException", detail,
                       {"android.app.Activity.startActivity(Activity.java)"});
}
}  // namespace

Uri Uri::fromFile(const std::string& path) { return Uri{"file://" + path}; }

void Intent::setDataAndType(Uri uri, std::string mimeType) {
  data = std::move(uri);
  type = std::move(mimeType);
}

void Intent::setClassName(std::string package, std::string className) {
  componentPackage = std::move(package);
  componentClass = std::move(className);
}

std::string Intent::describe() const {
  std::string out = "Intent {";
  if (!action.empty()) out += " act=" + action;
  if (!data.text.empty()) out += " dat=" + data.text;
  if (!type.empty()) out += " typ=" + type;
  if (flags != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(flags));
    out += std::string(" flg=") + hex;
  }
  if (!componentClass.empty()) out += " cmp=" + componentPackage + "/" + componentClass;
  return out + " }";
}

DeviceActivity DeviceActivity::packageInstaller() {
  return {kInstallerPackage, kInstallerClass, Intent::ACTION_VIEW, kPackageArchiveType};
}

Activity* Activity::current() { return currentActivity; }
void Activity::setCurrent(Activity* activity) { currentActivity = activity; }

void Activity::startActivity(const Intent& intent) {
  // A failure set by failNextStart comes before matching, so it is thrown even for an intent that
  // would resolve. It is moved out and cleared first, so it affects one start.
  if (failure_) {
    JavaException failure = std::move(*failure_);
    failure_.reset();
    throw failure;
  }
  // A class name makes the intent explicit. Package and class then decide the match, and action
  // and type are ignored.
  const bool explicitComponent = !intent.componentClass.empty();
  const bool found = std::any_of(deviceActivities.begin(), deviceActivities.end(), [&](const DeviceActivity& a) {
    if (explicitComponent) return a.package == intent.componentPackage && a.className == intent.componentClass;
    return a.action == intent.action && a.type == intent.type;
  });
  if (!found && explicitComponent)
    throw activityNotFound("Unable to find explicit activity class {" + intent.componentPackage + "/" +
                           intent.componentClass + "}; have you declared this activity in your AndroidManifest.xml?");
  if (!found) throw activityNotFound("No Activity found to handle " + intent.describe());
  // Reached after a match, so a failed start leaves no record.
  started_.push_back(intent);
  Log::log("startActivity " + intent.describe());
}

}  // namespace gh::android
