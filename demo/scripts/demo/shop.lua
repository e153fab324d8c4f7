-- The shop: cannon skins on cards (art, name, price) on the pages of a horizontal scroll view
-- (PageView snaps a swipe to a page), and a bottom tab bar (UIbottomMove) that switches between the
-- battle and the shop and shows which one is on. Tapping a card buys the skin through the game server
-- (which spends the gold, or says there is not enough) and then wears it; the skin worn is kept in
-- the preferences ("demo.skin") and comes back at the next start. While the shop is open the battle
-- takes no input.
local util = require "demo.util"

local shop = {}

-- The skins the shop sells, in card order: the server keeps the same prices and its figure is paid.
shop.ITEMS = {
  { item = "bronze", name = "青铜炮", price = 100 },
  { item = "jade", name = "翡翠炮", price = 200 },
  { item = "coral", name = "珊瑚炮", price = 300 },
  { item = "ember", name = "烈焰炮", price = 500 },
  { item = "frost", name = "寒冰炮", price = 800 },
  { item = "royal", name = "黄金炮", price = 2000 },
}
local PAGES = 3
local root, panel, pages, pageText, goldText, statusText, tabButtons = nil, nil, nil, nil, nil, nil, {}
local cards, owned = {}, {}
local options
shop.bought = nil -- the item bought in this run, if any

local function setOpen(open)
  if panel == nil or panel.activeSelf == open then return end
  panel:SetActive(open)
  if options.onOpen then options.onOpen(open) end
  print("demo shop " .. (open and "opened" or "closed"))
end

local function showCards()
  for i, entry in ipairs(shop.ITEMS) do
    local card = cards[i]
    if card then
      local worn = options.skin() == entry.item
      card.price.text = worn and "使用中" or (owned[entry.item] and "已拥有 · 点击装备" or ("金币 " .. entry.price))
    end
  end
end

function shop.build(o)
  options = o
  root = LCC.LoadAsset("prefab/shop")
  root.node:SetParent(SceneObject.Find("Canvas").node, false)
  local rect = root.rectNode
  rect.anchorMin, rect.anchorMax = Vector2(0, 0), Vector2(1, 1)
  rect.sizeDelta, rect.anchoredPosition = Vector2(0, 0), Vector2(0, 0)
  util.relayout(root.node)
  panel = root.node:Find("panel").gameObject
  for n, entry in ipairs(shop.ITEMS) do
    local i = n - 1
    local node = root.node:Find(string.format("panel/view/content/page%d/item%d", math.floor(i / 2), i))
    if node ~= nil then
      local sprite = LCC.LoadSpriteNoIns("ui/shop", "item" .. i)
      if sprite ~= nil then node.gameObject:GetComponent("Image").sprite = sprite end
      node:Find("name").gameObject:GetComponent("Text").text = entry.name
      cards[n] = { price = node:Find("price").gameObject:GetComponent("Text") }
      node.gameObject:GetComponent("Button").onClick:AddListener(function() shop.buy(entry.item) end)
    end
  end
  goldText = root.node:Find("panel/gold").gameObject:GetComponent("Text")
  statusText = root.node:Find("panel/status").gameObject:GetComponent("Text")
  pageText = root.node:Find("panel/page").gameObject:GetComponent("Text")
  pages = root.node:Find("panel/view").gameObject:GetComponent("PageView")
  pages.OnPageChanged = function(index)
    local i = tonumber(index) + 1
    pageText.text = string.format("%d / %d", i, PAGES)
    print(string.format("demo shop page %d of %d", i, PAGES))
  end
  -- UIbottomMove shows the image of the tab that is on in place of its button (its state is the
  -- tab's index in its lists: 0 the battle, 1 the shop); these listeners set it and show or hide the
  -- shop.
  local bar = root.node:Find("tabs").gameObject:GetComponent("UIbottomMove")
  local tabs = { battle = { open = false, state = 0 }, shop = { open = true, state = 1 } }
  for name, tab in pairs(tabs) do
    local button = root.node:Find("tabs/" .. name).gameObject:GetComponent("Button")
    tabButtons[name] = button
    button.onClick:AddListener(function()
      bar.state = tab.state
      bar:OnShow()
      setOpen(tab.open)
    end)
  end
  showCards()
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

-- Opening and closing go through the tabs, as a player's taps do, so the tab bar shows the screen.
function shop.open()
  if tabButtons.shop then tabButtons.shop.onClick:Invoke() end
end
function shop.close()
  if tabButtons.battle then tabButtons.battle.onClick:Invoke() end
end

local function status(text)
  if statusText then statusText.text = text end
  print("demo shop says: " .. text)
end

function shop.priceOf(item)
  for _, e in ipairs(shop.ITEMS) do
    if e.item == item then return e.price, e.name end
  end
end

-- A card tapped: a skin owned is worn at once; else the server is asked to sell it.
function shop.buy(item)
  if owned[item] then
    options.send({ Opcode = 7, item = item })
    return
  end
  local price, name = shop.priceOf(item)
  status(string.format("购买%s中……", name))
  options.send({ Opcode = 6, item = item })
end

function shop.setGold(gold)
  if goldText then goldText.text = "金币 " .. tostring(gold) end
end

-- The server's answers about the shop.
function shop.onMessage(msg)
  if msg.Opcode == 101 then
    for _, item in ipairs(msg.bought or {}) do owned[item] = true end
  elseif msg.Opcode == 106 then
    for _, item in ipairs(msg.bought or {}) do owned[item] = true end
    local _, name = shop.priceOf(msg.item)
    if msg.price > 0 then
      shop.bought = msg.item
      status(string.format("已购买%s，花费 %d 金币", name, msg.price))
    end
    options.send({ Opcode = 7, item = msg.item })
  elseif msg.Opcode == 196 then
    local _, name = shop.priceOf(msg.item or "")
    if msg.price then
      status(string.format("金币不足：%s要 %d 金币，你有 %d", name or msg.item, msg.price, msg.gold))
    else
      status(tostring(msg.error))
    end
  elseif msg.Opcode == 107 then
    options.wear(msg.skin)
    PlayerPrefs.SetString("demo.skin", msg.skin)
    PlayerPrefs.Save()
    local _, name = shop.priceOf(msg.skin)
    if name then status("已装备" .. name) end
  end
  showCards()
end

function shop.quit()
  if root ~= nil then Object.Destroy(root) end
  root, panel, pages, pageText, goldText, statusText, tabButtons, cards = nil, nil, nil, nil, nil, nil, {}, {}
end

return shop
