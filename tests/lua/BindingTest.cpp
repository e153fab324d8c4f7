// The binding layer: static tables, classes, overloads, in-and-out parameters, 64-bit integers,
// exceptions crossing the boundary, enumerations and the engine types.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/App.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "lua/LuaEnv.h"
#include "tests/support/LuaFixture.h"

namespace shoal::lua {
namespace {

// A destructor that counts, to show C++ frames unwind before a script error is raised.
struct Tracker {
  // Points at the test's own counter and does not own it, so that int has to outlive each Tracker
  // built on it.
  int* count;
  explicit Tracker(int* c) : count(c) {}
  ~Tracker() { ++*count; }
};

// A plain C++ type with no knowledge of Lua. The class test binds a data member, a getter and a
// method of it.
struct Counter {
  int64_t value = 0;
  std::string label;
  // Returns the new total, not the amount added, so on a fresh Counter Add(2) gives 2 and a
  // following Add(3) gives 5.
  int64_t Add(int64_t d) { return value += d; }
  int64_t Get() const { return value; }
};

// The script compares Normal with 2, so these values are part of what scripts can see and must not
// be renumbered freely.
enum class Priority { Idle = 0, Low = 1, Normal = 2 };

using BindingTest = test::LuaTest;

// Binding the same name again adds an overload and does not replace the earlier one. The lambdas
// prefix their results differently, so the returned text tells which overload ran.
TEST_F(BindingTest, OverloadsByCountAndType) {
  env->StaticTable("T")
      .Function("F", [] { return std::string("none"); })
      .Function("F", [](const std::string& s) { return "string " + s; })
      .Function("F", [](int64_t i) { return "integer " + std::to_string(i); })
      .Function("F", [](double d) { return "number " + std::to_string(d); })
      .Function("F", [](const std::string& a, const std::string& b) { return a + "+" + b; })
      .Function("F", [](engine::Vector3 v) { return "vector " + std::to_string(v.y); });
  struct Case {
    const char* call;
    const char* want;
  } cases[] = {
      {"T.F()", "none"},
      {"T.F('x')", "string x"},
      {"T.F(7)", "integer 7"},
      {"T.F(7.0)", "integer 7"},  // an integral float fits the integer overload first
      {"T.F(7.5)", "number 7.500000"},
      {"T.F('a', 'b')", "a+b"},
      {"T.F(Vector3(1, 2, 3))", "vector 2.000000"},
  };
  // Run returns an empty string on success and the error text otherwise. Each call is its own
  // chunk and leaves its answer in the global "result", which is then read back from C++.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string("result = ") + c.call), "") << c.call;
    EXPECT_EQ(env->GetGlobal<std::string>("result"), c.want) << c.call;
  }
  // A boolean fits none of the six overloads. The error has to name the argument types that were
  // given and also list the candidate signatures, of which the two-string one is checked.
  std::string err = Run("T.F(true)");
  EXPECT_NE(err.find("T.F: no overload takes (boolean)"), std::string::npos) << err;
  EXPECT_NE(err.find("(string, string)"), std::string::npos) << err;
}

// Covers wrong types, a float with a fraction where an integer is needed, and too few or too many
// arguments. Extra arguments are an error here, unlike in a plain Lua function, which drops them.
TEST_F(BindingTest, ArgumentErrorsAreClear) {
  env->StaticTable("T").Function(
      "Send", [](int64_t, const std::string&) {}, "msgKey, msg");
  struct Case {
    const char* call;
    // Matched as a substring, so a case can leave out the "chunk:1: T.Send:" prefix. The first
    // case spells it out to pin the position and the function name.
    const char* fragment;
  } cases[] = {
      {"T.Send('k', 'm')", "chunk:1: T.Send: bad argument #1 (integer expected, got string)"},
      {"T.Send(1.5, 'm')", "bad argument #1 (integer (number has no integer representation) expected"},
      {"T.Send(1)", "expected 2 arguments, got 1"},
      {"T.Send(1, 'm', 3)", "expected 2 arguments, got 3"},
      {"T.Send(1, {})", "bad argument #2 (string expected, got table)"},
  };
  for (const Case& c : cases) {
    std::string err = Run(c.call);
    EXPECT_NE(err.find(c.fragment), std::string::npos) << c.call << " -> " << err;
  }
  env->StaticTable("T").Function("Small", [](int32_t v) { return v; });
  // In Lua 2^31 is the float 2147483648.0, one more than the largest int32, 2147483647. It must be
  // refused, not wrapped to a negative number.
  EXPECT_NE(Run("T.Small(2^31)").find("bad argument #1"), std::string::npos);
  // The same value as an integer subtype: the type is now right and only the range is wrong, so
  // the message must speak of the range.
  EXPECT_NE(Run("T.Small(math.tointeger(2^31))").find("in range of int32"), std::string::npos);
}

// Guards against integers passing through a double on the way. 9007199254740993 is 2^53 + 1, which
// a double would round to 9007199254740992. The math.type check is needed because Lua's == treats
// an integer and an equal float as the same.
TEST_F(BindingTest, SixtyFourBitIntegersAreExact) {
  env->StaticTable("T").Function("Echo", [](int64_t v) { return v; }).Function("Big", [] {
    return INT64_MAX;
  });
  EXPECT_EQ(Run(R"(
    assert(T.Echo(1 << 40) == 1099511627776)
    assert(math.type(T.Echo(1 << 40)) == 'integer')
    assert(T.Big() == math.maxinteger)
    assert(T.Echo(math.mininteger) == math.mininteger)
    assert(T.Echo(9007199254740993) == 9007199254740993)
  )"),
            "");
}

// A non-const reference parameter is both an optional argument and an extra result. Extra results
// follow the return value in parameter order, or come first when the function returns void, as
// KeyValue does.
TEST_F(BindingTest, InOutParametersComeBackAfterTheResult) {
  env->StaticTable("T")
      .Function("KeyValue",
                [](int index, float& time, float& value) {
                  // For index 3 this gives 1.5 and 6. The incoming values are not read, which is
                  // why KeyValue(3) and KeyValue(1, 0, 0) are both valid calls.
                  time = index * 0.5f;
                  value = index * 2.0f;
                })
      .Function("Ray", [](engine::Vector3 dir, engine::Vector3& hit, int length) {
        // Overwrites whatever the script passed. Direction (1, 0, 0) with length 10 gives true and
        // a hit at x = 10, while length 0 gives false and a zero vector even though (5, 5, 5) went
        // in. The nil in the first script call only keeps length in third place.
        hit = dir * static_cast<float>(length);
        return length > 0;
      });
  EXPECT_EQ(Run(R"(
    local t, v = T.KeyValue(3)
    assert(t == 1.5 and v == 6, tostring(t) .. ' ' .. tostring(v))
    local t2, v2 = T.KeyValue(1, 0, 0)
    assert(t2 == 0.5 and v2 == 2)
    local ok, hit = T.Ray(Vector3(1, 0, 0), nil, 10)
    assert(ok == true and hit.x == 10, tostring(hit))
    local ok2, hit2 = T.Ray(Vector3(0, 1, 0), Vector3(5, 5, 5), 0)
    assert(ok2 == false and hit2.y == 0)
  )"),
            "");
}

TEST_F(BindingTest, CppExceptionsBecomeScriptErrorsAfterUnwinding) {
  // The bound lambda captures this by reference, so it must stay alive for as long as scripts can
  // call T.Fail.
  int destroyed = 0;
  env->StaticTable("T").Function("Fail", [&](const std::string& why) {
    Tracker t(&destroyed);
    throw std::runtime_error("failed: " + why);
  });
  // Level 0 makes error add no position of its own, so the text compared below is exactly what
  // pcall caught, with the position put there by the binding.
  std::string err = Run("local ok, msg = pcall(T.Fail, 'disk') assert(not ok) error(msg, 0)");
  // Lua's C error handling can jump over C++ frames without running destructors. A count of 1
  // proves the Tracker was destroyed although the call ended in a script error.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(err, "chunk:1: T.Fail: failed: disk");
  err = Run("\nT.Fail('x')");
  EXPECT_EQ(err, "chunk:2: T.Fail: failed: x");
  // The script keeps running after catching it.
  EXPECT_EQ(Run("for i = 1, 3 do pcall(T.Fail, 'again') end"), "");
  // One from the first pcall, one from the uncaught call and three from the loop: 1 + 1 + 3 = 5.
  EXPECT_EQ(destroyed, 5);
}

TEST_F(BindingTest, ScriptErrorsInsideBoundCallsComeBackToTheScript) {
  // C++ calls a script callback that fails: the callback's error reaches the outer script.
  env->StaticTable("T").Function("Call", [](LuaFunction<void(int)> f) { f(5); });
  // The error crosses two boundaries, from script to C++ and back to script. Both the inner text,
  // with n = 5, and the name of the bound function must survive.
  std::string err = Run("T.Call(function(n) error('inner ' .. n) end)");
  EXPECT_NE(err.find("T.Call: "), std::string::npos) << err;
  EXPECT_NE(err.find("inner 5"), std::string::npos) << err;
  // The outer script can catch such an error with pcall like an ordinary one.
  EXPECT_EQ(Run("local ok = pcall(T.Call, function() error('x') end) assert(not ok)"), "");
}

// Counter() and Counter.New() both construct an object, and each object has its own state: c
// reaches 5 while d stays at 0. "value" is bound with a getter alone, which makes it read-only to
// scripts.
TEST_F(BindingTest, ClassesWithMethodsFieldsAndProperties) {
  env->Class<Counter>("Counter")
      .Constructor<>()
      .Field("label", &Counter::label)
      .Property("value", &Counter::Get)
      .Method("Add", &Counter::Add, "delta");
  EXPECT_EQ(Run(R"(
    local c = Counter()
    local d = Counter.New()
    c.label = 'hits'
    assert(c:Add(2) == 2 and c:Add(3) == 5)
    assert(c.value == 5 and d.value == 0 and c.label == 'hits')
  )"),
            "");
  EXPECT_NE(Run("local c = Counter() c.value = 3").find("property 'value' of Counter is read-only"),
            std::string::npos);
  // Assigning an unknown name is an error, so a misspelt property does not silently become a new
  // field.
  EXPECT_NE(Run("local c = Counter() c.nope = 3").find("Counter has no property 'nope'"), std::string::npos);
  // With a dot in place of a colon, 1 arrives as self. The binding must check self before using it
  // as a Counter, and the message points to the colon.
  std::string err = Run("local c = Counter() c.Add(1)");
  EXPECT_NE(err.find("Counter:Add: bad self (Counter expected, got integer); call methods with ':'"),
            std::string::npos)
      << err;
}

TEST_F(BindingTest, EnumerationsAreNamedIntegers) {
  // Scripts see the name given here, LoadPriority, not the C++ name of the type.
  env->Enum<Priority>("LoadPriority",
                      {{"Idle", Priority::Idle}, {"Low", Priority::Low}, {"Normal", Priority::Normal}});
  // Starts at a value other than the one the script sends, so the final check can pass only if
  // Take really received Normal.
  Priority seen = Priority::Idle;
  env->StaticTable("T").Function("Take", [&](Priority p) { seen = p; });
  EXPECT_EQ(Run("assert(LoadPriority.Normal == 2 and math.type(LoadPriority.Low) == 'integer') "
                "T.Take(LoadPriority.Normal)"),
            "");
  EXPECT_EQ(seen, Priority::Normal);
}

TEST_F(BindingTest, StaticPropertiesAndVariants) {
  // Both accessors capture this local by reference, so the script's T.volume = 7 writes straight
  // into it. "fixed" has no setter and refuses assignment.
  int volume = 3;
  env->StaticTable("T")
      .Property(
          "volume", [&] { return volume; }, [&](int v) { volume = v; })
      .Property("fixed", [] { return 1; })
      .Function("Native", [](int kind) -> std::variant<std::monostate, std::string, int32_t> {
        // The alternative held decides the Lua type: monostate becomes nil, the string a Lua
        // string and the int32 a number.
        if (kind == 0) return std::monostate{};
        if (kind == 1) return std::string("text");
        return 42;
      });
  EXPECT_EQ(Run("assert(T.volume == 3) T.volume = 7"), "");
  EXPECT_EQ(volume, 7);
  EXPECT_NE(Run("T.fixed = 2").find("read-only"), std::string::npos);
  EXPECT_EQ(Run("assert(T.Native(0) == nil and T.Native(1) == 'text' and T.Native(2) == 42)"), "");
}

TEST_F(BindingTest, SceneObjectsAndNodes) {
  engine::SceneObject* canvas = app->scene().CreateObject("Canvas");
  engine::SceneObject* bar = app->scene().CreateObject("bar", canvas->node());
  (void)bar;
  // Canvas has one child, so index 0 is its only valid one. The message carries both the bad index
  // and the child count.
  std::string err = Run("SceneObject.Find('Canvas').node:GetChild(5)");
  EXPECT_NE(err.find("Node:GetChild: child index 5 out of range (1 children)"), std::string::npos) << err;
  // World position follows the parent: local (1, 2, 3) under a parent at (10, 0, 0) gives (11, 2,
  // 3). Switching off the parent leaves the child's own activeSelf true and clears only
  // activeInHierarchy. The rawequal check requires one handle per C++ object, since scripts may
  // compare handles or use them as table keys.
  EXPECT_EQ(Run(R"(
    local c = SceneObject.Find('Canvas')
    assert(c.name == 'Canvas' and c.activeSelf)
    local b = SceneObject.Find('Canvas/bar')
    assert(rawequal(b.node.parent, c.node), 'same object, same handle')
    assert(c.node.childCount == 1 and c.node:GetChild(0).gameObject.name == 'bar')
    b.node.localPosition = Vector3(1, 2, 3)
    c.node.position = Vector3(10, 0, 0)
    assert(b.node.position == Vector3(11, 2, 3), tostring(b.node.position))
    b.node:Translate(1, 0, 0)
    assert(b.node.localPosition.x == 2)
    b.node.localEulerAngles = Vector3(0, 90, 0)
    assert(math.abs(b.node.localEulerAngles.y - 90) < 1e-3)
    c:SetActive(false)
    assert(not b.activeInHierarchy and b.activeSelf)
    local o = SceneObject.New('made')
    assert(SceneObject.FindById(o:GetInstanceID()) == o)
    Object.Destroy(o)
  )"),
            "");
  // The destroyed object is looked up only after a frame step.
  app->Step();
  EXPECT_EQ(app->scene().Find("made"), nullptr);
}

TEST_F(BindingTest, ValueTypes) {
  // Components are floats, so 3 / 5 reads back in Lua's doubles as 0.6000000238418579 and not 0.6.
  // The quarter turn about y takes forward to +x, and is compared with a tolerance because of
  // rounding.
  EXPECT_EQ(Run(R"(
    local v = Vector3(3, 4, 0)
    assert(v.magnitude == 5 and v.normalized.x == 0.6000000238418579)
    assert(tostring(v) == '(3.00, 4.00, 0.00)')
    assert(v + Vector3.one == Vector3(4, 5, 1) and v * 2 == 2 * v and -v == Vector3(-3, -4, 0))
    local w = v  w = Vector3(v.x, v.y, v.z)  w.x = 9
    assert(v.x == 3, 'copies are separate')
    local q = Quaternion.Euler(0, 90, 0)
    local r = q * Vector3.forward
    assert(math.abs(r.x - 1) < 1e-5 and math.abs(r.z) < 1e-5, tostring(r))
    assert(Quaternion.identity * q == q)
    local c = Color(1, 0, 0)
    assert(c.a == 1 and c == Color.red and tostring(Color.clear) == 'RGBA(0.000, 0.000, 0.000, 0.000)')
    assert(Vector2(1, 2).y == 2 and Vector4(1, 2, 3, 4).w == 4)
    assert(Rect(0, 0, 10, 10):Contains(Vector2(5, 5)))
  )"),
            "");
}

TEST_F(BindingTest, TimeDebugAndApplication) {
  // The chunk below expects Time.frameCount to be exactly 3, so running another number of frames
  // means changing both.
  app->RunFrames(3);
  EXPECT_EQ(Run(R"(
    assert(Time.frameCount == 3, Time.frameCount)
    assert(math.abs(Time.deltaTime - 1/60) < 1e-9)
    Debug.Log('hello')
    Debug.LogWarning(12)
    Debug.LogError('bad')
    assert(Application.persistentDataPath:find('data'))
    Application.targetFrameRate = 30
  )"),
            "");
  auto lines = log->Lines();
  // An ASSERT, since the lines below index into the list and must not run on a shorter one.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "hello");
  EXPECT_EQ(lines[1].level, engine::LogLevel::Warning);
  EXPECT_EQ(lines[1].text, "12");
  EXPECT_EQ(lines[2].level, engine::LogLevel::Error);
  EXPECT_EQ(app->time().targetFrameRate, 30);
  // Negative and infinite scales are both refused with an error at the assignment.
  EXPECT_NE(Run("Time.timeScale = -1").find("timeScale must be a finite number, 0 or more"),
            std::string::npos);
  EXPECT_NE(Run("Time.timeScale = math.huge").find("timeScale must be a finite number"), std::string::npos);
}

}  // namespace
}  // namespace shoal::lua

