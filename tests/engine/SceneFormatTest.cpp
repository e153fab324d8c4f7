// Scene documents and template objects through the component registry.
#include <gtest/gtest.h>

#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneFormat.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "tests/support/AppFixture.h"

using namespace engine;

namespace {

// A shell-like component with references to widgets and objects of its document.
struct Starter : Component {
  // The string must equal the name given to Register in SetUp and the "type" used in the documents
  // below.
  const char* TypeName() const override { return "Starter"; }
  Ref<Text> text_Debug;
  Ref<Slider> bar;
  Ref<SceneObject> obj_go;
  // A plain pointer among the Ref fields, so the tests cover both forms. The document names its
  // target with an extra "component" member.
  Button* btn = nullptr;
  std::vector<Ref<SceneObject>> panels;
  bool allResource = false;
  float speed = 0;
  // What Awake saw: fields are set before any component wakes.
  std::string seenInAwake;
  void Awake() override { seenInAwake = text_Debug ? text_Debug->text() : "<none>"; }
};

// Builds without trouble and fails only when woken, which is the late failure the bad-document
// test needs: by then the objects of the document already exist.
struct Exploding : Component {
  const char* TypeName() const override { return "Exploding"; }
  void Awake() override { throw std::runtime_error("Awake failed on purpose"); }
};

// Two roots, where Start refers into the Canvas tree by paths that begin at a root's name. Load
// has anchors 0 to 1 and size 0, so it takes its parent's full size. Xieyi is inactive yet is
// still a target of references, and the null in "panels" checks that an empty entry keeps its
// place.
constexpr const char* kScene = R"({
  "version": 1, "name": "Start",
  "objects": [
    {"name": "Canvas", "rect": true, "layer": 5, "components": [{"type": "Canvas"}], "children": [
      {"name": "Load", "rect": true, "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0], "children": [
        {"name": "bg", "rect": true, "children": [
          {"name": "bar", "rect": true, "size": [400, 20], "anchoredPosition": [0, -100],
           "components": [{"type": "Image", "fields": {"color": "#FF000080"}}, {"type": "Slider", "fields": {"value": 0.25}}]}
        ]},
        {"name": "status", "rect": true, "components": [{"type": "Text", "fields": {"text": "加载中", "fontSize": 24}}]}
      ]},
      {"name": "Xieyi", "rect": true, "active": false, "children": [
        {"name": "OK", "rect": true, "components": [{"type": "Image"}, {"type": "Button", "fields": {"interactable": false}}]}
      ]}
    ]},
    {"name": "Start", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2], "tag": "Respawn",
     "components": [{"type": "Starter", "fields": {
        "text_Debug": {"ref": "Canvas/Load/status"},
        "bar": {"ref": "Canvas/Load/bg/bar"},
        "obj_go": {"ref": "Canvas/Load"},
        "btn": {"ref": "Canvas/Xieyi/OK", "component": "Button"},
        "panels": [{"ref": "Canvas/Load"}, null, {"ref": "Canvas/Xieyi"}],
        "allResource": true, "speed": 1.5}}]}
  ]})";

// Gives each test an app whose registry knows the two component types above. The documents can
// name them only because of this, while Text, Slider and the other widgets are used without being
// registered here.
class SceneFormatTest : public shoal::test::AppTest {
 protected:
  // The base SetUp has to come first, since the next statement already uses app.
  void SetUp() override {
    AppTest::SetUp();
    // Each Field call ties a JSON key to a member, and the member's type decides which JSON is
    // accepted: a reference object, an array, a boolean or a number. seenInAwake is not
    // registered, so only Awake can fill it.
    app->Get<ComponentRegistry>()
        .Register<Starter>("Starter")
        .Field("text_Debug", &Starter::text_Debug)
        .Field("bar", &Starter::bar)
        .Field("obj_go", &Starter::obj_go)
        .Field("btn", &Starter::btn)
        .Field("panels", &Starter::panels)
        .Field("allResource", &Starter::allResource)
        .Field("speed", &Starter::speed);
    app->Get<ComponentRegistry>().Register<Exploding>("Exploding");
  }
};

