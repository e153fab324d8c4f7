/*
 * Poses a bone hierarchy from keyed timelines, builds its textured quads, and plays named
 * animations on numbered tracks. A frame runs in order: AnimationState::Update advances time and
 * fires listeners, SetToSetupPose resets the local pose, Apply writes the animated values,
 * UpdateWorldTransform derives the matrices and BuildMesh reads them. Skeleton and AnimationState
 * both hold the shared SkeletonData, which gives setup values to one and animations to the other.
 * Listeners may change tracks while Update runs, so replaced entries are parked in m_Retired
 * rather than freed at once.
 */
#include "engine/anim/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// The key pair around `time` and the eased fraction between them; the first or last key alone
// outside them.
template <class Key, class Ease>
void Around(const std::vector<Key>& keys, float time, int& i, float& frac, Ease ease) {
  if (time <= keys.front().time || keys.size() == 1) {
    i = 0;
    frac = 0;
    return;
  }
  if (time >= keys.back().time) {
    i = int(keys.size()) - 1;
    frac = 0;
    return;
  }
  auto next =
      std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; });
  i = int(next - keys.begin()) - 1;
  float span = keys[i + 1].time - keys[i].time;
  frac = span > 0 ? ease(keys[i], (time - keys[i].time) / span) : 1;
}

Color Multiply(const Color& x, const Color& y) {
  return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
}  // namespace

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : m_Data(std::move(data)) {
  if (!m_Data) throw std::invalid_argument("Skeleton: no skeleton data");
  m_Bones.resize(m_Data->bones.size());
  m_Slots.resize(m_Data->slots.size());
  // Posed at once, so BuildMesh has valid matrices before any animation is applied.
  SetToSetupPose();
  UpdateWorldTransform();
}

// Resets local values only; the world matrices stay as they were until UpdateWorldTransform runs.
void Skeleton::SetToSetupPose() {
  for (size_t i = 0; i < m_Bones.size(); ++i) {
    const BoneData& s = m_Data->bones[i];
    Bone& b = m_Bones[i];
    b.x = s.x;
    b.y = s.y;
    b.rotation = s.rotation;
    b.scaleX = s.scaleX;
    b.scaleY = s.scaleY;
  }
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    m_Slots[i].color = m_Data->slots[i].color;
    m_Slots[i].attachment = m_Data->slots[i].attachment;
  }
}

void Skeleton::UpdateWorldTransform() {
  for (size_t i = 0; i < m_Bones.size(); ++i) {
    Bone& b = m_Bones[i];
    float r = b.rotation * kDegToRad;
    float cs = std::cos(r), sn = std::sin(r);
    // The local matrix scales first, then rotates. At 90 degrees with scaleX 2 and scaleY 1 it is
    // about (0, -1; 2, 0), so a child at x = 3 lands 6 above this bone's origin.
    float la = cs * b.scaleX, lb = -sn * b.scaleY, lc = sn * b.scaleX, ld = cs * b.scaleY;
    int parent = m_Data->bones[i].parent;
    if (parent < 0) {
      b.a = la;
      b.b = lb;
      b.c = lc;
      b.d = ld;
      b.wx = b.x;
      b.wy = b.y;
      continue;
    }
    // A parent stored after its child would hand over the matrix of the previous update.
    const Bone& p = m_Bones[parent];  // parents come first
    b.a = p.a * la + p.b * lc;
    b.b = p.a * lb + p.b * ld;
    b.c = p.c * la + p.d * lc;
    b.d = p.c * lb + p.d * ld;
    b.wx = p.a * b.x + p.b * b.y + p.wx;
    b.wy = p.c * b.x + p.d * b.y + p.wy;
  }
}

