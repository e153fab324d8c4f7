/*
 * Parses a skeleton's JSON text into bones, slots with region attachments, and animations, and
 * evaluates the easing curves between keys. Parse takes one Reader through the sections in
 * dependency order, because names are resolved to indices or regions while they are read. The
 * reading functions hand down the path of the value at hand, such as slots[2].bone, so an error
 * can name its place. The first problem found throws, and the half-filled data is dropped with it,
 * so a caller gets a complete skeleton or none.
 */
#include "engine/anim/SkeletonData.h"

#include <algorithm>
#include <cmath>

#include "engine/io/Json.h"

namespace engine {

namespace {

using Value = rapidjson::Value;

// Reads one file with the path of the value at hand in every error.
class Reader {
 public:
  explicit Reader(std::string source) : m_Source(std::move(source)) {}

  // Builds a message such as "source: bones[1].parent: reason"; an empty path stands for the
  // document as a whole and drops the middle part. Because this does not return, callers use a
  // value right after its check.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw SkeletonDataError(m_Source + ": " + (where.empty() ? "" : where + ": ") + what);
  }
  // A member given as null counts as absent, so it takes the default or raises the "missing"
  // error. The value must already be known to be an object, which rapidjson's FindMember asserts.
  const Value* Member(const Value& obj, const char* key) const {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
  }
  void Object(const Value& v, const std::string& where) const {
    if (!v.IsObject()) Fail(where, "expected an object");
  }
  void Array(const Value& v, const std::string& where) const {
    if (!v.IsArray()) Fail(where, "expected an array");
  }
  // Only these members are allowed: a misspelt one would otherwise leave a default in place.
  void Known(const Value& obj, const std::string& where, std::initializer_list<const char*> keys) const {
    for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
      // The key is compared at its full length, so one with an embedded null character does not
      // pass as the known name it begins with.
      std::string_view key(it->name.GetString(), it->name.GetStringLength());
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
        Fail(Join(where, key), "unknown member");
    }
  }
  float Number(const Value& obj, const char* key, const std::string& where, float fallback) const {
    const Value* v = Member(obj, key);
    if (!v) return fallback;
    if (!v->IsNumber()) Fail(Join(where, key), "expected a number");
    double d = v->GetDouble();
    // The bound lies far inside float's range, so the narrowing below cannot turn a large number
    // into infinity.
    if (!std::isfinite(d) || std::abs(d) > 1e9) Fail(Join(where, key), "number out of range");
    return float(d);
  }
  // An absent optional text and an empty one both return an empty string. With `required`, only an
  // absent or null member is refused; an empty text still passes.
  std::string Text(const Value& obj, const char* key, const std::string& where, bool required) const {
    const Value* v = Member(obj, key);
    if (!v) {
      if (required) Fail(Join(where, key), "missing");
      return {};
    }
    if (!v->IsString()) Fail(Join(where, key), "expected a text");
    return std::string(v->GetString(), v->GetStringLength());
  }
  Color Colour(const Value& obj, const char* key, const std::string& where, Color fallback) const {
    std::string s = Text(obj, key, where, false);
    if (s.empty()) return fallback;
    auto digit = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // The lengths include the '#': 7 for six digits, 9 with alpha.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
      Fail(Join(where, key), "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
    // Alpha starts at 1, so a colour of six digits is opaque. "#FF8000" reads the pairs at 1, 3
    // and 5 and gives 1, 128 / 255 (about 0.502), 0 and alpha 1.
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 1, k = 0; i + 1 < s.size(); i += 2, ++k) {
      int hi = digit(s[i]), lo = digit(s[i + 1]);
      if (hi < 0 || lo < 0) Fail(Join(where, key), "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
      c[k] = float(hi * 16 + lo) / 255.0f;
    }
    return Color{c[0], c[1], c[2], c[3]};
  }
  // At the top level there is no parent path, so the key stands without a leading dot.
  static std::string Join(const std::string& where, std::string_view key) {
    return where.empty() ? std::string(key) : where + "." + std::string(key);
  }
  static std::string Index(const std::string& where, size_t i) {
    return where + "[" + std::to_string(i) + "]";
  }

 private:
  std::string m_Source;
};

// An absent curve and "linear" both return the default shape. For a Bezier only the x values are
// bounded; y may leave 0..1, which lets the eased value overshoot.
CurveShape ReadCurve(const Reader& r, const Value& key, const std::string& where) {
  CurveShape c;
  const Value* v = r.Member(key, "curve");
  if (!v) return c;
  std::string w = Reader::Join(where, "curve");
  if (v->IsString()) {
    std::string_view s(v->GetString(), v->GetStringLength());
    if (s == "linear") return c;
    if (s == "stepped") {
      c.kind = CurveShape::Stepped;
      return c;
    }
    r.Fail(w, "expected \"linear\", \"stepped\" or [cx1, cy1, cx2, cy2]");
  }
  if (!v->IsArray() || v->Size() != 4) r.Fail(w, "expected \"linear\", \"stepped\" or [cx1, cy1, cx2, cy2]");
  float p[4];
  for (rapidjson::SizeType i = 0; i < 4; ++i) {
    if (!(*v)[i].IsNumber() || !std::isfinite((*v)[i].GetDouble()))
      r.Fail(Reader::Index(w, i), "expected a number");
    p[i] = float((*v)[i].GetDouble());
  }
  // x of both control points in 0..1 keeps the curve a function of time.
  if (p[0] < 0 || p[0] > 1 || p[2] < 0 || p[2] > 1) r.Fail(w, "control point x values must lie in 0..1");
  c.kind = CurveShape::Bezier;
  c.cx1 = p[0];
  c.cy1 = p[1];
  c.cx2 = p[2];
  c.cy2 = p[3];
  return c;
}

// Key times must not go back, so a search by time finds the right pair.
float KeyTime(const Reader& r, const Value& key, const std::string& where, float previous) {
  // A key without a time reads as 0, which passes only while no earlier key lies above 0. Equal
  // times are accepted.
  float t = r.Number(key, "time", where, 0);
  if (t < 0) r.Fail(Reader::Join(where, "time"), "must not be negative");
  if (t < previous) r.Fail(Reader::Join(where, "time"), "keys must be in time order");
  return t;
}

}  // namespace

