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

-- Lays a user-interface tree out again, parents first: a template placed under the canvas keeps the
-- places its rect children had under no parent until their anchored positions are set once more.
function util.relayout(node)
  local rect = node.gameObject.rectNode
  if rect ~= nil then rect.anchoredPosition = rect.anchoredPosition end
  for i = 0, node.childCount - 1 do util.relayout(node:GetChild(i)) end
end

return util
