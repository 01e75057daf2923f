// The platform bridge from Lua: Util.installAPK in both forms against the
// Android stand-in (the intents it starts, what it logs, a device without
// the package installer), and UnityToIOS's neutral answers.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "platform/Log.h"
#include "platform/android/Android.h"

namespace {

using gh::android::Activity;
using gh::android::DeviceActivity;
using gh::android::Intent;

constexpr const char* kApkType = "application/vnd.android.package-archive";
// The first form's intent as the log prints it: it names the installer's activity, and
// flg=0x10000000 is the value of FLAG_ACTIVITY_NEW_TASK.
constexpr const char* kInstallerLine =
    "startActivity Intent { act=android.intent.action.VIEW dat=file:///data/dl/new.apk "
    "typ=application/vnd.android.package-archive flg=0x10000000 "
    "cmp=com.android.packageinstaller/com.android.packageinstaller.PackageInstallerActivity }";
// The retry form sets no flags and no component, so flg and cmp are left out of the text.
constexpr const char* kChooserLine =
    "startActivity Intent { act=android.intent.action.VIEW dat=file:///data/dl/new.apk "
    "typ=application/vnd.android.package-archive }";

// Keeps one activity current during each test. Util.installAPK starts its intents on it, so the
// tests can read them back from startedIntents.
class PlatformBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    Activity::setCurrent(&activity);
  }
  void TearDown() override {
    // The pointer must be cleared before the fixture, which holds the activity by value, is
    // destroyed.
    Activity::setCurrent(nullptr);
    ScriptBindTest::TearDown();
  }
  // Texts alone, in the order logged, so a test can compare the whole sequence at once.
  std::vector<std::string> messages(const gh::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& e : log.entries()) out.push_back(e.message);
    return out;
  }

  Activity activity{"/data/app/game.apk"};
};

// The second argument picks the form: false names the installer explicitly, true leaves the choice
// to the system. An empty result string means success.
TEST_F(PlatformBindTest, InstallApkStartsTheInstallerFirstAndLetsTheSystemChooseOnRetry) {
  gh::LogCapture log;
  run("r1 = Util.installAPK('/data/dl/new.apk', false); r2 = Util.installAPK('/data/dl/new.apk', true)");
  EXPECT_EQ(global("r1"), "");
  EXPECT_EQ(global("r2"), "");
  const auto& started = activity.startedIntents();
  // ASSERT stops here on a wrong count, because the indexing below needs both intents.
  ASSERT_EQ(started.size(), 2u);
  for (const Intent& intent : started) {
    EXPECT_EQ(intent.action, Intent::ACTION_VIEW);
    EXPECT_EQ(intent.data.text, "file:///data/dl/new.apk");
    EXPECT_EQ(intent.type, kApkType);
  }
  EXPECT_EQ(started[0].flags, Intent::FLAG_ACTIVITY_NEW_TASK);
  EXPECT_EQ(started[0].componentClass, "com.android.packageinstaller.PackageInstallerActivity");
  EXPECT_EQ(started[1].flags, 0);
  EXPECT_EQ(started[1].componentClass, "");
  // What the player prints: each intent as it starts, then the log text.
  EXPECT_EQ(messages(log), (std::vector<std::string>{kInstallerLine, "Install New Apk Ok", kChooserLine,
                                                      "Install New Apk Ok"}));
}

TEST_F(PlatformBindTest, MissingInstallerFailsTheFirstFormWithTheErrorText) {
  // Another application views package archives; the installer is gone.
  activity.deviceActivities = {{"com.example.files", "com.example.files.Viewer", Intent::ACTION_VIEW, kApkType}};
  gh::LogCapture log;
  run(R"(
    first = Util.installAPK('/data/dl/new.apk', false)
    if first ~= '' then second = Util.installAPK('/data/dl/new.apk', true) end
  )");
  // The failure text joins the exception, the separator ' -- ', the stack line and the flag, which
  // is spelled False with a capital, as C# prints it.
  const std::string first =
      "Error Install APK:android.content.ActivityNotFoundException: Unable to find explicit activity class "
      "{com.android.packageinstaller/com.android.packageinstaller.PackageInstallerActivity}; "
      "have you declared this activity in your AndroidManifest.xml? -- "
      "\tat android.app.Activity.startActivity(Activity.java)  bRetry=False";
  EXPECT_EQ(global("first"), first);
  EXPECT_EQ(global("second"), "");
  EXPECT_TRUE(log.contains(gh::LogType::Error, first));
  // Just the retry's intent is recorded, without a component; the failed first start left nothing
  // behind.
  ASSERT_EQ(activity.startedIntents().size(), 1u);
  EXPECT_EQ(activity.startedIntents()[0].componentClass, "");

  // Nothing on the device takes the archive: the retry fails too.
  activity.deviceActivities.clear();
  // With no explicit component the message differs: it prints the intent that found no handler
  // instead of the class that could not be found.
  run("third = Util.installAPK('/data/dl/new.apk', true)");
  EXPECT_EQ(global("third"),
            "Error Install APK:android.content.ActivityNotFoundException: No Activity found to handle "
            "Intent { act=android.intent.action.VIEW dat=file:///data/dl/new.apk "
            "typ=application/vnd.android.package-archive } -- "
            "\tat android.app.Activity.startActivity(Activity.java)  bRetry=True");
  // Still the one intent from before, as the failed start added none.
  EXPECT_EQ(activity.startedIntents().size(), 1u);
}

TEST_F(PlatformBindTest, UnityToIOSAnswersNeutrally) {
  gh::LogCapture log;
  run(R"(
    r1 = type(UnityToIOS.getIDFA()) .. '[' .. UnityToIOS.getIDFA() .. ']' .. tostring(UnityToIOS.isPhoneX())
    UnityToIOS.CallStatic('share', '{}')
    r2 = tostring(UnityToIOS.New())
  )");
  // The type is checked along with the value: getIDFA gives an empty string, not nil, so scripts
  // can concatenate it directly.
  EXPECT_EQ(global("r1"), "string[]false");
  EXPECT_EQ(global("r2"), "UnityToIOS");
  EXPECT_TRUE(log.contains(gh::LogType::Log, "CallStatic methodName=share jsonStr={}"));
  EXPECT_NE(errorOf("UnityToIOS.CallStatic('share')").find("bad argument #2 to 'CallStatic'"), std::string::npos);
}

}  // namespace