// Maps a fraction of the way between two keys to an eased fraction. Input outside 0..1 is clamped
// first, and a stepped curve gives 0 even at t = 1, so reaching the next key's value is not this
// function's work.
float CurveShape::Apply(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (kind) {
    case Linear:
      return t;
    case Stepped:
      return 0;
    case Bezier:
      break;
  }
  // Solve x(s) = t for s by bisection (x is monotonic for control x in 0..1), then return y(s).
  auto bez = [](float a, float b, float s) {
    // One coordinate of a cubic Bezier that runs from 0 to 1, with a and b as its inner control
    // values. The start point's term is zero and the end point's is s cubed.
    float u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  float lo = 0, hi = 1, s = t;
  // Thirty halvings narrow the interval to about one part in a billion, finer than float resolves
  // near 1. With control points (0.5, 0) and (1, 1), t = 0.6875 is met at s = 0.5, where y is
  // 0.375 + 0.125 = 0.5.
  for (int i = 0; i < 30; ++i) {
    s = (lo + hi) / 2;
    if (bez(cx1, cx2, s) < t)
      lo = s;
    else
      hi = s;
  }
  return bez(cy1, cy2, s);
}

// Returns the index, or -1 for an unknown name. ReadBone also calls this while the list is still
// growing, and then it sees the earlier bones only.
int SkeletonData::FindBone(std::string_view n) const {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == n) return int(i);
  return -1;
}

int SkeletonData::FindSlot(std::string_view n) const {
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i].name == n) return int(i);
  return -1;
}

// The pointer refers into the `animations` vector, so adding or removing animations can invalidate
// it. If a name occurs twice, the first one is found.
const AnimationData* SkeletonData::FindAnimation(std::string_view n) const {
  for (const AnimationData& a : animations)
    if (a.name == n) return &a;
  return nullptr;
}

