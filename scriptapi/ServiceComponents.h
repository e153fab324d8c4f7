#pragma once
// The script services' components in the scene format's registry, so scene documents and scripts
// (obj:AddComponent("SoundManager")) can make them by type name.
namespace engine {
class ComponentRegistry;
}

namespace shoal {

// PoolCache, SoundManager, VibrateManager, EntityAI, PathSeeker, WebView, AnimationCurveUtil,
// PlayAnimation.
void RegisterServiceComponents(engine::ComponentRegistry& registry);

}  // namespace shoal
