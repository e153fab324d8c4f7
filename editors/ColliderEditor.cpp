#include "editors/ColliderEditor.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/AppFacade.h"
#include "editors/PathEditor.h"
#include "engine/assets/Sprite.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Gizmos.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "resources/ResourceManager.h"
#include "scriptapi/LCC.h"

namespace fs = std::filesystem;

namespace shoal {

void ColliderEditor::Awake() {
  if (!loadButton) return;
  engine::Ref<ColliderEditor> self(this);
  loadButton->onClick.AddListener([self] {
    if (ColliderEditor* e = self.get()) e->LoadSprite();
  });
}

void ColliderEditor::Start() {
  try {
    AppFacade::Instance().AddManager<ResourceManager>("ResourceManager");
    ResourceManager* rm = AppFacade::Instance().GetManager<ResourceManager>("ResourceManager");
    rm->Initialize("datas", [] { engine::LogInfo("Initialize OK!!!"); });
  } catch (const std::exception& e) {
    engine::LogError(std::string("ColliderEditor: ") + e.what());
  }
}

std::string ColliderEditor::FindSpritePath(const fs::path& project, const std::string& folder) {
  const std::string relative = std::string(kSearchRoot) + folder;
  const fs::path dir = project / relative;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error("ColliderEditor: no folder " + dir.string());
  // The first .png in the order the file system lists them, subfolders included.
  std::string found;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".png") {
      found = relative + "/" + fs::relative(it->path(), dir, ec).generic_string();
      break;
    }
  }
  if (ec) throw std::runtime_error("ColliderEditor: " + dir.string() + ": " + ec.message());
  if (found.empty()) throw std::runtime_error("ColliderEditor: no .png file below " + dir.string());
  // Assets/Texture/StageMonster/boss/a.png -> Texture/StageMonster/boss/a
  std::string path = found.substr(std::string(kSearchRoot).size());
  for (char& c : path)
    if (c == '\\') c = '/';
  if (size_t png = path.rfind(".png"); png != std::string::npos) path.erase(png, 4);
  return "Texture/StageMonster/" + path;
}

void ColliderEditor::LoadSprite() {
  try {
    const std::string folder = inputField ? inputField->text() : std::string();
    std::string path = FindSpritePath(EditorFolders::Current().projectPath, folder);
    std::shared_ptr<engine::Sprite> sprite = LCC::LoadSpriteNoIns(path);
    if (!sprite) throw std::runtime_error("ColliderEditor: the sprite " + path + " did not load");
    if (spRender) spRender->sprite = std::move(sprite);
  } catch (const std::exception& e) {
    engine::LogError(e.what());
  }
}

void ColliderEditor::Update() {
  engine::Input& input = engine::Input::Current();
  auto hit = [&input](engine::Vector3& point) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return false;
    engine::Vector2 m = input.mousePosition();
    engine::RaycastHit h;
    if (!engine::Physics::Raycast(camera->ScreenPointToRay({m.x, m.y, 0}), h)) return false;
    point = h.point;
    return true;
  };
  engine::Vector3 p;
  if (input.GetMouseButtonDown(0) && hit(p)) {
    if (PointList.size() > 1) PointList.clear();
    PointList.push_back(p);
  }
  if (input.GetMouseButton(0) && hit(p)) {
    if (PointList.size() < 2)
      PointList.push_back(p);
    else
      PointList[1] = p;
  }
  if (PointList.size() == 2 && ShowText) {
    std::string text = SizeText(PointList[0], PointList[1]);
    // Logged as it changes, so a headless run shows the measure too.
    if (text != ShowText->text()) engine::LogInfo("ColliderEditor " + text);
    ShowText->SetText(std::move(text));
  }
}

void ColliderEditor::OnRenderObject() {
  if (PointList.size() != 2) return;
  if (!lineMaterial) lineMaterial = LineMaterial{};
  const engine::Vector3 p0 = PointList[0], p1 = PointList[1];
  engine::Node* n = node();
  auto world = [n](const engine::Vector3& v) { return n ? n->TransformPoint(v) : v; };
  const engine::Vector3 corners[4] = {
      {p0.x, p0.y, p0.z}, {p1.x, p0.y, p0.z}, {p1.x, p1.y, p1.z}, {p0.x, p1.y, p1.z}};
  engine::Gizmos::SetColor(engine::Color::green());
  for (int i = 0; i < 4; ++i) engine::Gizmos::DrawLine(world(corners[i]), world(corners[(i + 1) % 4]));
}

std::string ColliderEditor::FloatText(float v) {
  // Seven significant digits, as floats have always printed in the tools.
  std::string s = fmt::format("{:.7G}", v);
  return s;
}

std::string ColliderEditor::SizeText(const engine::Vector3& p0, const engine::Vector3& p1) {
  return "宽：" + FloatText(std::fabs(p0.x - p1.x)) + "高：" + FloatText(std::fabs(p0.y - p1.y));
}

}  // namespace shoal
