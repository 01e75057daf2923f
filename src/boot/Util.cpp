#include "boot/Util.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "boot/FileUtils.h"
#include "platform/Log.h"
#include "platform/android/Android.h"

namespace {

constexpr const char* kApkMimeType = "application/vnd.android.package-archive";
constexpr const char* kInstallerPackage = "com.android.packageinstaller";
constexpr const char* kInstallerActivity = "com.android.packageinstaller.PackageInstallerActivity";
constexpr const char* kInstallOk = "Install New Apk Ok";
constexpr const char* kInstallError = "Error Install APK:";
constexpr const char* kNoActivity = "no current activity (the host is not running inside a player)";

}  // namespace

void Util::str2file(const std::string& str, const std::string& filename) {
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Util.str2file: " + filename + ": " + std::strerror(errno));
  out.write(str.data(), static_cast<std::streamsize>(str.size()));
  out.close();
  if (!out) throw std::runtime_error("Util.str2file: " + filename + ": write failed");
}

std::optional<std::string> Util::file2str(const std::string& filename) {
  std::error_code ec;
  if (std::filesystem::is_directory(filename, ec)) return std::nullopt;
  std::ifstream in(filename, std::ios::binary);
  if (!in) return std::nullopt;
  const gh::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Util.file2str: " + filename + ": read failed");
  return gh::text::decodeText(bytes);
}

std::string Util::installAPK(const std::string& path, bool bReTry) {
  using gh::android::Intent;
  try {
    Intent intent(Intent::ACTION_VIEW);
    intent.setDataAndType(gh::android::Uri::fromFile(path), kApkMimeType);
    if (!bReTry) {
      intent.addFlags(Intent::FLAG_ACTIVITY_NEW_TASK);
      intent.setClassName(kInstallerPackage, kInstallerActivity);
    }
    gh::android::Activity* activity = gh::android::Activity::current();
    if (!activity) throw std::runtime_error(kNoActivity);
    activity->startActivity(intent);
    gh::Log::log(kInstallOk);
    return "";
  } catch (const std::exception& e) {
    // The stand-in's failures carry no Java stack trace; the part after
    // " -- " stays empty.
    std::string text = std::string(kInstallError) + e.what() + " -- " + "  bRetry=" + (bReTry ? "True" : "False");
    gh::Log::error(text);
    return text;
  }
}
