/*
 * Calls UnityToIOS directly from C++ and checks that its answers are neutral and that each call
 * leaves one plain log entry, in call order.
 */
#include "script/UnityToIOS.h"

#include <gtest/gtest.h>

#include "platform/Log.h"

class UnityToIOSTest : public ::testing::Test {
 protected:
  void SetUp() override { gh::Log::setSink(nullptr); }
  void TearDown() override { gh::Log::resetSink(); }
};

TEST_F(UnityToIOSTest, CallsLogAndAnswerNeutrally) {
  gh::LogCapture log;
  EXPECT_EQ(UnityToIOS::getIDFA(), "");
  EXPECT_FALSE(UnityToIOS::isPhoneX());
  UnityToIOS::CallStatic("openUrl", "{\"url\":\"x\"}");

  const auto entries = log.entries();
  // ASSERT stops before the loop, which indexes the three expected strings by entry number.
  ASSERT_EQ(entries.size(), 3u);
  const char* expected[] = {"call getIDFA", "call isPhoneX", "CallStatic methodName=openUrl jsonStr={\"url\":\"x\"}"};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].message, expected[i]);
    EXPECT_EQ(entries[i].type, gh::LogType::Log);
  }
}