namespace {

// The file is read section by section, in the order of its members' dependencies: the atlas
// regions before the slots' attachments that name them, the bones before the slots on them, both
// before the animations that move them.

using Regions = std::map<std::string, Rect, std::less<>>;

// The section and both its texts are optional; what is left out stays empty.
void ReadHeader(const Reader& r, const Value& doc, SkeletonData& data) {
  const Value* s = r.Member(doc, "skeleton");
  if (!s) return;
  r.Object(*s, "skeleton");
  r.Known(*s, "skeleton", {"name", "atlas"});
  data.name = r.Text(*s, "name", "skeleton", false);
  data.atlas = r.Text(*s, "atlas", "skeleton", false);
}

// Collects the named atlas rectangles for the attachments to look up. Without the section the map
// is empty, and then an attachment of any name fails. A name given twice keeps its last rectangle.
Regions ReadRegions(const Reader& r, const Value& doc) {
  Regions regions;
  const Value* rs = r.Member(doc, "regions");
  if (!rs) return regions;
  r.Object(*rs, "regions");
  for (auto it = rs->MemberBegin(); it != rs->MemberEnd(); ++it) {
    std::string w = Reader::Join("regions", it->name.GetString());
    const Value& a = it->value;
    if (!a.IsArray() || a.Size() != 4) r.Fail(w, "expected [x, y, width, height] in atlas pixels");
    float p[4];
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
      if (!a[i].IsNumber() || !std::isfinite(a[i].GetDouble()) || a[i].GetDouble() < 0 ||
          a[i].GetDouble() > 1e6)
        r.Fail(Reader::Index(w, i), "expected a number from 0 to 1000000");
      p[i] = float(a[i].GetDouble());
    }
    regions[it->name.GetString()] = Rect{p[0], p[1], p[2], p[3]};
  }
  return regions;
}

// Reads one bone against those before it. A parent must already be in the list, so its index is
// smaller than the bone's own: bones[2] can hang from 0 or 1 only. That rules out cycles and lets
// one forward pass reach parents before children.
BoneData ReadBone(const Reader& r, const Value& b, const std::string& w, bool root,
                  const SkeletonData& data) {
  r.Object(b, w);
  r.Known(b, w, {"name", "parent", "x", "y", "rotation", "scaleX", "scaleY", "length"});
  BoneData bone;
  bone.name = r.Text(b, "name", w, true);
  if (data.FindBone(bone.name) >= 0)
    r.Fail(Reader::Join(w, "name"), "a second bone named \"" + bone.name + "\"");
  std::string parent = r.Text(b, "parent", w, false);
  if (root && !parent.empty()) r.Fail(Reader::Join(w, "parent"), "the first bone is the root");
  if (!root) {
    if (parent.empty()) r.Fail(Reader::Join(w, "parent"), "missing (only the first bone is a root)");
    bone.parent = data.FindBone(parent);
    if (bone.parent < 0) r.Fail(Reader::Join(w, "parent"), "no earlier bone named \"" + parent + "\"");
  }
  bone.x = r.Number(b, "x", w, 0);
  bone.y = r.Number(b, "y", w, 0);
  bone.rotation = r.Number(b, "rotation", w, 0);
  // Scale defaults to 1, so a bone that leaves it out keeps its size.
  bone.scaleX = r.Number(b, "scaleX", w, 1);
  bone.scaleY = r.Number(b, "scaleY", w, 1);
  bone.length = r.Number(b, "length", w, 0);
  return bone;
}

void ReadBones(const Reader& r, const Value& doc, SkeletonData& data) {
  const Value* bones = r.Member(doc, "bones");
  if (!bones) r.Fail("bones", "missing (a skeleton has at least its root bone)");
  r.Array(*bones, "bones");
  if (bones->Empty()) r.Fail("bones", "a skeleton has at least its root bone");
  // The bone is appended after ReadBone returns, so one that names itself as its parent is refused
  // like an unknown name.
  for (rapidjson::SizeType i = 0; i < bones->Size(); ++i)
    data.bones.push_back(ReadBone(r, (*bones)[i], Reader::Index("bones", i), i == 0, data));
}

