#pragma once
// Skeleton data of our own JSON format (docs/skeleton-format.md): bones, slots in draw order, region
// attachments cut from one atlas texture, and animations of keyed bone rotation, translation and
// scale and slot colour and attachment, with linear, stepped or Bezier curves between keys.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/scene/Node.h"

namespace engine {

// A bad skeleton file: `what()` names the file and the place ("fish.json: animations.swim.bones.tail
// .rotate[2].time: expected a number").
class SkeletonDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BoneData {
  std::string name;
  int parent = -1;  // index of an earlier bone; -1 for the root
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, length = 0;
};

struct RegionAttachment {
  std::string name;
  Rect region;  // atlas pixels, from the texture's top-left corner
  std::string regionName;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  float width = 0, height = 0;  // size in skeleton units (default: the region's size)
  Color color = Color::white();
};

struct SlotData {
  std::string name;
  int bone = 0;
  Color color = Color::white();
  std::string attachment;  // shown in the setup pose; empty: none
  std::map<std::string, RegionAttachment, std::less<>> attachments;
};

// How a key's value moves to the next key's.
struct CurveShape {
  enum Kind : uint8_t { Linear, Stepped, Bezier } kind = Linear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  // Bezier control points, x in 0..1
  // The eased fraction for a fraction `t` of the time between the keys.
  float Apply(float t) const;
};

struct CurveKey {
  float time = 0;
  float v[4] = {0, 0, 0, 0};  // rotate: angle; translate and scale: x, y; colour: r, g, b, a
  CurveShape curve;
};

struct AttachmentKey {
  float time = 0;
  std::string name;  // empty: no attachment
};

struct Timeline {
  enum Kind : uint8_t { Rotate, Translate, Scale, Color, Attachment } kind = Rotate;
  int target = 0;  // bone index, or slot index for colour and attachment
  std::vector<CurveKey> keys;
  std::vector<AttachmentKey> attachmentKeys;
};

struct AnimationData {
  std::string name;
  float duration = 0;  // the last key's time
  std::vector<Timeline> timelines;
};

class SkeletonData {
 public:
  // Parses a skeleton file; `source` names it in errors. Throws SkeletonDataError.
  static std::shared_ptr<SkeletonData> Parse(std::string_view json, const std::string& source);

  std::string name;
  std::string atlas;  // the atlas texture's name, as the file gives it (for loaders)
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<AnimationData> animations;

  int FindBone(std::string_view name) const;
  int FindSlot(std::string_view name) const;
  const AnimationData* FindAnimation(std::string_view name) const;
};

}  // namespace engine
