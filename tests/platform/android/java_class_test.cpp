// The by-name Java interface over the Android stand-in: the members it
// knows, the objects they make and share, the current activity through the
// player class, and the Java errors for unknown names and wrong types.
#include "platform/android/JavaClass.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/Log.h"
#include "platform/android/Android.h"

namespace {

using gh::android::Activity;
using gh::android::Intent;
using gh::android::JavaClass;
using gh::android::JavaException;
using gh::android::JavaObject;

constexpr const char* kApkType = "application/vnd.android.package-archive";

// Keeps the log quiet and owns the activity that tests install as the current one. A test calls
// setCurrent itself, so one that does not sees the state before any activity is set.
class JavaClassTest : public ::testing::Test {
 protected:
  // LogCapture still receives entries while the sink is null, so a test can check logged text with
  // no sink installed.
  void SetUp() override { gh::Log::setSink(nullptr); }
  void TearDown() override {
    // The current activity is shared beyond one fixture, while the object it points to is a member
    // here; clearing it keeps the next test from reaching a dead activity.
    Activity::setCurrent(nullptr);
    gh::Log::resetSink();
  }

  static JavaObject fileUri(const std::string& path) {
    return JavaClass("android.net.Uri").callStatic<JavaObject>("fromFile", JavaClass("java.io.File").newObject(path));
  }
  // Gives a null object, with no exception, while no current activity is set.
  static JavaObject currentActivity() {
    return JavaClass("com.unity3d.player.UnityPlayer").getStatic<JavaObject>("currentActivity");
  }