RegionAttachment ReadAttachment(const Reader& r, const Value& a, const std::string& ew, std::string name,
                                const Regions& regions) {
  r.Object(a, ew);
  r.Known(a, ew, {"region", "x", "y", "rotation", "scaleX", "scaleY", "width", "height", "color"});
  RegionAttachment att;
  att.name = std::move(name);
  std::string region = r.Text(a, "region", ew, false);
  // The region may be left out when it has the attachment's own name.
  if (region.empty()) region = att.name;
  auto found = regions.find(region);
  if (found == regions.end()) r.Fail(Reader::Join(ew, "region"), "no region named \"" + region + "\"");
  // The rectangle is copied, so the region map need not outlive the parse.
  att.region = found->second;
  att.regionName = region;
  att.x = r.Number(a, "x", ew, 0);
  att.y = r.Number(a, "y", ew, 0);
  att.rotation = r.Number(a, "rotation", ew, 0);
  att.scaleX = r.Number(a, "scaleX", ew, 1);
  att.scaleY = r.Number(a, "scaleY", ew, 1);
  // Without a size the attachment takes the region's, one skeleton unit for each atlas pixel.
  att.width = r.Number(a, "width", ew, att.region.width);
  att.height = r.Number(a, "height", ew, att.region.height);
  att.color = r.Colour(a, "color", ew, Color::white());
  return att;
}

SlotData ReadSlot(const Reader& r, const Value& s, const std::string& w, const Regions& regions,
                  const SkeletonData& data) {
  r.Object(s, w);
  r.Known(s, w, {"name", "bone", "color", "attachment", "attachments"});
  SlotData slot;
  slot.name = r.Text(s, "name", w, true);
  // Animations refer to slots by name, so a duplicate would make that lookup ambiguous.
  if (data.FindSlot(slot.name) >= 0)
    r.Fail(Reader::Join(w, "name"), "a second slot named \"" + slot.name + "\"");
  std::string bone = r.Text(s, "bone", w, true);
  slot.bone = data.FindBone(bone);
  if (slot.bone < 0) r.Fail(Reader::Join(w, "bone"), "no bone named \"" + bone + "\"");
  slot.color = r.Colour(s, "color", w, Color::white());
  slot.attachment = r.Text(s, "attachment", w, false);
  if (const Value* as = r.Member(s, "attachments")) {
    std::string aw = Reader::Join(w, "attachments");
    r.Object(*as, aw);
    for (auto it = as->MemberBegin(); it != as->MemberEnd(); ++it) {
      RegionAttachment att =
          ReadAttachment(r, it->value, Reader::Join(aw, it->name.GetString()), it->name.GetString(), regions);
      // The move is only a cast until the assignment runs, so att.name is still intact when it
      // serves as the key.
      slot.attachments[att.name] = std::move(att);
    }
  }
  // This has to follow the loop above, which fills the map it searches. An empty name is allowed
  // and means that no setup attachment was given.
  if (!slot.attachment.empty() && !slot.attachments.count(slot.attachment))
    r.Fail(Reader::Join(w, "attachment"), "the slot has no attachment \"" + slot.attachment + "\"");
  return slot;
}

void ReadSlots(const Reader& r, const Value& doc, const Regions& regions, SkeletonData& data) {
  // Slots are optional, unlike bones: a skeleton may consist of bones alone.
  const Value* slots = r.Member(doc, "slots");
  if (!slots) return;
  r.Array(*slots, "slots");
  for (rapidjson::SizeType i = 0; i < slots->Size(); ++i)
    data.slots.push_back(ReadSlot(r, (*slots)[i], Reader::Index("slots", i), regions, data));
}

