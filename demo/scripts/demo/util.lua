-- Required as "demo.util": the shell looks the module up under the key "demo.util.lua".
local util = {}

-- Deep equality of plain values and tables.
function util.same(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do
    if not util.same(v, b[k]) then return false end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end

return util
