#pragma once
// A posed skeleton and the animation state that poses it.
//
// Skeleton: the bones' local values (setup plus animation) and world transforms (2D affine, in
// skeleton units), the slots' colours and attachments; BuildMesh turns the visible region
// attachments into textured, vertex-coloured triangles in draw order.
//
// AnimationState: tracks, each with a current entry and a queue. SetAnimation replaces what plays on
// a track; AddAnimation queues behind it with a delay. Update advances the entries (times the time
// scale), Apply poses the skeleton. Listeners hear start, complete (a non-looping entry reaching its
// end, a looping one at every loop end) and end (an entry replaced or finished by the next).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/SkeletonData.h"
#include "engine/core/Color.h"

namespace engine {

struct SkeletonVertex {
  Vector2 position{0, 0};  // skeleton units, y up
  Color32 color;
  Vector2 uv{0, 0};  // 0..1 across the atlas, v down
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& data() const { return *m_Data; }
  const std::shared_ptr<const SkeletonData>& dataPtr() const { return m_Data; }

  struct Bone {
    float x, y, rotation, scaleX, scaleY;
    // World transform: [a b; c d] and translation (wx, wy).
    float a = 1, b = 0, c = 0, d = 1, wx = 0, wy = 0;
  };
  struct Slot {
    Color color;
    std::string attachment;
  };
  std::vector<Bone>& bones() { return m_Bones; }
  const std::vector<Bone>& bones() const { return m_Bones; }
  std::vector<Slot>& slots() { return m_Slots; }
  const std::vector<Slot>& slots() const { return m_Slots; }

  Color color = Color::white();
  bool flipX = false, flipY = false;

  void SetToSetupPose();
  void UpdateWorldTransform();
  // World position of a bone's origin, in skeleton units.
  Vector2 BoneWorldPosition(int bone) const { return {m_Bones[bone].wx, m_Bones[bone].wy}; }

  // Appends the visible attachments' quads: 4 vertices and 6 indices each. `atlasWidth/Height` map
  // region pixels to texture coordinates.
  void BuildMesh(std::vector<SkeletonVertex>& vertices, std::vector<int>& indices, int atlasWidth,
                 int atlasHeight) const;

 private:
  std::shared_ptr<const SkeletonData> m_Data;
  std::vector<Bone> m_Bones;
  std::vector<Slot> m_Slots;
};

// Poses `skeleton` with `animation` at `time` (seconds within it), over what is there.
void ApplyAnimation(const AnimationData& animation, float time, Skeleton& skeleton);

class AnimationState;

struct TrackEntry {
  const AnimationData* animation = nullptr;
  int trackIndex = 0;
  bool loop = false;
  // Seconds before the entry starts to play: as current, its time stands still until the delay is
  // used up; as queued, measured from the start of the entry before it.
  float delay = 0;
  float trackTime = 0;  // seconds played
  float timeScale = 1;
  bool completedOnce = false;
  // The entry's own listeners, called before the state's.
  std::function<void(TrackEntry&)> onStart, onComplete, onEnd;
  float duration() const { return animation ? animation->duration : 0; }
  // The time within the animation that is shown.
  float AnimationTime() const;
};

class AnimationState {
 public:
  explicit AnimationState(std::shared_ptr<const SkeletonData> data);

  float timeScale = 1;

  // Replaces what plays on `track` (the queue is dropped). Throws std::invalid_argument for an
  // animation the skeleton does not have.
  TrackEntry& SetAnimation(int track, const std::string& name, bool loop);
  // Queues behind the last entry of `track`; with nothing there it plays as SetAnimation would, after
  // `delay`. A `delay` of 0 or less counts from the end of the entry before it (its duration plus
  // `delay`); a positive one from its start.
  TrackEntry& AddAnimation(int track, const std::string& name, bool loop, float delay);
  void ClearTrack(int track);
  void ClearTracks();

  TrackEntry* GetCurrent(int track);
  size_t QueuedCount(int track) const;

  void Update(float deltaSeconds);
  void Apply(Skeleton& skeleton) const;

  // State-wide listeners, in the order they were added.
  std::vector<std::function<void(TrackEntry&)>> start, complete, end;
  // Called at the next completion only, before every other completion listener, then forgotten.
  std::function<void()> oneShotComplete;

 private:
  struct Track {
    std::unique_ptr<TrackEntry> current;
    std::vector<std::unique_ptr<TrackEntry>> queue;
  };
  const AnimationData& Find(const std::string& name) const;
  std::unique_ptr<TrackEntry> NewEntry(int track, const std::string& name, bool loop) const;
  // Moves the track's entries to m_Retired and ends the current one.
  void Retire(Track& t);
  Track& TrackAt(int track);
  void Start(TrackEntry& e);
  void End(TrackEntry& e);
  void Complete(TrackEntry& e);

  std::shared_ptr<const SkeletonData> m_Data;
  std::vector<Track> m_Tracks;
  // Entries replaced while listeners may still hold them; freed at the end of the next Update.
  std::vector<std::unique_ptr<TrackEntry>> m_Retired;
};

}  // namespace engine
