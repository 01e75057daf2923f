-- Taps: a button on the canvas lies over a world cube. A tap on the button
-- presses it and does not reach the cube behind it; a tap on the cube where
-- no button covers it reaches the cube's Eventer. Replay the taps with
--   gamehost run --input examples/demo/taps.jsonl
-- (screen 1280x720: the button covers x 540..740, y 310..410; the cube
-- about x 509..771, y 229..491). With DEMO_WAIT_FOR_TAPS set, the demo
-- waits for both taps before it quits.
local M = {}

local function uiRoot()
  local canvas = GameObject.Find("Canvas") or GameObject.New("Canvas")
  if not canvas:GetComponent(typeof(Canvas)) then canvas:AddComponent(typeof(Canvas)) end
  if not canvas:GetComponent(typeof(UnityEngine.UI.GraphicRaycaster)) then
    canvas:AddComponent(typeof(UnityEngine.UI.GraphicRaycaster))
  end
  return canvas
end

local function button(canvas, onPressed)
  local o = GameObject.New("TapButton")
  o.transform:SetParent(canvas.transform)
  local rt = o:AddComponent(typeof(RectTransform))
  rt.sizeDelta = Vector2.New(200, 100)
  o:AddComponent(typeof(Image))
  o:AddComponent(typeof(Button)).onClick:AddListener(onPressed)
end

local function cube(onTapped)
  local camera = GameObject.New("Main Camera")
  camera:AddComponent(typeof(Camera))
  camera.transform.position = Vector3.New(0, 0, -10)
  local o = GameObject.New("Cube")
  o.transform.localScale = Vector3.New(4, 4, 1)
  o:AddComponent(typeof(BoxCollider))
  local eventer = o:AddComponent(typeof(Eventer))
  eventer.onMouseDown = function(at) print(string.format("demo: the cube felt the pointer go down at (%d, %d, %d)", at.x, at.y, at.z)) end
  eventer.onMouseClick = function(at) onTapped(at) end
end

-- `done` runs once both taps have arrived, when the demo waits for them.
function M.start(done)
  if not GameObject.Find("EventSystem") then
    GameObject.New("EventSystem"):AddComponent(typeof(UnityEngine.EventSystems.EventSystem))
  end
  local wait = os.getenv("DEMO_WAIT_FOR_TAPS")
  local left = 2
  local function arrived()
    left = left - 1
    if left == 0 and wait and wait ~= "" then done() end
  end
  local pressed, tapped = false, false
  button(uiRoot(), function()
    print("demo: the button was pressed by a tap")
    if not pressed then pressed = true arrived() end
  end)
  cube(function(at)
    print(string.format("demo: the cube was tapped at (%d, %d) beside the button", at.x, at.y))
    if not tapped then tapped = true arrived() end
  end)
  print("demo: a button over a cube waits for taps (gamehost run --input examples/demo/taps.jsonl)")
  return wait and wait ~= ""
end

return M
