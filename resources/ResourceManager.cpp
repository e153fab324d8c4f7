#include "resources/ResourceManager.h"

#include "engine/core/App.h"

namespace shoal {

namespace {
ResourceManager::Statics& S() { return engine::App::Current()->Get<ResourceManager::Statics>(); }
}  // namespace

ResourceManager* ResourceManager::mono() {
  engine::App* app = engine::App::Current();
  if (!app) return nullptr;
  auto* s = app->Find<Statics>();
  return s ? s->instance.get() : nullptr;
}

std::string ResourceManager::GetRealPath(const std::string& abName) {
  if (abName == "datas") return abName;
  if (abName.size() >= 3 && abName.compare(abName.size() - 3, 3, ".ab") == 0) return abName;
  return abName + ".ab";
}

void ResourceManager::Awake() { S().instance = this; }

void ResourceManager::OnDestroy() {
  if (S().instance.get() == this) S().instance.reset();
}

void ResourceManager::Update() {}

void ResourceManager::Initialize(const std::string& manifestName) { (void)manifestName; }

void ResourceManager::Initialize(const std::string& manifestName, std::function<void()> initOK) {
  Initialize(manifestName);
  if (initOK) initOK();
}

}  // namespace shoal