TEST_F(SceneFormatTest, BuildsObjectsNodesComponentsAndReferences) {
  // The result holds just the top-level objects, Canvas and Start, hence 2. Nested objects are
  // reached through Find with a path.
  auto roots = SceneFormat::LoadScene(*app, kScene, "start.json", LoadSceneMode::Single);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(app->scene().activeSceneName, "Start");
  SceneObject* start = app->scene().Find("Start");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->tag, "Respawn");
  EXPECT_EQ(start->node()->localPosition(), Vector3(1, 2, 3));
  // The angle is compared with a tolerance, while position and scale must match exactly.
  EXPECT_NEAR(start->node()->localEulerAngles().y, 90, 1e-3);
  EXPECT_EQ(start->node()->localScale(), Vector3(2, 2, 2));
  auto* s = start->GetComponent<Starter>();
  ASSERT_TRUE(s);
  // This is the text of Canvas/Load/status, so the reference was resolved and the target's fields
  // were set before Starter woke.
  EXPECT_EQ(s->seenInAwake, "加载中");
  ASSERT_TRUE(s->text_Debug);
  EXPECT_EQ(s->text_Debug->fontSize, 24);
  EXPECT_EQ(s->bar.get(), app->scene().Find("Canvas/Load/bg/bar")->GetComponent<Slider>());
  EXPECT_FLOAT_EQ(s->bar->value(), 0.25f);
  EXPECT_EQ(s->obj_go.get(), app->scene().Find("Canvas/Load"));
  // OK sits under the inactive Xieyi, so a reference can reach an object that is not active.
  ASSERT_NE(s->btn, nullptr);
  EXPECT_FALSE(s->btn->interactable);
  // The null entry is kept as an empty reference and not skipped. Otherwise the size would be 2
  // and Xieyi would move to index 1.
  ASSERT_EQ(s->panels.size(), 3u);
  EXPECT_FALSE(s->panels[1]);
  EXPECT_EQ(s->panels[2].get(), app->scene().Find("Canvas/Xieyi"));
  EXPECT_TRUE(s->allResource);
  EXPECT_FLOAT_EQ(s->speed, 1.5f);
  // Inactive children stay inactive; their components are built but not awake.
  EXPECT_FALSE(app->scene().Find("Canvas/Xieyi")->activeSelf());
  Image* img = app->scene().Find("Canvas/Load/bg/bar")->GetComponent<Image>();
  // "#FF000080" reads as red, green, blue, alpha: FF is 255, which gives 1, and 80 is 128, which
  // gives 128 / 255.
  EXPECT_EQ(img->color, (Color{1, 0, 0, 128 / 255.0f}));
  // The root canvas covers the screen; a stretched child fills it.
  EXPECT_EQ(app->scene().Find("Canvas")->layer, 5);
  Rect load = app->scene().Find("Canvas/Load")->rectNode()->worldRect();
  EXPECT_FLOAT_EQ(load.width, 1280);
  EXPECT_FLOAT_EQ(load.height, 720);
  Rect bar = app->scene().Find("Canvas/Load/bg/bar")->rectNode()->worldRect();
  // The bar is centred across the 1280 wide screen, at 1280 / 2 = 640. Its y of -100 is measured
  // upwards from the middle, so it lies at 360 - 100 = 260.
  EXPECT_FLOAT_EQ(bar.center().x, 640);
  EXPECT_FLOAT_EQ(bar.center().y, 360 - 100);
}

// Two objects made in code differ only in dontDestroyOnLoad, so that flag alone decides which one
// outlives the scene change.
TEST_F(SceneFormatTest, SceneChangeKeepsSurvivorsAndReadsFromThePackage) {
  SceneObject* survivor = app->scene().CreateObject("VelaBridge");
  survivor->dontDestroyOnLoad = true;
  app->scene().CreateObject("Old");
  // The file goes below packagePath, and the load then names it by its path relative to that
  // folder.
  shoal::test::WriteFile(app->options().packagePath / "scenes/Start.json", kScene);
  auto roots = SceneFormat::LoadScenePackaged(*app, "scenes/Start.json");
  EXPECT_EQ(roots.size(), 2u);
  EXPECT_TRUE(app->scene().Find("VelaBridge"));
  EXPECT_FALSE(app->scene().Find("Old"));
  EXPECT_TRUE(app->scene().Find("Canvas/Load/bg/bar"));
  try {
    SceneFormat::LoadScenePackaged(*app, "scenes/None.json");
    // Reached only if the load did not throw, so a missing exception fails the test too.
    ADD_FAILURE() << "accepted";
  } catch (const SceneFormatError& e) {
    // Compares the whole message, including the "package:" prefix that tells where the file was
    // looked for.
    EXPECT_STREQ(e.what(), "package:scenes/None.json: no such packaged file");
  }
}

