#include "boot/Util.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "boot/FileUtils.h"
#include "platform/Log.h"
#include "platform/WholeFile.h"
#include "platform/android/JavaClass.h"

namespace {

constexpr const char* kApkMimeType = "application/vnd.android.package-archive";
constexpr const char* kInstallerPackage = "com.android.packageinstaller";
constexpr const char* kInstallerActivity = "com.android.packageinstaller.PackageInstallerActivity";
constexpr const char* kInstallOk = "Install New Apk Ok";
constexpr const char* kInstallError = "Error Install APK:";
// The engine's Android player class, which holds the current activity.
constexpr const char* kPlayerClass = "com.unity3d.player.UnityPlayer";

}  // namespace

void Util::str2file(const std::string& str, const std::string& filename) {
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Util.str2file: " + filename + ": " + std::strerror(errno));
  out.write(str.data(), static_cast<std::streamsize>(str.size()));
  out.close();
  // Buffered bytes may reach the file only at close, so the state is tested again afterwards; a
  // full disk can show up here.
  if (!out) throw std::runtime_error("Util.str2file: " + filename + ": write failed");
}

std::optional<std::string> Util::file2str(const std::string& filename) {
  try {
    return gh::text::decodeText(gh::readWholeFile(filename));
  } catch (const gh::FileReadError& e) {
    if (e.absent()) return std::nullopt;
    throw std::runtime_error(std::string("Util.file2str: ") + e.what());
  }
}

std::string Util::installAPK(const std::string& path, bool bReTry) {
  using gh::android::JavaClass;
  using gh::android::JavaObject;
  std::string message;
  std::string stackTrace;
  try {
    const JavaClass intentClass("android.content.Intent");
    const std::string actionView = intentClass.getStatic<std::string>("ACTION_VIEW");
    const int32_t newTask = intentClass.getStatic<int32_t>("FLAG_ACTIVITY_NEW_TASK");
    const JavaObject intent = intentClass.newObject(actionView);
    const JavaObject file = JavaClass("java.io.File").newObject(path);
    const JavaObject uri = JavaClass("android.net.Uri").callStatic<JavaObject>("fromFile", file);
    intent.call<JavaObject>("setDataAndType", uri, kApkMimeType);
    // With bReTry the intent carries only action, data and type, which leaves the choice of
    // activity to the system.
    if (!bReTry) {
      intent.call<JavaObject>("addFlags", newTask);
      intent.call<JavaObject>("setClassName", kInstallerPackage, kInstallerActivity);
    }
    const JavaObject activity = JavaClass(kPlayerClass).getStatic<JavaObject>("currentActivity");
    activity.call("startActivity", intent);
    gh::Log::log(kInstallOk);
    // An empty result says that the activity was started, not that the package is installed;
    // startActivity does not wait for the user.
    return "";
  } catch (const gh::android::JavaException& e) {
    message = e.what();
    stackTrace = e.stackTrace();
  } catch (const std::exception& e) {
    // Not a Java failure (memory, say): no Java stack to show.
    message = e.what();
  }
  std::string text =
      std::string(kInstallError) + message + " -- " + stackTrace + "  bRetry=" + (bReTry ? "True" : "False");
  gh::Log::error(text);
  return text;
}
