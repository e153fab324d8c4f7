// The hot update's LCC operations as scripts call them.
#include <gtest/gtest.h>

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "hotupdate/CheckResource.h"
#include "lua/LuaEnv.h"
#include "scriptapi/LCC_HotUpdate_lua.h"
#include "tests/support/LuaFixture.h"

namespace shoal {
namespace {

using HotUpdateLCCScript = test::LCCScriptTest<&BindLCC_HotUpdate>;

TEST_F(HotUpdateLCCScript, VersionPreviewAndTheEndOfADownloadBatch) {
  // The static state is filled in by hand, which lets the operations run without a hot update in
  // progress.
  auto& s = CheckResource::statics();
  s.LocalResVer = "1.0.7";
  auto* text = app->scene().CreateObject("text")->AddComponent<engine::Text>();
  auto* bar = app->scene().CreateObject("bar")->AddComponent<engine::Slider>();
  s.text_Debug = text;
  s.bar = bar;
  s.needserverfilesize = 100;
  EXPECT_EQ(Run(R"(
    assert(LCC.GetLocalResVer() == "1.0.7")
    assert(LCC.IsPreviewMode() == false)
    LCC.LoadServerComp()
  )"),
            "");
  // Ending the batch writes the "loading files" text, fills the bar to 1 and clears the pending
  // size from 100 to 0.
  EXPECT_EQ(text->text(), "加载文件");
  EXPECT_FLOAT_EQ(bar->value(), 1.0f);
  EXPECT_EQ(s.needserverfilesize, 0);
  // The query depends on a started update, so here it has to raise an error and not return an
  // empty answer.
  std::string err = Run("LCC.GetGameServer()");
  EXPECT_NE(err.find("has not started"), std::string::npos) << err;
}

}  // namespace
}  // namespace shoal
