-- The battle: a scrolling seabed, fish (alone and in schools) on the paths the path editor exported, a
-- boss now and then, and the player's cannon at its seat of the room, which turns to the pointer,
-- the joystick or (scripted session, bots) the fish it locks. Every shot costs its bet, which the
-- game server debits; a hit asks the server whether it caught the fish, and the server's answer
-- pays (gold shown is always the server's figure). Hits arrive as trigger contacts with the fish
-- layer (9). The other players of the room are demo.room's.
local rapidjson = require "rapidjson"
local util = require "demo.util"
local effects = require "demo.effects"
local room = require "demo.room"
local leveldata = require "demo.leveldata"
-- Both live in the script data (luadata.ab); a run of the scripts alone has neither.
local hasData, fishdata = pcall(require, "demo.fishdata")
local hasPaths = pcall(require, "Paths") -- the path editor's export: the global Paths, one record per path id

local battle = {}

local BULLET, FISH = "prefab/bullet", "prefab/fish"
local BULLET_CAP, MAX_FISH, FIELD_Y = 30, 16, 0.45
local PATH_IDS = { 201, 202, 203, 204, 205, 206 }
local SCHOOL_EVERY, BOSS_AT, BOSS_EVERY = 9, 8, 60 -- seconds of battle
local DEFAULT_BETS = { 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000 }

local stats = {
  spawned = 0, caught = 0, byKind = {}, escaped = 0, shots = 0, spent = 0, won = 0, refused = 0,
  serverGold = 0, frames = 0, longest = 0, poolMax = 0, poolCap = BULLET_CAP, boss = "none", levels = 0,
  pendingShots = 0, pendingHits = 0,
}
battle.stats = stats

local send, auto
local pool, goldText, caughtText, betText, levelGroup, cannon, cannonNode, cannonSprite, sprites = nil, nil, nil,
  nil, nil, nil, nil, nil, {}
local fishes, fishById, fishBySerial, bulletById, bulletByNumber = {}, {}, {}, {}, {}
local lastReal, spawnTimer, fireTimer, serial, shotNumber, elapsed, schoolTimer = nil, 0, 0, 0, 0, 0, 3
local sharkReady, bossDue, boss = false, BOSS_AT, nil
local skeletons = {} -- kind -> { json, atlas }: the kinds drawn by the skeletal runtime
local stopped = false -- the session is over: nothing spawns, fires or hits any more
local built = {} -- the objects build made, destroyed by battle.quit
local level, confirmedLevel, bets, seat, skin, seated = 1, 1, DEFAULT_BETS, 0, "", false
local muzzle = { x = 0, z = -8.4, yaw = 0 }

local function kinds()
  local list, total = {}, 0
  for _, k in ipairs(fishdata) do
    if not k.boss and k.weight > 0 then
      list[#list + 1] = k
      total = total + k.weight
    end
  end
  return list, total
end

local function pick(filter)
  local list, total = kinds()
  local r = math.random() * total
  for _, k in ipairs(list) do
    r = r - k.weight
    if r <= 0 and (filter == nil or filter(k)) then return k end
  end
  for _, k in ipairs(list) do
    if filter == nil or filter(k) then return k end
  end
end

local function pathPoints(id)
  local record = Paths:getData(id)
  if record == nil then return nil end
  local path = rapidjson.decode(record.path)
  local points = {}
  for i, p in ipairs(path.wayPos) do points[i] = { x = p.x, z = p.z } end
  return points
end
local paths = {}

local function bodySprite(obj)
  return obj.node:Find("Body").gameObject:GetComponent("SpriteRenderer")
end

-- A fish on path `id`: `offset` to the side of the path (a school's formation), `lag` behind its start.
local function spawn(kind, id, offset, lag)
  paths[id] = paths[id] or pathPoints(id)
  local points = paths[id]
  if points == nil or #points < 2 or sprites[kind.kind] == nil then return nil end
  local obj = pool:GetCacheByName(FISH)
  if obj == nil then return nil end
  local key = VelaUtils.GetGameObjectID(obj)
  local body = bodySprite(obj)
  -- A kind with a skeleton (the octopus) swims as its skeleton; the others as their sprite.
  local skel = skeletons[kind.kind]
  local skelObj = obj.node:Find("Skeleton")
  if skel and skelObj == nil then
    local child = SceneObject.New("Skeleton", obj.node)
    child.node.localEulerAngles = Vector3(90, 0, 0)
    skelObj = child.node
  end
  if skelObj then skelObj.gameObject:SetActive(skel ~= nil) end
  if skel then
    local g = skelObj.gameObject:GetComponent("SceneSkeleton") or skelObj.gameObject:AddComponent("SceneSkeleton")
    g:SetSkeleton(skel.json, skel.atlas)
    LCC.PlayTarvoAnimation(skelObj, "swim", true, 1, nil)
    body.sprite = nil
  else
    body.sprite = sprites[kind.kind]
  end
  body.color = Color(1, 1, 1, 1)
  obj.node.localScale = Vector3(kind.size, kind.size, kind.size)
  serial = serial + 1
  local fish = { obj = obj, id = key, kind = kind.kind, data = kind, points = points, leg = 1, t = -(lag or 0),
                 offset = offset or 0, serial = serial, body = body, skeleton = skel ~= nil,
                 skeletonNode = skel and skelObj or nil }
  fishes[#fishes + 1] = fish
  fishById[key] = fish
  fishBySerial[serial] = fish
  VelaUtils.SetPosition(key, points[1].x, FIELD_Y, points[1].z - 30) -- out of sight until it starts
  stats.spawned = stats.spawned + 1
  print(string.format("demo fish %d %s on path %d at speed %.2f", serial, kind.kind, id, kind.speed))
  return fish
end

local function forget(fish)
  fishById[fish.id] = nil
  fishBySerial[fish.serial] = nil
  for i, f in ipairs(fishes) do
    if f == fish then table.remove(fishes, i) break end
  end
  for _, b in pairs(bulletById) do
    if b.target == fish then
      b.target = nil
      b.ctl.targetId = 0
    end
  end
end

local function release(fish)
  fish.obj.node.localScale = Vector3(1, 1, 1)
  pool:RealseObj(FISH, fish.obj)
end

local function bossOver(result)
  stats.boss = result
  boss = nil
  LCC.PlayBGM("music")
  print("demo boss " .. result)
end

local function escape(fish)
  forget(fish)
  release(fish)
  stats.escaped = stats.escaped + 1
  send({ Opcode = 8, fish = fish.kind, id = fish.serial })
  if fish == boss then bossOver("escaped") end
end

local function swim(fish, dt)
  fish.t = fish.t + dt * fish.data.speed
  if fish.t < 0 then return end
  local a, b = fish.points[fish.leg], fish.points[fish.leg + 1]
  if b == nil then
    escape(fish)
    return
  end
  local dx, dz = b.x - a.x, b.z - a.z
  local length = math.sqrt(dx * dx + dz * dz)
  if fish.t >= length then
    fish.t, fish.leg = fish.t - length, fish.leg + 1
    return swim(fish, 0)
  end
  local f = length > 0 and fish.t / length or 1
  local nx, nz = 0, 0
  if fish.offset ~= 0 and length > 0 then nx, nz = -dz / length * fish.offset, dx / length * fish.offset end
  VelaUtils.SetPosition(fish.id, a.x + dx * f + nx, FIELD_Y, a.z + dz * f + nz)
  -- The sprite faces right: turn its right side along the way it swims.
  VelaUtils.SetEularAngles(fish.id, 0, math.deg(math.atan(-dz, dx)), 0)
end

local function poolCount()
  local list = pool.Cache[BULLET]
  local n = list and #list or 0
  if n > stats.poolMax then stats.poolMax = n end
  return n
end

local function putAway(bullet)
  if bulletById[bullet.id] == nil then return end
  bulletById[bullet.id] = nil
  if bulletByNumber[bullet.number] == bullet then bulletByNumber[bullet.number] = nil end
  pool:RealseObj(BULLET, bullet.obj)
  poolCount()
end

local function showGold()
  if goldText then goldText.text = "金币 " .. tostring(stats.serverGold) end
end

local function showLevel()
  if betText then betText.text = tostring(bets[level] or "?") end
end

-- The server's answer to a hit: a catch pays, and the fish dies where it swims.
local function caught(msg)
  stats.won = stats.won + msg.win
  local fish = fishBySerial[msg.id]
  local x, y, z = msg.x or 0, FIELD_Y, msg.z or 0
  if fish and not fish.dying then x, y, z = VelaUtils.GetPosition(fish.id) end
  stats.caught = stats.caught + 1
  stats.byKind[msg.fish] = (stats.byKind[msg.fish] or 0) + 1
  if caughtText then caughtText.text = "捕获 " .. stats.caught end
  local label = "?"
  if fish and not fish.dying then
    label = effects.label(fish.obj.node, msg.win)
    forget(fish)
    effects.die(fish, function() release(fish) end)
  end
  effects.coins(x, y, z, math.min(9, 1 + math.floor(msg.multiple / 4)))
  print(string.format("demo catch %d %s x%d at bet %d: label %s", msg.id, msg.fish, msg.multiple,
                      msg.win // msg.multiple, label))
  if msg.multiple >= 15 then
    LCC.PlaySoundEff("bigcatch")
    LCC.StartVibrate()
    effects.shake(msg.multiple >= 50 and 0.35 or 0.18, msg.multiple >= 50 and 0.9 or 0.5)
  else
    LCC.PlaySoundEff("catch")
  end
  if fish and fish == boss then bossOver("caught") end
end

local function hit(bullet, other)
  if stopped then return end
  local fish = fishById[VelaUtils.GetGameObjectID(other)]
  if fish == nil or fish.dying then return end
  local x, y, z = VelaUtils.GetPosition(bullet.id)
  putAway(bullet)
  effects.net(x, FIELD_Y, z, 0.6 + level * 0.06)
  LCC.PlaySoundEff("hit")
  VelaUtils.HurtColor(fish.body)
  -- A shot the server refused (or has not yet paid for) catches nothing; the server would say so.
  if bullet.refused then return end
  local fx, _, fz = VelaUtils.GetPosition(fish.id)
  stats.pendingHits = stats.pendingHits + 1
  send({ Opcode = 3, bullet = bullet.number, fish = fish.kind, id = fish.serial, x = fx, z = fz })
end

local function clampAngle(angle)
  local rel = (angle - muzzle.yaw + 540) % 360 - 180
  rel = math.max(-80, math.min(80, rel))
  return muzzle.yaw + rel
end

local aimAngle, aimSent = 0, 0
local function aim(x, z)
  local angle = clampAngle(math.deg(math.atan(x - muzzle.x, z - muzzle.z)))
  VelaUtils.SetEularAngles(cannon, 0, angle, 0)
  aimAngle = angle
  -- The others see the cannon turn: at most five times a second.
  if seated and Time.time - aimSent > 0.2 then
    aimSent = Time.time
    send({ Opcode = 5, angle = angle })
  end
  return angle
end

local function fire(angle, target)
  -- Until the server has seated the player it knows no gold to pay a shot with.
  if stopped or not seated then return end
  local live = 0
  for _ in pairs(bulletById) do live = live + 1 end
  if live >= BULLET_CAP then return end
  local obj = pool:GetCacheByName(BULLET)
  if obj == nil then return end
  local id = VelaUtils.GetGameObjectID(obj)
  local bullet = bulletById[id] or { obj = obj, id = id }
  if bullet.ctl == nil then
    bullet.ctl = obj:GetComponent("bulletcontrol")
    bullet.ctl.speed = leveldata.bullet.speed
    bodySprite(obj).sprite = sprites.bullet
  end
  shotNumber = shotNumber + 1
  bullet.age, bullet.target, bullet.number, bullet.refused = 0, target, shotNumber, false
  bulletById[id] = bullet
  bulletByNumber[shotNumber] = bullet
  local r = math.rad(angle)
  VelaUtils.SetPosition(id, muzzle.x + math.sin(r) * 0.9, FIELD_Y, muzzle.z + math.cos(r) * 0.9)
  VelaUtils.SetEularAngles(id, 0, angle, 0)
  local scale = 0.8 + level * 0.05
  obj.node.localScale = Vector3(scale, scale, scale)
  bullet.ctl:SetParmas(target and target.id or 0, BULLET, false, target and target.obj.node or obj.node)
  bullet.ctl:SetDelegate(function()
    bullet.age = bullet.age + Time.deltaTime
    if bullet.age > leveldata.bullet.lifetime then putAway(bullet) end
  end, function(other) hit(bullet, other) end)
  stats.pendingShots = stats.pendingShots + 1
  LCC.PlaySoundEff("shot")
  send({ Opcode = 2, bullet = shotNumber, angle = angle })
end

-- The fish to lock: the boss when it is there, else the nearest one well inside the field.
local function nearest()
  if boss and not boss.dying and boss.t > 0 then
    local x, _, z = VelaUtils.GetPosition(boss.id)
    if x > -3.2 and x < 3.2 and z > -7 and z < 9 then return boss end
  end
  local best, bestD
  for _, f in ipairs(fishes) do
    local x, _, z = VelaUtils.GetPosition(f.id)
    if not f.dying and f.t > 0 and x > -3.2 and x < 3.2 and z > -7 and z < 9 then
      local d = (x - muzzle.x) ^ 2 + (z - muzzle.z) ^ 2
      if best == nil or d < bestD then best, bestD = f, d end
    end
  end
  return best
end

local function placeCannon()
  local s = room.seatPlace(seat)
  muzzle = { x = s.x, z = s.z, yaw = s.yaw }
  VelaUtils.SetPosition(cannon, s.x, FIELD_Y, s.z)
  VelaUtils.SetEularAngles(cannon, 0, s.yaw, 0)
  aimAngle = s.yaw
  -- The level buttons sit beside the cannon, towards the middle of the screen (clear of the joystick
  -- and the fire button).
  local cx, cy = effects.canvasPoint(s.x, FIELD_Y, s.z)
  levelGroup.anchoredPosition = Vector2(s.x < 0 and cx + 165 or cx - 165, s.yaw == 0 and cy - 10 or cy - 60)
end

function battle.setSkin(name)
  skin = name or ""
  local sprite = LCC.LoadSpriteNoIns("battle", skin == "" and "cannon" or ("cannon_" .. skin))
  if sprite ~= nil and cannonSprite ~= nil then cannonSprite.sprite = sprite end
  print("demo cannon skin " .. (skin == "" and "standard" or skin))
end

function battle.skin() return skin end

function battle.build(options)
  if not hasData or not hasPaths then error("no fish table or paths in the script data") end
  send, auto = options.send, options.auto
  local speeds = {}
  for _, k in ipairs(fishdata) do speeds[#speeds + 1] = string.format("%s %.2f", k.kind, k.speed) end
  print("demo fish table: " .. table.concat(speeds, ", "))
  math.randomseed(options.seed or 7)
  local camera = SceneObject.New("Main Camera")
  built[#built + 1] = camera
  camera.tag = "MainCamera"
  local cam = camera:AddComponent("Camera")
  cam.fieldOfView = 65
  cam.backgroundColor = Color(0.02, 0.12, 0.22, 1)
  camera.node.position = Vector3(0, 11.75, -11)
  camera.node.eulerAngles = Vector3(57, 0, 0)

  for _, k in ipairs(fishdata) do
    if not k.onDemand then sprites[k.kind] = LCC.LoadSpriteNoIns("fish/" .. k.kind, k.kind) end
  end
  sprites.bullet = LCC.LoadSpriteNoIns("battle", "bullet")
  -- The octopus's bundle carries its skeleton (swim and die) over its picture.
  local ok, json = pcall(LCC.LoadJsonNoIns, "fish/octopus", "octopus")
  if ok and json and json ~= "" and sprites.octopus then
    skeletons.octopus = { json = json, atlas = sprites.octopus.texture }
  end
  -- The boss's bundle is on demand: fetched now, in the battle's background.
  for _, k in ipairs(fishdata) do
    if k.onDemand then
      LCC.LoadServerCache("fish/" .. k.kind, function()
        sprites[k.kind] = LCC.LoadSpriteNoIns("fish/" .. k.kind, k.kind)
        sharkReady = sprites[k.kind] ~= nil
        print("demo on-demand bundle fish/" .. k.kind .. (sharkReady and " arrived" or " has no sprite"))
      end)
    end
  end

  local background = LCC.LoadAsset("prefab/background")
  built[#built + 1] = background
  background:GetComponent("SpriteRenderer").sprite = LCC.LoadSpriteNoIns("battle", "background")
  background.node.position = Vector3(0, 0, 2.5)

  -- The ground the pointer is cast against (layer "Ground").
  local ground = SceneObject.New("Ground")
  built[#built + 1] = ground
  ground.layer = 8
  ground:AddComponent("BoxCollider").size = Vector3(40, 0.1, 60)
  ground.node.position = Vector3(0, FIELD_Y, 0)

  local gun = SceneObject.New("Cannon")
  built[#built + 1] = gun
  local body = SceneObject.New("Body", gun.node)
  cannonSprite = body:AddComponent("SpriteRenderer")
  cannonSprite.sprite = LCC.LoadSpriteNoIns("battle", "cannon")
  cannonSprite.sortingOrder = 4
  body.node.localEulerAngles = Vector3(90, 0, 0)
  body.node.localPosition = Vector3(0, 0, 0.3)
  cannonNode = gun.node
  cannon = VelaUtils.GetGameObjectID(gun)

  pool = PoolCache.Instance
  pool:PrepareGameObject(BULLET, 20, BULLET_CAP)
  pool:PrepareGameObject(FISH, MAX_FISH, MAX_FISH + 6)
  poolCount()

  local hud = LCC.LoadAsset("prefab/hud")
  built[#built + 1] = hud
  hud.node:SetParent(SceneObject.Find("Canvas").node, false)
  local rect = hud.rectNode
  rect.anchorMin, rect.anchorMax = Vector2(0, 0), Vector2(1, 1)
  rect.sizeDelta, rect.anchoredPosition = Vector2(0, 0), Vector2(0, 0)
  -- Laid out again now that the hud fills the canvas.
  util.relayout(hud.node)
  goldText = hud.node:Find("bar/gold").gameObject:GetComponent("Text")
  caughtText = hud.node:Find("bar/caught").gameObject:GetComponent("Text")
  betText = hud.node:Find("level/bet/text").gameObject:GetComponent("Text")
  levelGroup = hud.node:Find("level").gameObject.rectNode
  local hudSprites = { ["level/minus"] = "minus", ["level/plus"] = "plus", fire = "fire", ["bar/notice"] = "button",
                       ["bar/settings"] = "button" }
  for path, name in pairs(hudSprites) do
    hud.node:Find(path).gameObject:GetComponent("Image").sprite = LCC.LoadSpriteNoIns("ui/hud", name)
  end
  hud.node:Find("level/minus").gameObject:GetComponent("Button").onClick:AddListener(function()
    battle.setLevel(level - 1)
  end)
  hud.node:Find("level/plus").gameObject:GetComponent("Button").onClick:AddListener(function()
    battle.setLevel(level + 1)
  end)
  battle.hud = hud
  -- The fire button: a tap fires once, a hold keeps firing (ButtonTriggerListener's click and press).
  local trigger = hud.node:Find("fire").gameObject:GetComponent("ButtonTriggerListener")
  trigger.onClick:AddListener(function() battle.fireButton("tap") end)
  trigger.onPress:AddListener(function() battle.fireButton("hold") end)

  -- The virtual joystick turns the cannon too (JoyMonoBehavior shows its arrow and hint), above the
  -- tab bar in the lower left corner.
  local stick = LCC.LoadAsset("prefab/joystick")
  built[#built + 1] = stick
  stick.node:SetParent(SceneObject.Find("Canvas").node, false)
  util.relayout(stick.node)
  stick.node:Find("Joystick").gameObject:GetComponent("Image").sprite = LCC.LoadSpriteNoIns("ui/hud", "stick")
  stick.node:Find("Joystick/Knob").gameObject:GetComponent("Image").sprite = LCC.LoadSpriteNoIns("ui/hud", "knob")
  TouchInput.SetControlActivated("Joystick", true)
  -- The start-up turns multi-touch off; the stick and the fire button are used with two fingers.
  Input.multiTouchEnabled = true
  print("demo joystick ready, activated " .. tostring(TouchInput.GetControlActivated("Joystick")))

  local fps = SceneObject.New("FPS")
  fps:AddComponent("FPSDisplay")
  built[#built + 1] = fps

  -- A big catch shakes the phone when the player's vibration switch (settings) allows it.
  local manager = SceneObject.Find("GameManager") or SceneObject.New("GameManager")
  if manager:GetComponent("VibrateManager") == nil then manager:AddComponent("VibrateManager") end
  -- A new player's phone vibrates; a stored choice (the settings' switch) holds.
  if PlayerPrefs.HasKey("VibrateSwitch") then LCC.GetVibrateSwitch() else LCC.SetVibrateSwitch(true) end

  local sound = SceneObject.New("Sound")
  built[#built + 1] = sound
  sound:AddComponent("SoundManager")
  LCC.PlayBGM("music")

  effects.build({ hud = hud, camera = camera })
  room.build({ hud = hud, sprites = sprites, fieldY = FIELD_Y, bullet = sprites.bullet })
  placeCannon()
  showLevel()
  leveldata.load()
  battle.setSkin(PlayerPrefs.GetString("demo.skin", ""))
  print(string.format("demo battle ready: %d fish kinds, %d paths, bullets pooled %d", #fishdata, #PATH_IDS,
                      poolCount()))
end

-- Asks the server for another cannon level (1 to 10); the bet shows once the server agrees.
function battle.setLevel(l)
  if l < 1 or l > #bets or l == level then return end
  level = l
  stats.levels = stats.levels + 1
  showLevel()
  LCC.PlaySoundEff("click")
  send({ Opcode = 4, level = l })
end

function battle.level() return level end
-- The level the server last agreed to.
function battle.confirmedLevel() return confirmedLevel end
-- One shot straight ahead (the scripted session's deliberate shot).
function battle.fireOnce() fire(aimAngle, nil) end
function battle.bet() return bets[level] end

local buttonShots, joystickUsed = 0, false
function battle.fireButton(how)
  if stopped or pool == nil or fireTimer > 0 or battle.blocked then return end
  buttonShots = buttonShots + 1
  if buttonShots == 1 then print("demo fire button: " .. how) end
  fire(aimAngle, nil)
  fireTimer = 0.18
end

-- Where this frame draws each fish, bullet and coin in the air, in screenshot pixels from the top left.
function battle.logDrawn()
  local cam = Camera.main
  local h = cam.pixelHeight
  local function log(what, kind, id)
    local x, y, z = VelaUtils.GetPosition(id)
    local p = cam:WorldToScreenPoint(Vector3(x, y, z))
    print(string.format("demo drawn %s %s at %d,%d", what, kind, math.floor(p.x + 0.5), math.floor(h - p.y + 0.5)))
  end
  for _, f in ipairs(fishes) do
    if f.t > 0 then log("fish", f.kind, f.id) end
  end
  for _, b in pairs(bulletById) do log("bullet", "shell", b.id) end
  effects.logging = true -- the coins in flight log theirs in this frame's tween phase
end

-- The server's messages about this player.
function battle.onMessage(msg)
  local op = msg.Opcode
  if msg.gold then
    stats.serverGold = msg.gold
    showGold()
  end
  if op == 101 then
    seat, bets, seated = msg.seat, msg.bets or bets, true
    level = msg.level or 1
    confirmedLevel = level
    placeCannon()
    showLevel()
    print(string.format("demo seated at %d in room %d with %d gold, %d players", seat, msg.room, msg.gold,
                        #(msg.players or {})))
    room.seated(seat, msg.players or {})
  elseif op == 102 then
    stats.pendingShots = stats.pendingShots - 1
    stats.shots = stats.shots + 1
    stats.spent = stats.spent + msg.bet
  elseif op == 192 then
    -- Refused: the shell flies on, harmless, and the player hears why.
    stats.pendingShots = stats.pendingShots - 1
    stats.refused = stats.refused + 1
    local b = bulletByNumber[msg.bullet]
    if b then b.refused = true end
    effects.toast(string.format("金币不足：这一炮要 %d 金币", msg.bet), 1.5)
    print(string.format("demo shot %d refused by the server: %s (bet %d, gold %d)", msg.bullet, msg.error, msg.bet,
                        msg.gold))
  elseif op == 103 then
    stats.pendingHits = stats.pendingHits - 1
    if msg.caught then caught(msg) end
  elseif op == 193 or op == 199 then
    stats.pendingHits = stats.pendingHits - 1
    print("demo hit refused: " .. tostring(msg.error))
  elseif op == 104 then
    level, confirmedLevel = msg.level, msg.level
    showLevel()
    print(string.format("demo cannon level %d, bet %d", msg.level, msg.bet))
  elseif op == 194 then
    print("demo level refused: " .. tostring(msg.error))
  else
    room.onMessage(msg)
  end
end

-- Shells of this player still flying.
function battle.inFlight()
  local n = 0
  for _ in pairs(bulletById) do n = n + 1 end
  return n
end

function battle.pending() return math.max(0, stats.pendingShots) + math.max(0, stats.pendingHits) end

-- Before the scripts are reloaded: the battle's objects go, and so do the pooled fish and bullets
-- (their functions belong to this environment).
function battle.quit()
  battle.stop()
  LCC.ClearSoundEff()
  effects.quit()
  room.quit()
  if pool then
    for _, f in ipairs(fishes) do Object.Destroy(f.obj) end
    for _, b in pairs(bulletById) do Object.Destroy(b.obj) end
    pool:Clear()
  end
  for _, obj in ipairs(built) do Object.Destroy(obj) end
  fishes, fishById, fishBySerial, bulletById, bulletByNumber, built, pool = {}, {}, {}, {}, {}, {}, nil
end

function battle.stop()
  stopped = true
end

local function spawnSchool()
  local kind = pick(function(k) return k.school end)
  if kind == nil then return end
  local id = PATH_IDS[math.random(#PATH_IDS)]
  -- Five in a chevron: the leader, then two pairs behind it to either side.
  local formation = { { 0, 0 }, { -0.45, 0.55 }, { 0.45, 0.55 }, { -0.9, 1.1 }, { 0.9, 1.1 } }
  for _, f in ipairs(formation) do spawn(kind, id, f[1], f[2]) end
  print(string.format("demo school of 5 %s on path %d", kind.kind, id))
end

local function spawnBoss()
  local kind
  for _, k in ipairs(fishdata) do
    if k.boss then kind = k end
  end
  if kind == nil or not sharkReady then return false end
  boss = spawn(kind, PATH_IDS[2], 0, 2.5)
  if boss == nil then return false end
  stats.boss = "escaped" -- until it is caught
  effects.banner("警告：巨鲨来袭！", 1.6)
  LCC.PlaySoundEff("warning")
  LCC.PlayBGM("boss")
  print("demo boss " .. kind.kind .. " appears")
  return true
end

function battle.update(dt)
  effects.update()
  if pool == nil or stopped then return end
  stats.frames = stats.frames + 1
  elapsed = elapsed + dt
  -- The manual clock makes every frame 1/60 s of game time: what a frame costs is the processor time.
  local now = os.clock()
  if lastReal then stats.longest = math.max(stats.longest, now - lastReal) end
  lastReal = now

  if boss == nil and elapsed >= bossDue and spawnBoss() then bossDue = elapsed + BOSS_EVERY end
  spawnTimer = spawnTimer - dt
  schoolTimer = schoolTimer - dt
  if schoolTimer <= 0 and #fishes + 5 <= MAX_FISH then
    spawnSchool()
    schoolTimer = SCHOOL_EVERY
  elseif spawnTimer <= 0 and #fishes < MAX_FISH - 5 then
    spawn(pick(), PATH_IDS[math.random(#PATH_IDS)], 0, 0)
    spawnTimer = 0.8
  end
  for i = #fishes, 1, -1 do
    if fishes[i] then swim(fishes[i], dt) end
  end
  room.update(dt)

  fireTimer = fireTimer - dt
  if battle.blocked or battle.hold then return end
  if auto then
    local target = nearest()
    -- Playing by itself, the cannon fires only what the gold covers (the bet of a shot in flight is
    -- already spent on the server).
    if target and fireTimer <= 0 and seated and stats.serverGold >= (bets[level] or 1) then
      local x, _, z = VelaUtils.GetPosition(target.id)
      fire(aim(x, z), target)
      fireTimer = 0.25
    end
  else
    local ax, ay = TouchInput.GetJoystickAxis("Joystick")
    if ax ~= 0 or ay ~= 0 then
      -- The stick's up is the field's far end.
      aim(muzzle.x + ax * 10, muzzle.z + ay * 10)
      if not joystickUsed then
        joystickUsed = true
        print("demo joystick aims the cannon")
      end
      return
    end
    -- A pointer on the interface (the fire button, the stick, the shop's pages) is not aimed at the
    -- field: the cannon keeps its aim and nothing fires.
    if Input.IsPointerOverUI() then return end
    local x, _, z = VelaUtils.Press(cannonNode)
    if x ~= 0 or z ~= 0 then
      local angle = aim(x, z)
      if Input.GetMouseButtonDown(0) then print(string.format("demo aim %.2f at a press on the field", angle)) end
      if Input.GetMouseButton(0) and fireTimer <= 0 then
        fire(angle, nil)
        fireTimer = 0.18
      end
    end
  end
end

return battle
