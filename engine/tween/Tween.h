#pragma once
// Tweens: values of scene objects driven from a start to an end value over a duration along an
// easing curve, advanced once per frame in FramePhase::AfterTasks (after the frame's task waits) by
// the frame's game time (or real time, SetUpdate(true)). Completion callbacks run there, on the
// main thread, in the order the tweens were started.
//
//   auto t = tween::DOMove(node, {0, 1, 0}, 0.3f);
//   t->SetEase(Ease::InQuart).SetDelay(0.1f).OnComplete([] { ... });
//   tween::Kill(node);  // every tween of the node, without completing
//
// A tween reads its start value when it starts (after its delay), so tweens queued on one value
// follow each other's results. A tween whose target object has been destroyed is killed silently.
// Handles stay valid after the tween ends; controlling an ended tween does nothing. A duration under
// a microsecond plays as zero-length (the end value in the first frame, loops included).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Color.h"
#include "engine/core/Object.h"
#include "engine/scene/Node.h"
#include "engine/tween/Ease.h"

namespace engine {

class Graphic;
class ScrollRect;
class SpriteRenderer;

enum class LoopType { Restart = 0, Yoyo = 1, Incremental = 2 };

// How a rotation tween turns: 0 the shortest way to the target angles (never beyond 360 degrees),
// 1 the full difference between the current and the target angles, 2 by the given angles about the
// world axes, 3 by the given angles about the local axes.
enum class RotateMode { Fast = 0, FastBeyond360 = 1, WorldAxisAdd = 2, LocalAxisAdd = 3 };

class TweenManager;

class Tween {
 public:
  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // Settings; may be changed until the tween ends.
  Tween& SetEase(Ease e) {
    m_Ease = e;
    return *this;
  }
  Tween& SetDelay(float seconds) {
    m_Delay = seconds > 0 ? seconds : 0;
    return *this;
  }
  // loops < 0: forever; 0 and 1 play once.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart) {
    m_Loops = loops == 0 ? 1 : loops;
    m_LoopType = type;
    return *this;
  }
  // true: advanced by real time, unaffected by the time scale.
  Tween& SetUpdate(bool ignoreTimeScale) {
    m_IgnoreTimeScale = ignoreTimeScale;
    return *this;
  }
  // The object Kill(target) finds it by; when it is destroyed the tween dies silently.
  Tween& SetTarget(Object* target);
  // Replaces the completion callback.
  Tween& OnComplete(std::function<void()> fn) {
    m_OnComplete = std::move(fn);
    return *this;
  }

  // Ends the tween; with `complete` it first jumps to its end value and runs its completion.
  void Kill(bool complete = false);
  // Jumps to the end value, runs the completion and ends.
  void Complete() { Kill(true); }
  void Pause() { m_Paused = true; }
  void Play() { m_Paused = false; }
  bool IsActive() const { return !m_Killed; }
  bool IsPlaying() const { return !m_Killed && !m_Paused; }
  bool IsComplete() const { return m_Completed; }

  Ease ease() const { return m_Ease; }
  float duration() const { return m_Duration; }
  float delay() const { return m_Delay; }
  int loops() const { return m_Loops; }
  // Seconds played since the delay ended, over all loops.
  double elapsed() const { return m_Elapsed; }
  int completedLoops() const;
  Object* target() const { return m_Target.get(); }
  bool hasTarget() const { return m_HasTarget; }
  // Delay plus every loop; infinite for endless loops.
  double fullDuration() const;

 protected:
  explicit Tween(float duration) : m_Duration(duration > 0 ? duration : 0) {}
  // Reads the start value (once, when the tween first plays).
  virtual void OnStart() {}
  // Sets the value for the eased fraction of a loop (may be beyond 0..1 for overshooting curves).
  virtual void Apply(float eased) = 0;
  // An Incremental loop ended: the next loop starts from the end and goes as far again.
  virtual void OnIncrement() {}
  // Set when the tween should die silently (its target or one of its objects was destroyed).
  virtual bool Dead() const { return m_HasTarget && !m_Target.get(); }
  // Position in the tween's own time (delay included), without callbacks; returns true at the end.
  virtual bool Seek(double time);
  bool started() const { return m_Started; }

 private:
  friend class TweenManager;
  friend class Sequence;
  void Advance(double dt);
  void Finish();  // end value, completion, end

  Ease m_Ease = kDefaultEase;
  float m_Duration;
  float m_Delay = 0;
  int m_Loops = 1;
  LoopType m_LoopType = LoopType::Restart;
  bool m_IgnoreTimeScale = false;
  bool m_Paused = false;
  bool m_Killed = false;
  bool m_Completed = false;
  bool m_Started = false;
  bool m_HasTarget = false;
  bool m_Nested = false;  // part of a sequence, which advances it
  int m_Increments = 0;
  double m_Time = 0;     // own time, delay included
  double m_Elapsed = 0;  // played time after the delay
  Ref<Object> m_Target;
  std::function<void()> m_OnComplete;
};

using TweenPtr = std::shared_ptr<Tween>;

// A tween of one value read and written through a getter and a setter (float, Vector2, Vector3,
// Color).
template <class T>
class Tweener final : public Tween {
 public:
  Tweener(std::function<T()> get, std::function<void(const T&)> set, T end, float duration)
      : Tween(duration), m_Get(std::move(get)), m_Set(std::move(set)), m_End(end) {}
  // Starts from `from` instead of the current value, and sets it now.
  Tweener& From(const T& from) {
    m_Start = from;
    m_FromSet = true;
    m_Set(from);
    return *this;
  }
  const T& startValue() const { return m_Start; }
  const T& endValue() const { return m_End; }

