// Vectors, quaternions, colours and rectangles: values copied into userdata; `a.x = 1` changes that
// copy only, as with any value type.
#include <cmath>
#include <cstdio>
#include <string>

#include <glm/gtx/norm.hpp>
#include <glm/gtx/vector_angle.hpp>

#include "engine/core/Color.h"
#include "engine/scene/Node.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

using engine::Color;
using engine::Quaternion;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

namespace {

// Gives scripts the value types of the engine's maths: vectors, quaternions, colours and
// rectangles, each with its fields, derived readings, static helpers and operators. One function
// per type fills its class table, and BindMath at the end runs them in order. Three helpers above
// the types carry the shared rules: text formatting, normalising without dividing by a near-zero
// length, and an angle that stays in the domain of acos. The binding lambdas capture nothing, so a
// result depends on the arguments alone.
std::string Fmt(const char* format, double a, double b, double c = 0, double d = 0) {
  // snprintf cuts longer text at 159 characters and still ends it with a zero. Three of the
  // largest floats at two decimals fit (about 43 characters each); four of them do not.
  char buf[160];
  // All four numbers are passed whatever the format; a format with two or three conversions
  // ignores the rest, which lets Vector2 and Vector3 share this with the four-part types.
  std::snprintf(buf, sizeof buf, format, a, b, c, d);
  return buf;
}

// Shared by the vector bindings and by the quaternion helpers that need a unit axis. (3, 4) has
// length 5 and gives (0.6, 0.8).
template <class V>
V SafeNormalize(const V& v) {
  float m = glm::length(v);
  // Dividing by a length near zero would give infinities or NaN, so lengths up to 1e-5 give the
  // zero vector. A NaN length fails the comparison too and also gives zero. Callers must therefore
  // expect a result that is not of unit length.
  return m > 1e-5f ? v / m : V(0);
}

// Bound as Vector3.Angle. It takes the cosine from the dot product over both lengths: for (1, 0,
// 0) and (0, 2, 0) the denominator is 2, the dot 0 and the angle 90. The order of the arguments
// does not matter and the result has no sign.
float ClampedAngle(const Vector3& a, const Vector3& b) {
  // One root of the product of squared lengths equals the product of the two lengths.
  float denom = std::sqrt(glm::length2(a) * glm::length2(b));
  // A zero vector has no direction; answering 0 avoids the division by zero.
  if (denom < 1e-15f) return 0;
  // Rounding can push the cosine of parallel vectors slightly past 1, where acos returns NaN.
  float dot = std::clamp(glm::dot(a, b) / denom, -1.0f, 1.0f);
  return glm::degrees(std::acos(dot));
}

// The fullest of the vector tables; Vector2 and Vector4 follow its rules. Normalize exists in two
// forms: the method takes a non-const reference and changes the vector, the static returns a new
// one and leaves its argument alone. Clone matters because assigning a userdata in Lua shares it,
// so a second variable would see later changes.
void BindVector3(LuaEnv& env) {
  // Lua hands arithmetic metamethods the operands in written order, so v * 2 and 2 * v each need a
  // __mul. For __unm Lua passes a second, dummy operand, hence the unused LuaValue. __eq accepts a
  // squared distance under 1e-10, a gap of about 1e-5, so it is not transitive; table keys ignore
  // it and compare userdata by identity.
  env.Class<Vector3>("Vector3")
      .Doc("A 3-component float vector (left-handed: x right, y up, z forward).")
      .Constructor<>("", "Vector3(0, 0, 0).")
      .Factory([](float x, float y) { return Vector3(x, y, 0); }, "x, y", "z is 0.")
      .Constructor<float, float, float>("x, y, z")
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Property("magnitude", [](const Vector3& v) { return glm::length(v); })
      .Property("sqrMagnitude", [](const Vector3& v) { return glm::length2(v); })
      .Property(
          "normalized", [](const Vector3& v) { return SafeNormalize(v); },
          "Unit vector, or zero for a tiny vector.")
      .Method(
          "Normalize", [](Vector3& v) { v = SafeNormalize(v); }, "", "Normalises in place.")
      .Method(
          "Set", [](Vector3& v, float x, float y, float z) { v = Vector3(x, y, z); }, "x, y, z")
      .Method("Clone", [](const Vector3& v) { return v; })
      .StaticProperty("zero", [] { return Vector3(0, 0, 0); })
      .StaticProperty("one", [] { return Vector3(1, 1, 1); })
      .StaticProperty("up", [] { return Vector3(0, 1, 0); })
      .StaticProperty("down", [] { return Vector3(0, -1, 0); })
      .StaticProperty("left", [] { return Vector3(-1, 0, 0); })
      .StaticProperty("right", [] { return Vector3(1, 0, 0); })
      .StaticProperty("forward", [] { return Vector3(0, 0, 1); })
      .StaticProperty("back", [] { return Vector3(0, 0, -1); })
      .Static(
          "Distance", [](const Vector3& a, const Vector3& b) { return glm::distance(a, b); }, "a, b")
      .Static(
          "Dot", [](const Vector3& a, const Vector3& b) { return glm::dot(a, b); }, "a, b")
      .Static(
          "Cross", [](const Vector3& a, const Vector3& b) { return glm::cross(a, b); }, "a, b")
      .Static(
          "Lerp",
          [](const Vector3& a, const Vector3& b, float t) {
            // From (0, 0, 0) to (8, 0, 0), t = 0.25 gives (2, 0, 0) and t = 1.5 stops at the end
            // point. LerpUnclamped would go on to (12, 0, 0).
            return glm::mix(a, b, std::clamp(t, 0.0f, 1.0f));
          },
          "a, b, t", "t is clamped to 0..1.")
      .Static(
          "LerpUnclamped", [](const Vector3& a, const Vector3& b, float t) { return glm::mix(a, b, t); },
          "a, b, t")
      .Static(
          "Normalize", [](const Vector3& v) { return SafeNormalize(v); }, "v")
      .Static(
          "Magnitude", [](const Vector3& v) { return glm::length(v); }, "v")
      .Static("Angle", &ClampedAngle, "from, to", "Angle in degrees, 0..180.")
      .Static(
          "Scale", [](const Vector3& a, const Vector3& b) { return a * b; }, "a, b")
      .Static(
          "Min", [](const Vector3& a, const Vector3& b) { return glm::min(a, b); }, "a, b")
      .Static(
          "Max", [](const Vector3& a, const Vector3& b) { return glm::max(a, b); }, "a, b")
      .Static(
          "MoveTowards",
          [](const Vector3& cur, const Vector3& target, float maxDelta) {
            Vector3 d = target - cur;
            float m = glm::length(d);
            // Returns the target itself once it is within one step, so repeated calls arrive
            // exactly and do not overshoot. From 0 towards 10 on x with a step of 3 the result is
            // 3. The test for m == 0 matters with a negative step, where the first test fails and
            // the division would be by zero; elsewhere a negative step moves away from the target.
            return m <= maxDelta || m == 0 ? target : cur + d / m * maxDelta;
          },
          "current, target, maxDistanceDelta")
      .Meta("__add", [](const Vector3& a, const Vector3& b) { return a + b; })
      .Meta("__sub", [](const Vector3& a, const Vector3& b) { return a - b; })
      .Meta("__mul", [](const Vector3& a, float s) { return a * s; })
      .Meta("__mul", [](float s, const Vector3& a) { return a * s; })
      .Meta("__div", [](const Vector3& a, float s) { return a / s; })
      .Meta("__unm", [](const Vector3& a, const LuaValue&) { return -a; })
      .Meta("__eq", [](const Vector3& a, const Vector3& b) { return glm::length2(a - b) < 1e-10f; })
      .Meta("__tostring", [](const Vector3& v) { return Fmt("(%.2f, %.2f, %.2f)", v.x, v.y, v.z); });
}

// Works as Vector3 does, including the tolerance of __eq and the two orders of __mul; dot(v, v)
// here stands for the squared length.
void BindVector2(LuaEnv& env) {
  env.Class<Vector2>("Vector2")
      .Doc("A 2-component float vector.")
      .Constructor<>()
      .Constructor<float, float>("x, y")
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Property("magnitude", [](const Vector2& v) { return glm::length(v); })
      .Property("sqrMagnitude", [](const Vector2& v) { return glm::dot(v, v); })
      .Property("normalized", [](const Vector2& v) { return SafeNormalize(v); })
      .Method("Normalize", [](Vector2& v) { v = SafeNormalize(v); })
      .Method(
          "Set", [](Vector2& v, float x, float y) { v = Vector2(x, y); }, "x, y")
      .StaticProperty("zero", [] { return Vector2(0, 0); })
      .StaticProperty("one", [] { return Vector2(1, 1); })
      .StaticProperty("up", [] { return Vector2(0, 1); })
      .StaticProperty("down", [] { return Vector2(0, -1); })
      .StaticProperty("left", [] { return Vector2(-1, 0); })
      .StaticProperty("right", [] { return Vector2(1, 0); })
      .Static(
          "Distance", [](const Vector2& a, const Vector2& b) { return glm::distance(a, b); }, "a, b")
      .Static(
          "Dot", [](const Vector2& a, const Vector2& b) { return glm::dot(a, b); }, "a, b")
      .Static(
          "Lerp",
          [](const Vector2& a, const Vector2& b, float t) {
            // Outside 0..1 the nearer end point is returned, as in Vector3.Lerp.
            return glm::mix(a, b, std::clamp(t, 0.0f, 1.0f));
          },
          "a, b, t")
      .Meta("__add", [](const Vector2& a, const Vector2& b) { return a + b; })
      .Meta("__sub", [](const Vector2& a, const Vector2& b) { return a - b; })
      .Meta("__mul", [](const Vector2& a, float s) { return a * s; })
      .Meta("__mul", [](float s, const Vector2& a) { return a * s; })
      .Meta("__div", [](const Vector2& a, float s) { return a / s; })
      .Meta("__unm", [](const Vector2& a, const LuaValue&) { return -a; })
      .Meta("__eq", [](const Vector2& a, const Vector2& b) { return glm::dot(a - b, a - b) < 1e-10f; })
      .Meta("__tostring", [](const Vector2& v) { return Fmt("(%.2f, %.2f)", v.x, v.y); });
}

// The single-number constructor fills all four components, so zero and one need just one argument.
// Equality sums the squared differences of all four components, w included, against the same
// 1e-10.
void BindVector4(LuaEnv& env) {
  env.Class<Vector4>("Vector4")
      .Doc("A 4-component float vector.")
      .Constructor<>()
      .Constructor<float, float, float, float>("x, y, z, w")
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w)
      .Property("magnitude", [](const Vector4& v) { return glm::length(v); })
      .StaticProperty("zero", [] { return Vector4(0); })
      .StaticProperty("one", [] { return Vector4(1); })
      .Static(
          "Dot", [](const Vector4& a, const Vector4& b) { return glm::dot(a, b); }, "a, b")
      .Static(
          "Lerp",
          [](const Vector4& a, const Vector4& b, float t) {
            return glm::mix(a, b, std::clamp(t, 0.0f, 1.0f));
          },
          "a, b, t")
      .Meta("__add", [](const Vector4& a, const Vector4& b) { return a + b; })
      .Meta("__sub", [](const Vector4& a, const Vector4& b) { return a - b; })
      .Meta("__mul", [](const Vector4& a, float s) { return a * s; })
      .Meta("__mul", [](float s, const Vector4& a) { return a * s; })
      .Meta("__div", [](const Vector4& a, float s) { return a / s; })
      .Meta("__unm", [](const Vector4& a, const LuaValue&) { return -a; })
      .Meta("__eq", [](const Vector4& a, const Vector4& b) { return glm::dot(a - b, a - b) < 1e-10f; })
      .Meta("__tostring",
            [](const Vector4& v) { return Fmt("(%.2f, %.2f, %.2f, %.2f)", v.x, v.y, v.z, v.w); });
}

