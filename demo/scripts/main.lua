-- The demo game's entry module: a fish-shooting battle on the shell's services. The world is built
-- here from templates of the content set (demo.battle); this file wires the entry points the shell
-- calls: start, update, the session with the game server, the scripted session without a display,
-- and a bot player's play (LCC.IsBot: `shoal demo --bots N`, `shoal run --bot`, `shoal swarm`).
local rapidjson = require "rapidjson"
local util = require "demo.util"
local battle = require "demo.battle"
local shop = require "demo.shop"
local settings = require "demo.settings"
local effects = require "demo.effects"
local room = require "demo.room"

-- Top-level code runs before the shell has bound anything: Main.Instance is still empty here.
print("demo main loaded, Main.Instance is " .. (Main.Instance == nil and "empty" or "set"))

local isBot = LCC.IsBot ~= nil and LCC.IsBot()
-- Without a display `shoal demo` asks for a scripted session of this many seconds of game time.
local sessionLength = not isBot and tonumber(os.getenv("SHOAL_DEMO_SESSION") or "") or nil
-- The battle screenshots' times after the start: those frames' fish, bullets and coins go to the log.
local shotTimes = {}
for t in (not isBot and os.getenv("SHOAL_DEMO_SHOTS") or ""):gmatch("[^,]+") do shotTimes[#shotTimes + 1] = tonumber(t) end
local session = nil
local bot = nil
local startGold, serverGold, spentInShop = nil, 0, 0
local notice = { view = nil, url = os.getenv("SHOAL_DEMO_NOTICE"), shown = 0, closed = 0 }

local nextKey = 0
local function send(record)
  nextKey = nextKey + 1
  LCC.Send(nextKey, rapidjson.encode(record, { sort_keys = true }))
end

local function blockBattle()
  battle.blocked = shop.isOpen() or settings.isOpen()
end

-- The notice page, in the web view: its "关闭" link (or, in the scripted session, the page itself
-- after a moment) tells the scripts it has been read, and the view closes; the top bar's "公告"
-- shows it again.
local function showNotice()
  if notice.url == nil then return end
  if notice.view == nil then
    notice.view = SceneObject.New("Notice"):AddComponent("WebView")
    notice.view:SetCallback(function(json)
      print("demo notice says " .. json)
      notice.closed = notice.closed + 1
      notice.view:Close()
    end)
  end
  notice.shown = notice.shown + 1
  if notice.shown > 1 then print("demo notice reopened") end
  notice.view:SetUrl(notice.url)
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
    send = send,
    -- The scripted session and a bot aim and fire by themselves.
    auto = sessionLength ~= nil or isBot,
    seed = isBot and (7 + #(LCC.GetBotName() or "")) or 7,
  })
  if not built then
    print("demo battle unavailable: " .. tostring(why))
    print("demo: this run lacks the battle's script data and bundles; `shoal demo --keep` prints a folder DIR "
      .. "whose package and data have them: shoal run --scripts demo/scripts --package DIR/package --data-dir DIR/data")
  end
  -- The shop, the settings and the tab bar sit above the battle's hud.
  local shopBuilt, shopWhy = pcall(shop.build, {
    send = send,
    skin = function() return battle.skin() end,
    wear = function(skin) battle.setSkin(skin) end,
    onOpen = blockBattle,
  })
  if not shopBuilt then print("demo shop unavailable: " .. tostring(shopWhy)) end
  local setBuilt, setWhy = pcall(settings.build, { onOpen = blockBattle })
  if not setBuilt then print("demo settings unavailable: " .. tostring(setWhy)) end
  if built and battle.hud then
    battle.hud.node:Find("bar/settings").gameObject:GetComponent("Button").onClick:AddListener(settings.open)
    battle.hud.node:Find("bar/notice").gameObject:GetComponent("Button").onClick:AddListener(showNotice)
  end
  if sessionLength then
    session = { started = Time.time, length = sessionLength, done = {} }
    print(string.format("demo scripted session: auto-aim and fire for %.0f s of game time", sessionLength))
  elseif isBot then
    bot = { started = Time.time, nextLevel = 3, bought = false }
    print("demo bot " .. tostring(LCC.GetBotName()) .. " plays")
  end

  if not isBot then showNotice() end
  -- A player needs a moment to press the back key again: two seconds (the shell's default is half).
  if Main.Instance then Main.Instance.doubleClickTimeThreshold = 2 end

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
  settings.quit()
  LCC.DisconnectServer()
end

local function gold()
  -- The client's own account of the gold: what the server gave at the login, less the bets of the
  -- shots it paid for and the shop's prices, plus the wins it paid.
  local s = battle.stats
  return (startGold or 0) - s.spent + s.won - spentInShop
end

local function summary()
  local s = battle.stats
  local kinds = {}
  for kind, n in pairs(s.byKind) do kinds[#kinds + 1] = kind .. " " .. n end
  table.sort(kinds)
  return string.format(
    "demo summary: players %d, shots %d, spent %d, won %d, caught %d (%s), refused %d, escaped %d, boss %s, " ..
      "bought %s, this session's gold %+d, gold %d (server %d), levels %d, frames %d, longest frame %.1f ms of processor time, " ..
      "bullets pooled at most %d of %d, coins flown %d, others' shots seen %d",
    room.seen, s.shots, s.spent, s.won, s.caught, table.concat(kinds, ", "), s.refused, s.escaped, s.boss,
    shop.bought or "none", gold() - (startGold or 0), gold(), serverGold, s.levels, s.frames, s.longest * 1000, s.poolMax, s.poolCap,
    effects.coinsFlown, room.shotsSeen)
end

local function finish()
  print(summary())
  LCC.DisconnectServer()
  Application.Quit(0)
end

-- Each step of the scripted session runs once, when its time (seconds after the start) has come.
local function step(name, at, t, fn)
  if t >= at and not session.done[name] then
    session.done[name] = true
    fn()
  end
end

local function scripted(t)
  -- Cannon levels: up twice, as a player's taps on "+".
  step("level2", 2, t, function() battle.setLevel(2) end)
  step("level3", 2.5, t, function() battle.setLevel(3) end)
  -- A bet the gold cannot cover: the session holds its fire until its shells are down and every
  -- answer is in (so the gold it knows is the server's and stays so), raises the level past the gold,
  -- fires once, and the server refuses the shot and the player is told why; then back to level 3.
  step("hold", session.retry or 4, t, function() battle.hold = true end)
  if session.done.hold and not session.done.toohigh and battle.pending() == 0 and battle.inFlight() == 0 then
    session.done.toohigh = true
    local bets = { 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000 }
    for l = 1, #bets do
      if bets[l] > serverGold then
        session.refuseLevel, session.retryEnd = l, t + 3
        battle.setLevel(l)
        break
      end
    end
    if session.refuseLevel == nil then
      -- More gold than the top bet: fire on, and try again in two seconds.
      print("demo has more gold than the top bet: trying again later")
      session.done.toohigh, session.done.hold, battle.hold = nil, nil, false
      session.retry = t + 2
    end
  end
  if session.refuseLevel and not session.done.fired and battle.confirmedLevel() == session.refuseLevel then
    session.done.fired = true
    battle.fireOnce()
  end
  if session.refuseLevel and not session.done.back and (battle.stats.refused > 0 or t >= session.retryEnd) then
    session.done.back = true
    battle.setLevel(3)
    battle.hold = false
  end
  -- The settings, before the screenshots' frames begin (the panel dims the battle).
  step("settings", 6.5, t, settings.open)
  step("settingsMoved", 6.8, t, function() settings.set(0.6, 0.7, false) end)
  step("vibrationBack", 7.1, t, function() settings.set(0.6, 0.7, true) end)
  step("settingsClosed", 7.5, t, settings.close)
  step("notice", 12, t, function()
    if notice.closed > 0 then showNotice() end
  end)
  for i, at in ipairs(shotTimes) do
    step("shot" .. i, at - 1e-9, t, function()
      print(string.format("demo frame %d at %.2f s", i, at))
      battle.logDrawn()
    end)
  end
  -- After the battle: the shop, reached through its tab, turned to its second page; the most
  -- expensive skin is too dear, a cheaper one is bought and worn.
  local L = session.length
  step("stop", L, t, function()
    battle.stop()
    session.deadline = t + 5
  end)
  step("shop", L + 0.1, t, shop.open)
  step("page", L + 0.3, t, function() shop.pageTo(2, 0.25) end)
  step("dear", L + 0.6, t, function() shop.buy("royal") end)
  step("buy", L + 0.9, t, function() shop.buy(serverGold >= 200 and "jade" or "bronze") end)
  if session.done.buy and not session.over and
      ((t >= L + 1.6 and battle.pending() == 0 and (not shop.available() or shop.currentPage() == 2)) or
        t >= session.deadline) then
    session.over = true
    finish()
  end
end

-- A bot plays as a player would: it locks fish and fires (the battle's auto aim), changes its bet
-- now and then, and buys the cheapest skin once it has the gold.
local function botPlay(t)
  if t >= bot.nextLevel then
    bot.nextLevel = t + 4 + math.random() * 4
    battle.setLevel(math.random(1, 4))
  end
  -- Short of gold for its bet: down a level, to the first.
  if battle.level() > 1 and serverGold < battle.bet() then battle.setLevel(battle.level() - 1) end
  if not bot.bought and t >= 6 and serverGold >= 300 then
    bot.bought = true
    shop.buy("bronze")
  end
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
  -- The back key (Escape) once warns; a second press within the shell's time quits.
  if Input.GetKeyDown("Escape") then
    local window = Main.Instance and Main.Instance.doubleClickTimeThreshold or 2
    effects.toast("再按一次退出", window)
  end
  battle.update(Time.deltaTime)
  if session then scripted(Time.time - session.started) end
  if bot then botPlay(Time.time - bot.started) end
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
  -- `shoal demo` names the player of its run, a bot's runner names the bot; the server keeps each
  -- player's gold, and seats the player in a room.
  local user = isBot and LCC.GetBotName() or os.getenv("SHOAL_DEMO_PLAYER") or "demo"
  send({ Opcode = 1, user = user, channel = LCC.GetQDCode() })
end

local quiet = { [102] = true, [103] = true, [122] = true, [125] = true }
function socketReceive(json)
  local msg = rapidjson.decode(json)
  -- Shots, hits and the others' aim come many a second: only the rest goes to the log.
  if not (msg and quiet[msg.Opcode]) then print("demo socketReceive " .. json) end
  if msg == nil or msg.Opcode == nil then return end
  if msg.gold then
    serverGold = msg.gold
    shop.setGold(msg.gold)
  end
  if msg.Opcode == 101 then
    startGold = startGold or (msg.gold + battle.stats.spent - battle.stats.won + spentInShop)
  elseif msg.Opcode == 106 then
    spentInShop = spentInShop + msg.price
  end
  battle.onMessage(msg)
  shop.onMessage(msg)
end

function socketSended(key)
  if key <= 2 then print("demo socketSended " .. tostring(key)) end
end
