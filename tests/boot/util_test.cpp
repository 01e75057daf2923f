#include "boot/Util.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Log.h"
#include "platform/android/Android.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using gh::android::Activity;
using gh::android::Intent;

namespace {

class UtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gh::Log::setSink(nullptr);
  }
  void TearDown() override {
    Activity::setCurrent(nullptr);
    gh::Log::resetSink();
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  const gh::test::TempDir scratch_;
  const std::string dir_ = scratch_.path().string();
};

}  // namespace

TEST_F(UtilTest, Str2fileAndFile2strRoundTrip) {
  Util::str2file("a much longer first text", path("t.txt"));
  Util::str2file("héllo", path("t.txt"));
  EXPECT_EQ(gh::test::readFile(path("t.txt")), "héllo");  // UTF-8, no mark
  EXPECT_EQ(Util::file2str(path("t.txt")), "héllo");

  gh::test::writeFile(path("utf16.txt"), std::string("\xFF\xFE" "h\0i\0", 6));
  EXPECT_EQ(Util::file2str(path("utf16.txt")), "hi");
}

// Reading reports failure as a missing value, for a directory as well as for an absent file.
// Writing throws instead, and does not create the missing parent directories.
TEST_F(UtilTest, FailuresToOpen) {
  EXPECT_EQ(Util::file2str(path("missing")), std::nullopt);
  EXPECT_EQ(Util::file2str(dir_), std::nullopt);
  EXPECT_THROW(Util::str2file("x", path("no/such/dir/t.txt")), std::runtime_error);
  EXPECT_FALSE(fs::exists(path("no")));
}

// The second argument marks a retry. The first attempt names the installer's package and class and
// asks for a new task; the retry leaves both out, so the system chooses a handler by action and
// type.
TEST_F(UtilTest, InstallApkAddressesTheInstallerOnlyOnTheFirstAttempt) {
  gh::LogCapture log;
  Activity activity("/data/app/game.apk");
  Activity::setCurrent(&activity);
  EXPECT_EQ(Util::installAPK("/data/dl/new.apk", false), "");
  EXPECT_EQ(Util::installAPK("/data/dl/new.apk", true), "");
  EXPECT_TRUE(log.contains(gh::LogType::Log, "Install New Apk Ok"));

  const auto& started = activity.startedIntents();
  // Stops here if an intent is missing, since the checks below index both entries.
  ASSERT_EQ(started.size(), 2u);
  for (const Intent& intent : started) {
    EXPECT_EQ(intent.action, "android.intent.action.VIEW");
    EXPECT_EQ(intent.data.text, "file:///data/dl/new.apk");
    EXPECT_EQ(intent.type, "application/vnd.android.package-archive");
  }
  EXPECT_EQ(started[0].flags, Intent::FLAG_ACTIVITY_NEW_TASK);
  EXPECT_EQ(started[0].componentPackage, "com.android.packageinstaller");
  EXPECT_EQ(started[0].componentClass, "com.android.packageinstaller.PackageInstallerActivity");
  EXPECT_EQ(started[1].flags, 0);
  EXPECT_EQ(started[1].componentPackage, "");
  EXPECT_EQ(started[1].componentClass, "");
}

TEST_F(UtilTest, InstallApkFailuresBecomeTheReturnedText) {
  gh::LogCapture log;
  Activity activity("/data/app/game.apk");
  Activity::setCurrent(&activity);
  // A newer system refuses file URIs: the Java exception and its stack make the text.
  activity.failNextStart(gh::android::JavaException(
      "android.os.FileUriExposedException", "file:///data/dl/new.apk exposed beyond app through Intent.getData()",
      {"android.os.StrictMode.onFileUriExposed(StrictMode.java)",
       "android.app.Activity.startActivity(Activity.java)"}));
  // The exception stays inside installAPK. The returned text joins exception, stack trace and
  // retry flag, and the same text goes to the error log.
  const std::string first = Util::installAPK("/data/dl/new.apk", false);
  EXPECT_EQ(first,
            "Error Install APK:android.os.FileUriExposedException: file:///data/dl/new.apk exposed beyond app "
            "through Intent.getData() -- \tat android.os.StrictMode.onFileUriExposed(StrictMode.java)\n"
            "\tat android.app.Activity.startActivity(Activity.java)  bRetry=False");
  EXPECT_TRUE(log.contains(gh::LogType::Error, first));
  EXPECT_FALSE(log.contains("Install New Apk Ok"));

  // No activity: the player's currentActivity is null.
  Activity::setCurrent(nullptr);
  const std::string retry = Util::installAPK("/data/dl/new.apk", true);
  EXPECT_EQ(retry,
            "Error Install APK:java.lang.NullPointerException: Attempt to invoke virtual method "
            "'void startActivity(android.content.Intent)' on a null object reference -- "
            "\tat java.lang.reflect.Method.invoke(Native Method)  bRetry=True");
  EXPECT_TRUE(log.contains(gh::LogType::Error, retry));
  // The activity was current for the first attempt only, and a start that fails is not recorded.
  EXPECT_TRUE(activity.startedIntents().empty());
}
