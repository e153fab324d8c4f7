/*
 * Holds an app's one sound device and swaps it, with the null device standing in whenever no other
 * is given, so device() can dereference without a check.
 */
#include "engine/audio/AudioDevice.h"

#include <stdexcept>

#include "engine/audio/null/NullAudioDevice.h"
#include "engine/core/App.h"

namespace engine {

Audio::Audio(App& app) : m_App(app), m_Device(std::make_unique<NullAudioDevice>(app)) {}
Audio::~Audio() = default;

Audio& Audio::Of(App& app) {
  return app.Get<Audio>();
}

Audio& Audio::Current() {
  return Of(CurrentApp("Audio::Current"));
}

void Audio::SetDevice(std::unique_ptr<AudioDevice> device) {
  m_Device = device ? std::move(device) : std::make_unique<NullAudioDevice>(m_App);
}

}  // namespace engine
