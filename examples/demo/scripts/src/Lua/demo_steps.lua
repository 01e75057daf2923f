-- The demo's steps. Each asynchronous step reports back through a host
-- callback; `run` calls `finished` once every step has done so.
local M = {}

local pending = 0
local finished

local function stepDone()
  pending = pending - 1
  if pending == 0 and finished then finished() end
end

local function bytesToText(t, first, last)
  local chars = {}
  for i = first, last do chars[#chars + 1] = string.char(t[i]) end
  return table.concat(chars)
end

-- LZMA round trip through the in-memory codec.
local function codec()
  local Helper = SevenZip.Compression.LZMA.SevenZipHelper
  local text = string.rep("function update(dt) return dt * 2 end\n", 64)
  local packed = Helper.Compress(text)
  local unpacked = Helper.Decompress(packed)
  print(string.format("demo: LZMA packed %d bytes into %d (%s), round trip %s", #text, packed.Length,
    Helper.isCompress(packed) and "in-memory profile" or "unknown profile",
    unpacked.Length == #text and "ok" or "FAILED"))
end

-- A module shipped LZMA-compressed, found through a loader name hook made
-- from a Lua function: the loader calls it with every name it reads.
local function packedModule()
  local loader = ScriptFileLoader.Instance
  local seen = {}
  loader.LuaFileRaw = function(name)
    seen[#seen + 1] = name
    return name
  end
  local tips = require("demo_tips")
  loader.LuaFileRaw = nil
  print("demo: compressed module loaded through the hook (" .. table.concat(seen, ", ") .. "): " .. tips.tips[1])
end

-- A note written and read back with FileUtils.
local function files()
  local path = Application.persistentDataPath .. "/demo-note.txt"
  FileUtils.create(path, "written by the demo")
  FileUtils.writeAppend(path, ", appended")
  print(string.format("demo: %s holds \"%s\" (%d bytes, md5 %s)", path, FileUtils.read(path),
    FileUtils.getSize(path), FileUtils.Md5Sum(FileUtils.read(path))))
  FileUtils.delete(path)
end

-- One framed message to the echo server and its answer.
local function socket()
  pending = pending + 1
  local port = tonumber(os.getenv("DEMO_ECHO_PORT") or "8765")
  local recv = {}
  SocketManager.setup(recv)
  SocketManager.onConnect = function()
    print("demo: connected to the echo server on 127.0.0.1:" .. port)
    local message = "hello from the demo"
    local buf = SocketManager.getBufSend()
    buf[1] = 0
    for i = 1, #message do buf[i + 1] = message:byte(i) end
    SocketManager.send(#message + 2)
  end
  SocketManager.onRecv = function(n)
    -- recv[1] is the message type byte, the text follows.
    print(string.format("demo: the server answered %d bytes, type %d: %s", n, recv[1], bytesToText(recv, 2, n)))
    SocketManager.close()
    stepDone()
  end
  SocketManager.onDisconnect = function()
    print("demo: no echo server on 127.0.0.1:" .. port .. " (start one with: gamehost echo-server --port " .. port .. ")")
    stepDone()
  end
  SocketManager.connect("127.0.0.1", port)
end

-- The packaged sample bundle decoded on the decode worker (texture size and
-- the dictionaries' keys), then loaded into the engine and listed.
local function bundle()
  pending = pending + 1
  USINIT.init()
  local misc = GameObject.New("demo decode"):AddComponent(typeof(Misc))
  AndroidHelper.MiscRead(misc, "sample.bundle", false, "sample.bundle", nil, false, 4, function(err, tag, info)
    if err then
      print("demo: decoding " .. tag .. " failed: " .. err)
    else
      local dictionaries = {}
      for _, d in ipairs(info.list) do
        local keys = {}
        for key in pairs(d) do keys[#keys + 1] = key end
        table.sort(keys)
        dictionaries[#dictionaries + 1] = "{" .. table.concat(keys, ", ") .. "}"
      end
      print(string.format("demo: decoded %s off the main thread: texture %dx%d (format %d), dictionaries %s", tag,
        info.a, info.b, info.textureFormat, table.concat(dictionaries, " ")))
    end
    local loaded = AndroidHelper.LoadFromMemoryAssetBundle("sample.bundle", false)
    if loaded then
      local assets = {}
      for _, a in ipairs(loaded.assets) do
        assets[#assets + 1] = string.format("%s (class %d, %d bytes)", a.name, a.classId, a.size)
      end
      print("demo: the engine loaded sample.bundle: " .. table.concat(assets, ", "))
      loaded:Unload(true)
    else
      print("demo: the engine could not load sample.bundle")
    end
    stepDone()
  end)
end

-- A download with progress, when DEMO_DOWNLOAD_URL names one.
local function download()
  local url = os.getenv("DEMO_DOWNLOAD_URL")
  if not url or url == "" then
    print("demo: set DEMO_DOWNLOAD_URL to watch a download")
    return
  end
  pending = pending + 1
  local path = (os.getenv("TMPDIR") or "/tmp") .. "/gamehost-demo-download"
  local lastPct = -1
  local downloader = GameObject.New("demo download"):AddComponent(typeof(WebDownload))
  -- resumeBroken: a partial file from an earlier run is continued.
  downloader:Download(url, path, function(err, size)
    if err == nil then
      print(string.format("demo: downloaded %s to %s (%d bytes)", url, path, size))
    else
      print("demo: download failed: " .. tostring(err))
    end
    stepDone()
  end, function(loaded, total)
    local pct = total > 0 and math.floor(loaded * 100 / total) or 0
    if pct ~= lastPct then
      lastPct = pct
      print(string.format("demo: download %d%% (%d of %d bytes)", pct, loaded, total))
    end
  end, true)
end

-- A button over a cube, for replayed taps (demo_taps.lua).
local function taps()
  pending = pending + 1
  if not require("demo_taps").start(stepDone) then stepDone() end
end

-- Objects with script behaviour, a spinning object and a chat message.
local function world()
  local w = require("demo_world")
  w.run(function() pending = pending + 1 end, function()
    w.report()
    stepDone()
  end)
end

function M.run(onFinished)
  finished = onFinished
  pending = pending + 1  -- held until every step has started
  codec()
  packedModule()
  files()
  socket()
  bundle()
  download()
  taps()
  world()
  stepDone()
end

return M
