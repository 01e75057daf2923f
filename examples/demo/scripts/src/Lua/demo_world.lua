-- Scene objects that come alive from scripts, and the chat bridge.
--
-- Every object with a LuaBehaviour asks the global bind (Main.lua) to bind
-- it; bind requires the module its luaPath names and lets it build the
-- object's table. A counter object counts frames, a spinner turns through
-- Rotate, a chat message is written and read back, and the chat component
-- prints what `gamehost run --chat-event NAME JSON-ARGS` delivers.
local M = {}

-- A frame counter: its table counts frame ticks until the configured
-- "frames" value, then reports.
function M.counter(behaviour, done)
  local target = 0
  for _, v in ipairs(behaviour.values) do
    if v.key == "frames" then target = v.value end
  end
  local counter = {frames = 0}
  behaviour.component = counter
  behaviour.onUpdate = function(self)
    self.frames = self.frames + 1
    if self.frames == target then
      print(string.format("demo: the %s object's script table counted %d frames", behaviour.gameObject.name,
        self.frames))
      done()
    end
  end
end

function M.run(stepStarted, stepDone)
  local frames = LuaBehaviour.ValueData.New()
  frames.key = "frames"
  frames.value = 30
  stepStarted()
  M.counterDone = stepDone
  LuaBehaviour.Create(GameObject.New("demo counter"), "demo_world.counter", {frames})

  local spinner = GameObject.New("demo spinner")
  spinner.transform.eulerAngles = Vector3.New(0, 20, 0)
  M.spin = spinner:AddComponent(typeof(Rotate))

  local m = YmCustomMessage.New()
  m.chatChannel = 3 m.vipLv = 10
  m.accountId = "10086" m.sendName = "旅人" m.guildName = "" m.teamId = "t-7"
  local text = m:Write()
  local back = YmCustomMessage.New()
  back:Read(text)
  print(string.format("demo: chat message %s (%d bytes) read back: channel %d, %s from %s, vip %d, team %s, error %s",
    text, m:getBytes().Length, back.chatChannel, back.sendName, back.accountId, back.vipLv, back.teamId,
    tostring(back.errorState)))

  local chat = GameObject.New("demo chat"):AddComponent(typeof(YmChat))
  chat.logoutCb = function() print("demo: chat event: logged out") end
  chat.beginSendAudioCb = function(d)
    print(string.format("demo: chat event: audio message %s started (%s, %d s)", tostring(d.requestID), d.strText,
      d.duration))
  end
end

-- Called once the counter has reported: where the spinner has turned to.
function M.report()
  local y = M.spin.angle.y
  print(string.format("demo: the spinner turned %s (Rotate, 100 degrees a second)", y > 20 and "on" or "not at all"))
end

return M
