-- The battle's payoff effects, all on the shell's services: a net that opens where a shell hit
-- (a pooled sprite, scaled and faded by LCC.GlissaTo), a fish's death (a spin and shrink tween; the
-- octopus plays its skeleton's "die"), coins that fly from the fish to the gold counter
-- along a curve (pooled user-interface images), the "+N" label (VelaUtils.ShowText), a camera shake,
-- the boss banner, and a short message line (the toast).
local effects = {}

local NET, COIN = "prefab/net", "prefab/coin"
local pool, hud, coinLayer, labelLayer, netSprite, coinSprite
local camera, cameraHome
local banner, toast, toastUntil = nil, nil, 0
local flights = {} -- coins in the air: { obj, tween }
local nets = {}
effects.coinsFlown, effects.coinsInFlight = 0, 0

function effects.build(options)
  pool, hud = PoolCache.Instance, options.hud
  coinLayer, labelLayer = hud.node:Find("Coins"), hud.node:Find("Labels")
  netSprite, coinSprite = LCC.LoadSpriteNoIns("battle", "net"), LCC.LoadSpriteNoIns("battle", "coin")
  pool:PrepareGameObject(NET, 4, 16)
  pool:PrepareGameObject(COIN, 20, 60)
  camera = options.camera
  cameraHome = camera.node.position
  banner = hud.node:Find("banner").gameObject
  banner:GetComponent("Image").sprite = LCC.LoadSpriteNoIns("battle", "banner")
  toast = hud.node:Find("toast").gameObject
end

-- Where the canvas draws a world point (the anchored position of an element at the canvas's lower
-- left corner).
local function canvasPoint(x, y, z)
  local vx, vy = VelaUtils.WorldToViewportPoint(x, y, z)
  local r = SceneObject.Find("Canvas").rectNode.rect
  return vx * r.width, vy * r.height
end
effects.canvasPoint = canvasPoint

-- The net: opens from a third of its size to full over 0.25 s, then fades out over 0.3 s.
function effects.net(x, y, z, scale)
  local obj = pool:GetCacheByName(NET)
  if obj == nil then return end
  local sprite = obj:GetComponent("SpriteRenderer")
  sprite.sprite = netSprite
  sprite.color = Color(1, 1, 1, 1)
  obj.node.position = Vector3(x, y + 0.05, z)
  local s = (scale or 1) * 1.2
  nets[obj] = true
  LCC.GlissaTo(function(v) obj.node.localScale = Vector3(v, v, v) end, s * 0.33, s, 0.25):OnComplete(function()
    LCC.GlissaTo(function(a) sprite.color = Color(1, 1, 1, a) end, 1, 0, 0.3):OnComplete(function()
      nets[obj] = nil
      pool:RealseObj(NET, obj)
    end)
  end)
  LCC.PlaySoundEff("net")
end

-- A fish's death: a fish drawn by its skeleton (the octopus) plays "die"; every other fish spins a
-- half turn and shrinks to nothing in 0.5 s. `done` runs when it is over (the fish goes back to
-- the pool there).
function effects.die(fish, done)
  local node = fish.obj.node
  local _, yaw = VelaUtils.GetEulerAngles(fish.id)
  local scale = node.localScale.x
  fish.dying = true
  if fish.skeleton then
    LCC.PlayTarvoAnimation(fish.skeletonNode, "die", false, 1, function() done() end)
    return
  end
  LCC.GlissaTo(function(t)
    local s = scale * (1 - t)
    node.localScale = Vector3(s, s, s)
    VelaUtils.SetEularAngles(fish.id, 0, yaw + 540 * t, 0)
  end, 0, 1, 0.5):SetEase(5):OnComplete(done)
end

