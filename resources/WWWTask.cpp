#include "resources/WWWTask.h"

#include <fmt/format.h>

#include "core/AppFacade.h"
#include "core/ContentStore.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/App.h"
#include "resources/LoadManager.h"

namespace shoal {

namespace {
double Now() {
  return engine::CurrentApp("WWWTask").time().time;
}
}  // namespace

WWWTask::WWWTask(std::string p, LoadSource s, ResourceType type, std::string u, LoadPriority prio,
                 int retries)
    : LoadTask(std::move(p), s, type), url(std::move(u)), priority(prio), retryCount(retries) {}

WWWTask::~WWWTask() = default;  // the transfer stops with its owner

void WWWTask::DestroyWWW() {
  if (!www) return;
  www->Abort();
  www.reset();
}

void WWWTask::Load() {
  DestroyWWW();
  m_LastTime = Now();
  m_Progress = 0;
  m_IsDone = false;
  m_Error.clear();
  // The package is read through its reader, a folder or an archive alike: an archive's files have no
  // URL, and a file path takes no version query. The read happens on a later frame, as a URL's would.
  if (source == LoadSource::Package)
    www = Download::Packaged(std::string(LoadManager::DATA) + "/" + LoadManager::StandardizePath(path()));
  else if (source == LoadSource::Server)
    // An on-demand file is bounded by its listed size (others by the client's default cap).
    www = Download::Http(url + "?v=" + ContentStore::Current().rcode,
                         ContentStore::Current().OnDemandSize(path()));
  else
    www = Download::Http(url + "?v=" + ContentStore::Current().rcode);
}

bool WWWTask::Retry() {
  if (retryCount <= 0) {
    OnFinish();
    return false;
  }
  --retryCount;
  Load();
  return true;
}

void WWWTask::Update() {
  if (!www) return;
  www->Poll();
  if (www->isDone()) {
    OnFinish();
    return;
  }
  float p = www->progress();
  if (p != m_Progress) {
    m_Progress = p;
    m_LastTime = Now();
    if (source == LoadSource::Server && path().find("ui") == std::string::npos &&
        path().find("audio") == std::string::npos)
      ContentStore::Current().SetUpdateText(path(), p);
  } else if (Now() - m_LastTime > TIME_OUT) {
    Retry();
  }
}

void WWWTask::OnFinish() {
  m_IsDone = true;
  bool finished = www && www->isDone();
  m_Error = finished ? www->error() : std::string("Time Out");
  if (m_Error.empty()) {
    // A body that is not of the kind asked for is a failure too, not an empty success.
    std::string why;
    if (resourceType == ResourceType::AudioClip) {
      resource = www->audioClip(&why);
    } else if (resourceType == ResourceType::Bytes || source == LoadSource::Server) {
      resource = www->bytes() ? www->bytes() : engine::MakeBytes(std::string());
    } else if (resourceType == ResourceType::String) {
      resource = Resource::Text(www->text());
    } else if (resourceType == ResourceType::Texture2D) {
      resource = www->texture(&why);
    } else if (resourceType == ResourceType::AssetBundle) {
      resource = www->assetBundle(&why);
    }
    if (resource.empty() && !why.empty()) m_Error = why;
    // An on-demand file is checked against the manifest's digest before anything uses it.
    std::string refused;
    if (m_Error.empty() && source == LoadSource::Server && resource.bytes() &&
        !ContentStore::Current().AddlocalCache(path(), resource.bytes(), &refused))
      m_Error = refused;
  }
  if (!m_Error.empty()) {
    resource = nullptr;
    engine::LogError(fmt::format("{0}__{1}?v={2}", m_Error, url, ContentStore::Current().rcode));
    if (priority != LoadPriority::Idle) {
      // The scripts' "DownLoadTimeOut" entry point, when the start-up component has one bound.
      StartupLink* startup = AppFacade::startup();
      if (std::function<void()> timeOut = startup ? startup->DownLoadTimeOut() : nullptr) {
        try {
          timeOut();
        } catch (const std::exception& e) {
          engine::LogError(std::string("DownLoadTimeOut: ") + e.what());
        }
      }
    }
  }
  DestroyWWW();
}

void WWWTask::SetDone(Resource r, ResourceType type) {
  if (r.empty()) return;
  m_IsDone = true;
  resource = std::move(r);
  resourceType = type;
  m_Error.clear();
  DestroyWWW();
  LoadTask::OnFinish();
}

void WWWTask::Destroy() {
  DestroyWWW();
  LoadTask::Destroy();
}

}  // namespace shoal
