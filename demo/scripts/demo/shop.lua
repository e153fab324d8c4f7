-- The shop: item cards on pages of a horizontal scroll view (PageView snaps a swipe to a page) and a
-- bottom tab bar (UIbottomMove) that switches between the battle and the shop.
local util = require "demo.util"

local shop = {}

local PAGES, ITEMS = 3, 6
local root, panel, pages, pageText = nil, nil, nil, nil

local function setOpen(open)
  if panel == nil or panel.activeSelf == open then return end
  panel:SetActive(open)
  print("demo shop " .. (open and "opened" or "closed"))
end

function shop.build()
  root = LCC.LoadAsset("prefab/shop")
  root.node:SetParent(SceneObject.Find("Canvas").node, false)
  local rect = root.rectNode
  rect.anchorMin, rect.anchorMax = Vector2(0, 0), Vector2(1, 1)
  rect.sizeDelta, rect.anchoredPosition = Vector2(0, 0), Vector2(0, 0)
  util.relayout(root.node)
  panel = root.node:Find("panel").gameObject
  -- The cards' art comes from the ui/shop bundle; a card without its sprite stays a white card.
  for n = 0, ITEMS - 1 do
    local card = root.node:Find(string.format("panel/view/content/page%d/item%d", math.floor(n / 2), n))
    local sprite = LCC.LoadSpriteNoIns("ui/shop", "item" .. n)
    if card ~= nil and sprite ~= nil then card.gameObject:GetComponent("Image").sprite = sprite end
  end
  pageText = root.node:Find("panel/page").gameObject:GetComponent("Text")
  pages = root.node:Find("panel/view").gameObject:GetComponent("PageView")
  pages.OnPageChanged = function(index)
    local i = tonumber(index) + 1
    pageText.text = string.format("%d / %d", i, PAGES)
    print(string.format("demo shop page %d of %d", i, PAGES))
  end
  -- UIbottomMove swaps the tab's button for its image; these listeners show or hide the shop.
  local tabs = { battle = false, shop = true }
  for name, open in pairs(tabs) do
    root.node:Find("tabs/" .. name).gameObject:GetComponent("Button").onClick:AddListener(function()
      setOpen(open)
    end)
  end
  return root
end

function shop.available() return pages ~= nil end

function shop.isOpen() return panel ~= nil and panel.activeSelf end

-- Turns to a page (1-based) over `seconds`; the page's number is logged when the snap completes.
function shop.pageTo(page, seconds)
  if pages == nil or not shop.isOpen() then return end
  pages:pageTo(page - 1, seconds or 0)
end

function shop.currentPage() return pages and pages.currentPageIndex + 1 or 0 end

-- The scripted session shows the shop the way a player would reach it: the shop tab, then a page.
function shop.open() setOpen(true) end
function shop.close() setOpen(false) end

function shop.quit()
  if root ~= nil then Object.Destroy(root) end
  root, panel, pages, pageText = nil, nil, nil, nil
end

return shop
