-- The battle's level data, as the designers' level tools keep it on templates (docs/level-data.md):
-- the shell's flight on the bullet template (EditorBullet), the cannon's volley (EditorBulletGroup)
-- and the map (EditorMap). `shoal export-level` prints the same records.
local rapidjson = require "rapidjson"

local leveldata = { bullet = { speed = 9, lifetime = 4 } }

local function record(prefab, component)
  local obj = LCC.LoadAsset(prefab)
  if obj == nil then return nil end
  local c = obj:GetComponent(component)
  local data = c and rapidjson.decode(c:GetJson()) or nil
  Object.Destroy(obj)
  return data
end

function leveldata.load()
  leveldata.bullet = record("prefab/bullet", "EditorBullet") or leveldata.bullet
  leveldata.volley = record("prefab/volley", "EditorBulletGroup")
  leveldata.map = record("prefab/map", "EditorMap")
  local map, volley = leveldata.map or {}, leveldata.volley or {}
  print(string.format("demo level data: map %s (%s), volley %s, shell speed %.1f for %.1f s",
                      tostring(map.mapID), tostring(map.name), tostring(volley.mID), leveldata.bullet.speed,
                      leveldata.bullet.lifetime))
  return leveldata
end

return leveldata
