-- The demo game's entry module: shows the entry points, the engine log and the "rapidjson" module.
local rapidjson = require "rapidjson"
local util = require "demo.util"

-- Top-level code runs before the shell has bound anything: Main.Instance is still empty here.
print("demo main loaded, Main.Instance is " .. (Main.Instance == nil and "empty" or "set"))

local frames, steps = 0, 0

-- The game's screen: the start-up scene carries it hidden; the loading panel goes once it shows.
local fpsLabel
local function showGame()
  local game = SceneObject.Find("Canvas/Game")
  if game == nil then return end
  game:SetActive(true)
  local load = SceneObject.Find("Canvas/Load")
  if load ~= nil then load.node.localScale = Vector3(0, 0, 0) end
  local fps = SceneObject.Find("Canvas/Game/fps")
  if fps ~= nil then fpsLabel = fps:GetComponent("Text") end
end

function start()
  print("demo start, Main.Instance is " .. (Main.Instance == nil and "empty" or "set"))
  print("demo channel " .. tostring(LCC.GetQDCode()) .. ", debug build " .. tostring(LCC.GetDebugTag()))

  local record = { name = "shoal", fish = { 3, 5, 8 }, boss = { hp = 1200, alive = true }, speed = 2.5 }
  local text = rapidjson.encode(record, { sort_keys = true })
  local back = rapidjson.decode(text)
  print("demo rapidjson " .. text)
  print("demo rapidjson round trip " .. (util.same(record, back) and "ok" or "FAILED"))

  -- The game server named by the manifest for this build mode.
  local server = LCC.GetGameServer()
  print("demo connecting to " .. server)
  LCC.SetServerAddress(server)
  LCC.ConnectServer()
end

-- Each message carries a key; the shell hands the key back through socketSended once it is sent.
local nextKey = 0
local function send(record)
  nextKey = nextKey + 1
  LCC.Send(nextKey, rapidjson.encode(record, { sort_keys = true }))
end

function update()
  frames = frames + 1
  if frames == 20 then showGame() end  -- the full bar shows for a moment first
  if frames % 30 == 0 then
    print(string.format("demo update %d frames, FixedUpdate %d steps", frames, steps))
    if fpsLabel ~= nil then
      fpsLabel.text = string.format("帧 %d · 物理步 %d · %.1f ms", frames, steps, Time.smoothDeltaTime * 1000)
    end
  end
end

function FixedUpdate()
  steps = steps + 1
end

function nativeCallBack(json)
  local msg = rapidjson.decode(json)
  print("demo nativeCallBack " .. json .. (msg and msg.cmd and (" (cmd " .. tostring(msg.cmd) .. ")") or ""))
end

function socketState(state)
  print("demo socketState " .. state)
end

function relogin()
  print("demo relogin: the session key is agreed, sending the login")
  send({ Opcode = 1, user = "demo", channel = LCC.GetQDCode() })
  send({ Opcode = 2, shoot = { x = 3.5, y = -1 }, bullet = 7 })
end

local answers = 0
function socketReceive(json)
  answers = answers + 1
  local msg = rapidjson.decode(json)
  print("demo socketReceive " .. json)
  if answers == 3 and msg then
    -- The welcome and both echoes have arrived: close without a "disconnected" report.
    print("demo all answers received, disconnecting")
    LCC.DisconnectServer()
  end
end

function socketSended(key)
  print("demo socketSended " .. tostring(key))
end