// Appends to both lists without clearing them, so several skeletons can share one mesh. Quads
// follow slot order.
void Skeleton::BuildMesh(std::vector<SkeletonVertex>& vertices, std::vector<int>& indices, int atlasWidth,
                         int atlasHeight) const {
  float iw = atlasWidth > 0 ? 1.0f / float(atlasWidth) : 0,
        ih = atlasHeight > 0 ? 1.0f / float(atlasHeight) : 0;
  for (size_t s = 0; s < m_Slots.size(); ++s) {
    const Slot& slot = m_Slots[s];
    if (slot.attachment.empty()) continue;
    const SlotData& sd = m_Data->slots[s];
    auto found = sd.attachments.find(slot.attachment);
    if (found == sd.attachments.end()) continue;
    const RegionAttachment& att = found->second;
    const Bone& bone = m_Bones[sd.bone];
    Color32 colour = Color32::From(Multiply(Multiply(color, slot.color), att.color));
    // Tested on the combined colour, so a transparent skeleton, slot or attachment adds no
    // geometry.
    if (colour.a == 0) continue;
    float hw = att.width * att.scaleX * 0.5f, hh = att.height * att.scaleY * 0.5f;
    float r = att.rotation * kDegToRad, cs = std::cos(r), sn = std::sin(r);
    const Vector2 corners[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    float u0 = att.region.x * iw, u1 = (att.region.x + att.region.width) * iw;
    float v0 = att.region.y * ih, v1 = (att.region.y + att.region.height) * ih;
    // The lower corners take v1, the region's edge with the larger y. In an atlas 256 wide, a
    // region at x = 64 of width 32 spans u from 0.25 to 0.375.
    const Vector2 uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    int base = int(vertices.size());
    for (int k = 0; k < 4; ++k) {
      float lx = corners[k].x * cs - corners[k].y * sn + att.x;
      float ly = corners[k].x * sn + corners[k].y * cs + att.y;
      float wx = bone.a * lx + bone.b * ly + bone.wx;
      float wy = bone.c * lx + bone.d * ly + bone.wy;
      // The flip mirrors the finished world position about the skeleton's origin. Flipping one
      // axis reverses the winding of the triangles; flipping both restores it.
      vertices.push_back({{flipX ? -wx : wx, flipY ? -wy : wy}, colour, uvs[k]});
    }
    // Two triangles share the corners 0 and 2. The base offsets them past earlier vertices: a
    // second quad uses 4, 5, 6, 6, 7, 4.
    for (int k : {0, 1, 2, 2, 3, 0}) indices.push_back(base + k);
  }
}

// Bone values are computed from the setup pose, not from the current one, so repeated calls do not
// accumulate, and of two timelines driving the same value the later one wins.
void ApplyAnimation(const AnimationData& animation, float time, Skeleton& skeleton) {
  const SkeletonData& data = skeleton.data();
  auto ease = [](const CurveKey& k, float t) { return k.curve.Apply(t); };
  for (const Timeline& tl : animation.timelines) {
    if (tl.kind == Timeline::Attachment) {
      const auto& keys = tl.attachmentKeys;
      // Skipping leaves the slot's current attachment, which is the setup one only if
      // SetToSetupPose ran beforehand.
      if (keys.empty() || time < keys.front().time) continue;  // before the first key: the setup pose
      auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                   [](float t, const AttachmentKey& k) { return t < k.time; });
      skeleton.slots()[tl.target].attachment = (next - 1)->name;
      continue;
    }
    if (tl.keys.empty()) continue;
    int i;
    float f;
    Around(tl.keys, time, i, f, ease);
    const CurveKey& a = tl.keys[i];
    // Around may return the last index; the clamp then makes b the same key as a instead of
    // reading past the end.
    const CurveKey& b = tl.keys[std::min<size_t>(i + 1, tl.keys.size() - 1)];
    // Plain linear mixing, also for angles: from 350 to 10 the halfway value is 180, not 0.
    auto mix = [&](int k) { return a.v[k] + (b.v[k] - a.v[k]) * f; };
    switch (tl.kind) {
      case Timeline::Rotate: {
        Skeleton::Bone& bone = skeleton.bones()[tl.target];
        bone.rotation = data.bones[tl.target].rotation + mix(0);
        break;
      }
      case Timeline::Translate: {
        Skeleton::Bone& bone = skeleton.bones()[tl.target];
        bone.x = data.bones[tl.target].x + mix(0);
        bone.y = data.bones[tl.target].y + mix(1);
        break;
      }
      case Timeline::Scale: {
        Skeleton::Bone& bone = skeleton.bones()[tl.target];
        // Scale keys are factors on the setup scale, so setup 2 with key 1.5 gives 3, whereas
        // rotation and translation keys are offsets.
        bone.scaleX = data.bones[tl.target].scaleX * mix(0);
        bone.scaleY = data.bones[tl.target].scaleY * mix(1);
        break;
      }
      case Timeline::Color:
        skeleton.slots()[tl.target].color = Color{mix(0), mix(1), mix(2), mix(3)};
        break;
      case Timeline::Attachment:
        break;
    }
  }
}