namespace shoal::lua {
namespace {

class Spinner : public engine::Component {
 public:
  // The same text is used for the class binding and for the script's GetComponent('Spinner')
  // lookup, so keep the three in step.
  const char* TypeName() const override { return "Spinner"; }
  float speed = 1;
  float Boost(float by) { return speed *= by; }
};

TEST_F(BindingTest, ComponentsArePushedAsTheirOwnClass) {
  env->Class<Spinner>("Spinner")
      .Base<engine::Component>()
      .Field("speed", &Spinner::speed)
      .Method("Boost", &Spinner::Boost);
  engine::SceneObject* o = app->scene().CreateObject("wheel");
  Spinner* s = o->AddComponent<Spinner>();
  // The same object is pushed through two base-class pointers. Scripts must still get Spinner's
  // Boost and speed, so the class is chosen by what the object is and not by the pointer's static
  // type, and both globals must be one handle.
  env->SetGlobal<engine::Component*>("asComponent", s);
  env->SetGlobal<engine::Object*>("asObject", s);
  EXPECT_EQ(Run(R"(
    assert(rawequal(asComponent, asObject))
    assert(asComponent:Boost(3) == 3 and asObject.speed == 3)
    assert(SceneObject.Find('wheel'):GetComponent('Spinner') == asComponent)
    assert(asComponent.gameObject.name == 'wheel')
  )"),
            "");
  // Boost(3) on the initial speed of 1 changed the C++ object itself, not a script-side copy.
  EXPECT_EQ(s->speed, 3);
}

TEST_F(BindingTest, GeneralCallablesTakeAndReturnBoundTypes) {
  EXPECT_EQ(Run("function scale(v, k) return v * k end function describe(o, n) return o.name .. n end"), "");
  // The template argument fixes how arguments are pushed and how the result is read, so it has to
  // agree with what the script function takes and returns.
  auto scale = env->GetFunction<engine::Vector3(engine::Vector3, float)>("scale");
  EXPECT_EQ(scale(engine::Vector3(1, 2, 3), 2), engine::Vector3(2, 4, 6));
  auto describe = env->GetFunction<std::string(engine::SceneObject*, int64_t)>("describe");
  // 1 << 40 must reach Lua as an integer: as a float the joined text would not be the plain
  // digits.
  EXPECT_EQ(describe(app->scene().CreateObject("boat"), int64_t(1) << 40), "boat1099511627776");
  // Any value, read back typed.
  EXPECT_EQ(Run("anything = {1, 2} number = 42"), "");
  LuaValue v = env->GetGlobal<LuaValue>("number");
  EXPECT_EQ(v.type(), LUA_TNUMBER);
  EXPECT_EQ(v.As<int64_t>(), 42);
  // As does not convert between types: a number asked for as a string gives nullopt, though
  // ToString below still renders it as "42".
  EXPECT_EQ(v.As<std::string>(), std::nullopt);
  EXPECT_EQ(env->GetGlobal<LuaValue>("anything").As<std::vector<int>>(), (std::vector<int>{1, 2}));
  EXPECT_EQ(v.ToString(), "42");
}

// A coroutine has its own Lua stack, so bound calls must read arguments, call back and raise
// errors on the running thread, not on the main one.
TEST_F(BindingTest, BoundCallsWorkInsideCoroutines) {
  std::vector<int64_t> seen;
  env->StaticTable("T")
      .Function("Note", [&](int64_t v) { seen.push_back(v); })
      .Function("Call", [](LuaFunction<int64_t(int64_t)> f, int64_t v) { return f(v); });
  // "co" is global on purpose, so that C++ can resume it later. The failing T.Note('x') adds
  // nothing to seen. In the last part 21 is doubled to 42 through a callback and yielded, and the
  // second resume ends with the error 'late 1'.
  EXPECT_EQ(Run(R"(
    co = coroutine.wrap(function() for i = 1, 3 do T.Note(i) coroutine.yield() end end)
    co() co()
    local ok, err = coroutine.resume(coroutine.create(function() T.Note('x') end))
    assert(not ok and err:find('bad argument'))
    -- C++ calling a script function while a coroutine runs
    local c = coroutine.create(function(x)
      local y = T.Call(function(v) return v * 2 end, x)
      coroutine.yield(y)
      return T.Call(function(v) error('late ' .. v) end, 1)
    end)
    local ok1, y = coroutine.resume(c, 21)
    assert(ok1 and y == 42)
    local ok2, e = coroutine.resume(c)
    assert(not ok2 and e:find('late 1'), e)
  )"),
            "");
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
  auto resume = env->GetFunction<void()>("co");
  // Resumes the half-finished loop from C++ for i = 3, which brings seen to three entries.
  resume();
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace shoal::lua

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace shoal::lua {
namespace {

TEST_F(BindingTest, WidgetsAndTheirListeners) {
  engine::SceneObject* panel = app->scene().CreateObject("Panel", nullptr, true);
  auto* label = panel->AddComponent<engine::Text>();
  auto* button = panel->AddComponent<engine::Button>();
  auto* slider = panel->AddComponent<engine::Slider>();
  // The failing listener must not stop the ones after it: the first adds 1, the third adds 10, so
  // clicks is 11. The slider clamps 2 to 1 before its listener sees the value.
  EXPECT_EQ(Run(R"(
    local p = SceneObject.Find('Panel')
    local t = p:GetComponent('Text')
    t.text = '开始' t.color = Color.red
    clicks = 0
    local b = p:GetComponent('Button')
    local id = b.onClick:AddListener(function() clicks = clicks + 1 end)
    b.onClick:AddListener(function() error('listener fails') end)
    b.onClick:AddListener(function() clicks = clicks + 10 end)
    s = p:GetComponent('Slider')
    s.onValueChanged:AddListener(function(v) last = v end)
    s.value = 2
    assert(s.value == 1 and last == 1, 'clamped into 0..1')
    b.onClick:Invoke()
    assert(clicks == 11, clicks)
    b.onClick:RemoveListener(id)
    assert(b.onClick.listenerCount == 2)
    event = b.onClick
  )"),
            "");
  EXPECT_EQ(label->text(), "开始");
  EXPECT_EQ(label->color, engine::Color::red());
  EXPECT_EQ(slider->value(), 1.0f);
  EXPECT_TRUE(log->Contains("listener fails"));
  // The listener that adds 1 was removed by its id, so this adds only 10: 11 + 10 = 21.
  button->onClick.Invoke();
  EXPECT_EQ(env->GetGlobal<int64_t>("clicks"), 21);
  // The label, button and slider pointers die with the panel, so their checks come first. The
  // script still holds the button's event in a global, and using it must give an error, not reach
  // into a destroyed widget.
  app->scene().DestroyImmediate(panel);
  EXPECT_NE(Run("event:Invoke()").find("the widget of this event has been destroyed"), std::string::npos);
  EXPECT_EQ(Run("assert(Application.platform == RuntimePlatform.Android and type(Application.version) == "
                "'string')"),
            "");
}

}  // namespace
}  // namespace shoal::lua
