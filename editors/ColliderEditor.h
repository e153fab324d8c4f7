#pragma once
// The measuring scene's component for sizing stage-monster colliders: shows a monster sprite picked
// by folder name, lets the designer drag a rectangle over it with the pointer, draws the rectangle in
// green and shows its width and height ("宽：1.5高：2").
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

namespace engine {
class Text;
class InputField;
class SpriteRenderer;
class Button;
}  // namespace engine

namespace shoal {

// How the rectangle's lines are drawn: unlit vertex colours, alpha-blended (source alpha, one minus
// source alpha), no culling, no depth writes; neither shown in the hierarchy nor saved.
struct LineMaterial {
  std::string shader = "Hidden/Internal-Colored";
  bool alphaBlend = true;
  bool cull = false;
  bool depthWrite = false;
  bool hideAndDontSave = true;
};

class ColliderEditor : public engine::Component {
 public:
  const char* TypeName() const override { return "ColliderEditor"; }

  engine::Ref<engine::Text> ShowText;
  engine::Ref<engine::InputField> inputField;
  engine::Ref<engine::SpriteRenderer> spRender;
  std::vector<engine::Vector3> PointList;
  std::optional<LineMaterial> lineMaterial;
  // The scene's button that loads the sprite (LoadSprite is bound to its click at creation).
  engine::Ref<engine::Button> loadButton;

  static constexpr const char* kSearchRoot = "Assets/Texture/StageMonster/";

  // Loads the first .png below Assets/Texture/StageMonster/<input text> of the project folder, read
  // straight from the file, and shows it (100 pixels a unit); on failure the previous sprite stays
  // and the reason is logged.
  void LoadSprite();
  // The first .png below that folder in the order the file system lists them, subfolders included;
  // throws std::runtime_error naming the folder when it does not exist or holds none.
  static std::filesystem::path FindSpriteFile(const std::filesystem::path& project, const std::string& folder);
  // Its resource path ("Texture/StageMonster/boss/a").
  static std::string FindSpritePath(const std::filesystem::path& project, const std::string& folder);
  // The last reading ("宽：2高：3.5"), empty before the first; Ctrl+C copies it to the clipboard.
  const std::string& lastReading() const { return m_LastReading; }

  void Awake() override;
  void Start() override;
  void Update() override;
  // After the scene is drawn: the green rectangle, when two points are set.
  void OnRenderObject();
  void LateUpdate() override { OnRenderObject(); }

  // The size text for two points: "宽：" |dx| "高：" |dy|, each in the float's default text form.
  static std::string SizeText(const engine::Vector3& p0, const engine::Vector3& p1);
  static std::string FloatText(float v);

 private:
  std::string m_LastReading;
};

}  // namespace shoal
