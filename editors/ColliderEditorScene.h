#pragma once
// The measuring scene that `shoal edit-colliders` opens (a scene document, docs/scene-format.md): a
// main camera over a collider board at z = 0 under the monster's sprite, and a panel with the folder
// field, the Load button and the reading. 1000x800 pixels at 100 pixels a unit, so a sprite shows at its
// own pixel size: world (x, y) is screen (500 + 100 x, 400 + 100 y).
namespace shoal {

inline constexpr const char* kColliderEditorScene = R"({
 "version": 1,
 "name": "ColliderEditor",
 "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
   "components": [{"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 4, "clearFlags": 2,
                                                "backgroundColor": [0.22, 0.24, 0.28, 1]}}]},
  {"name": "Board", "components": [{"type": "BoxCollider", "fields": {"size": [400, 400, 0.01]}}]},
  {"name": "Monster", "components": [{"type": "SpriteRenderer"}]},
  {"name": "GameManager"},
  {"name": "Canvas", "rect": true, "components": [{"type": "Canvas"}], "children": [
   {"name": "Panel", "rect": true, "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
    "anchoredPosition": [10, -10], "size": [330, 168],
    "components": [{"type": "Image", "fields": {"color": [0.12, 0.13, 0.16, 0.92]}}], "children": [
     {"name": "Title", "rect": true, "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
      "anchoredPosition": [12, -8], "size": [306, 24],
      "components": [{"type": "Text", "fields": {"text": "Collider editor", "fontSize": 18, "color": [0.9, 0.92, 0.95, 1], "raycastTarget": false}}]},
     {"name": "Folder", "rect": true, "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
      "anchoredPosition": [12, -38], "size": [214, 30],
      "components": [{"type": "Image", "fields": {"color": [0.05, 0.06, 0.08, 1]}},
                     {"type": "InputField", "fields": {"characterLimit": 64, "textComponent": {"ref": "Canvas/Panel/Folder/Text"}}}],
      "children": [
       {"name": "Text", "rect": true, "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-12, 0],
        "components": [{"type": "Text", "fields": {"fontSize": 15, "alignment": 3, "color": [0.9, 0.92, 0.95, 1], "raycastTarget": false}}]}]},
     {"name": "Load", "rect": true, "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
      "anchoredPosition": [234, -38], "size": [84, 30],
      "components": [{"type": "Image", "fields": {"color": [0.25, 0.3, 0.38, 1]}}, {"type": "Button"}],
      "children": [
       {"name": "Label", "rect": true, "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0],
        "components": [{"type": "Text", "fields": {"text": "Load", "fontSize": 15, "alignment": 4, "color": [0.9, 0.92, 0.95, 1], "raycastTarget": false}}]}]},
     {"name": "Size", "rect": true, "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
      "anchoredPosition": [12, -76], "size": [306, 28],
      "components": [{"type": "Text", "fields": {"text": "", "fontSize": 20, "alignment": 3, "color": [0.4, 1, 0.45, 1], "raycastTarget": false}}]},
     {"name": "Hint", "rect": true, "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
      "anchoredPosition": [12, -108], "size": [306, 54],
      "components": [{"type": "Text", "fields": {"text": "A folder below Assets/Texture/StageMonster/, then Load.\nDrag over the picture to measure; Ctrl+C copies.", "fontSize": 12, "color": [0.7, 0.74, 0.8, 1], "raycastTarget": false}}]}
    ]}
  ]},
  {"name": "ColliderEditor", "components": [{"type": "ColliderEditor", "fields": {
    "ShowText": {"ref": "Canvas/Panel/Size"}, "inputField": {"ref": "Canvas/Panel/Folder"},
    "spRender": {"ref": "Monster"}, "loadButton": {"ref": "Canvas/Panel/Load"}}}]}
 ]
}
)";

}  // namespace shoal
