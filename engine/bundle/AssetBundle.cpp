/*
 * Opens a zip archive held in memory as a set of typed assets and decodes entries on demand.
 * LoadFromMemory checks the entries and builds the name index up front, so in a bundle that opens,
 * each asset has a name and a known type. The load calls choose entries by name or type and meet
 * in Decode, which reads, decodes and caches. Asynchronous requests wait in AssetBundleLoads for a
 * later frame, then go through LoadAsset as well. Unload drops the archive, the index and the
 * caches, after which loads yield nothing.
 */
#include "engine/bundle/AssetBundle.h"

#include <fmt/format.h>
#include <zip.h>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/bundle/AssetTypes.h"
#include "engine/core/App.h"
#include "engine/core/FrameProfiler.h"
#include "engine/core/Log.h"
#include "engine/core/Strings.h"

namespace engine {

namespace {

zip_t* Zip(void* p) {
  return static_cast<zip_t*>(p);
}

// Object accepts any entry. The texture case runs one way: a texture entry can serve a Sprite
// request, but a Sprite entry cannot serve a texture request.
bool Fits(AssetType entry, AssetType wanted) {
  return wanted == AssetType::Object || wanted == entry ||
         (wanted == AssetType::Sprite && entry == AssetType::Texture2D);
}

}  // namespace

// Asynchronous asset loads of one app, completed at the start of the frame after the request.
struct AssetBundleLoads {
  explicit AssetBundleLoads(App& app) : m_App(app) {
    m_Hook = app.AddHook(FramePhase::FrameStart, [this] { Run(); });
  }
  // The hook captures `this`, so it must not outlive the object.
  ~AssetBundleLoads() { m_App.RemoveHook(m_Hook); }

  void Add(std::shared_ptr<AssetBundleRequest> request) {
    m_Pending.push_back({m_App.time().frameCount, std::move(request)});
  }