// The quaternion type takes w first in its constructor, while scripts write x, y, z, w. The
// factory reorders them; binding the constructor directly would put x into w. This is also why the
// identity is spelled (1, 0, 0, 0) in C++ and prints with the 1 last.
void BindQuaternion(LuaEnv& env) {
  // eulerAngles is derived from the quaternion at each read, so it need not return the numbers
  // once written, and changing a component of the returned vector leaves the rotation as it was:
  // assign a whole vector. The second operand picks the __mul: a quaternion composes, with the
  // right one applied first, and a vector is rotated. __eq uses the signed dot product, so q and
  // -q compare as different although they turn alike.
  env.Class<Quaternion>("Quaternion")
      .Doc("A rotation. Euler angles are degrees applied z, then x, then y.")
      .Factory([] { return Quaternion(1, 0, 0, 0); }, "", "The identity.")
      .Factory([](float x, float y, float z, float w) { return Quaternion(w, x, y, z); }, "x, y, z, w")
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Property(
          "eulerAngles", [](const Quaternion& q) { return engine::EulerFromQuaternion(q); },
          [](Quaternion& q, const Vector3& e) { q = engine::QuaternionFromEuler(e); })
      .Property("normalized", [](const Quaternion& q) { return glm::normalize(q); })
      .StaticProperty("identity", [] { return Quaternion(1, 0, 0, 0); })
      .Static(
          "Euler",
          [](float x, float y, float z) {
            // Three numbers are packed into a vector, so both forms of Euler use the same
            // conversion and axis order.
            return engine::QuaternionFromEuler({x, y, z});
          },
          "x, y, z")
      .Static(
          "Euler", [](const Vector3& e) { return engine::QuaternionFromEuler(e); }, "euler")
      .Static(
          "AngleAxis",
          [](float degrees, const Vector3& axis) {
            // glm wants radians and a unit axis. 90 degrees about (0, 2, 0) uses the axis (0, 1,
            // 0) and gives y = w = 0.7071.
            return glm::angleAxis(glm::radians(degrees), SafeNormalize(axis));
          },
          "angle, axis")
      .Static(
          "Inverse", [](const Quaternion& q) { return glm::inverse(q); }, "q")
      .Static(
          "Dot", [](const Quaternion& a, const Quaternion& b) { return glm::dot(a, b); }, "a, b")
      .Static(
          "Angle",
          [](const Quaternion& a, const Quaternion& b) {
            // q and -q are the same rotation, so the sign of the dot product is dropped; the cap
            // at 1 keeps rounding from taking acos out of its domain.
            float d = std::min(std::abs(glm::dot(a, b)), 1.0f);
            // The dot product is the cosine of half the angle, hence the doubling: 0.7071 gives
            // 45, so 90 degrees. Near 1 acos magnifies rounding noise, so angles under about 0.16
            // degrees are reported as 0.
            return d > 1.0f - 1e-6f ? 0.0f : glm::degrees(2.0f * std::acos(d));
          },
          "a, b", "Angle in degrees between two rotations.")
      .Static(
          "Slerp",
          [](const Quaternion& a, const Quaternion& b, float t) {
            // glm::slerp itself takes the shorter way round, so no sign flip is needed here,
            // unlike in Lerp below.
            return glm::slerp(a, b, std::clamp(t, 0.0f, 1.0f));
          },
          "a, b, t")
      .Static(
          "Lerp",
          [](const Quaternion& a, const Quaternion& b, float t) {
            // Negating b when the dot product is negative keeps the blend on the shorter way
            // round. A straight blend also loses length: halfway between quaternions with dot 0 it
            // is 0.7071, so the result is normalised to remain a rotation.
            return glm::normalize(glm::lerp(a, glm::dot(a, b) < 0 ? -b : b, std::clamp(t, 0.0f, 1.0f)));
          },
          "a, b, t")
      .Static(
          "LookRotation",
          [](const Vector3& forward, std::optional<Vector3> up) {
            // A forward shorter than 1e-6 counts as no direction and gives the identity.
            if (glm::length2(forward) < 1e-12f) return Quaternion(1, 0, 0, 0);
            Vector3 f = SafeNormalize(forward);
            // The caller's up may have any length. A zero up makes the cross product below zero as
            // well, so it gets the same replacement as a parallel one. Looking along (0, 1, 0)
            // with the default up ends with (1, 0, 0), since f.y is 1.
            Vector3 u = up.value_or(Vector3(0, 1, 0));
            // An up along the forward direction leaves the roll open: pick another one.
            if (glm::length2(glm::cross(u, f)) < 1e-12f)
              u = std::abs(f.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
            // glm derives the right axis from cross(u, f), which is why the two must not be
            // parallel by now. Forward (1, 0, 0) with up (0, 1, 0) gives a 90 degree turn about y.
            return glm::quatLookAtLH(f, u);  // left-handed: the node's +z looks along `forward`
          },
          "forward, up", "up defaults to Vector3.up.")
      .Meta("__mul", [](const Quaternion& a, const Quaternion& b) { return a * b; })
      .Meta("__mul", [](const Quaternion& q, const Vector3& v) { return q * v; })
      .Meta("__eq", [](const Quaternion& a, const Quaternion& b) { return glm::dot(a, b) > 1.0f - 1e-6f; })
      .Meta("__tostring",
            [](const Quaternion& q) { return Fmt("(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w); });
}

// Lerp and the operators hand over to Color itself, so clamping and equality follow its rules and
// not the tolerance used for vectors.
void BindColor(LuaEnv& env) {
  // The operand types choose among the three __mul forms: two colours, or a colour and a number in
  // either order. Both spellings of grey return the same colour.
  env.Class<Color>("Color")
      .Doc("An RGBA colour, channels 0..1.")
      .Constructor<>()
      .Constructor<float, float, float>("r, g, b", "a is 1.")
      .Constructor<float, float, float, float>("r, g, b, a")
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .StaticProperty("white", [] { return Color::white(); })
      .StaticProperty("black", [] { return Color::black(); })
      .StaticProperty("red", [] { return Color::red(); })
      .StaticProperty("green", [] { return Color::green(); })
      .StaticProperty("blue", [] { return Color::blue(); })
      .StaticProperty("yellow", [] { return Color::yellow(); })
      .StaticProperty("cyan", [] { return Color::cyan(); })
      .StaticProperty("magenta", [] { return Color::magenta(); })
      .StaticProperty("gray", [] { return Color::gray(); })
      .StaticProperty("grey", [] { return Color::gray(); })
      .StaticProperty("clear", [] { return Color::clear(); })
      .Static("Lerp", &Color::Lerp, "a, b, t")
      .Meta("__add", [](const Color& a, const Color& b) { return a + b; })
      .Meta("__sub", [](const Color& a, const Color& b) { return a - b; })
      .Meta("__mul", [](const Color& a, const Color& b) { return a * b; })
      .Meta("__mul", [](const Color& a, float s) { return a * s; })
      .Meta("__mul", [](float s, const Color& a) { return a * s; })
      .Meta("__div", [](const Color& a, float s) { return a / s; })
      .Meta("__eq", [](const Color& a, const Color& b) { return a == b; })
      .Meta("__tostring",
            [](const Color& c) { return Fmt("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a); });
}

// Corners, size and centre are bound without a setter; scripts move or resize through x, y, width
// and height.
void BindRect(LuaEnv& env) {
  env.Class<Rect>("Rect")
      .Doc("A rectangle: position of the minimum corner and size.")
      .Constructor<>()
      .Factory(
          [](float x, float y, float w, float h) {
            // Braces fill the members in order, so the parameters must keep the order x, y, width,
            // height.
            return Rect{x, y, w, h};
          },
          "x, y, width, height")
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height)
      .Property("min", &Rect::min)
      .Property("max", &Rect::max)
      .Property("size", &Rect::size)
      .Property("center", &Rect::center)
      .Method(
          "Contains", [](const Rect& r, const Vector2& p) { return r.Contains(p); }, "point")
      .Meta("__eq",
            [](const Rect& a, const Rect& b) {
              // Exact comparison, unlike the vectors: a difference of one rounding step makes two
              // rectangles unequal.
              return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
            })
      .Meta("__tostring", [](const Rect& r) {
        return Fmt("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", r.x, r.y, r.width, r.height);
      });
}

}  // namespace

// The vectors come before the quaternion and the rectangle, whose members take or return them. The
// whole library is opened first because later ones use these types in their methods.
void BindMath(LuaEnv& env) {
  BindVector2(env);
  BindVector3(env);
  BindVector4(env);
  BindQuaternion(env);
  BindColor(env);
  BindRect(env);
}

}  // namespace shoal::lua
