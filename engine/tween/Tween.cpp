/*
 * Plays value animations over time, singly or chained in sequences. A frame hook makes the
 * manager's Update call Advance on each running tween, which seeks to an absolute time; Seek works
 * out the loop and position and passes the eased fraction to Apply, and its true result leads to
 * Finish. A sequence replaces Seek to drive its parts itself, so the manager skips nested tweens.
 * Killing only sets a flag, and the lists are cleaned at the end of an Update. The functions at
 * the end build tweens for nodes, graphics, sprites and scroll views.
 */
#include "engine/tween/Tween.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"

namespace engine {

namespace {
// Durations below this play as zero-length: the loop count of a tween a script made far shorter than
// a frame (a distance over a huge speed) would overflow, or take billions of steps to count.
constexpr double kShortest = 1e-6;
}  // namespace

// ---- Tween ----

Tween& Tween::SetTarget(Object* target) {
  m_Target = Ref<Object>(target);
  m_HasTarget = target != nullptr;
  return *this;
}

// Elapsed time leaves out the delay: 2.5 seconds at 1 second a loop is 2 loops, capped because the
// last frame can run past the end. A zero-length tween counts its loops only once completed, and
// an endless one then counts as 1.
int Tween::completedLoops() const {
  if (m_Duration < kShortest) return m_Completed ? std::max(m_Loops, 1) : 0;
  int n = static_cast<int>(m_Elapsed / m_Duration);
  return m_Loops > 0 ? std::min(n, m_Loops) : n;
}

// The delay is counted once, not per loop: delay 1, duration 2 and 3 loops make 7. Endless tweens
// give infinity, so callers must treat them separately.
double Tween::fullDuration() const {
  if (m_Loops < 0) return std::numeric_limits<double>::infinity();
  return m_Delay + double(m_Duration) * m_Loops;
}

// Moves to an absolute time that includes the delay and returns true once the last loop is over.
// It does not mark the tween finished; that is left to the caller, because a sequence ends its
// parts differently from the manager.
bool Tween::Seek(double time) {
  m_Time = time;
  if (time < m_Delay) return false;
  // Runs on the first seek past the delay rather than at creation, so start values reflect
  // whatever happened in the meantime.
  if (!m_Started) {
    m_Started = true;
    OnStart();
  }
  double played = time - m_Delay;
  m_Elapsed = played;
  // Avoids dividing by a duration of about zero: it jumps to the end value and reports the end,
  // even for an endless tween.
  if (m_Duration < kShortest) {
    Apply(EaseValue(m_Ease, 1));
    return true;
  }
  long long loop = static_cast<long long>(std::floor(played / m_Duration));
  bool end = m_Loops > 0 && loop >= m_Loops;
  double pos;
  // Stays at the end of the last loop instead of the start of one that does not exist. With
  // duration 2, 3 loops and 6.5 played, floor gives loop 3, corrected to loop 2 at position 2.
  if (end) {
    loop = m_Loops - 1;
    pos = m_Duration;
  } else {
    pos = played - double(loop) * m_Duration;
  }
  // One OnIncrement for each loop passed, so a long frame that crosses several loops adds up the
  // same as several short ones. It has to come before Apply.
  if (m_LoopType == LoopType::Incremental)
    for (; m_Increments < loop; ++m_Increments) OnIncrement();
  float f = static_cast<float>(pos / m_Duration);
  // Odd loops run backwards. The fraction is mirrored before easing, so the way back retraces the
  // same curve, and a two-loop yoyo ends at its start value.
  if (m_LoopType == LoopType::Yoyo && loop % 2 == 1) f = 1 - f;
  Apply(EaseValue(m_Ease, f));
  return end;
}

void Tween::Advance(double dt) {
  if (m_Killed || m_Paused) return;
  // A dead tween is dropped without another Apply and without its completion callback.
  if (Dead()) {
    m_Killed = true;
    return;
  }
  if (Seek(m_Time + dt)) Finish();
}

void Tween::Finish() {
  // Both flags are set before the callback, so a Kill on this tween from inside it returns at once
  // and the callback cannot run twice.
  m_Completed = true;
  m_Killed = true;
  if (m_OnComplete) {
    // The callback may start or kill tweens, this one included; keep it alive while it runs.
    auto fn = m_OnComplete;
    fn();
  }
}

// With complete set, the tween jumps to its end and runs its completion callback; otherwise it
// stops where it is. A dead tween is only flagged, as its target can no longer be written.
void Tween::Kill(bool complete) {
  if (m_Killed) return;
  if (!complete || Dead()) {
    m_Killed = true;
    return;
  }
  if (m_Loops > 0) {
    Seek(fullDuration());
  } else {
    // An endless tween has no end time to seek to, so it takes the end of the curve. OnStart must
    // have run first, even during the delay, because Apply may build on the start values it
    // records.
    if (!m_Started) {
      m_Started = true;
      OnStart();
    }
    Apply(EaseValue(m_Ease, 1));
  }
  Finish();
}

// ---- Sequence ----

Sequence& Sequence::Append(TweenPtr t) {
  if (!t) throw std::invalid_argument("Sequence::Append: no tween");
  if (t->m_Nested) throw std::invalid_argument("Sequence::Append: the tween is already in a sequence");
  // From here the sequence alone moves this tween: the manager skips it and drops it from its list
  // at the end of the next Update.
  t->m_Nested = true;
  // An endless part counts as one loop, since an infinite length would keep later parts from ever
  // starting. Delay 0.5 and duration 2 give 2.5.
  double length = t->m_Loops < 0 ? double(t->m_Delay) + t->m_Duration : t->fullDuration();
  // The length is computed above because t is moved away here. The part starts where the sequence
  // ended so far.
  m_Parts.push_back({std::move(t), nullptr, m_Length, length, false});
  m_Length += length;
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  // An interval adds time but no part; negative values add nothing.
  m_Length += seconds > 0 ? seconds : 0;
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
  // A part of zero length at the current end, run once playback reaches that point.
  m_Parts.push_back({nullptr, std::move(fn), m_Length, 0, false});
  return *this;
}

// One dead part makes the whole sequence dead, so Advance stops it before a part could write to a
// lost target.
bool Sequence::Dead() const {
  if (Tween::Dead()) return true;
  for (auto& p : m_Parts)
    if (p.tween && p.tween->Dead()) return true;
  return false;
}

bool Sequence::Seek(double time) {
  m_Time = time;
  if (time < delay()) return false;
  m_Started = true;
  double played = time - delay();
  m_Elapsed = played;
  const int loopCount = loops();
  // Plays the parts up to `pos` of the current loop, in order.
  auto playTo = [this](double pos) {
    for (auto& p : m_Parts) {
      // Parts already finished in this loop are skipped. A start equal to pos counts as reached,
      // so a callback at the very end still runs.
      if (p.done || pos < p.start) continue;
      if (!p.tween) {
        // Set before the call, so a callback that completes the sequence from inside does not run
        // a second time.
        p.done = true;
        if (p.callback) p.callback();
        continue;
      }
      // The cap stops an endless part after its one counted loop; its own Seek does not report an
      // end, so reaching the length does.
      double local = std::min(pos - p.start, p.length);
      bool end = p.tween->Seek(local) || local >= p.length;
      if (end) {
        p.done = true;
        // Parts do not go through Finish: they must not be marked killed, because the next loop of
        // the sequence plays them again.
        p.tween->m_Completed = true;
        if (p.tween->m_OnComplete) {
          auto fn = p.tween->m_OnComplete;
          fn();
        }
      }
    }
  };
  // A sequence holding only callbacks has no length to divide by, so it runs its parts once and
  // ends, whatever its loop count.
  if (m_Length < kShortest) {
    playTo(m_Length);
    return true;
  }
  // With length 2 and 5 played, loop is 2: the code below completes and resets the parts twice,
  // then plays the third loop up to position 1.
  long long loop = static_cast<long long>(std::floor(played / m_Length));
  bool end = loopCount > 0 && loop >= loopCount;
  if (end) loop = loopCount - 1;
  // Loops passed since the last call: finish each and start the next from the beginning.
  while (m_Increments < loop) {
    playTo(m_Length);
    for (auto& p : m_Parts) {
      p.done = false;
      if (p.tween) {
        // Clearing this makes OnStart run again, so each loop starts from the values the previous
        // one left behind.
        p.tween->m_Started = false;
        p.tween->m_Completed = false;
        p.tween->m_Time = 0;
        p.tween->m_Elapsed = 0;
        p.tween->m_Increments = 0;
      }
    }
    ++m_Increments;
  }
  m_Position = end ? m_Length : played - double(loop) * m_Length;
  playTo(m_Position);
  return end;
}

// ---- TweenManager ----

TweenManager::TweenManager(App& app) : m_App(app) {
  // The hook captures this manager, so the destructor has to remove it before the object goes
  // away.
  m_Hook = app.AddHook(FramePhase::AfterTasks, [this] {
    const Time& t = m_App.time();
    Update(t.deltaTime, t.unscaledDeltaTime);
  });
}

TweenManager::~TweenManager() {
  m_App.RemoveHook(m_Hook);
}

// A tween added during an Update waits in m_Added and takes its first step in the next one.
void TweenManager::AddTween(TweenPtr t) {
  if (!t) throw std::invalid_argument("TweenManager: no tween");
  (m_Updating ? m_Added : m_Tweens).push_back(std::move(t));
}

void TweenManager::Update(double dt, double unscaledDt) {
  m_Updating = true;
  // Clears the flag on every way out, including an exception thrown by a callback.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{m_Updating};
  // Tweens started by callbacks go to m_Added, so this vector does not change while it is walked.
  for (size_t i = 0; i < m_Tweens.size(); ++i) {
    Tween& t = *m_Tweens[i];
    if (t.m_Killed || t.m_Nested) continue;
    t.Advance(t.m_IgnoreTimeScale ? unscaledDt : dt);
  }
  // Erased only after the walk, so the indices and the reference used in the loop stay valid.
  std::erase_if(m_Tweens, [](const TweenPtr& t) { return t->m_Killed || t->m_Nested; });
  for (auto& t : m_Added)
    if (!t->m_Killed && !t->m_Nested) m_Tweens.push_back(std::move(t));
  m_Added.clear();
}

int TweenManager::Kill(const Object* target, bool complete) {
  // A null target matches nothing here, whereas Count takes null to mean all tweens.
  if (!target) return 0;
  int n = 0;
  // Copies: completions may start tweens.
  for (auto* list : {&m_Tweens, &m_Added}) {
    std::vector<TweenPtr> copy = *list;
    // Parts of a sequence are passed over, as killing one alone would leave the sequence still
    // playing it.
    for (auto& t : copy)
      if (!t->m_Killed && !t->m_Nested && t->m_HasTarget && t->m_Target.get() == target) {
        t->Kill(complete);
        ++n;
      }
  }
  return n;
}

int TweenManager::KillAll(bool complete) {
  int n = 0;
  for (auto* list : {&m_Tweens, &m_Added}) {
    // The copied pointers also keep each tween alive while its completion callback runs.
    std::vector<TweenPtr> copy = *list;
    for (auto& t : copy)
      if (!t->m_Killed && !t->m_Nested) {
        t->Kill(complete);
        ++n;
      }
  }
  return n;
}

// Looks in both lists, so tweens started during an Update are included; dead ones still waiting
// for removal are not.
int TweenManager::Count(const Object* target) const {
  int n = 0;
  for (auto* list : {&m_Tweens, &m_Added})
    for (auto& t : *list)
      if (!t->m_Killed && !t->m_Nested && !t->Dead() &&
          (!target || (t->m_HasTarget && t->m_Target.get() == target)))
        ++n;
  return n;
}

// ---- scene tweens ----

namespace {

// Turns a node's rotation (world or local) by one of the four rotate modes.
class RotateTween final : public Tween {
 public:
  RotateTween(Node* node, bool local, Vector3 euler, float duration, RotateMode mode)
      : Tween(duration), m_Node(node), m_Local(local), m_Euler(euler), m_Mode(mode) {}

