// Sound for scripts: decoded clips and the sources that play them.
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "lua/LuaEnv.h"
#include "lua/StackContainers.h"
#include "lua/StackObjects.h"
#include "lua/bindings/EngineBindings.h"

namespace shoal::lua {

// Registers the clip and source types with the script environment, naming each script member and
// the C++ member or lambda behind it. AudioClip comes first and offers readings only; AudioSource
// then takes clips as shared pointers. The scene and assets libraries open earlier, so the base
// types named here are already bound.
void BindAudio(LuaEnv& env) {
  using engine::AudioClip;
  using engine::AudioSource;
  env.Class<AudioClip>("AudioClip")
      .Base<engine::Asset>()
      .Doc("A decoded sound (16-bit samples).")
      .Property("length", &AudioClip::length, "Seconds.")
      .Property("channels", &AudioClip::channels)
      .Property("frequency", &AudioClip::frequency, "Samples a second.")
      .Property("samples", &AudioClip::samples, "Sample frames.");

  // Volume is written through SetVolume, while loop is written straight to the member. Assigning
  // clip moves the script's shared pointer into the source.
  env.Class<AudioSource>("AudioSource")
      .Base<engine::Component>()
      .Doc("Plays one clip, once or looping, at a volume 0..1.")
      .Property(
          "clip", [](AudioSource& s) { return s.clip; },
          [](AudioSource& s, std::shared_ptr<AudioClip> c) { s.clip = std::move(c); })
      .Field("loop", &AudioSource::loop)
      .Property("volume", &AudioSource::volume, &AudioSource::SetVolume)
      .Property("isPlaying", &AudioSource::isPlaying)
      .Method("Play", &AudioSource::Play)
      .Method("Stop", &AudioSource::Stop)
      .Method(
          "PlayOneShot",
          [](AudioSource& s, std::shared_ptr<AudioClip> c, std::optional<float> scale) {
            // A scale left out counts as 1; a source at volume 0.5 with scale 0.5 plays at 0.25.
            s.PlayOneShot(c, scale.value_or(1.0f));
          },
          "clip, volumeScale", "Plays the clip once at volume times volumeScale (default 1).")
      .Static(
          "PlayClipAtPoint",
          [](std::shared_ptr<AudioClip> c, const engine::Vector3& position, std::optional<float> volume) {
            // Needs no source from the script; a missing volume means full volume, 1.
            return AudioSource::PlayClipAtPoint(c, position, volume.value_or(1.0f));
          },
          "clip, position, volume", "Plays the clip once on a temporary object at the position.");
}

}  // namespace shoal::lua