  // Moves the due requests out of m_Pending before completing any, so a request added during a
  // load cannot disturb the iteration. The strict comparison makes a request from frame 7 wait
  // until frame 8, even if it was added before this hook ran in frame 7.
  void Run() {
    int64_t now = m_App.time().frameCount;
    std::vector<Pending> due;
    for (auto it = m_Pending.begin(); it != m_Pending.end();) {
      if (it->frame < now) {
        due.push_back(std::move(*it));
        it = m_Pending.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& p : due) Complete(*p.request);
  }

  // A request holds its bundle weakly, so waiting does not keep the bundle alive; the lock does so
  // for the length of the load. Failure sets m_Done too, so a caller polling isDone() still sees
  // an end.
  static void Complete(AssetBundleRequest& r) {
    auto bundle = r.m_Bundle.lock();
    if (!bundle || !bundle->isLoaded())
      r.m_Error = "the bundle was unloaded";
    else
      r.m_Asset = bundle->LoadAsset(r.m_Name, r.m_Type, &r.m_Error);
    r.m_Done = true;
  }

 private:
  struct Pending {
    int64_t frame;
    std::shared_ptr<AssetBundleRequest> request;
  };
  App& m_App;
  App::HookId m_Hook;
  std::vector<Pending> m_Pending;
};

bool AssetBundle::TypeOfExtension(std::string_view extension, AssetType* type) {
  const AssetTypeInfo* t = BundleAssetTypeOfExtension(extension);
  if (t && type) *type = t->type;
  return t != nullptr;
}

AssetBundle::AssetBundle(Private, Bytes bytes, std::string name)
    : Object(std::move(name)), m_Bytes(std::move(bytes)) {}

AssetBundle::~AssetBundle() {
  // Runs before the members are destroyed, so the archive closes while the bytes it reads from
  // still exist.
  if (m_Archive) zip_discard(Zip(m_Archive));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(Bytes bytes, std::string name, std::string* error) {
  ProfileScope profile("bundle load", "load");
  profile.SetArg("bundle", name);
  auto fail = [&](std::string why) -> std::shared_ptr<AssetBundle> {
    if (error)
      *error = name.empty() ? fmt::format("not an asset bundle: {}", why)
                            : fmt::format("'{}' is not an asset bundle: {}", name, why);
    return nullptr;
  };
  if (!bytes) return fail("no data");
  if (bytes->empty()) return fail("empty data");

  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 leaves the buffer in our ownership: libzip reads it in place and neither copies nor
  // frees it.
  zip_source_t* source = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &ze);
  if (!source) {
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(why);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  if (!archive) {
    std::string why = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    // An opened archive takes over the source; after a failed open it is still ours to free.
    zip_source_free(source);
    return fail(why);
  }
  zip_error_fini(&ze);

  auto bundle = std::make_shared<AssetBundle>(Private{}, std::move(bytes), name);
  // From here the bundle owns the archive, so each later fail() closes it through the destructor.
  bundle->m_Archive = archive;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return fail(fmt::format("entry {} cannot be read: {}", i, zip_strerror(archive)));
    std::string entryName = st.name;
    if (!entryName.empty() && entryName.back() == '/') continue;  // a folder
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return fail(fmt::format("entry '{}' is encrypted", entryName));
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE &&
        st.comp_method != ZIP_CM_DEFLATE)
      return fail(fmt::format("entry '{}' uses compression method {} (only stored and deflated are read)",
                              entryName, st.comp_method));
    size_t slash = entryName.rfind('/');
    size_t dot = entryName.rfind('.');
    // A dot in a folder name is no extension: "ui.v2/logo" is refused, while "ui.v2/logo.png"
    // gives the name "ui.v2/logo" and the extension ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
      return fail(fmt::format("entry '{}' has no type extension", entryName));
    EntryInfo info;
    info.entryName = entryName;
    info.name = entryName.substr(0, dot);
    info.extension = engine::AsciiLower(entryName.substr(dot));
    info.index = static_cast<uint64_t>(i);
    // Catches paths such as "icons/.png", where cutting the extension leaves only the folder.
    if (info.name.empty() || info.name.back() == '/')
      return fail(fmt::format("entry '{}' has no asset name", entryName));
    if (!TypeOfExtension(info.extension, &info.type))
      return fail(fmt::format("entry '{}' has the unknown type '{}'", entryName, info.extension));
    // The size before the push is the position this entry is about to take. Names that differ only
    // in letter case or extension share one list, in archive order.
    bundle->m_ByName[engine::AsciiLower(info.name)].push_back(bundle->m_Entries.size());
    bundle->m_Entries.push_back(std::move(info));
  }
  return bundle;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  if (!isLoaded()) return out;
  out.reserve(m_Entries.size());
  for (auto& e : m_Entries) out.push_back(e.name);
  return out;
}

const std::string& AssetBundle::firstAssetName() const {
  static const std::string kNone;
  // The result is a reference, so the empty case needs a string that outlives the call.
  return isLoaded() && !m_Entries.empty() ? m_Entries.front().name : kNone;
}

bool AssetBundle::Contains(std::string_view name) const {
  if (!isLoaded()) return false;
  return m_ByName.count(engine::AsciiLower(name)) != 0;
}

Bytes AssetBundle::ReadEntry(const EntryInfo& entry, std::string* error) {
  zip_t* za = Zip(m_Archive);
  zip_file_t* f = zip_fopen_index(za, entry.index, 0);
  if (!f) {
    if (error) *error = fmt::format("entry '{}' cannot be opened: {}", entry.entryName, zip_strerror(za));
    return nullptr;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  zip_stat_index(za, entry.index, 0, &st);
  std::vector<uint8_t> data;
  auto tooLarge = [&]() -> Bytes {
    if (error) *error = fmt::format("entry '{}' is larger than {} bytes", entry.entryName, kMaxReadBytes);
    zip_fclose(f);
    return nullptr;
  };
  if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxReadBytes) return tooLarge();
  // The declared size is outside input: grow as data really arrives rather than trusting it, and
  // stop a small archive that inflates to gigabytes at the same limit.
  constexpr size_t kChunk = 1 << 16;
  // Reserves at most 64 MiB on the strength of the declared size; a larger entry grows the buffer
  // as it is read.
  if (st.valid & ZIP_STAT_SIZE) data.reserve(std::min<zip_uint64_t>(st.size, 64u << 20));
  size_t got = 0;
  for (;;) {
    // Checked before each read, so the data can pass the limit by at most one 64 KiB chunk before
    // it is refused. An entry of exactly kMaxReadBytes passes, because its next read returns 0.
    if (got > kMaxReadBytes) return tooLarge();
    data.resize(got + kChunk);
    zip_int64_t n = zip_fread(f, data.data() + got, kChunk);
    if (n < 0) {
      if (error) *error = fmt::format("entry '{}' is damaged: {}", entry.entryName, zip_file_strerror(f));
      zip_fclose(f);
      return nullptr;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  zip_fclose(f);
  data.resize(got);
  data.shrink_to_fit();
  return MakeBytes(std::move(data));
}

// Returns the cached asset or makes and caches it. Only successes are cached, so an entry that
// failed is read again on the next request.
AssetPtr AssetBundle::Decode(const EntryInfo& entry, AssetType wanted, std::string* error) {
  bool asSprite = wanted == AssetType::Sprite && entry.type == AssetType::Texture2D;
  // One texture entry can be loaded both as a texture and as a sprite, under the same index, so
  // the two kinds need separate caches.
  auto& cache = asSprite ? m_LoadedSprites : m_Loaded;
  if (auto it = cache.find(entry.index); it != cache.end()) return it->second;

  AssetPtr asset;
  if (asSprite) {
    // Going through Decode again puts the texture in m_Loaded, so the sprite shares the object
    // that a plain texture request returns.
    auto texture = AssetCast<Texture2D>(Decode(entry, AssetType::Texture2D, error));
    if (!texture) return nullptr;
    asset = Sprite::Create(texture, entry.name);
  } else {
    Bytes bytes = ReadEntry(entry, error);
    if (!bytes) return nullptr;
    std::string why = "no decoder";
    if (const AssetTypeInfo* t = FindBundleAssetType(entry.type))
      asset = t->decode(entry.name, std::move(bytes), &why);
    if (!asset) {
      if (error) *error = fmt::format("entry '{}' of bundle '{}': {}", entry.entryName, name(), why);
      return nullptr;
    }
  }
  cache.emplace(entry.index, asset);
  return asset;
}

AssetPtr AssetBundle::LoadAsset(std::string_view assetName, AssetType type, std::string* error) {
  if (!isLoaded()) {
    if (error) *error = fmt::format("bundle '{}' is unloaded", name());
    return nullptr;
  }
  if (auto it = m_ByName.find(engine::AsciiLower(assetName)); it != m_ByName.end()) {
    // Exact spelling first, then any letter case. With entries "Icon" and "icon" of fitting types,
    // "icon" finds the second and "ICON" the first. The chosen entry is final: if it fails to
    // decode, the next candidate is not tried.
    for (size_t i : it->second)
      if (m_Entries[i].name == assetName && Fits(m_Entries[i].type, type))
        return Decode(m_Entries[i], type, error);
    for (size_t i : it->second)
      if (Fits(m_Entries[i].type, type)) return Decode(m_Entries[i], type, error);
  }
  if (error) *error = fmt::format("bundle '{}' has no {} named '{}'", name(), AssetTypeName(type), assetName);
  return nullptr;
}

AssetPtr AssetBundle::LoadEntry(const EntryInfo& entry, AssetType type, std::string* error) {
  if (!isLoaded()) {
    if (error) *error = fmt::format("bundle '{}' is unloaded", name());
    return nullptr;
  }
  // Tests the address, not the fields: even an equal copy of an EntryInfo is refused. This keeps
  // an index belonging to another bundle from being used on this archive.
  if (&entry < m_Entries.data() || &entry >= m_Entries.data() + m_Entries.size()) {
    if (error) *error = fmt::format("entry '{}' is not an entry of bundle '{}'", entry.entryName, name());
    return nullptr;
  }
  if (!Fits(entry.type, type)) {
    if (error)
      *error =
          fmt::format("entry '{}' of bundle '{}' is no {}", entry.entryName, name(), AssetTypeName(type));
    return nullptr;
  }
  ProfileScope profile("asset load", "load");
  profile.SetArg("asset", entry.entryName);
  return Decode(entry, type, error);
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view assetName, AssetType type) {
  auto request = std::make_shared<AssetBundleRequest>();
  request->m_Bundle = weak_from_this();
  request->m_Name = std::string(assetName);
  request->m_Type = type;
  if (App* app = App::Current())
    app->Get<AssetBundleLoads>().Add(request);
  else
    AssetBundleLoads::Complete(*request);  // no frames to wait for
  return request;
}

std::vector<AssetPtr> AssetBundle::LoadAllAssets(AssetType type) {
  std::vector<AssetPtr> out;
  if (!isLoaded()) return out;
  for (auto& e : m_Entries) {
    // For Sprite, texture entries pass as well and come back wrapped as sprites; for Object they
    // come back as textures.
    if (!Fits(e.type, type)) continue;
    std::string why;
    if (auto a = Decode(e, type, &why))
      out.push_back(std::move(a));
    else
      LogError(why);
  }
  return out;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  // Must come before the caches are cleared, since they are the bundle's only record of what it
  // loaded. Without the flag, assets that others still hold live on.
  if (unloadAllLoadedObjects) {
    for (auto& [i, a] : m_LoadedSprites) a->Destroy();
    for (auto& [i, a] : m_Loaded) a->Destroy();
  }
  m_LoadedSprites.clear();
  m_Loaded.clear();
  m_ByName.clear();
  if (m_Archive) {
    zip_discard(Zip(m_Archive));
    m_Archive = nullptr;
  }
  // Released only after the archive is discarded, because the archive reads from these bytes.
  m_Bytes.reset();
  MarkDestroyed();
}

}  // namespace engine
