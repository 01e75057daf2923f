-- The demo game. The host runs this file and then calls Main().
--
-- It shows what the scripts get from the host: packed data, files, the
-- framed connection to a game server (start one with `gamehost echo-server`)
-- and, when DEMO_DOWNLOAD_URL is set, a resumable download with progress.
-- The game quits once every step has reported back.

local steps = require("demo_steps")

-- Every LuaBehaviour asks for its binding here: luaPath names the module
-- and function that build the object's script table ("demo_world.counter").
function bind(behaviour)
  local module, name = behaviour.luaPath:match("^(.-)%.([^.]+)$")
  local world = require(module)
  world[name](behaviour, world.counterDone)
end

function Main()
  print("demo: the scripts are running (" .. _VERSION .. ")")
  steps.run(function()
    print("demo: all steps done, quitting")
    Application.Quit()
  end)
end

function onExternalInterface(json)
  print("demo: message from the Android side: " .. json)
end
