-- The battle: a scrolling seabed, fish on the paths the path editor exported, a cannon at the near
-- edge that turns to the pointer (or, in the scripted session, to the fish it locks), and bullets from
-- the pool that bounce off the walls and home on the locked fish. Hits arrive as trigger contacts
-- with the fish layer (9).
local rapidjson = require "rapidjson"
local util = require "demo.util"
-- Both live in the script data (luadata.ab); a run of the scripts alone has neither.
local hasData, fishdata = pcall(require, "demo.fishdata")
local hasPaths = pcall(require, "Paths") -- the path editor's export: the global Paths, one record per path id

local battle = {}

local BULLET, FISH, LABEL_Y = "prefab/bullet", "prefab/fish", 0.6
local BULLET_CAP, MAX_FISH, FIELD_Y = 30, 12, 0.45
local MUZZLE = Vector3(0, FIELD_Y, -8.4)
local PATH_IDS = { 201, 202, 203, 204, 205, 206 }

local stats = {
  spawned = 0, caught = 0, answered = 0, gold = 0, serverGold = 0, serverScore = 0, shots = 0, frames = 0,
  longest = 0, poolMax = 0, poolCap = BULLET_CAP,
}
battle.stats = stats

local callbacks, auto
local pool, labels, goldText, caughtText, cannon, cannonNode, sprites = nil, nil, nil, nil, nil, nil, {}
local fishes, fishById, bullets, bulletById = {}, {}, {}, {}
local lastReal, spawnTimer, fireTimer, serial = nil, 0, 0, 0
local sharkReady = false
local stopped = false -- the session is over: nothing spawns, fires or hits any more
local built = {} -- the objects build made, destroyed by battle.quit

