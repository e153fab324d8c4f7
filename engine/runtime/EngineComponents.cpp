// The engine's own components and their document fields: the one list of every engine module that
// puts components in scene documents.
#include <functional>
#include <stdexcept>

#include "engine/anim/Animation.h"
#include "engine/anim/SkeletonComponents.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/nav/Pathfinder.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/SceneFormatRenderTextures.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/EngineComponents.h"
#include "engine/scene/SceneFormat.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/VirtualJoystick.h"
#include "engine/web/WebPanel.h"

namespace engine {

namespace {
// The three graphic types share these two members of their base, Graphic. G appears nowhere in the
// parameters, so a caller has to spell it out, as in GraphicFields<Text>(...). The chain is
// returned so that the caller can go on adding the type's own fields.
template <class G>
ComponentType& GraphicFields(ComponentType& t) {
  return t.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}
// Does the same for the members that Button, Toggle, Slider and InputField take from Selectable.
ComponentType& SelectableFields(ComponentType& t) {
  return t.Field("interactable", &Selectable::interactable)
      .Field("targetGraphic", &Selectable::targetGraphic);
}
}  // namespace

// Each Register call returns the type's description, and the calls chained on it fill it in: Field
// for a member that can be read and written directly, Property for a getter and setter pair where
// a value needs checking, converting or a setter call, and CopyAlso for what has to be copied
// between components but has no field of its own. The quoted strings are the names that scene
// documents use, so changing one changes which documents still load.
void RegisterEngineComponents(ComponentRegistry& r) {
  r.Register<Canvas>("Canvas")
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("worldCamera", &Canvas::worldCamera);
  // Setters refuse bad sizes and matches; the document loader adds the document and field to the error.
  r.Register<CanvasScaler>("CanvasScaler")
      .Property<CanvasScaler, int32_t>(
          "uiScaleMode", [](const CanvasScaler& c) { return static_cast<int32_t>(c.uiScaleMode); },
          [](CanvasScaler& c, int32_t v) {
            // A cast from int32_t to the enum would accept a number outside its values, so the
            // range is tested first: 0 and 1 pass, while -1 or 2 throws before the component is
            // touched.
            if (v < 0 || v > 1)
              throw std::invalid_argument("must be 0 (constant pixel size) or 1 (scale with screen size)");
            c.SetScaleMode(static_cast<CanvasScaler::ScaleMode>(v));
          })
      .Property<CanvasScaler, float>(
          "scaleFactor", [](const CanvasScaler& c) { return c.scaleFactor(); },
          [](CanvasScaler& c, float v) { c.SetScaleFactor(v); })
      .Property<CanvasScaler, Vector2>(
          "referenceResolution", [](const CanvasScaler& c) { return c.referenceResolution(); },
          [](CanvasScaler& c, Vector2 v) { c.SetReferenceResolution(v); })
      .Property<CanvasScaler, float>(
          "matchWidthOrHeight", [](const CanvasScaler& c) { return c.matchWidthOrHeight(); },
          [](CanvasScaler& c, float v) { c.SetMatchWidthOrHeight(v); });

  // The string goes through SetText instead of a member pointer, so a document sets it by the same
  // path as code does. The other entries are plain members.
  GraphicFields<Text>(r.Register<Text>("Text"))
      .Property<Text, std::string>(
          "text", [](const Text& t) { return t.text(); },
          [](Text& t, std::string v) { t.SetText(std::move(v)); })
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("richText", &Text::richText)
      .Field("font", &Text::font)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("horizontalOverflow", &Text::horizontalOverflow)
      .Field("verticalOverflow", &Text::verticalOverflow);
  // The sprite is not among the document fields here, so without the CopyAlso step a copied Image
  // would not receive it through this list.
  GraphicFields<Image>(r.Register<Image>("Image"))
      .Field("preserveAspect", &Image::preserveAspect)
      .Field("fillAmount", &Image::fillAmount)
      .Field("type", &Image::type)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillCenter", &Image::fillCenter)
      .CopyAlso<Image>([](Image& dst, const Image& src) { dst.sprite = src.sprite; });
  // A Rect travels as a Vector4 in the order x, y, width, height. The getter and the setter must
  // keep the same order, or a value that is read and written back would change.
  GraphicFields<RawImage>(r.Register<RawImage>("RawImage"))
      .Property<RawImage, Vector4>(
          "uvRect",
          [](const RawImage& i) { return Vector4(i.uvRect.x, i.uvRect.y, i.uvRect.width, i.uvRect.height); },
          [](RawImage& i, Vector4 v) {
            // z is the width and w the height, not a second corner: (0.5, 0, 0.5, 1) is a
            // rectangle that starts at x 0.5 and is 0.5 wide and 1 high.
            i.uvRect = Rect{v.x, v.y, v.z, v.w};
          })
      .CopyAlso<RawImage>([](RawImage& dst, const RawImage& src) { dst.texture = src.texture; });
  // Has no fields, but still has to be registered for documents to be able to name it.
  r.Register<RectMask2D>("RectMask2D");
  r.Register<Mask>("Mask").Field("showMaskGraphic", &Mask::showMaskGraphic);

  SelectableFields(r.Register<Button>("Button"));
  // isOn is read and written through methods, so it needs a Property where the members above it
  // are plain fields.
  SelectableFields(r.Register<Toggle>("Toggle"))
      .Property<Toggle, bool>(
          "isOn", [](const Toggle& t) { return t.isOn(); },
          [](Toggle& t, bool v) { t.SetIsOnWithoutNotify(v); });
  // One Vector2 carries both limits, the minimum in x and the maximum in y, so a document's (0,
  // 10) becomes SetRange(0, 10) in a single call and the two limits are never set one at a time.
  SelectableFields(r.Register<Slider>("Slider"))
      .Property<Slider, Vector2>(
          "range", [](const Slider& s) { return Vector2(s.minValue(), s.maxValue()); },
          [](Slider& s, Vector2 v) { s.SetRange(v.x, v.y); })
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Field("fillRect", &Slider::fillRect)
      .Property<Slider, float>(
          "value", [](const Slider& s) { return s.value(); },
          [](Slider& s, float v) { s.SetValueWithoutNotify(v); });
  SelectableFields(r.Register<InputField>("InputField"))
      .Field("characterLimit", &InputField::characterLimit)
      .Field("textComponent", &InputField::textComponent)
      .Property<InputField, std::string>(
          "text", [](const InputField& f) { return f.text(); },
          [](InputField& f, std::string v) { f.SetText(std::move(v)); });
  r.Register<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical);

