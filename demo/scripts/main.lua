-- The demo game's entry module: a fish-shooting battle on the shell's services. The world is built
-- here from templates of the content set (demo.battle); this file wires the entry points the shell
-- calls: start, update, the session with the game server, and the scripted session without a display.
local rapidjson = require "rapidjson"
local util = require "demo.util"
local battle = require "demo.battle"
local shop = require "demo.shop"

-- Top-level code runs before the shell has bound anything: Main.Instance is still empty here.
print("demo main loaded, Main.Instance is " .. (Main.Instance == nil and "empty" or "set"))

-- Without a display `shoal demo` asks for a scripted session of this many seconds of game time.
local sessionLength = tonumber(os.getenv("SHOAL_DEMO_SESSION") or "")
-- The battle screenshot's time after the start: that frame's fish and bullets go to the log.
local shotAt = tonumber(os.getenv("SHOAL_DEMO_SHOT") or "")
local session = nil

local nextKey = 0
local function send(record)
  nextKey = nextKey + 1
  LCC.Send(nextKey, rapidjson.encode(record, { sort_keys = true }))
end

function start()
  print("demo start, Main.Instance is " .. (Main.Instance == nil and "empty" or "set"))
  print("demo channel " .. tostring(LCC.GetQDCode()) .. ", debug build " .. tostring(LCC.GetDebugTag()))
  -- Scripts get the "rapidjson" module as a built-in.
  local record = { name = "shoal", fish = { 3, 5, 8 }, boss = { hp = 1200, alive = true }, speed = 2.5 }
  local back = rapidjson.decode(rapidjson.encode(record, { sort_keys = true }))
  print("demo rapidjson round trip " .. (util.same(record, back) and "ok" or "FAILED"))


  -- Run without the content set (scripts alone), the battle has nothing to draw: the rest still runs.
  local built, why = pcall(battle.build, {
    onCatch = function(fish) send({ Opcode = 3, fish = fish.kind, id = fish.serial }) end,
    onShot = function() send({ Opcode = 2 }) end,
    -- A bot player (`shoal swarm`, `shoal run --bot`) aims and fires by itself, as the scripted session does.
    auto = sessionLength ~= nil or LCC.IsBot(),
  })
  if not built then print("demo battle unavailable: " .. tostring(why)) end
  -- The shop and the tab bar sit above the battle's hud; the shop stays closed until its tab is pressed.
  local shopBuilt, shopWhy = pcall(shop.build)
  if not shopBuilt then print("demo shop unavailable: " .. tostring(shopWhy)) end
  if sessionLength then
    session = { started = Time.time, length = sessionLength }
    print(string.format("demo scripted session: auto-aim and fire for %.0f s of game time", sessionLength))
  end

  -- The notice page, in the web view: the page tells the scripts when it has been read.
  local noticeUrl = os.getenv("SHOAL_DEMO_NOTICE")
  if noticeUrl then
    local view = SceneObject.New("Notice"):AddComponent("WebView")
    view:SetCallback(function(json)
      print("demo notice says " .. json)
      view:Close()
    end)
    view:SetUrl(noticeUrl)
  end

  local server = LCC.GetGameServer()
  print("demo connecting to " .. server)
  LCC.SetServerAddress(server)
  LCC.ConnectServer()
end

-- Called before `shoal run --watch` reloads the scripts: the next `start` builds the battle anew.
function quit()
  print("demo quit: the battle goes")
  battle.quit()
  shop.quit()
  LCC.DisconnectServer()
end

local function finish()
  local s = battle.stats
  print(string.format(
    "demo summary: fish spawned %d, caught %d, gold %d (server %d), score %d, shots %d, frames %d, " ..
      "longest frame %.1f ms of processor time, bullets pooled at most %d of %d",
    s.spawned, s.caught, s.gold, s.serverGold, s.serverScore, s.shots, s.frames, s.longest * 1000,
    s.poolMax, s.poolCap))
  LCC.DisconnectServer()
  Application.Quit(0)
end

local frames, steps = 0, 0
function update()
  frames = frames + 1
  if frames == 20 then
    -- The full bar shows for a moment; then the loading panel goes and the battle has the screen.
    local load = SceneObject.Find("Canvas/Load")
    if load ~= nil then load.node.localScale = Vector3(0, 0, 0) end
  end
  if frames == 30 or frames % 600 == 0 then print(string.format("demo update %d frames, FixedUpdate %d steps", frames, steps)) end
  battle.update(Time.deltaTime)
  if session and shotAt and Time.time - session.started >= shotAt - 1e-9 then
    shotAt = nil
    battle.logDrawn()
  end
  if session and not session.over and Time.time - session.started >= session.length then
    -- The battle stops; the summary waits (a second at most) for the server's answers to the catches.
    session.over, session.deadline = true, frames + 60
    battle.stop()
  end
  -- After the battle's last frame (and its screenshot), the session visits the shop: opened, then
  -- turned to its second page.
  if session and session.over and not session.shop and frames >= session.deadline - 58 then
    session.shop = true
    shop.open()
  end
  -- A third of a second later, once the page view has laid out its pages and settled.
  if session and session.shop and not session.paged and frames >= session.deadline - 38 then
    session.paged = true
    shop.pageTo(2, 0.25)
  end
  if session and session.over and not session.done and
      ((battle.stats.answered >= battle.stats.caught and (not shop.available() or shop.currentPage() == 2)) or
        frames >= session.deadline) then
    session.done = true
    finish()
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
  -- `shoal demo` names the player of its run, a bot's runner names the bot; the server keeps gold and
  -- score per player.
  local user = LCC.IsBot() and LCC.GetBotName() or os.getenv("SHOAL_DEMO_PLAYER") or "demo"
  send({ Opcode = 1, user = user, channel = LCC.GetQDCode() })
end

function socketReceive(json)
  print("demo socketReceive " .. json)
  local msg = rapidjson.decode(json)
  if msg and (msg.Opcode == 101 or msg.Opcode == 103) then battle.serverTotals(msg) end
end

function socketSended(key)
  if key <= 2 then print("demo socketSended " .. tostring(key)) end
end
