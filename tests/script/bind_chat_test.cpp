// The chat bridge from scripts: YmCustomMessage's unset strings as nil, its
// errors as script errors, and YmChat's entry points reaching script
// callbacks with their arguments in order.
#include <gtest/gtest.h>

#include "ScriptBindTest.h"
#include "platform/engine/Engine.h"

namespace {

class ChatBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  gh::engine::Engine engine;
};

TEST_F(ChatBindTest, CustomMessageWritesAndReadsBack) {
  // The first message sets its four strings to '' because Write refuses an unset one. The second
  // carries a channel above 127 and a three-byte UTF-8 character, and is read into a message that
  // already has a sendName, which must be replaced.
  run(R"(
    local m = YmCustomMessage.New()
    unset = tostring(m.accountId) .. ',' .. tostring(m.errorState) .. ',' .. tostring(m.bw)
    m.chatChannel = 3 m.vipLv = 10
    m.accountId = '' m.sendName = '' m.guildName = '' m.teamId = ''
    text = m:Write()
    local bytes = m:getBytes()
    local list = {}
    for i = 0, bytes.Length - 1 do list[#list + 1] = bytes[i] end
    bytesText = table.concat(list, ' ')
    again = m:getBytes().Length
    local s = YmCustomMessage.New()
    s.chatChannel = 200 s.vipLv = 7
    s.accountId = 'a-1' s.sendName = '\228\184\173' s.guildName = '' s.teamId = 't'
    local r = YmCustomMessage.New()
    r.sendName = 'replaced'
    r:Read(s:Write())
    read = r.chatChannel .. '|' .. r.accountId .. '|' .. r.sendName .. '|' .. r.vipLv .. '|' .. r.guildName .. '|' ..
           r.teamId .. '|' .. tostring(r.errorState)
  )");
  EXPECT_EQ(global("unset"), "nil,false,nil");
  EXPECT_EQ(global("text"), "AwAACgAA");
  // One byte for the channel (3), a zero for each of two empty strings, one byte for the level
  // (10), and two more zeros. Six bytes make eight Base64 characters without padding.
  EXPECT_EQ(global("bytesText"), "3 0 0 10 0 0");
  // Calling getBytes again gives the same length, so reading the bytes does not use them up.
  EXPECT_EQ(global("again"), "6");
  // guildName comes back as an empty string, not nil; a nil would have made the concatenation
  // raise an error.
  EXPECT_EQ(global("read"), "200|a-1|\xE4\xB8\xAD|7||t|false");
}

TEST_F(ChatBindTest, CustomMessageFailuresReachTheScript) {
  struct Case {
    const char* what;
    const char* code;
    const char* error;  // a part of the script error
  };
  // Each case builds a fresh message, so no state passes from one to the next. The expected text
  // is searched for within the error, which leaves room for whatever Lua puts around it.
  const Case cases[] = {
      {"Write with an unset string",
       "local m = YmCustomMessage.New() m.accountId = '' m.sendName = '' m.teamId = '' m:Write()",
       "guildName is not set"},
      {"getBytes before Write", "YmCustomMessage.New():getBytes()", "no writer"},
      {"Read of text that is not Base64", "YmCustomMessage.New():Read('not base64!')", "the data is not Base64"},
      {"Read of no text", "YmCustomMessage.New():Read(nil)", "string expected, got nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = errorOf(c.code);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Two kinds of bad input differ. Text that is not Base64 raises an error before a field changes,
  // so 9 and 'old' stay. Data that ends early raises nothing: the channel becomes 3, accountId
  // keeps 'old' and errorState turns true.
  run(R"(
    m = YmCustomMessage.New()
    m.chatChannel = 9
    m.accountId = 'old'
    ok = pcall(m.Read, m, '!!!!')
    before = m.chatChannel .. m.accountId .. tostring(m.errorState)
    m:Read('Aw==')                     -- one byte: chatChannel, then the data ends
    after = m.chatChannel .. m.accountId .. tostring(m.errorState)
  )");
  EXPECT_EQ(global("ok"), "false");
  EXPECT_EQ(global("before"), "9oldfalse");
  EXPECT_EQ(global("after"), "3oldtrue");
}

TEST_F(ChatBindTest, ChatEntryPointsCallTheScriptsCallbacks) {
  run(R"(
    local chat = GameObject.New('chat'):AddComponent(typeof(YmChat))
    log = {}
    chat.logoutCb = function() log[#log + 1] = 'logout' end
    chat.beginSendAudioCb = function(d)
      log[#log + 1] = table.concat({tostring(d.requestID), d.errorcode, d.strText, d.strAudioPath, d.duration}, ',')
    end
    chat.sendAudioStatusCb = function(code, id) log[#log + 1] = code .. ':' .. tostring(id) end
    chat:OnLogout()
    chat:OnStartSendAudioMessage(12, -1, 'hi', '/a.amr', 4)
    chat:OnSendAudioMessageStatus(77, 5, 'x', 'y', 1, 2, true, 3, 4)
    chat.logoutCb = nil
    chat:OnLogout()
    chat:OnGetContact({'a', 'b'})
    chat:OnRecordVolumeChange(0.5)
    answers = tostring(chat:YmBeginSendAudioMsg('p')) .. ',' .. tostring(chat:YmDownloadAudioFile(1, '/tmp/x')) ..
              ',' .. select('#', chat:YmLogout(), chat:YmSetVolume(1))
    seen = table.concat(log, ' ')
  )");
  // The second OnLogout adds no entry, since a callback set to nil is skipped. The status callback
  // receives the code before the id, the reverse of the entry point: (77, 5, ...) is logged as
  // 5:77.
  EXPECT_EQ(global("seen"), "logout 12,-1,hi,/a.amr,4 5:77");
  // The final 1 is an argument count. Lua cuts YmLogout to exactly one value because another
  // expression follows it, while YmSetVolume comes last and adds as many values as it returns,
  // here none.
  EXPECT_EQ(global("answers"), "0,0,1");
}

}  // namespace
