-- The path editor's scripts: the viewer hands a designed path here, and a fish swims along it, each
-- leg taking the designer's time of the waypoint it ends at.
local rapidjson = require "rapidjson"

local swims = {}

function start()
  print("path editor start")
  -- The viewer runs on its first frame: woken now that fishGoPathEditor is bound.
  local fish = SceneObject.Find("Viewers/Fish")
  if fish then fish:SetActive(true) end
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
      if f >= 1 then
        print(string.format("path editor %s reached waypoint %d", s.node.gameObject.name, s.leg - 1))
        s.leg, s.t = s.leg + 1, 0
      end
    end
  end
end
