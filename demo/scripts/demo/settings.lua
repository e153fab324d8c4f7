-- The settings panel: music and effect volume sliders and the vibration switch, on the shell's sound
-- and vibration services, which keep the choices in the preferences ("MusicVolmue", "EffectVolmue",
-- "VibrateSwitch"), so they hold at the next start. Opened from the top bar's "设置"; the battle
-- takes no input while it is open.
local util = require "demo.util"

local settings = {}

local root, music, effect, vibrate, vibrateText
local options

local function showVibrate(on)
  if vibrateText then vibrateText.text = on and "震动：开" or "震动：关" end
end

function settings.build(o)
  options = o
  root = LCC.LoadAsset("prefab/settings")
  root.node:SetParent(SceneObject.Find("Canvas").node, false)
  local rect = root.rectNode
  rect.anchorMin, rect.anchorMax = Vector2(0, 0), Vector2(1, 1)
  rect.sizeDelta, rect.anchoredPosition = Vector2(0, 0), Vector2(0, 0)
  util.relayout(root.node)
  root.node:Find("panel").gameObject:GetComponent("Image").sprite = LCC.LoadSpriteNoIns("ui/hud", "panel")
  music = root.node:Find("panel/music").gameObject:GetComponent("Slider")
  effect = root.node:Find("panel/effect").gameObject:GetComponent("Slider")
  vibrate = root.node:Find("panel/vibrate").gameObject:GetComponent("Toggle")
  vibrateText = root.node:Find("panel/vibrate/label").gameObject:GetComponent("Text")
  -- The stored choices, as the sound manager read them at its start.
  local sound = SoundManager.Instance
  if sound then
    music:SetValueWithoutNotify(sound:GetMusicVomlue())
    effect:SetValueWithoutNotify(sound:GetEffectVolmue())
  end
  vibrate:SetIsOnWithoutNotify(LCC.GetVibrateSwitch())
  showVibrate(vibrate.isOn)
  music.onValueChanged:AddListener(function(v)
    LCC.SetMusicVolume(v)
    print(string.format("demo settings: music volume %.2f", v))
  end)
  effect.onValueChanged:AddListener(function(v)
    LCC.SetEffectVolume(v)
    print(string.format("demo settings: effect volume %.2f", v))
  end)
  vibrate.onValueChanged:AddListener(function(on)
    LCC.SetVibrateSwitch(on)
    showVibrate(on)
    print("demo settings: vibration " .. (on and "on" or "off"))
  end)
  root.node:Find("panel/close").gameObject:GetComponent("Button").onClick:AddListener(function() settings.close() end)
  return root
end

function settings.isOpen() return root ~= nil and root.activeSelf end

function settings.open()
  if root == nil or root.activeSelf then return end
  root:SetActive(true)
  options.onOpen(true)
  print("demo settings opened")
end

function settings.close()
  if root == nil or not root.activeSelf then return end
  root:SetActive(false)
  options.onOpen(false)
  print("demo settings closed")
end

-- The scripted session moves the controls as a player's fingers would.
function settings.set(musicVolume, effectVolume, vibration)
  if root == nil then return end
  music.value, effect.value, vibrate.isOn = musicVolume, effectVolume, vibration
end

function settings.quit()
  if root ~= nil then Object.Destroy(root) end
  root = nil
end

return settings
