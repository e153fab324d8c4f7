#include "editors/ColliderEditor.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/AppFacade.h"
#include "editors/PathEditor.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/App.h"
#include "engine/io/Bytes.h"
#include "engine/io/File.h"
#include "engine/platform/WindowChrome.h"
#include "engine/ui/EventSystem.h"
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

namespace fs = std::filesystem;

namespace shoal {

void ColliderEditor::Awake() {
  if (!loadButton) return;
  // The listener holds a Ref instead of `this`, so a click after the component is destroyed does
  // nothing.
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

fs::path ColliderEditor::FindSpriteFile(const fs::path& project, const std::string& folder) {
  const fs::path dir = project / (std::string(kSearchRoot) + folder);
  std::error_code ec;
  if (folder.find("..") != std::string::npos)
    throw std::runtime_error("ColliderEditor: the folder name \"" + folder + "\" leaves the texture folder");
  if (!fs::is_directory(dir, ec)) throw std::runtime_error("ColliderEditor: no folder " + dir.string());
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".png") return it->path();
  }
  if (ec) throw std::runtime_error("ColliderEditor: " + dir.string() + ": " + ec.message());
  throw std::runtime_error("ColliderEditor: no .png file below " + dir.string());
}

std::string ColliderEditor::FindSpritePath(const fs::path& project, const std::string& folder) {
  const fs::path file = FindSpriteFile(project, folder);
  std::error_code ec;
  const fs::path root = project / kSearchRoot;
  // Assets/Texture/StageMonster/boss/a.png -> Texture/StageMonster/boss/a
  std::string path = fs::relative(file, root, ec).generic_string();
  for (char& c : path)
    if (c == '\\') c = '/';
  if (size_t png = path.rfind(".png"); png != std::string::npos) path.erase(png, 4);
  return "Texture/StageMonster/" + path;
}

void ColliderEditor::LoadSprite() {
  try {
    const std::string folder = inputField ? inputField->text() : std::string();
    const fs::path& project = EditorFolders::Current().projectPath;
    const fs::path file = FindSpriteFile(project, folder);
    const std::string path = FindSpritePath(project, folder);
    // The picture in the project folder itself, as the designer left it: no bundle is involved.
    engine::Bytes bytes = engine::ReadFileBytes(file);
    if (!bytes) throw std::runtime_error("ColliderEditor: cannot read " + file.string());
    auto texture = std::make_shared<engine::Texture2D>(1, 1, file.stem().string());
    std::string why;
    if (!texture->LoadImage(bytes, &why)) throw std::runtime_error("ColliderEditor: " + file.string() + ": " + why);
    auto sprite = engine::Sprite::Create(texture, path);
    if (spRender) spRender->sprite = std::move(sprite);
    engine::LogInfo(fmt::format("ColliderEditor loaded {} ({}, {}x{} pixels)", path, file.string(),
                                texture->width(), texture->height()));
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
  // Ctrl+C: the last reading to the clipboard.
  // A chord typed quickly reaches a frame or two in pieces: a modifier pressed or released in this frame
  // was held during it.
  auto held = [&input](engine::KeyCode k) { return input.GetKey(k) || input.GetKeyDown(k) || input.GetKeyUp(k); };
  const bool ctrl = held(engine::KeyCode::LeftControl) || held(engine::KeyCode::RightControl);
  if (ctrl && input.GetKeyDown(engine::KeyCode::C)) {
    if (m_LastReading.empty()) {
      engine::LogInfo("ColliderEditor: nothing measured yet to copy");
    } else {
      engine::App::Current()->Get<engine::WindowChrome>().CopyText(m_LastReading);
      engine::LogInfo("ColliderEditor copied " + m_LastReading);
    }
  }
  // A press that began on the interface (the input field, the Load button) is the interface's.
  engine::EventSystem* events = engine::App::Current()->Find<engine::EventSystem>();
  const bool onInterface = events && events->IsPointerOverUI(0);
  engine::Vector3 p;
  if (!onInterface && input.GetMouseButtonDown(0) && hit(p)) {
    if (PointList.size() > 1) PointList.clear();
    PointList.push_back(p);
  }
  // (A press and release within one frame counts as held in that frame too.)
  if (!onInterface && (input.GetMouseButton(0) || input.GetMouseButtonDown(0)) && hit(p)) {
    if (PointList.size() < 2)
      PointList.push_back(p);
    else
      PointList[1] = p;
  }
  if (PointList.size() == 2) m_LastReading = SizeText(PointList[0], PointList[1]);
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
  // Goes round the rectangle with p0 and p1 as opposite corners: (0, 0) and (2, 1) give (0, 0),
  // (2, 0), (2, 1), (0, 1). The lower index pair takes its z from p0, the other from p1.
  const engine::Vector3 corners[4] = {
      {p0.x, p0.y, p0.z}, {p1.x, p0.y, p0.z}, {p1.x, p1.y, p1.z}, {p0.x, p1.y, p1.z}};
  engine::Gizmos::SetColor(engine::Color::green());
  // The modulo closes the outline: the fourth line runs from corner 3 back to corner 0.
  for (int i = 0; i < 4; ++i) engine::Gizmos::DrawLine(world(corners[i]), world(corners[(i + 1) % 4]));
}

// 2 prints as "2", a third as "0.3333333" and 12345678 as "1.234568E+07".
std::string ColliderEditor::FloatText(float v) {
  // Seven significant digits, as floats have always printed in the tools.
  std::string s = fmt::format("{:.7G}", v);
  return s;
}

// Absolute differences make the drag direction irrelevant, and z is ignored: (1, 1) and (2.5, 3)
// give "宽：1.5高：2".
std::string ColliderEditor::SizeText(const engine::Vector3& p0, const engine::Vector3& p1) {
  return "宽：" + FloatText(std::fabs(p0.x - p1.x)) + "高：" + FloatText(std::fabs(p0.y - p1.y));
}

}  // namespace shoal