 protected:
  void OnStart() override {
    m_StartRotation = m_Local ? m_Node->localRotation() : m_Node->rotation();
    m_StartEuler = EulerFromQuaternion(m_StartRotation);
    // Per-axis difference in degrees, used by the two Fast modes; the add modes treat m_Euler as
    // the turn itself.
    m_Change = m_Euler - m_StartEuler;
    if (m_Mode == RotateMode::Fast) {
      // The shortest way on each axis.
      for (int i = 0; i < 3; ++i) {
        // From 10 to 350 the difference is 340, which becomes -20: the short way back through 0.
        float d = std::fmod(m_Change[i], 360.0f);
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        m_Change[i] = d;
      }
    }
  }
  void Apply(float f) override {
    Quaternion q;
    switch (m_Mode) {
      case RotateMode::Fast:
      // Keeps the full difference, so going from 0 to 720 makes two whole turns.
      case RotateMode::FastBeyond360:
        q = QuaternionFromEuler(m_StartEuler + m_Change * f);
        break;
      case RotateMode::WorldAxisAdd: {
        Quaternion turn = QuaternionFromEuler(m_Euler * f);
        if (m_Local) {
          Node* parent = m_Node->parent();
          Quaternion pr = parent ? parent->rotation() : Quaternion(1, 0, 0, 0);
          // Makes the node's world rotation turn * pr * start, expressed in the parent's frame.
          // The parent is read at each step, so the axes stay the world's even if it rotates.
          q = glm::inverse(pr) * turn * pr * m_StartRotation;
        } else {
          q = turn * m_StartRotation;
        }
        break;
      }
      case RotateMode::LocalAxisAdd:
        // Multiplying on the right turns about the node's own axes as they stood at the start.
        q = m_StartRotation * QuaternionFromEuler(m_Euler * f);
        break;
    }
    if (m_Local)
      m_Node->SetLocalRotation(q);
    else
      m_Node->SetRotation(q);
  }