local function kinds()
  local list, total = {}, 0
  for _, k in ipairs(fishdata) do
    if not k.onDemand or sharkReady then
      list[#list + 1] = k
      total = total + k.weight
    end
  end
  return list, total
end

local function pick()
  local list, total = kinds()
  local r = math.random() * total
  for _, k in ipairs(list) do
    r = r - k.weight
    if r <= 0 then return k end
  end
  return list[#list]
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

local function spawn()
  local kind = pick()
  local id = PATH_IDS[math.random(#PATH_IDS)]
  paths[id] = paths[id] or pathPoints(id)
  local points = paths[id]
  if points == nil or #points < 2 then return end
  local obj = pool:GetCacheByName(FISH)
  if obj == nil then return end
  local key = VelaUtils.GetGameObjectID(obj)
  local body = bodySprite(obj)
  body.sprite = sprites[kind.kind]
  body.color = Color(1, 1, 1, 1)
  local scale = kind.kind == "shark" and 1.5 or 1.4
  obj.node.localScale = Vector3(scale, scale, scale)
  serial = serial + 1
  local fish = { obj = obj, id = key, kind = kind.kind, data = kind, hp = kind.hp, points = points, leg = 1, t = 0,
                 serial = serial, body = body }
  fishes[#fishes + 1] = fish
  fishById[key] = fish
  VelaUtils.SetPosition(key, points[1].x, FIELD_Y, points[1].z)
  stats.spawned = stats.spawned + 1
  print(string.format("demo fish %d %s on path %d at speed %.2f", serial, kind.kind, id, kind.speed))
end

local function removeFish(fish)
  fishById[fish.id] = nil
  for i, f in ipairs(fishes) do
    if f == fish then table.remove(fishes, i) break end
  end
  for _, b in pairs(bulletById) do
    if b.target == fish then
      b.target = nil
      b.ctl.targetId = 0
    end
  end
  pool:RealseObj(FISH, fish.obj)
end

local function swim(fish, dt)
  local a, b = fish.points[fish.leg], fish.points[fish.leg + 1]
  if b == nil then
    removeFish(fish)
    return
  end
  local dx, dz = b.x - a.x, b.z - a.z
  local length = math.sqrt(dx * dx + dz * dz)
  fish.t = fish.t + dt * fish.data.speed
  if fish.t >= length then
    fish.t, fish.leg = fish.t - length, fish.leg + 1
    return swim(fish, 0)
  end
  local f = length > 0 and fish.t / length or 1
  VelaUtils.SetPosition(fish.id, a.x + dx * f, FIELD_Y, a.z + dz * f)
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
  pool:RealseObj(BULLET, bullet.obj)
  poolCount()
end

local function caught(fish)
  stats.caught = stats.caught + 1
  stats.gold = stats.gold + fish.data.gold
  if caughtText then caughtText.text = "捕获 " .. stats.caught end
  -- The floating label is the pool's latest timed hand-out.
  VelaUtils.ShowText(fish.obj.node, labels, LABEL_Y, fish.data.gold)
  local out = pool.timeObjs
  local label = #out > 0 and out[#out].obj:GetComponent("Text") or nil
  print(string.format("demo catch %d %s: label %s", fish.serial, fish.kind, label and label.text or "?"))
  removeFish(fish)
  if callbacks.onCatch then callbacks.onCatch(fish) end
  if fish.data.big then
    LCC.PlaySoundEff("bigcatch")
    LCC.StartVibrate()
  else
    LCC.PlaySoundEff("catch")
  end
end

local function hit(bullet, other)
  if stopped then return end
  local fish = fishById[VelaUtils.GetGameObjectID(other)]
  if fish == nil then return end
  putAway(bullet)
  fish.hp = fish.hp - 1
  LCC.PlaySoundEff("hit")
  if fish.hp <= 0 then
    caught(fish)
  else
    VelaUtils.HurtColor(fish.body)
  end
end

local function aim(x, z)
  local angle = math.deg(math.atan(x - MUZZLE.x, z - MUZZLE.z))
  angle = math.max(-80, math.min(80, angle))
  VelaUtils.SetEularAngles(cannon, 0, angle, 0)
  return angle
end

local function fire(angle, target)
  local live = 0
  for _ in pairs(bulletById) do live = live + 1 end
  if live >= BULLET_CAP then return end
  local obj = pool:GetCacheByName(BULLET)
  if obj == nil then return end
  local id = VelaUtils.GetGameObjectID(obj)
  local bullet = bulletById[id] or { obj = obj, id = id }
  if bullet.ctl == nil then
    bullet.ctl = obj:GetComponent("bulletcontrol")
    bodySprite(obj).sprite = sprites.bullet
  end
  bullet.age, bullet.target = 0, target
  bulletById[id] = bullet
  VelaUtils.SetPosition(id, MUZZLE.x, FIELD_Y, MUZZLE.z)
  VelaUtils.SetEularAngles(id, 0, angle, 0)
  bullet.ctl:SetParmas(target and target.id or 0, BULLET, false, target and target.obj.node or obj.node)
  bullet.ctl:SetDelegate(function()
    bullet.age = bullet.age + Time.deltaTime
    if bullet.age > 4 then putAway(bullet) end
  end, function(other) hit(bullet, other) end)
  stats.shots = stats.shots + 1
  LCC.PlaySoundEff("shot")
  if callbacks.onShot then callbacks.onShot() end
end

-- The fish to lock: the nearest one well inside the field.
local function nearest()
  local best, bestD
  for _, f in ipairs(fishes) do
    local x, _, z = VelaUtils.GetPosition(f.id)
    if x > -3.2 and x < 3.2 and z < 9 then
      local d = (x - MUZZLE.x) ^ 2 + (z - MUZZLE.z) ^ 2
      if best == nil or d < bestD then best, bestD = f, d end
    end
  end
  return best
end

function battle.build(options)
  if not hasData or not hasPaths then error("no fish table or paths in the script data") end
  callbacks, auto = options, options.auto
  local speeds = {}
  for _, k in ipairs(fishdata) do speeds[#speeds + 1] = string.format("%s %.2f", k.kind, k.speed) end
  print("demo fish table: " .. table.concat(speeds, ", "))
  math.randomseed(7)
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
  -- The shark's bundle is on demand: fetched now, in the battle's background.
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
  local r = body:AddComponent("SpriteRenderer")
  r.sprite = LCC.LoadSpriteNoIns("battle", "cannon")
  r.sortingOrder = 4
  body.node.localEulerAngles = Vector3(90, 0, 0)
  body.node.localPosition = Vector3(0, 0, 0.3)
  cannonNode = gun.node
  cannon = VelaUtils.GetGameObjectID(gun)
  VelaUtils.SetPosition(cannon, MUZZLE.x, FIELD_Y, MUZZLE.z - 0.3)

  pool = PoolCache.Instance
  pool:PrepareGameObject(BULLET, 20, BULLET_CAP)
  pool:PrepareGameObject(FISH, MAX_FISH, MAX_FISH + 4)
  poolCount()

  local hud = LCC.LoadAsset("prefab/hud")
  built[#built + 1] = hud
  hud.node:SetParent(SceneObject.Find("Canvas").node, false)
  local rect = hud.rectNode
  rect.anchorMin, rect.anchorMax = Vector2(0, 0), Vector2(1, 1)
  rect.sizeDelta, rect.anchoredPosition = Vector2(0, 0), Vector2(0, 0)
  -- Laid out again now that the hud fills the canvas.
  for _, path in ipairs({ "Labels", "bar", "fire" }) do
    local r = hud.node:Find(path).gameObject.rectNode
    r.anchoredPosition = r.anchoredPosition
  end
  labels = hud.node:Find("Labels")
  goldText = hud.node:Find("bar/gold").gameObject:GetComponent("Text")
  caughtText = hud.node:Find("bar/caught").gameObject:GetComponent("Text")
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
  TouchInput.SetControlActivated("Joystick", true)
  -- The start-up turns multi-touch off; the stick and the fire button are used with two fingers.
  Input.multiTouchEnabled = true
  print("demo joystick ready, activated " .. tostring(TouchInput.GetControlActivated("Joystick")))

  local fps = SceneObject.New("FPS")
  fps:AddComponent("FPSDisplay")
  built[#built + 1] = fps

  -- A big catch shakes the phone: the vibration switch lives on "GameManager".
  local manager = SceneObject.Find("GameManager") or SceneObject.New("GameManager")
  local vibrate = manager:GetComponent("VibrateManager") or manager:AddComponent("VibrateManager")
  vibrate.isAllowVibrate = true

  local sound = SceneObject.New("Sound")
  built[#built + 1] = sound
  sound:AddComponent("SoundManager")
  LCC.PlayBGM("music")
  print(string.format("demo battle ready: %d fish kinds, %d paths, bullets pooled %d", #fishdata, #PATH_IDS,
                      poolCount()))
end

local aimAngle, buttonShots, joystickUsed = 0, 0, false
function battle.fireButton(how)
  if stopped or pool == nil or fireTimer > 0 then return end
  buttonShots = buttonShots + 1
  if buttonShots == 1 then print("demo fire button: " .. how) end
  fire(aimAngle, nil)
  fireTimer = 0.18
end

-- Where this frame draws each fish and bullet, in screenshot pixels (from the top left).
function battle.logDrawn()
  local cam = Camera.main
  local h = cam.pixelHeight
  local function log(what, kind, id)
    local x, y, z = VelaUtils.GetPosition(id)
    local p = cam:WorldToScreenPoint(Vector3(x, y, z))
    print(string.format("demo drawn %s %s at %d,%d", what, kind, math.floor(p.x + 0.5), math.floor(h - p.y + 0.5)))
  end
  for _, f in ipairs(fishes) do log("fish", f.kind, f.id) end
  for _, b in pairs(bulletById) do log("bullet", "shell", b.id) end
end

function battle.serverTotals(msg)
  stats.serverGold, stats.serverScore = msg.gold or stats.serverGold, msg.score or stats.serverScore
  if goldText then goldText.text = "金币 " .. tostring(stats.serverGold) end
  if msg.Opcode == 103 then
    stats.answered = stats.answered + 1
    print(string.format("demo server: %s caught for %d gold, total %d gold, score %d", msg.fish, msg.price,
                        msg.gold, msg.score))
  end
end

-- Before the scripts are reloaded: the battle's objects go, and so do the pooled fish and bullets
-- (their functions belong to this environment).
function battle.quit()
  battle.stop()
  LCC.ClearSoundEff()
  if pool then
    for _, f in ipairs(fishes) do Object.Destroy(f.obj) end
    for _, b in pairs(bulletById) do Object.Destroy(b.obj) end
    pool:Clear()
  end
  for _, obj in ipairs(built) do Object.Destroy(obj) end
  fishes, fishById, bullets, bulletById, built, pool = {}, {}, {}, {}, {}, nil
end

function battle.stop()
  stopped = true
end

function battle.update(dt)
  if pool == nil or stopped then return end
  stats.frames = stats.frames + 1
  -- The manual clock makes every frame 1/60 s of game time: what a frame costs is the processor time.
  local now = os.clock()
  if lastReal then stats.longest = math.max(stats.longest, now - lastReal) end
  lastReal = now

  spawnTimer = spawnTimer - dt
  if spawnTimer <= 0 and #fishes < MAX_FISH then
    spawn()
    spawnTimer = 0.7
  end
  for i = #fishes, 1, -1 do
    if fishes[i] then swim(fishes[i], dt) end
  end

  fireTimer = fireTimer - dt
  if auto then
    local target = nearest()
    if target and fireTimer <= 0 then
      local x, _, z = VelaUtils.GetPosition(target.id)
      fire(aim(x, z), target)
      fireTimer = 0.25
    end
  else
    local ax, ay = TouchInput.GetJoystickAxis("Joystick")
    if ax ~= 0 or ay ~= 0 then
      -- The stick's up is the field's far end.
      aimAngle = aim(MUZZLE.x + ax * 10, MUZZLE.z + ay * 10)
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
      aimAngle = angle
      if Input.GetMouseButton(0) and fireTimer <= 0 then
        fire(angle, nil)
        fireTimer = 0.18
      end
    end
  end
end

return battle