  Activity activity{"/data/app/game.apk"};
};

TEST_F(JavaClassTest, KnownMembersMakeAndShareObjects) {
  const JavaClass intentClass("android.content.Intent");
  EXPECT_EQ(intentClass.name(), "android.content.Intent");
  EXPECT_EQ(intentClass.getStatic<std::string>("ACTION_VIEW"), "android.intent.action.VIEW");
  EXPECT_EQ(intentClass.getStatic<int32_t>("FLAG_ACTIVITY_NEW_TASK"), 0x10000000);

  const JavaObject file = JavaClass("java.io.File").newObject("/data/dl/new.apk");
  EXPECT_EQ(file.className(), "java.io.File");
  EXPECT_EQ(file.call<std::string>("toString"), "/data/dl/new.apk");
  const JavaObject uri = fileUri("/data/dl/new.apk");
  EXPECT_EQ(uri.className(), "android.net.Uri");
  EXPECT_EQ(uri.call<std::string>("toString"), "file:///data/dl/new.apk");

  // The builder methods return the intent itself: a change through the
  // returned reference shows in the first one.
  const JavaObject intent = intentClass.newObject("android.intent.action.VIEW");
  EXPECT_EQ(intent.call<std::string>("toString"), "Intent { act=android.intent.action.VIEW }");
  const JavaObject same = intent.call<JavaObject>("setDataAndType", uri, kApkType);
  same.call<JavaObject>("addFlags", 0x10000000).call<JavaObject>("setClassName", "p.kg", "p.kg.Main");
  // Flags accumulate instead of replacing each other: 0x10000000 and 0x4 give the 0x10000004 in
  // the text below, where the class name set between the two calls is kept too.
  same.call<JavaObject>("addFlags", 0x4);
  EXPECT_EQ(intent.call<std::string>("toString"),
            "Intent { act=android.intent.action.VIEW dat=file:///data/dl/new.apk "
            "typ=application/vnd.android.package-archive flg=0x10000004 cmp=p.kg/p.kg.Main }");
  // Each construction is its own object.
  EXPECT_EQ(intentClass.newObject("a").call<std::string>("toString"), "Intent { act=a }");

  // A null URI leaves the data unset, as Java allows.
  const JavaObject bare = intentClass.newObject("b");
  // A default JavaObject is the null reference, and it still matches the URI parameter in the
  // method lookup.
  bare.call<JavaObject>("setDataAndType", JavaObject(), "text/plain");
  EXPECT_EQ(bare.call<std::string>("toString"), "Intent { act=b typ=text/plain }");
}

TEST_F(JavaClassTest, CurrentActivityComesThroughThePlayerClass) {
  // Relies on TearDown having cleared the current activity of whichever test ran earlier.
  EXPECT_TRUE(currentActivity().isNull());

  Activity::setCurrent(&activity);
  const JavaObject current = currentActivity();
  ASSERT_FALSE(current.isNull());
  EXPECT_EQ(current.className(), "android.app.Activity");

  // The capture has to exist before startActivity, which writes the line checked at the end.
  gh::LogCapture log;
  const JavaObject intent = JavaClass("android.content.Intent").newObject("android.intent.action.VIEW");
  intent.call<JavaObject>("setDataAndType", fileUri("/sd/a.apk"), kApkType);
  current.call("startActivity", intent);

  ASSERT_EQ(activity.startedIntents().size(), 1u);
  const Intent& started = activity.startedIntents()[0];
  EXPECT_EQ(started.action, "android.intent.action.VIEW");
  EXPECT_EQ(started.data.text, "file:///sd/a.apk");
  EXPECT_EQ(started.type, kApkType);
  // Nothing set flags or a component, so they stay 0 and empty, and the logged text leaves out the
  // flg and cmp parts.
  EXPECT_EQ(started.flags, 0);
  EXPECT_EQ(started.componentClass, "");
  EXPECT_TRUE(log.contains(gh::LogType::Log,
                           "startActivity Intent { act=android.intent.action.VIEW dat=file:///sd/a.apk "
                           "typ=application/vnd.android.package-archive }"));
}

TEST_F(JavaClassTest, UnknownNamesAndWrongTypesRaiseJavaErrors) {
  // An activity is installed so the startActivity rows fail on their argument and not on a null
  // receiver.
  Activity::setCurrent(&activity);
  const JavaClass intentClass("android.content.Intent");
  const JavaObject intent = intentClass.newObject("android.intent.action.VIEW");
  const JavaObject file = JavaClass("java.io.File").newObject("/a");
  const JavaObject uri = fileUri("/a");
  const JavaObject current = currentActivity();

  // The stack text tells at which step a call failed: finding the class, a field, a method or a
  // constructor, or, for kInvoke, meeting a null in the invocation itself.
  constexpr const char* kForName = "\tat java.lang.Class.forName(Class.java)";
  constexpr const char* kGetField = "\tat java.lang.Class.getField(Class.java)";
  constexpr const char* kGetMethod = "\tat java.lang.Class.getMethod(Class.java)";
  constexpr const char* kGetConstructor = "\tat java.lang.Class.getConstructor(Class.java)";
  constexpr const char* kInvoke = "\tat java.lang.reflect.Method.invoke(Native Method)";
  struct Case {
    const char* what;
    // Wrapped as a function so the Java error is raised inside the loop's try block and not while
    // the table is being built.
    std::function<void()> call;
    const char* message;
    const char* stack;
  };
  // The lookup goes by a full signature built from the C++ types: int gives I, bool gives Z, a
  // string gives Ljava/lang/String;, an object argument gives its own class and a JavaObject
  // result gives Ljava/lang/Object;. A call with no result type ends in V. So addFlags(1) with no
  // result asked for looks for addFlags(I)V and is not found, although the name and argument are
  // right. Static and instance members are looked up apart, hence the two wordings of the message.
  const Case cases[] = {
      {"unknown class", [] { JavaClass("x"); }, "java.lang.ClassNotFoundException: x", kForName},
      {"class names are exact", [] { JavaClass("android.content.intent"); },
       "java.lang.ClassNotFoundException: android.content.intent", kForName},
      {"unknown field", [&] { intentClass.getStatic<std::string>("ACTION_SEND"); },
       "java.lang.NoSuchFieldError: no \"Ljava/lang/String;\" field \"ACTION_SEND\" in class "
       "\"Landroid/content/Intent;\" or its superclasses",
       kGetField},
      {"field of another type", [&] { intentClass.getStatic<int32_t>("ACTION_VIEW"); },
       "java.lang.NoSuchFieldError: no \"I\" field \"ACTION_VIEW\" in class \"Landroid/content/Intent;\" "
       "or its superclasses",
       kGetField},
      {"boolean for an int field", [&] { intentClass.getStatic<bool>("FLAG_ACTIVITY_NEW_TASK"); },
       "java.lang.NoSuchFieldError: no \"Z\" field \"FLAG_ACTIVITY_NEW_TASK\" in class "
       "\"Landroid/content/Intent;\" or its superclasses",
       kGetField},
      {"unknown static method", [&] { JavaClass("android.net.Uri").callStatic<JavaObject>("parse", "file:///a"); },
       "java.lang.NoSuchMethodError: no static method \"Landroid/net/Uri;.parse(Ljava/lang/String;)"
       "Ljava/lang/Object;\"",
       kGetMethod},
      {"path where a file is expected", [] { JavaClass("android.net.Uri").callStatic<JavaObject>("fromFile", "/a"); },
       "java.lang.NoSuchMethodError: no static method \"Landroid/net/Uri;.fromFile(Ljava/lang/String;)"
       "Ljava/lang/Object;\"",
       kGetMethod},
      {"string result of an object method",
       [&] { JavaClass("android.net.Uri").callStatic<std::string>("fromFile", file); },
       "java.lang.NoSuchMethodError: no static method \"Landroid/net/Uri;.fromFile(Ljava/io/File;)"
       "Ljava/lang/String;\"",
       kGetMethod},
      {"instance method called statically", [&] { intentClass.callStatic<JavaObject>("addFlags", 1); },
       "java.lang.NoSuchMethodError: no static method \"Landroid/content/Intent;.addFlags(I)Ljava/lang/Object;\"",
       kGetMethod},
      {"static method called on an object", [&] { uri.call<JavaObject>("fromFile", file); },
       "java.lang.NoSuchMethodError: no non-static method \"Landroid/net/Uri;.fromFile(Ljava/io/File;)"
       "Ljava/lang/Object;\"",
       kGetMethod},
      {"constructor of another argument type", [&] { intentClass.newObject(5); },
       "java.lang.NoSuchMethodError: no non-static method \"Landroid/content/Intent;.<init>(I)V\"", kGetConstructor},
      {"constructor of a class without one", [] { JavaClass("android.net.Uri").newObject("/a"); },
       "java.lang.NoSuchMethodError: no non-static method \"Landroid/net/Uri;.<init>(Ljava/lang/String;)V\"",
       kGetConstructor},
      {"constructor called as a method", [&] { intent.call("<init>", "a"); },
       "java.lang.NoSuchMethodError: no non-static method \"Landroid/content/Intent;.<init>(Ljava/lang/String;)V\"",
       kGetMethod},
      {"boolean where an int is expected", [&] { intent.call<JavaObject>("addFlags", true); },
       "java.lang.NoSuchMethodError: no non-static method \"Landroid/content/Intent;.addFlags(Z)"
       "Ljava/lang/Object;\"",
       kGetMethod},
      {"void asked of a method with a result", [&] { intent.call("addFlags", 1); },
       "java.lang.NoSuchMethodError: no non-static method \"Landroid/content/Intent;.addFlags(I)V\"", kGetMethod},
      {"file where a URI is expected", [&] { intent.call<JavaObject>("setDataAndType", file, kApkType); },
       "java.lang.NoSuchMethodError: no non-static method \"Landroid/content/Intent;.setDataAndType("
       "Ljava/io/File;Ljava/lang/String;)Ljava/lang/Object;\"",
       kGetMethod},
      {"too few arguments", [&] { intent.call<JavaObject>("setClassName", "p"); },
       "java.lang.NoSuchMethodError: no non-static method \"Landroid/content/Intent;.setClassName("
       "Ljava/lang/String;)Ljava/lang/Object;\"",
       kGetMethod},
      {"URI where an intent is expected", [&] { current.call("startActivity", uri); },
       "java.lang.NoSuchMethodError: no non-static method \"Landroid/app/Activity;.startActivity("
       "Landroid/net/Uri;)V\"",
       kGetMethod},
      {"call on null", [] { JavaObject().call<JavaObject>("addFlags", 1, "x"); },
       "java.lang.NullPointerException: Attempt to invoke virtual method "
       "'java.lang.Object addFlags(int, java.lang.String)' on a null object reference",
       kInvoke},
      {"null file", [] { JavaClass("android.net.Uri").callStatic<JavaObject>("fromFile", JavaObject()); },
       "java.lang.NullPointerException: file", kInvoke},
      {"null intent", [&] { current.call("startActivity", JavaObject()); },
       "java.lang.NullPointerException: Attempt to start an activity with a null intent", kInvoke},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, since the checks below are the same lines for every case.
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // Reached when no Java error was raised; ADD_FAILURE is not fatal, so the later rows still
      // run.
      ADD_FAILURE() << "no exception";
    } catch (const JavaException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.stackTrace(), c.stack);
      // rfind with start 0 is a prefix test: what() has to begin with the throwable class, a colon
      // and a space, as in java.lang.NullPointerException: file.
      EXPECT_EQ(std::string(e.what()).rfind(e.throwableClass() + ": ", 0), 0u);
    }
  }
  // The rows with a bad or null intent must not have recorded a start before they failed.
  EXPECT_TRUE(activity.startedIntents().empty());
}

