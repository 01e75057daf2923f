#include "platform/android/Android.h"

#include <stdexcept>

namespace gh::android {
namespace {
Activity* currentActivity = nullptr;
}

Uri Uri::fromFile(const std::string& path) { return Uri{"file://" + path}; }

void Intent::setDataAndType(Uri uri, std::string mimeType) {
  data = std::move(uri);
  type = std::move(mimeType);
}

void Intent::setClassName(std::string package, std::string className) {
  componentPackage = std::move(package);
  componentClass = std::move(className);
}

Activity* Activity::current() { return currentActivity; }
void Activity::setCurrent(Activity* activity) { currentActivity = activity; }

void Activity::startActivity(const Intent& intent) {
  if (!failure_.empty()) {
    std::string message = std::move(failure_);
    failure_.clear();
    throw std::runtime_error(message);
  }
  started_.push_back(intent);
}

}  // namespace gh::android