// One key of a rotate, translate, scale or colour timeline: its time, curve and values.
CurveKey ReadCurveKey(const Reader& r, const Value& key, const std::string& w, Timeline::Kind kind,
                      float last) {
  r.Object(key, w);
  CurveKey ck;
  // `last` is the time of the key before this one, or 0 for the first.
  ck.time = KeyTime(r, key, w, last);
  ck.curve = ReadCurve(r, key, w);
  switch (kind) {
    case Timeline::Rotate:
      r.Known(key, w, {"time", "curve", "angle"});
      ck.v[0] = r.Number(key, "angle", w, 0);
      break;
    case Timeline::Translate:
      r.Known(key, w, {"time", "curve", "x", "y"});
      ck.v[0] = r.Number(key, "x", w, 0);
      ck.v[1] = r.Number(key, "y", w, 0);
      break;
    case Timeline::Scale:
      r.Known(key, w, {"time", "curve", "x", "y"});
      // An axis left out is 1 here, not 0 as for a translation, so a key that gives only x does
      // not flatten y.
      ck.v[0] = r.Number(key, "x", w, 1);
      ck.v[1] = r.Number(key, "y", w, 1);
      break;
    // Colour is the one other kind that callers pass; attachment keys have their own reader.
    default: {
      r.Known(key, w, {"time", "curve", "color"});
      Color c = r.Colour(key, "color", w, Color::white());
      ck.v[0] = c.r;
      ck.v[1] = c.g;
      ck.v[2] = c.b;
      ck.v[3] = c.a;
    }
  }
  return ck;
}

// A timeline of curve keys; an empty one is left out.
void ReadCurveTimeline(const Reader& r, const Value& keys, const std::string& w, Timeline::Kind kind,
                       int target, AnimationData& anim) {
  r.Array(keys, w);
  Timeline tl;
  tl.kind = kind;
  tl.target = target;
  float last = 0;
  for (rapidjson::SizeType k = 0; k < keys.Size(); ++k) {
    tl.keys.push_back(ReadCurveKey(r, keys[k], Reader::Index(w, k), kind, last));
    last = tl.keys.back().time;
  }
  if (tl.keys.empty()) return;
  // Keys are in time order, so the last one is the latest. The animation lasts as long as its
  // longest timeline: rotation ending at 0.5 and colour at 1.2 make 1.2 seconds.
  anim.duration = std::max(anim.duration, tl.keys.back().time);
  anim.timelines.push_back(std::move(tl));
}

// Reads the keys that switch a slot's attachment. They take no curve, since a name cannot be
// blended. `slot` must be a valid index into slots that are fully read, because each name given is
// checked against that slot's attachments.
void ReadAttachmentTimeline(const Reader& r, const Value& keys, const std::string& w, int slot,
                            const SkeletonData& data, AnimationData& anim) {
  r.Array(keys, w);
  Timeline tl;
  tl.kind = Timeline::Attachment;
  tl.target = slot;
  float last = 0;
  for (rapidjson::SizeType k = 0; k < keys.Size(); ++k) {
    std::string kw = Reader::Index(w, k);
    const Value& key = keys[k];
    r.Object(key, kw);
    r.Known(key, kw, {"time", "name"});
    AttachmentKey ak;
    ak.time = last = KeyTime(r, key, kw, last);
    ak.name = r.Text(key, "name", kw, false);
    // An empty or absent name skips the check, so a key may name no attachment.
    if (!ak.name.empty() && !data.slots[slot].attachments.count(ak.name))
      r.Fail(Reader::Join(kw, "name"), "the slot has no attachment \"" + ak.name + "\"");
    tl.attachmentKeys.push_back(std::move(ak));
  }
  if (tl.attachmentKeys.empty()) return;
  anim.duration = std::max(anim.duration, tl.attachmentKeys.back().time);
  anim.timelines.push_back(std::move(tl));
}