TEST_F(JavaClassTest, TheDevicesRefusalsArriveAsActivityNotFound) {
  Activity::setCurrent(&activity);
  // With no activities on the device, neither an implicit intent nor one that names its class can
  // be resolved.
  activity.deviceActivities.clear();
  const JavaObject intent = JavaClass("android.content.Intent").newObject("android.intent.action.VIEW");
  intent.call<JavaObject>("setDataAndType", fileUri("/a.apk"), kApkType);
  const JavaObject explicitIntent = JavaClass("android.content.Intent").newObject("android.intent.action.VIEW");
  explicitIntent.call<JavaObject>("setClassName", "p.kg", "p.kg.Main");

  struct Case {
    const JavaObject& intent;
    const char* message;
  };
  // The two intents fail with different texts: without a class the message prints the whole
  // intent, and with one it prints package/class and speaks of the manifest.
  const Case cases[] = {
      {intent,
       "android.content.ActivityNotFoundException: No Activity found to handle Intent { "
       "act=android.intent.action.VIEW dat=file:///a.apk typ=application/vnd.android.package-archive }"},
      {explicitIntent,
       "android.content.ActivityNotFoundException: Unable to find explicit activity class {p.kg/p.kg.Main}; "
       "have you declared this activity in your AndroidManifest.xml?"},
  };
  for (const Case& c : cases) {
    try {
      currentActivity().call("startActivity", c.intent);
      ADD_FAILURE() << "started " << c.message;
    } catch (const JavaException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.throwableClass(), "android.content.ActivityNotFoundException");
      // Unlike the lookup failures above, the stack names startActivity itself, because the method
      // was found and the device turned the intent down.
      EXPECT_EQ(e.stackTrace(), "\tat android.app.Activity.startActivity(Activity.java)");
    }
  }
  EXPECT_TRUE(activity.startedIntents().empty());

  // A failure the test injects passes through unchanged, once.
  activity.deviceActivities = {gh::android::DeviceActivity::packageInstaller()};
  // The installer was put back first, so the intent would start but for this injected error; its
  // own class, message and frame must arrive in place of ActivityNotFoundException.
  activity.failNextStart(JavaException("java.lang.SecurityException", "Permission Denial", {"a.B.c(B.java)"}));
  try {
    currentActivity().call("startActivity", intent);
    ADD_FAILURE() << "the injected failure did not arrive";
  } catch (const JavaException& e) {
    EXPECT_EQ(std::string(e.what()), "java.lang.SecurityException: Permission Denial");
    EXPECT_EQ(e.stackTrace(), "\tat a.B.c(B.java)");
  }
  // The injected error is used up by one start, so the same intent now goes through, and the list
  // holds this start alone because failed ones are not recorded.
  currentActivity().call("startActivity", intent);
  EXPECT_EQ(activity.startedIntents().size(), 1u);
}

}  // namespace
