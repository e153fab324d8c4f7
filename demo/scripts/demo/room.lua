-- The other players of the room (up to three): their cannons at their seats, turned as they aim,
-- their shells in flight, and their catches (a net, the "+N" label and coins flying to their seat).
-- Everything comes from the game server's messages about them; each player's fish are their own, so
-- another player's shells fly over this player's fish without hitting them.
local effects = require "demo.effects"

local room = {}

-- The four seats: two at the near edge, two at the far edge facing back.
local SEATS = {
  [0] = { x = -1.3, z = -8.4, yaw = 0 },
  [1] = { x = 1.3, z = -8.4, yaw = 0 },
  [2] = { x = -1.3, z = 9.4, yaw = 180 },
  [3] = { x = 1.3, z = 9.4, yaw = 180 },
}
local SHELL_SPEED = 9

local options
local others = {} -- seat -> { user, level, cannon, id, label, betText, sprite }
local shells = {} -- { obj, x, z, dx, dz, age }
local mySeat = 0
room.seen = 1 -- the most players seen in the room at once, this player included

function room.seatPlace(seat) return SEATS[seat] or SEATS[0] end

function room.build(o)
  options = o
end

local function count()
  local n = 1
  for _ in pairs(others) do n = n + 1 end
  if n > room.seen then room.seen = n end
  return n
end

local function showBet(p)
  if p.betText then p.betText.text = string.format("Lv%d", p.level) end
end

local function setSkin(p, skin)
  local sprite = LCC.LoadSpriteNoIns("battle", (skin == nil or skin == "") and "cannon" or ("cannon_" .. skin))
  if sprite ~= nil then p.sprite.sprite = sprite end
end

local function join(info)
  if info.seat == mySeat or others[info.seat] then return end
  local place = SEATS[info.seat]
  if place == nil then return end
  local gun = SceneObject.New("Seat" .. info.seat)
  local body = SceneObject.New("Body", gun.node)
  local sprite = body:AddComponent("SpriteRenderer")
  sprite.sortingOrder = 4
  sprite.color = Color(0.85, 0.9, 1, 0.9)
  body.node.localEulerAngles = Vector3(90, 0, 0)
  body.node.localPosition = Vector3(0, 0, 0.3)
  local id = VelaUtils.GetGameObjectID(gun)
  VelaUtils.SetPosition(id, place.x, options.fieldY, place.z)
  VelaUtils.SetEularAngles(id, 0, place.yaw, 0)
  local label = LCC.LoadAsset("prefab/seat")
  label.node:SetParent(options.hud.node:Find("Seats"), false)
  local x, y = effects.canvasPoint(place.x, options.fieldY, place.z)
  label.rectNode.anchoredPosition = Vector2(x, place.yaw == 0 and y - 80 or y + 70)
  label.node:Find("name").gameObject:GetComponent("Text").text = info.user
  local p = { user = info.user, level = info.level or 1, cannon = gun, id = id, label = label, sprite = sprite,
              betText = label.node:Find("bet").gameObject:GetComponent("Text") }
  others[info.seat] = p
  setSkin(p, info.skin)
  showBet(p)
  print(string.format("demo room: %s sits at seat %d, %d players", info.user, info.seat, count()))
end

local function leave(seat)
  local p = others[seat]
  if p == nil then return end
  Object.Destroy(p.cannon)
  Object.Destroy(p.label)
  others[seat] = nil
  print(string.format("demo room: %s left seat %d", p.user, seat))
end

-- The login's answer: this player's seat and who already sits in the room.
function room.seated(seat, players)
  for s in pairs(others) do leave(s) end
  mySeat = seat
  for _, info in ipairs(players) do join(info) end
  count()
end

local function shoot(seat, angle)
  local place = SEATS[seat]
  local obj = SceneObject.New("Shell")
  local body = SceneObject.New("Body", obj.node)
  local sprite = body:AddComponent("SpriteRenderer")
  sprite.sprite = options.bullet
  sprite.sortingOrder = 3
  sprite.color = Color(0.7, 0.9, 1, 1)
  body.node.localEulerAngles = Vector3(90, 0, 0)
  local r = math.rad(angle)
  local s = { obj = obj, x = place.x + math.sin(r) * 0.9, z = place.z + math.cos(r) * 0.9, dx = math.sin(r),
              dz = math.cos(r), age = 0 }
  obj.node.position = Vector3(s.x, options.fieldY, s.z)
  shells[#shells + 1] = s
end

room.shotsSeen, room.catchesSeen = 0, 0

function room.onMessage(msg)
  local op = msg.Opcode
  local p = msg.seat and others[msg.seat]
  if op == 121 then
    join(msg)
  elseif op == 128 then
    leave(msg.seat)
  elseif op == 125 and p then
    VelaUtils.SetEularAngles(p.id, 0, msg.angle, 0)
  elseif op == 122 and p then
    VelaUtils.SetEularAngles(p.id, 0, msg.angle, 0)
    p.level = msg.level
    showBet(p)
    shoot(msg.seat, msg.angle)
    room.shotsSeen = room.shotsSeen + 1
    if room.shotsSeen == 1 then print(string.format("demo room: first shot seen from %s", p.user)) end
  elseif op == 124 and p then
    p.level = msg.level
    showBet(p)
  elseif op == 127 and p then
    setSkin(p, msg.skin)
  elseif op == 123 and p then
    room.catchesSeen = room.catchesSeen + 1
    effects.net(msg.x, options.fieldY, msg.z, 0.8)
    local place = SEATS[msg.seat]
    local tx, ty = effects.canvasPoint(place.x, options.fieldY, place.z)
    effects.coins(msg.x, options.fieldY, msg.z, math.min(6, 1 + math.floor(msg.win / 50)), { x = tx, y = ty })
    print(string.format("demo room: %s caught a %s for %d", p.user, msg.fish, msg.win))
  end
end

function room.update(dt)
  for i = #shells, 1, -1 do
    local s = shells[i]
    s.age = s.age + dt
    s.x, s.z = s.x + s.dx * SHELL_SPEED * dt, s.z + s.dz * SHELL_SPEED * dt
    -- Off the walls as the player's own shells go.
    if s.x < -3.5 or s.x > 3.5 then s.dx = -s.dx end
    if s.z < -9.6 or s.z > 10.3 then s.dz = -s.dz end
    if s.age > 2.5 then
      Object.Destroy(s.obj)
      table.remove(shells, i)
    else
      s.obj.node.position = Vector3(s.x, options.fieldY, s.z)
      s.obj.node.eulerAngles = Vector3(0, math.deg(math.atan(s.dx, s.dz)), 0)
    end
  end
end

function room.players() return count() end

function room.quit()
  for s in pairs(others) do leave(s) end
  for _, s in ipairs(shells) do Object.Destroy(s.obj) end
  shells = {}
end

return room