  // The texture offset sits inside the material, where a pointer to a member of SpriteRenderer
  // cannot reach it, hence the Property.
  r.Register<SpriteRenderer>("SpriteRenderer")
      .Field("color", &SpriteRenderer::color)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY)
      .Field("pixelsPerUnit", &SpriteRenderer::pixelsPerUnit)
      .Property<SpriteRenderer, Vector2>(
          "mainTextureOffset", [](const SpriteRenderer& s) { return s.material.mainTextureOffset; },
          [](SpriteRenderer& s, Vector2 v) { s.material.mainTextureOffset = v; })
      .CopyAlso<SpriteRenderer>([](SpriteRenderer& dst, const SpriteRenderer& src) {
        dst.sprite = src.sprite;
        // Assigns the material's texture alone and leaves the rest of the target's material as it
        // is; the offset has its own Property above.
        dst.material.mainTexture = src.material.mainTexture;
      });

  r.Register<Camera>("Camera")
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Property<Camera, int32_t>(
          "clearFlags", [](const Camera& c) { return static_cast<int32_t>(c.clearFlags); },
          [](Camera& c, int32_t v) {
            // Counts from 1, unlike uiScaleMode above: 0 is refused here, and so is 5. The check
            // comes before the cast, so a refused value leaves the camera's flags unchanged.
            if (v < 1 || v > 4)
              throw std::invalid_argument("must be 1 to 4 (skybox, colour, depth, nothing)");
            c.clearFlags = static_cast<CameraClearFlags>(v);
          })
      .Field("targetTexture", &Camera::targetTexture)
      .Property<Camera, Vector4>(
          "rect", [](const Camera& c) { return Vector4(c.rect.x, c.rect.y, c.rect.width, c.rect.height); },
          [](Camera& c, Vector4 v) {
            // The order is x, y, width, height in viewport units, so (0.5, 0, 0.5, 1) is the right
            // half of the screen.
            c.rect = {v.x, v.y, v.z, v.w};
          });
  // activated and visible go through their setters, while the four entries before them are written
  // directly.
  r.Register<VirtualJoystick>("VirtualJoystick")
      .Field("touchArea", &VirtualJoystick::touchArea)
      .Field("knob", &VirtualJoystick::knob)
      .Field("radius", &VirtualJoystick::radius)
      .Field("deadZone", &VirtualJoystick::deadZone)
      .Property<VirtualJoystick, bool>(
          "activated", [](const VirtualJoystick& j) { return j.activated(); },
          [](VirtualJoystick& j, bool v) { j.SetActivated(v); })
      .Property<VirtualJoystick, bool>(
          "visible", [](const VirtualJoystick& j) { return j.visible(); },
          [](VirtualJoystick& j, bool v) { j.SetVisible(v); });
  // center and isTrigger belong to the base Collider and are listed again for each of the three
  // collider shapes. A new field of the base has to be added to all three.
  r.Register<BoxCollider>("BoxCollider")
      .Field("center", &Collider::center)
      .Field("isTrigger", &Collider::isTrigger)
      .Field("size", &BoxCollider::size);
  r.Register<SphereCollider>("SphereCollider")
      .Field("center", &Collider::center)
      .Field("isTrigger", &Collider::isTrigger)
      .Field("radius", &SphereCollider::radius);
  r.Register<CapsuleCollider>("CapsuleCollider")
      .Field("center", &Collider::center)
      .Field("isTrigger", &Collider::isTrigger)
      .Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction);
  r.Register<Rigidbody>("Rigidbody")
      .Field("mass", &Rigidbody::mass)
      .Field("isKinematic", &Rigidbody::isKinematic)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("velocity", &Rigidbody::velocity);

  // These modules add their own components to the same registry, so their types become available
  // to documents together with the ones above.
  RegisterAudioComponents(r);
  RegisterNavComponents(r);
  RegisterWebComponents(r);
  RegisterSkeletonComponents(r);
  RegisterAnimationComponents(r);
}

// Runs inside the App constructor, after the tasks and the scene have been made, so it may use the
// app's state but must not expect a frame to have run.
void InstallEngineModules(App& app) {
  auto registry = std::make_unique<ComponentRegistry>();
  RegisterEngineComponents(*registry);
  // Hands over a factory instead of one object: each call makes a fresh DocumentRenderTextures
  // that the caller owns.
  registry->SetDocumentTextures([] { return std::make_unique<DocumentRenderTextures>(); });
  // The move leaves the local pointer null, so everything that is to be registered through it has
  // to come before this line.
  app.Set(std::move(registry));
  // Paths is looked up when a file is read, not now, so the reader uses whatever package the app
  // has at that moment. It holds the app by reference and must not be called once the app is gone.
  app.Get<ScenePackage>().read = [&app](std::string_view path, std::string* why, size_t maxBytes) {
    return app.Get<Paths>().package().ReadAll(path, why, maxBytes);
  };
}

}  // namespace engine