-- Coins from a world point to the gold counter (or to the seat of another player) along a curve
-- that bows up, slow from the fish and fast into the counter; each lands 0.05 s after the one
-- before. `count` grows with the win.
function effects.coins(x, y, z, count, to)
  local sx, sy = canvasPoint(x, y, z)
  local r = SceneObject.Find("Canvas").rectNode.rect
  local tx, ty = to and to.x or 110, to and to.y or r.height - 36
  for i = 1, count do
    local obj = pool:GetCacheByName(COIN)
    if obj == nil then break end
    obj.node:SetParent(coinLayer, false)
    obj:GetComponent("Image").sprite = coinSprite
    local rect = obj.rectNode
    local ox, oy = (i - 1) % 3 * 26 - 26, math.floor((i - 1) / 3) * 22
    local ax, ay = sx + ox, sy + oy
    -- The control point of the curve: above the middle of the way, to one side.
    local cx, cy = (ax + tx) / 2 + (i % 2 == 0 and 120 or -120), math.max(ay, ty) + 160
    rect.anchoredPosition = Vector2(ax, ay)
    effects.coinsInFlight = effects.coinsInFlight + 1
    local flight = { obj = obj }
    flights[obj] = flight
    flight.tween = LCC.GlissaTo(function(t)
      local u = 1 - t
      local px, py = u * u * ax + 2 * u * t * cx + t * t * tx, u * u * ay + 2 * u * t * cy + t * t * ty
      rect.anchoredPosition = Vector2(px, py)
      -- In the tween phase, after the scripts' update: where the frame draws the coin.
      if effects.logging then
        local cam = Camera.main
        print(string.format("demo drawn coin gold at %d,%d", math.floor(px * cam.pixelWidth / r.width + 0.5),
                            math.floor((r.height - py) * cam.pixelHeight / r.height + 0.5)))
      end
    end, 0, 1, 0.9):SetDelay(0.1 + i * 0.05):SetEase(5):OnComplete(function()
      flights[obj] = nil
      effects.coinsInFlight = effects.coinsInFlight - 1
      effects.coinsFlown = effects.coinsFlown + 1
      pool:RealseObj(COIN, obj)
      if i == 1 then LCC.PlaySoundEff("coin") end
    end)
  end
end

-- Set for one frame: the coins in flight log where that frame draws them.
effects.logging = false

-- The "+N" label at the fish (the pool's "EffectPrefabs/JinbiText" for 1.5 s).
function effects.label(node, amount)
  VelaUtils.ShowText(node, labelLayer, 0.6, amount)
  local out = pool.timeObjs
  local label = #out > 0 and out[#out].obj:GetComponent("Text") or nil
  return label and label.text or "?"
end

-- The camera shakes for `seconds`, less and less.
function effects.shake(strength, seconds)
  LCC.GlissaTo(function(t)
    local k = strength * (1 - t)
    camera.node.position = Vector3(cameraHome.x + math.sin(t * 70) * k, cameraHome.y, cameraHome.z + math.cos(t * 53) * k)
  end, 0, 1, seconds):OnComplete(function() camera.node.position = cameraHome end)
end

-- The boss's banner slides in from the right, holds, and slides out to the left.
function effects.banner(text, seconds)
  banner:SetActive(true)
  banner.node:Find("text").gameObject:GetComponent("Text").text = text
  local rect = banner.rectNode
  LCC.GlissaTo(function(x) rect.anchoredPosition = Vector2(x, 200) end, 720, 0, 0.4):OnComplete(function()
    LCC.GlissaTo(function(x) rect.anchoredPosition = Vector2(x, 200) end, 0, -720, 0.4):SetDelay(seconds)
        :OnComplete(function() banner:SetActive(false) end)
  end)
end

function effects.bannerShown() return banner ~= nil and banner.activeSelf end

-- One line of news at the middle of the screen for `seconds` of game time.
function effects.toast(text, seconds)
  if toast == nil then return end
  toast:SetActive(true)
  toast.node:Find("text").gameObject:GetComponent("Text").text = text
  toastUntil = Time.time + (seconds or 1.5)
  print("demo toast: " .. text)
end

function effects.update()
  effects.logging = false
  if toast ~= nil and toast.activeSelf and Time.time >= toastUntil then toast:SetActive(false) end
end

function effects.quit()
  for obj, f in pairs(flights) do
    f.tween:Kill()
    Object.Destroy(obj)
  end
  for obj in pairs(nets) do Object.Destroy(obj) end
  flights, nets, banner, toast = {}, {}, nil, nil
  effects.coinsInFlight = 0
end

return effects