 private:
  // Not owned. Rotate also sets the node as the tween's target, and Advance and Kill test Dead()
  // before they reach Apply.
  Node* m_Node;
  bool m_Local;
  Vector3 m_Euler;
  RotateMode m_Mode;
  Quaternion m_StartRotation{1, 0, 0, 0};
  Vector3 m_StartEuler{0, 0, 0};
  Vector3 m_Change{0, 0, 0};
};

template <class T>
std::shared_ptr<Tweener<T>> Make(Object* target, std::function<T()> get, std::function<void(const T&)> set,
                                 const T& to, float duration) {
  // Checked up front because the getters and setters use the captured pointer without a test of
  // their own.
  if (!target) throw std::invalid_argument("tween: no target");
  return tween::To<T>(target, std::move(get), std::move(set), to, duration);
}

std::shared_ptr<Tween> Rotate(Node* node, bool local, const Vector3& euler, float duration, RotateMode mode) {
  if (!node) throw std::invalid_argument("tween: no target");
  auto t = std::make_shared<RotateTween>(node, local, euler, duration, mode);
  // Lets a kill or count by this node find the rotation.
  t->SetTarget(node);
  return tween::Manager().Add(std::shared_ptr<Tween>(std::move(t)));
}

}  // namespace

namespace tween {

TweenManager& Manager() {
  return CurrentState<TweenManager>("tween");
}

std::shared_ptr<Tweener<Vector3>> DOMove(Node* node, const Vector3& to, float duration) {
  return Make<Vector3>(
      node, [node] { return node->position(); }, [node](const Vector3& v) { node->SetPosition(v); }, to,
      duration);
}

std::shared_ptr<Tweener<Vector3>> DOLocalMove(Node* node, const Vector3& to, float duration) {
  return Make<Vector3>(
      node, [node] { return node->localPosition(); }, [node](const Vector3& v) { node->SetLocalPosition(v); },
      to, duration);
}

std::shared_ptr<Tween> DORotate(Node* node, const Vector3& euler, float duration, RotateMode mode) {
  return Rotate(node, false, euler, duration, mode);
}

std::shared_ptr<Tween> DOLocalRotate(Node* node, const Vector3& euler, float duration, RotateMode mode) {
  return Rotate(node, true, euler, duration, mode);
}

std::shared_ptr<Tweener<Vector3>> DOScale(Node* node, const Vector3& to, float duration) {
  return Make<Vector3>(
      node, [node] { return node->localScale(); }, [node](const Vector3& v) { node->SetLocalScale(v); }, to,
      duration);
}

std::shared_ptr<Tweener<Vector3>> DOScale(Node* node, float to, float duration) {
  return DOScale(node, Vector3(to, to, to), duration);
}

std::shared_ptr<Tweener<Vector2>> DOAnchorPos(RectNode* node, const Vector2& to, float duration) {
  return Make<Vector2>(
      node, [node] { return node->anchoredPosition(); },
      [node](const Vector2& v) { node->SetAnchoredPosition(v); }, to, duration);
}

std::shared_ptr<Tweener<Vector3>> DOAnchorPos3D(RectNode* node, const Vector3& to, float duration) {
  return Make<Vector3>(
      node, [node] { return node->anchoredPosition3D(); },
      [node](const Vector3& v) { node->SetAnchoredPosition3D(v); }, to, duration);
}

std::shared_ptr<Tweener<Color>> DOColor(Graphic* graphic, const Color& to, float duration) {
  return Make<Color>(
      graphic, [graphic] { return graphic->color; }, [graphic](const Color& c) { graphic->color = c; }, to,
      duration);
}

// Writes only the alpha, so the other channels stay free for other changes, while DOColor writes
// all four.
std::shared_ptr<Tweener<float>> DOFade(Graphic* graphic, float alpha, float duration) {
  return Make<float>(
      graphic, [graphic] { return graphic->color.a; }, [graphic](const float& a) { graphic->color.a = a; },
      alpha, duration);
}

std::shared_ptr<Tweener<Color>> DOColor(SpriteRenderer* sprite, const Color& to, float duration) {
  return Make<Color>(
      sprite, [sprite] { return sprite->color; }, [sprite](const Color& c) { sprite->color = c; }, to,
      duration);
}

std::shared_ptr<Tweener<float>> DOFade(SpriteRenderer* sprite, float alpha, float duration) {
  return Make<float>(
      sprite, [sprite] { return sprite->color.a; }, [sprite](const float& a) { sprite->color.a = a; }, alpha,
      duration);
}

std::shared_ptr<Tweener<Vector2>> DONormalizedPos(ScrollRect* scroll, const Vector2& to, float duration) {
  return Make<Vector2>(
      scroll, [scroll] { return scroll->normalizedPosition(); },
      [scroll](const Vector2& v) { scroll->SetNormalizedPosition(v); }, to, duration);
}

std::shared_ptr<Tweener<float>> DOHorizontalNormalizedPos(ScrollRect* scroll, float to, float duration) {
  return Make<float>(
      scroll, [scroll] { return scroll->horizontalNormalizedPosition(); },
      [scroll](const float& v) { scroll->SetHorizontalNormalizedPosition(v); }, to, duration);
}

std::shared_ptr<Tweener<float>> DOVerticalNormalizedPos(ScrollRect* scroll, float to, float duration) {
  return Make<float>(
      scroll, [scroll] { return scroll->verticalNormalizedPosition(); },
      [scroll](const float& v) { scroll->SetVerticalNormalizedPosition(v); }, to, duration);
}

// The sequence is already running when returned, so its parts must be appended before the next
// Update: an empty one without a delay completes on its first step.
std::shared_ptr<Sequence> MakeSequence() {
  return Manager().Add(std::make_shared<Sequence>());
}

int Kill(const Object* target, bool complete) {
  return Manager().Kill(target, complete);
}

}  // namespace tween

}  // namespace engine
