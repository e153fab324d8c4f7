-- The path editor's scripts: the viewer hands a designed path here, and a fish swims along it, each
-- leg taking the designer's time of the waypoint it ends at.
local rapidjson = require "rapidjson"

local swims = {}

-- The preview fish's picture: the demo's clown fish when the content holds its bundle, else a small
-- fish drawn here, so the swim shows either way.
local function fishSprite()
  local ok, sprite = pcall(LCC.LoadSpriteNoIns, "fish/clown", "clown")
  if ok and sprite then return sprite, "the clown fish of fish/clown" end
  local w, h = 48, 28
  local t = Texture2D(w, h)
  local body, tail, eye = Color(1, 0.55, 0.1, 1), Color(0.95, 0.4, 0.05, 1), Color(0.1, 0.1, 0.15, 1)
  for y = 0, h - 1 do
    for x = 0, w - 1 do
      local dx, dy = (x - 28) / 19, (y - h / 2) / 12
      local tailHere = x < 12 and math.abs(y - h / 2) <= (12 - x) * 1.1
      if dx * dx + dy * dy <= 1 then
        t:SetPixel(x, y, ((x - 38) ^ 2 + (y - 11) ^ 2 <= 4) and eye or body)
      elseif tailHere then
        t:SetPixel(x, y, tail)
      end
    end
  end
  return Sprite.Create(t), "a drawn fish"
end

function start()
  print("path editor start")
  -- The viewer runs on its first frame: woken now that fishGoPathEditor is bound.
  local fish = SceneObject.Find("Viewers/Fish")
  if fish then
    local shown = fish:GetComponent("SpriteRenderer")
    if shown then
      local sprite, what = fishSprite()
      shown.sprite = sprite
      print("path editor fish: " .. what)
    end
    fish:SetActive(true)
  end
end

function fishGoPathEditor(node, json)
  local path = rapidjson.decode(json)
  print(string.format("path editor swims %s along path %d (%d waypoints)", node.gameObject.name, path.pathID,
                      #path.wayPos))
  swims[#swims + 1] = { node = node, path = path, leg = 2, t = 0 }
end

local function at(p) return Vector3(p.x, p.y, p.z) end

function update()
  local dt = Time.deltaTime
  for _, s in ipairs(swims) do
    local points = s.path.wayPos
    if s.leg <= #points then
      local time = s.path.pointInfo[s.leg].Arrivetime
      s.t = s.t + dt
      local f = time > 0 and math.min(s.t / time, 1) or 1
      local a, b = at(points[s.leg - 1]), at(points[s.leg])
      s.node.position = Vector3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f)
      -- Nose along the leg, in the view's x-y plane.
      s.node.localEulerAngles = Vector3(0, 0, math.deg(math.atan(b.y - a.y, b.x - a.x)))
      if f >= 1 then
        print(string.format("path editor %s reached waypoint %d", s.node.gameObject.name, s.leg - 1))
        s.leg, s.t = s.leg + 1, 0
      end
    end
  end
end
