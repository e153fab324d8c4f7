// Level templates (bullets, bullet groups, maps and their databases, behind `shoal export-level`):
// building the records from a template document, nested records included, then their JSON, which
// must always read back.
#include <rapidjson/document.h>

#include <cstdlib>

#include "editors/EditorComponents.h"
#include "editors/LevelData.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "engine/scene/SceneObject.h"
#include "fuzz/FuzzSupport.h"

using shoal::fuzz::MustBeJson;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto app = shoal::fuzz::MakeApp();
  engine::App::Scope scope(*app);
  shoal::RegisterEditorComponents(app->Get<engine::ComponentRegistry>());
  engine::SceneObject* holder = app->scene().CreateObject("holder");
  holder->SetActive(false);
  try {
    engine::SceneFormat::Instantiate(*app, shoal::fuzz::Text(data, size), holder->node(), "fuzz");
  } catch (const engine::SceneFormatError&) {
    return 0;
  }
  for (engine::SceneObject* o : app->scene().objects()) {
    for (auto* b : o->GetComponents<shoal::EditorBullet>()) MustBeJson(b->GetJson());
    for (auto* g : o->GetComponents<shoal::EditorBulletGroup>()) MustBeJson(g->GetJson());
    for (auto* m : o->GetComponents<shoal::EditorMap>()) MustBeJson(m->GetJson());
  }
  return 0;
}
