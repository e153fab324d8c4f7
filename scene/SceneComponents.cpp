/*
 * Fills the scene format's registry, tying each component's type name to its C++ class and to the
 * fields a scene document can set. State that components work out or receive at run time, such as
 * measured sizes, page positions and script callbacks, is not listed. The name strings are part of
 * the document format, so renaming one cuts off the scenes that use it.
 */
#include "scene/SceneComponents.h"

#include "engine/render/Camera.h"
#include "engine/scene/SceneFormatRegistry.h"
#include "scene/PagedViews.h"
#include "scene/SceneBehaviours.h"
#include "scene/TouchControls.h"
#include "scene/VelaUtils.h"
#include "scene/bulletcontrol.h"

namespace shoal {

using engine::Vector3;

void RegisterSceneComponents(engine::ComponentRegistry& r) {
  r.Register<VelaUtilBehaviour>("VelaUtilBehaviour");

  r.Register<ButtonTriggerListener>("ButtonTriggerListener")
      .Field("pressDurationTime", &ButtonTriggerListener::pressDurationTime)
      .Field("responseOnceByPress", &ButtonTriggerListener::responseOnceByPress)
      .Field("doubleClickIntervalTime", &ButtonTriggerListener::doubleClickIntervalTime);
  r.Register<JoyMonoBehavior>("JoyMonoBehavior").Field("DirRect", &JoyMonoBehavior::DirRect);
  r.Register<UIBtnScaleEffect>("UIBtnScaleEffect").Field("_downScale", &UIBtnScaleEffect::_downScale);

  // Only the tuning values are listed; the callbacks are assigned by scripts and the page
  // positions are computed from the content.
  r.Register<PageView>("PageView")
      .Field("smooting", &PageView::smooting)
      .Field("sensitivity", &PageView::sensitivity)
      .Field("clickSpeed", &PageView::clickSpeed);
  r.Register<UItestVW>("UItestVW")
      .Field("target", &UItestVW::target)
      .Field("left_btn", &UItestVW::left_btn)
      .Field("right_btn", &UItestVW::right_btn)
      .Field("dis", &UItestVW::dis)
      .Field("dis02", &UItestVW::dis02);
  // The state field is not listed, so it starts at its default of 3.
  r.Register<UIbottomMove>("UIbottomMove")
      .Field("buttons", &UIbottomMove::buttons)
      .Field("images", &UIbottomMove::images);

  r.Register<follow>("follow").Field("follower", &follow::follower);
  // Render textures by name ({"renderTexture": "..."}); clones share them.
  r.Register<spriteshadow>("spriteshadow").Field("t", &spriteshadow::t);
  // The field q is a quaternion in memory but three Euler angles in the document, converted in
  // both directions. The results of Start (tt, nameSplit and name) are left out.
  r.Register<spriteshadowEnemy>("spriteshadowEnemy")
      .Field("showTex", &spriteshadowEnemy::showTex)
      .Field("ca", &spriteshadowEnemy::ca)
      .Field("g1", &spriteshadowEnemy::g1)
      .Property<spriteshadowEnemy, Vector3>(
          "q", [](const spriteshadowEnemy& s) { return engine::EulerFromQuaternion(s.q); },
          [](spriteshadowEnemy& s, Vector3 euler) { s.q = engine::QuaternionFromEuler(euler); });
  r.Register<BackgroundScroller>("BackgroundScroller")
      .Field("scrollVelocity", &BackgroundScroller::scrollVelocity);
  r.Register<bulletcontrol>("bulletcontrol")
      .Field("speed", &bulletcontrol::speed)
      .Field("ExitTime", &bulletcontrol::ExitTime)
      .Field("pass", &bulletcontrol::pass);
  // X, Y and Z are absent because Start overwrites them with the measured offset when a target is
  // set.
  r.Register<GameCameraCtrl>("GameCameraCtrl")
      .Field("frozeX", &GameCameraCtrl::frozeX)
      .Field("Target", &GameCameraCtrl::Target);
  r.Register<Rotate>("Rotate");
  r.Register<FPSDisplay>("FPSDisplay");
  // The full width and height come from the fill element itself, so a document gives only the
  // fraction and the element.
  r.Register<ProgressBar>("ProgressBar")
      .Field("value", &ProgressBar::value)
      .Field("loading", &ProgressBar::loading);
  r.Register<UICompatibility>("UICompatibility");
  r.Register<Ball>("Ball");
  r.Register<TestBehaviour>("test");
}

}  // namespace shoal