 protected:
  void OnStart() override {
    if (!m_FromSet) m_Start = m_Get();
  }
  void Apply(float f) override { m_Set(m_Start + (m_End - m_Start) * f); }
  void OnIncrement() override {
    T change = m_End - m_Start;
    m_Start = m_End;
    m_End = m_End + change;
  }

 private:
  std::function<T()> m_Get;
  std::function<void(const T&)> m_Set;
  T m_Start{};
  T m_End;
  bool m_FromSet = false;
};

// Tweens played one after the other (and callbacks between them) as one tween. The parts belong to
// the sequence: they are not advanced on their own, and their delays count inside it. A sequence's
// loops always restart (every part reads its start value again); a part looping forever plays once.
// Set a part's delay and loops before appending it: its length in the sequence is taken then.
class Sequence final : public Tween {
 public:
  Sequence() : Tween(0) {}
  Sequence& Append(TweenPtr t);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  size_t size() const { return m_Parts.size(); }

 protected:
  void Apply(float) override {}
  bool Dead() const override;
  bool Seek(double time) override;

 private:
  struct Part {
    TweenPtr tween;  // null for a callback
    std::function<void()> callback;
    double start = 0, length = 0;
    bool done = false;
  };
  std::vector<Part> m_Parts;
  double m_Length = 0;
  double m_Position = 0;  // within the current loop
};

// The tweens of one app, advanced each frame.
class TweenManager {
 public:
  explicit TweenManager(App& app);
  ~TweenManager();

  // Starts a tween (DO... functions do this); returns it.
  template <class T>
  std::shared_ptr<T> Add(std::shared_ptr<T> t) {
    AddTween(t);
    return t;
  }
  // Kills every tween of the target; returns how many.
  int Kill(const Object* target, bool complete = false);
  int KillAll(bool complete = false);
  // Running tweens (not ended), of one target or all.
  int Count(const Object* target = nullptr) const;
  // Advances every tween by the frame's time (called in FramePhase::AfterTasks).
  void Update(double dt, double unscaledDt);

 private:
  void AddTween(TweenPtr t);
  App& m_App;
  App::HookId m_Hook;
  std::vector<TweenPtr> m_Tweens;
  std::vector<TweenPtr> m_Added;  // started while the tweens were being advanced
  bool m_Updating = false;
};

// Tweens of scene values, started on the current app's manager. The target is the component (a
// node's target is the node, so Kill(node) stops them).
namespace tween {

std::shared_ptr<Tweener<Vector3>> DOMove(Node* node, const Vector3& to, float duration);
std::shared_ptr<Tweener<Vector3>> DOLocalMove(Node* node, const Vector3& to, float duration);
std::shared_ptr<Tween> DORotate(Node* node, const Vector3& euler, float duration,
                                RotateMode mode = RotateMode::Fast);
std::shared_ptr<Tween> DOLocalRotate(Node* node, const Vector3& euler, float duration,
                                     RotateMode mode = RotateMode::Fast);
std::shared_ptr<Tweener<Vector3>> DOScale(Node* node, const Vector3& to, float duration);
std::shared_ptr<Tweener<Vector3>> DOScale(Node* node, float to, float duration);
std::shared_ptr<Tweener<Vector2>> DOAnchorPos(RectNode* node, const Vector2& to, float duration);
std::shared_ptr<Tweener<Vector3>> DOAnchorPos3D(RectNode* node, const Vector3& to, float duration);
std::shared_ptr<Tweener<Color>> DOColor(Graphic* graphic, const Color& to, float duration);
std::shared_ptr<Tweener<float>> DOFade(Graphic* graphic, float alpha, float duration);
std::shared_ptr<Tweener<Color>> DOColor(SpriteRenderer* sprite, const Color& to, float duration);
std::shared_ptr<Tweener<float>> DOFade(SpriteRenderer* sprite, float alpha, float duration);
std::shared_ptr<Tweener<Vector2>> DONormalizedPos(ScrollRect* scroll, const Vector2& to, float duration);
std::shared_ptr<Tweener<float>> DOHorizontalNormalizedPos(ScrollRect* scroll, float to, float duration);
std::shared_ptr<Tweener<float>> DOVerticalNormalizedPos(ScrollRect* scroll, float to, float duration);

// A value of any object (a sprite renderer's colour, a script's number) through a getter and a
// setter; `target` may be null (then the tween is found by its handle only).
template <class T>
std::shared_ptr<Tweener<T>> To(Object* target, std::function<T()> get, std::function<void(const T&)> set,
                               const T& to, float duration);
std::shared_ptr<Sequence> MakeSequence();

int Kill(const Object* target, bool complete = false);
TweenManager& Manager();  // the current app's

}  // namespace tween

template <class T>
std::shared_ptr<Tweener<T>> tween::To(Object* target, std::function<T()> get,
                                      std::function<void(const T&)> set, const T& to, float duration) {
  auto t = std::make_shared<Tweener<T>>(std::move(get), std::move(set), to, duration);
  if (target) t->SetTarget(target);
  return Manager().Add(std::move(t));
}

}  // namespace engine
