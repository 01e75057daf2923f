// YmChat's event entry points: what reaches the callback fields, what is
// logged, and that an unset field is skipped.
#include "components/YmChat.h"

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace {

class YmChatTest : public ::testing::Test {
 protected:
  void SetUp() override { gh::Log::setSink(nullptr); }
  void TearDown() override { gh::Log::resetSink(); }

  gh::engine::Engine engine;
  std::shared_ptr<gh::YmChat> chat = engine.createObject("chat").AddComponent<gh::YmChat>();
};

TEST_F(YmChatTest, StartSendAudioMessagePassesANewRecord) {
  std::vector<std::shared_ptr<gh::YmStartSendData>> seen;
  chat->beginSendAudioCb = [&](std::shared_ptr<gh::YmStartSendData> data) { seen.push_back(std::move(data)); };
  chat->OnStartSendAudioMessage(0xFFFFFFFFFFFFFFFEull, -7, "hello", "/tmp/a.amr", 12);
  chat->OnStartSendAudioMessage(1, 0, "", "", 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->requestID, 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(seen[0]->errorcode, -7);
  EXPECT_EQ(seen[0]->strText, "hello");
  EXPECT_EQ(seen[0]->strAudioPath, "/tmp/a.amr");
  EXPECT_EQ(seen[0]->duration, 12);
  EXPECT_EQ(seen[1]->requestID, 1u);
}

TEST_F(YmChatTest, SendAudioMessageStatusPassesErrorcodeThenRequestId) {
  std::vector<std::pair<int32_t, uint64_t>> seen;
  chat->sendAudioStatusCb = [&](int32_t errorcode, uint64_t id) { seen.emplace_back(errorcode, id); };
  chat->OnSendAudioMessageStatus(42, 3, "t", "p", 9, 100, true, 5, 77);
  chat->OnSendAudioMessageStatus(1ull << 60, -1, "", "", 0, 0, false, 0, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<int32_t, uint64_t>{3, 42}));
  EXPECT_EQ(seen[1], (std::pair<int32_t, uint64_t>{-1, 1ull << 60}));
}

TEST_F(YmChatTest, LogoutCallsLogoutCb) {
  int calls = 0;
  chat->logoutCb = [&] { ++calls; };
  chat->OnLogout();
  EXPECT_EQ(calls, 1);
}

TEST_F(YmChatTest, EventsWithTheirFieldUnsetDoNothing) {
  gh::LogCapture log;
  chat->OnLogout();
  chat->OnStartSendAudioMessage(1, 2, "a", "b", 3);
  chat->OnSendAudioMessageStatus(1, 2, "a", "b", 3, 4, false, 5, 6);
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(YmChatTest, LoggingEntriesWriteTheirLines) {
  gh::LogCapture log;
  chat->OnPlayCompletion(-3, "/x.amr");
  chat->OnGetUserInfo(0, "user-7", "{\"n\":1}");
  chat->OnQueryUserStatus(2, "user-8", 1);
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 3u);
  const char* expected[] = {"play audio done errorcode:-3", "OnGetUserInfo code:0 userInfo: {\"n\":1}",
                            "OnQueryUserStatus code:2 userID: user-8 status:1"};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].message, expected[i]);
    EXPECT_EQ(entries[i].type, gh::LogType::Log);
  }
}

}  // namespace