// Resolves each bone name to its index once, so the timelines carry indices. A bone's timelines
// are added as rotate, translate, scale, whatever their order in the file.
void ReadBoneTimelines(const Reader& r, const Value& bs, const std::string& bw, const SkeletonData& data,
                       AnimationData& anim) {
  r.Object(bs, bw);
  for (auto b = bs.MemberBegin(); b != bs.MemberEnd(); ++b) {
    std::string tw = Reader::Join(bw, b->name.GetString());
    int bone = data.FindBone(b->name.GetString());
    if (bone < 0) r.Fail(tw, "no such bone");
    r.Object(b->value, tw);
    r.Known(b->value, tw, {"rotate", "translate", "scale"});
    if (const Value* v = r.Member(b->value, "rotate"))
      ReadCurveTimeline(r, *v, Reader::Join(tw, "rotate"), Timeline::Rotate, bone, anim);
    if (const Value* v = r.Member(b->value, "translate"))
      ReadCurveTimeline(r, *v, Reader::Join(tw, "translate"), Timeline::Translate, bone, anim);
    if (const Value* v = r.Member(b->value, "scale"))
      ReadCurveTimeline(r, *v, Reader::Join(tw, "scale"), Timeline::Scale, bone, anim);
  }
}

// Works like ReadBoneTimelines, but attachment keys go to their own reader, which needs the
// skeleton to check the names.
void ReadSlotTimelines(const Reader& r, const Value& ss, const std::string& sw, const SkeletonData& data,
                       AnimationData& anim) {
  r.Object(ss, sw);
  for (auto s = ss.MemberBegin(); s != ss.MemberEnd(); ++s) {
    std::string tw = Reader::Join(sw, s->name.GetString());
    int slot = data.FindSlot(s->name.GetString());
    if (slot < 0) r.Fail(tw, "no such slot");
    r.Object(s->value, tw);
    r.Known(s->value, tw, {"color", "attachment"});
    if (const Value* v = r.Member(s->value, "color"))
      ReadCurveTimeline(r, *v, Reader::Join(tw, "color"), Timeline::Color, slot, anim);
    if (const Value* v = r.Member(s->value, "attachment"))
      ReadAttachmentTimeline(r, *v, Reader::Join(tw, "attachment"), slot, data, anim);
  }
}

void ReadAnimations(const Reader& r, const Value& doc, SkeletonData& data) {
  const Value* anims = r.Member(doc, "animations");
  if (!anims) return;
  r.Object(*anims, "animations");
  for (auto it = anims->MemberBegin(); it != anims->MemberEnd(); ++it) {
    AnimationData anim;
    anim.name = it->name.GetString();
    std::string w = Reader::Join("animations", anim.name);
    const Value& a = it->value;
    r.Object(a, w);
    r.Known(a, w, {"bones", "slots"});
    if (const Value* bs = r.Member(a, "bones"))
      ReadBoneTimelines(r, *bs, Reader::Join(w, "bones"), data, anim);
    if (const Value* ss = r.Member(a, "slots"))
      ReadSlotTimelines(r, *ss, Reader::Join(w, "slots"), data, anim);
    // An animation without any timeline is still added, so it can be found by name.
    data.animations.push_back(std::move(anim));
  }
}

}  // namespace

std::shared_ptr<SkeletonData> SkeletonData::Parse(std::string_view json, const std::string& source) {
  Reader r(source);
  rapidjson::Document doc;
  JsonParseResult parsed = ParseJson(doc, json);
  if (!parsed) r.Fail("", "not JSON: " + parsed.Describe());
  r.Object(doc, "");
  // Checked before any section is read, because a misspelt optional section would otherwise pass
  // for an absent one.
  r.Known(doc, "", {"skeleton", "regions", "bones", "slots", "animations"});
  auto data = std::make_shared<SkeletonData>();
  ReadHeader(r, doc, *data);
  // The regions live only for this call; ReadSlots copies what the attachments use. The texts are
  // copied as well, so the result does not depend on `doc` or `json` afterwards.
  Regions regions = ReadRegions(r, doc);
  ReadBones(r, doc, *data);
  ReadSlots(r, doc, regions, *data);
  ReadAnimations(r, doc, *data);
  return data;
}

}  // namespace engine