// A looping entry of length 1 at track time 2.5 shows 0.5, and a non-looping one holds 1. The
// zero-length check keeps fmod from returning NaN.
float TrackEntry::AnimationTime() const {
  float d = duration();
  if (d <= 0) return 0;
  if (loop) return std::fmod(trackTime, d);
  return std::min(trackTime, d);
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : m_Data(std::move(data)) {
  if (!m_Data) throw std::invalid_argument("AnimationState: no skeleton data");
}

const AnimationData& AnimationState::Find(const std::string& name) const {
  const AnimationData* a = m_Data->FindAnimation(name);
  if (!a) throw std::invalid_argument("skeleton \"" + m_Data->name + "\" has no animation \"" + name + "\"");
  return *a;
}

// Creates tracks up to the index asked for. Growing the vector may move the Track objects, so
// references to them do not survive this call; the entries sit behind unique_ptr and stay put.
AnimationState::Track& AnimationState::TrackAt(int track) {
  if (track < 0 || track > 1000)
    throw std::invalid_argument("track index " + std::to_string(track) + " out of range");
  if (size_t(track) >= m_Tracks.size()) m_Tracks.resize(size_t(track) + 1);
  return m_Tracks[size_t(track)];
}

TrackEntry* AnimationState::GetCurrent(int track) {
  return track >= 0 && size_t(track) < m_Tracks.size() ? m_Tracks[track].current.get() : nullptr;
}

size_t AnimationState::QueuedCount(int track) const {
  return track >= 0 && size_t(track) < m_Tracks.size() ? m_Tracks[track].queue.size() : 0;
}

void AnimationState::Start(TrackEntry& e) {
  if (e.onStart) e.onStart(e);
  // Iterates over a copy, since a listener may add to or remove from the list while it runs.
  auto listeners = start;
  for (auto& l : listeners) l(e);
}

void AnimationState::End(TrackEntry& e) {
  if (e.onEnd) e.onEnd(e);
  auto listeners = end;
  for (auto& l : listeners) l(e);
}

void AnimationState::Complete(TrackEntry& e) {
  if (oneShotComplete) {
    // Moved out and cleared before the call, so it fires once and may install a successor from
    // within.
    auto once = std::move(oneShotComplete);
    oneShotComplete = nullptr;
    once();
  }
  if (e.onComplete) e.onComplete(e);
  auto listeners = complete;
  for (auto& l : listeners) l(e);
}

std::unique_ptr<TrackEntry> AnimationState::NewEntry(int track, const std::string& name, bool loop) const {
  auto entry = std::make_unique<TrackEntry>();
  entry->animation = &Find(name);
  entry->trackIndex = track;
  entry->loop = loop;
  return entry;
}

void AnimationState::Retire(Track& t) {
  // Listeners may still hold the entries; they live until the end of the next Update.
  TrackEntry* ended = t.current.get();
  // The track is emptied before End runs, so a listener sees it cleared and can set a new
  // animation on it. Queued entries are dropped without an End call.
  if (t.current) m_Retired.push_back(std::move(t.current));
  for (auto& q : t.queue) m_Retired.push_back(std::move(q));
  t.queue.clear();
  if (ended) End(*ended);
}

TrackEntry& AnimationState::SetAnimation(int track, const std::string& name, bool loop) {
  // Made first, because an unknown name throws here and must leave the track as it was.
  std::unique_ptr<TrackEntry> entry = NewEntry(track, name, loop);
  Retire(TrackAt(track));
  Track& t = TrackAt(track);                                 // an end listener may have added tracks
  if (t.current) m_Retired.push_back(std::move(t.current));  // or set one of its own
  t.current = std::move(entry);
  TrackEntry& made = *t.current;
  Start(made);
  return made;
}

TrackEntry& AnimationState::AddAnimation(int track, const std::string& name, bool loop, float delay) {
  std::unique_ptr<TrackEntry> entry = NewEntry(track, name, loop);
  Track& t = TrackAt(track);
  if (!t.current) {
    // On an empty track the delay counts down before the entry plays, although its start listeners
    // run right away.
    entry->delay = std::max(0.0f, delay);
    t.current = std::move(entry);
    TrackEntry& made = *t.current;
    Start(made);
    return made;
  }
  const TrackEntry& before = t.queue.empty() ? *t.current : *t.queue.back();
  // For a queued entry the delay is a point in the predecessor's track time. With a predecessor of
  // 2 seconds, 0 gives 2, -0.5 gives 1.5 and 0.75 stays 0.75.
  entry->delay = std::max(0.0f, delay <= 0 ? before.duration() + delay : delay);
  t.queue.push_back(std::move(entry));
  return *t.queue.back();
}

void AnimationState::ClearTrack(int track) {
  if (track >= 0 && size_t(track) < m_Tracks.size()) Retire(m_Tracks[track]);
}

void AnimationState::ClearTracks() {
  for (size_t i = 0; i < m_Tracks.size(); ++i) ClearTrack(int(i));
}

void AnimationState::Update(float deltaSeconds) {
  // Indexed, with the size read again each round, because listeners can grow m_Tracks and would
  // invalidate iterators.
  for (size_t ti = 0; ti < m_Tracks.size(); ++ti) {
    TrackEntry* e = m_Tracks[ti].current.get();
    if (!e) continue;
    float dt = deltaSeconds * timeScale * e->timeScale;
    if (!(dt > 0)) continue;
    if (e->delay > 0) {
      e->delay -= dt;
      if (e->delay > 0) continue;
      // The part of the step left after the delay is played: delay 0.2 and step 0.5 leave 0.3.
      dt = -e->delay;
      e->delay = 0;
    }
    float before = e->trackTime;
    e->trackTime += dt;
    float d = e->duration();
    if (e->loop) {
      // One completion per loop end crossed (a long frame may cross several; a few suffice).
      double crossed = d > 0 ? std::floor(double(e->trackTime) / d) - std::floor(double(before) / d) : 1;
      int crossings = crossed > 8 ? 8 : int(crossed);
      for (int k = 0; k < std::min(crossings, 8) && m_Tracks[ti].current.get() == e; ++k) Complete(*e);
    } else if (!e->completedOnce && e->trackTime >= d) {
      // Set before the call, so the completion is not reported again on later updates.
      e->completedOnce = true;
      Complete(*e);
    }
    if (ti >= m_Tracks.size() || m_Tracks[ti].current.get() != e) continue;  // a listener replaced it
    Track& t = m_Tracks[ti];
    if (!t.queue.empty() && e->trackTime >= t.queue.front()->delay) {
      // The overshoot passes to the next entry to keep timing exact: a switch due at 2 and reached
      // at 2.1 starts it at 0.1.
      float carry = e->trackTime - t.queue.front()->delay;
      std::unique_ptr<TrackEntry> old = std::move(t.current);
      t.current = std::move(t.queue.front());
      t.queue.erase(t.queue.begin());
      // Its delay has been used up as the switch time; left in place, it would count down again
      // and Apply would skip the entry.
      t.current->delay = 0;
      t.current->trackTime = carry;
      TrackEntry& now = *t.current;
      End(*old);
      m_Retired.push_back(std::move(old));
      Start(now);
    }
  }
  // Freed only now, as the loop compares its entry pointer with the track's current one after
  // listeners ran; an earlier release could let a new entry reuse that address.
  m_Retired.clear();
}

// Tracks apply in index order, so a higher track overrides a lower one where both drive the same
// value. A track still in its delay contributes nothing.
void AnimationState::Apply(Skeleton& skeleton) const {
  for (const Track& t : m_Tracks)
    if (t.current && t.current->animation && t.current->delay <= 0)
      ApplyAnimation(*t.current->animation, t.current->AnimationTime(), skeleton);
}

}  // namespace engine
