/*
 * Turns JSON values of a scene document into typed C++ values and keeps the table of component
 * types whose fields are filled from them. Each reader method checks the JSON type before it
 * touches the value, and a mismatch throws SceneFormatError prefixed with the reader's location.
 * References are resolved through the ReferenceResolver the reader was given. A ComponentType
 * keeps its fields in a map for lookup by name and in a separate list for registration order,
 * which copying follows.
 */
#include "engine/scene/SceneFormatRegistry.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/App.h"

namespace engine {

// ---------------------------------------------------------------- FieldReader

namespace {
// The phrases carry their own article because callers append them to "expected ..., got ".
// RapidJSON has separate types for true and false, so both map to one phrase.
const char* JsonTypeName(const rapidjson::Value& v) {
  switch (v.GetType()) {
    case rapidjson::kNullType:
      return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      return "a boolean";
    case rapidjson::kObjectType:
      return "an object";
    case rapidjson::kArrayType:
      return "an array";
    case rapidjson::kStringType:
      return "a string";
    case rapidjson::kNumberType:
      return "a number";
  }
  return "?";
}
}  // namespace

// Never returns, so the readers need no fallback value after calling it.
void FieldReader::Fail(std::string_view message) const {
  throw SceneFormatError(m_Where + ": " + std::string(message));
}

bool FieldReader::Bool() const {
  if (!m_Value.IsBool()) Fail(std::string("expected true or false, got ") + JsonTypeName(m_Value));
  return m_Value.GetBool();
}

int64_t FieldReader::Int64() const {
  if (m_Value.IsInt64()) return m_Value.GetInt64();
  if (m_Value.IsDouble()) {
    double d = m_Value.GetDouble();
    // A whole number written as 3.0 or 1e3 is accepted, while 2.5 is not. The bound lies just
    // under 2^63 (about 9.223e18), so the cast cannot overflow, and infinity fails it too.
    if (std::floor(d) == d && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
  }
  Fail(std::string("expected an integer, got ") +
       (m_Value.IsNumber() ? "a fraction" : JsonTypeName(m_Value)));
}

int32_t FieldReader::Int() const {
  int64_t v = Int64();
  // Checked before narrowing: 2147483648 is an error here instead of wrapping to a negative
  // number.
  if (v < INT32_MIN || v > INT32_MAX) Fail("integer out of the 32-bit range");
  return static_cast<int32_t>(v);
}

double FieldReader::Double() const {
  if (!m_Value.IsNumber()) Fail(std::string("expected a number, got ") + JsonTypeName(m_Value));
  return m_Value.GetDouble();
}

float FieldReader::Float() const {
  return static_cast<float>(Double());
}

float FieldReader::Number(const rapidjson::Value& v, const std::string& where) const {
  // Array elements are reported under the location passed in; the vector and colour readers pass
  // their own, so the message names the field but not the element.
  if (!v.IsNumber()) throw SceneFormatError(where + ": expected numbers, got " + JsonTypeName(v));
  return static_cast<float>(v.GetDouble());
}

std::string FieldReader::String() const {
  if (!m_Value.IsString()) Fail(std::string("expected a string, got ") + JsonTypeName(m_Value));
  return std::string(m_Value.GetString(), m_Value.GetStringLength());
}

Vector2 FieldReader::Vec2() const {
  if (!m_Value.IsArray() || m_Value.Size() != 2) Fail("expected [x, y]");
  return {Number(m_Value[0], m_Where), Number(m_Value[1], m_Where)};
}

Vector3 FieldReader::Vec3() const {
  if (!m_Value.IsArray() || m_Value.Size() != 3) Fail("expected [x, y, z]");
  return {Number(m_Value[0], m_Where), Number(m_Value[1], m_Where), Number(m_Value[2], m_Where)};
}

Vector4 FieldReader::Vec4() const {
  if (!m_Value.IsArray() || m_Value.Size() != 4) Fail("expected [x, y, z, w]");
  return {Number(m_Value[0], m_Where), Number(m_Value[1], m_Where), Number(m_Value[2], m_Where),
          Number(m_Value[3], m_Where)};
}

Color FieldReader::Colour() const {
  if (m_Value.IsString()) {
    std::string s = String();
    // Reads the two digits at i and scales them to 0..1: "80" gives 8 * 16 + 0 = 128, then 128 /
    // 255, about 0.502.
    auto hex = [&](size_t i) -> float {
      int v = 0;
      for (size_t k = i; k < i + 2; ++k) {
        char c = s[k];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
        v = v * 16 + d;
      }
      return v / 255.0f;
    };
    // Must come before the hex calls, which index the string without a bounds check. Seven
    // characters are '#' and three pairs, nine add an alpha pair.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
      Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
    return Color{hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
  }
  // Array components are taken as they stand, neither divided by 255 nor clamped; a missing alpha
  // becomes 1.
  if (!m_Value.IsArray() || (m_Value.Size() != 3 && m_Value.Size() != 4))
    Fail("expected a colour [r, g, b] or [r, g, b, a]");
  Color c{Number(m_Value[0], m_Where), Number(m_Value[1], m_Where), Number(m_Value[2], m_Where),
          m_Value.Size() == 4 ? Number(m_Value[3], m_Where) : 1.0f};
  return c;
}

SceneObject* FieldReader::ObjectRef(std::string* component) const {
  // A null reference returns before `component` is cleared, so the caller's string keeps its old
  // content.
  if (m_Value.IsNull()) return nullptr;
  if (!m_Value.IsObject() || !m_Value.HasMember("ref") || !m_Value["ref"].IsString())
    Fail("expected a reference {\"ref\": \"path/of/object\"} or null");
  // Unknown members are rejected so that a misspelt "component" fails instead of being silently
  // ignored.
  for (auto& m : m_Value.GetObject()) {
    std::string_view k(m.name.GetString(), m.name.GetStringLength());
    if (k != "ref" && k != "component") Fail("unknown member \"" + std::string(k) + "\" in a reference");
  }
  std::string_view path(m_Value["ref"].GetString(), m_Value["ref"].GetStringLength());
  SceneObject* o = m_Refs.ResolvePath(path);
  if (!o) Fail("no object at path \"" + std::string(path) + "\" in this document");
  if (component) {
    // Empty afterwards means the reference named no component, which Reference() uses to choose
    // between the object and a component lookup.
    component->clear();
    if (auto it = m_Value.FindMember("component"); it != m_Value.MemberEnd()) {
      if (!it->value.IsString()) Fail("\"component\" must be a type name");
      component->assign(it->value.GetString(), it->value.GetStringLength());
    }
  }
  return o;
}

std::shared_ptr<Texture2D> FieldReader::RenderTextureRef() const {
  if (m_Value.IsNull()) return nullptr;
  if (!m_Value.IsObject() || m_Value.MemberCount() != 1 || !m_Value.HasMember("renderTexture") ||
      !m_Value["renderTexture"].IsString())
    Fail("expected a render texture {\"renderTexture\": \"name\"} or null");
  std::string_view name(m_Value["renderTexture"].GetString(), m_Value["renderTexture"].GetStringLength());
  std::shared_ptr<Texture2D> t = m_Refs.ResolveRenderTexture(name);
  if (!t)
    Fail("no render texture \"" + std::string(name) +
         "\" (declare it in \"renderTextures\" of this document or of one loaded before)");
  return t;
}

size_t FieldReader::Size() const {
  if (!m_Value.IsArray()) Fail(std::string("expected an array, got ") + JsonTypeName(m_Value));
  return m_Value.Size();
}

// The index must be below Size(). The element reader extends the location, so index 2 of "items"
// reports as "items[2]", and it refers to the JSON element without copying it, so the document
// must outlive it.
FieldReader FieldReader::At(size_t index) const {
  return FieldReader(m_Value[static_cast<rapidjson::SizeType>(index)],
                     m_Where + "[" + std::to_string(index) + "]", m_Refs);
}

// ---------------------------------------------------------------- registry

ComponentType& ComponentType::Add(const char* name, FieldInfo info) {
  // Adding a name again replaces its accessors but keeps its first position, so the name is listed
  // once and copied once.
  if (!m_Fields.count(name)) m_Order.emplace_back(name);
  m_Fields[name] = std::move(info);
  return *this;
}

const FieldInfo* ComponentType::FindField(std::string_view field) const {
  auto it = m_Fields.find(std::string(field));
  return it == m_Fields.end() ? nullptr : &it->second;
}

void ComponentType::CopyFields(Component& dst, const Component& src, const ReferenceResolver& refs) const {
  // Fields run in registration order, which matters when a property setter depends on an earlier
  // one. Extra state follows, once all fields are set.
  for (auto& name : m_Order) m_Fields.at(name).copy(dst, src, refs);
  for (auto& extra : m_ExtraCopies) extra(dst, src);
}

ComponentType& ComponentRegistry::Register(std::string name, ComponentType::Factory factory) {
  // The name is copied here, not moved, because it is still needed as the map key below.
  auto type = std::make_unique<ComponentType>(name, std::move(factory));
  auto& slot = m_Types[name];
  // Registering an existing name destroys the old type, so pointers obtained earlier from Find()
  // for that name dangle.
  slot = std::move(type);
  return *slot;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = m_Types.find(name);
  return it == m_Types.end() ? nullptr : it->second.get();
}

std::vector<std::string> ComponentRegistry::TypeNames() const {
  std::vector<std::string> out;
  for (auto& [name, _] : m_Types) out.push_back(name);
  return out;
}

ComponentRegistry& ComponentRegistry::Current() {
  return CurrentState<ComponentRegistry>("ComponentRegistry::Current");
}

}  // namespace engine