TEST_F(SceneFormatTest, BadDocumentsSayWhatAndWhereAndLeaveNothing) {
  // message is a fragment that must occur somewhere in the error text. Several cases include the
  // location, built from index and name at each level, such as objects[0] "A" > children[0] "B".
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {"{\"objects\": [", "t.json: invalid JSON at offset"},
      {"{}", "t.json: \"objects\" (an array of objects) is required"},
      {R"({"objects": [], "extra": 1})", "unknown member \"extra\""},
      {R"({"version": 2, "objects": []})", "unsupported \"version\""},
      {R"({"objects": [{"active": true}]})", "objects[0]: \"name\" (a string) is required"},
      {R"({"objects": [{"name": "a/b"}]})", "cannot hold \"/\""},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "size": [1, 1]}]}]})",
       "objects[0] \"A\" > children[0] \"B\": \"size\" needs \"rect\": true"},
      {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "\"position\" must be [x, y, z]"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       "objects[0] \"A\" > components[0] Nope: unknown component type \"Nope\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontsize": 3}}]}]})",
       "Text has no field \"fontsize\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Text", "fields": {"fontSize": "big"}}]}]})",
       "objects[0] \"A\" > components[0] Text > fields.fontSize: expected an integer, got a string"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Starter", "fields": {"bar": {"ref": "A/none"}}}]}]})",
       "fields.bar: no object at path \"A/none\" in this document"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Starter", "fields": {"bar": {"ref": "A"}}}]}]})",
       "fields.bar: object \"A\" has no component of the field's type"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Starter", "fields": {"bar": "A"}}]}]})",
       "expected a reference"},
  };
  // Kept is not marked dontDestroyOnLoad. If a load cleared the scene before its document had been
  // built without error, the check at the end of the loop would find it gone.
  SceneObject* keep = app->scene().CreateObject("Kept");
  for (auto& c : cases) {
    // The cases share the same checks, so the trace is what tells which document failed.
    SCOPED_TRACE(c.json);
    try {
      SceneFormat::LoadScene(*app, c.json, "t.json", LoadSceneMode::Single);
      ADD_FAILURE() << "accepted";
    } catch (const SceneFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Nothing half-built stays, and the scene that was there is untouched.
    EXPECT_EQ(app->scene().objects(), std::vector<SceneObject*>{keep});
  }
  // A component failing as it wakes takes its whole document with it.
  try {
    // A comes first and has nothing wrong with it, yet it must vanish together with B, whose
    // component throws.
    SceneFormat::LoadScene(
        *app, R"({"objects": [{"name": "A"}, {"name": "B", "components": [{"type": "Exploding"}]}]})",
        "t.json");
    ADD_FAILURE() << "accepted";
  } catch (const SceneFormatError& e) {
    // The error names the object being activated and carries on the text of the exception thrown
    // in Awake, now as a SceneFormatError.
    EXPECT_NE(std::string(e.what()).find("while activating \"B\": Awake failed on purpose"),
              std::string::npos);
  }
  EXPECT_EQ(app->scene().objects(), std::vector<SceneObject*>{keep});
}

// Covers both ways to get a new tree while the scene is running: from template text and from an
// existing object.
TEST_F(SceneFormatTest, TemplatesInstantiateUnderAParentAndClonesRemapReferences) {
  SceneFormat::LoadScene(*app, kScene, "start.json");
  Node* load = app->scene().Find("Canvas/Load")->node();
  const char* tmpl =
      R"({"objects": [{"name": "Item", "rect": true, "anchoredPosition": [10, 20], "children": [
      {"name": "label", "rect": true, "components": [{"type": "Text", "fields": {"text": "x"}}]}],
      "components": [{"type": "Starter", "fields": {"text_Debug": {"ref": "Item/label"}}}]}]})";
  // The template's reference is "Item/label", a path from its own root, although Item ends up
  // under Canvas/Load. Templates therefore need not know where they will be placed.
  SceneObject* item = SceneFormat::Instantiate(*app, tmpl, load, "item.prefab");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->node()->parent(), load);
  // The anchored position comes from the template unchanged and now counts relative to the new
  // parent.
  EXPECT_EQ(item->rectNode()->anchoredPosition(), Vector2(10, 20));
  EXPECT_EQ(app->scene().Find("Canvas/Load/Item/label")->GetComponent<Text>()->text(), "x");
  // Instantiate returns a single object, so a template with two roots is refused.
  EXPECT_THROW(SceneFormat::Instantiate(*app, R"({"objects": [{"name": "A"}, {"name": "B"}]})"),
               SceneFormatError);

  SceneObject* start = app->scene().Find("Start");
  SceneObject* copy = SceneFormat::Clone(item, load);
  ASSERT_NE(copy, item);
  auto* cs = copy->GetComponent<Starter>();
  // Inside the cloned tree, references go to the copies.
  EXPECT_EQ(cs->text_Debug->gameObject()->node()->parent(), copy->node());
  // Both labels show the same text, so only comparing the pointers proves that the copy does not
  // share the original's label.
  EXPECT_NE(cs->text_Debug.get(), item->GetComponent<Starter>()->text_Debug.get());
  EXPECT_EQ(copy->rectNode()->anchoredPosition(), Vector2(10, 20));
  // Outside it, they stay.
  SceneObject* startCopy = SceneFormat::Clone(start);
  // Start refers to objects under Canvas, which is not part of the cloned tree. Both components
  // must therefore point to the very same slider and button.
  auto* sc = startCopy->GetComponent<Starter>();
  EXPECT_EQ(sc->bar.get(), start->GetComponent<Starter>()->bar.get());
  EXPECT_EQ(sc->btn, start->GetComponent<Starter>()->btn);
  EXPECT_EQ(startCopy->node()->localPosition(), Vector3(1, 2, 3));
  // A component type the registry does not know cannot be copied; nothing is left behind.
  struct Unknown : Component {};
  // Adding the component works without the registry; it is the cloning that needs the type to be
  // known.
  item->AddComponent<Unknown>();
  // Counted after the component is added and just before the clone, so an equal count afterwards
  // means that no copied object remains, neither the root nor its label.
  size_t before = app->scene().objectCount();
  EXPECT_THROW(SceneFormat::Clone(item), SceneFormatError);
  EXPECT_EQ(app->scene().objectCount(), before);
}

}  // namespace
