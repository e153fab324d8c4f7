// Path-editing scenes (the designers' documents behind `shoal export-paths`): building the path
// objects, waypoint references and editor components, then the three export texts and the viewer's
// record, in memory. Whatever the document, an export either fails with an error or yields JSON that
// reads back.
#include <rapidjson/document.h>

#include <cstdlib>
#include <exception>

#include "editors/EditorComponents.h"
#include "editors/PathEditor.h"
#include "editors/PathShowEditor.h"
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
  try {
    engine::SceneFormat::LoadScene(*app, shoal::fuzz::Text(data, size), "fuzz");
  } catch (const engine::SceneFormatError&) {
    return 0;
  }
  for (engine::SceneObject* o : app->scene().objects()) {
    if (auto* e = o->GetComponent<shoal::PathAllJsonExport>()) {
      try {
        MustBeJson(e->AllJsonText());
      } catch (const std::exception&) {
      }
      try {
        (void)e->LuaText();
      } catch (const std::exception&) {
      }
    }
    if (auto* p = o->GetComponent<shoal::PathEdiorInfo>()) {
      try {
        MustBeJson(p->GetPathJson());
      } catch (const std::exception&) {
      }
    }
    if (auto* v = o->GetComponent<shoal::PathShowEditor>()) {
      try {
        (void)v->BuildRecord();
      } catch (const std::exception&) {
      }
    }
  }
  return 0;
}
