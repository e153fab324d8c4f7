#pragma once
// LCC: the scripts' static service API. No state of its own but the cache of template objects;
// every other operation forwards to the subsystem that owns the state. Bound for scripts as the global table
// "LCC".
//
// The operations are grouped by area; each area's definitions live in LCC_<Area>.cpp and its script
// bindings in LCC_<Area>_lua.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "core/VelaBridge.h"
#include "engine/core/Object.h"
#include "engine/scene/Node.h"

namespace engine {
class App;
class Node;
class PrefabAsset;
class SceneObject;
class Sprite;
class Texture2D;
class Tween;
class VirtualJoystick;
struct Ray;
struct RaycastHit;
}  // namespace engine

namespace shoal {

class ScriptFunction;
enum class LoadPriority : int;
enum class ResourceType : int;

class LCC {
 public:
  // ---- build configuration and device (LCC_Config.cpp) ----
  // The channel code from the Android side ("0" when it reports none); none when the call fails.
  static std::optional<std::string> GetQDCode();
  static std::string GetIDFA();  // always empty
  static bool UseLocalServer();
  static int32_t UseLocalHotUpdateServer();
  static std::string LocalServerAddress();
  static bool GetDebugTag();
  // Whether this shell is a bot player: a load tool's headless client (`shoal swarm`, `shoal run
  // --bot`). False on a device. The runner also names the bot's player identity (empty otherwise).
  struct Bot {
    bool on = false;
    std::string name;
  };
  static bool IsBot();
  static std::string GetBotName();
  // Makes the shell of `app` a bot playing as `name` (from the runner, before the scripts start).
  static void SetBot(engine::App& app, std::string name);

  // ---- game-server session; text, time and encryption (LCC_Net.cpp) ----
  // The session operations throw std::runtime_error when the session is gone (the app is quitting);
  // ConnectServer also when the attempt cannot start (bad address, unknown host).
  static void SetServerAddress(const std::string& address);
  static void ConnectServer();
  static void DisconnectServer();  // no "disconnected" report follows
  static void Send(int64_t msgKey, const std::string& msg);
  static int64_t GetTimeStampMilliSecond();
  static int64_t GetIntervalMilliSecond();
  static int64_t GetUseMilliSecond();
  static std::string GetLocalIp();
  // 32 lower-case hexadecimal digits of the MD5 of the text's bytes.
  static std::string GetMD5(const std::string& msg);
  static std::string GenerateDESKey();
  static std::string DESEncrypt(const std::string& dataToEncrypt, const std::string& DESKey);
  static std::string DESDecrypt(const std::string& dataToDecrypt, const std::string& DESKey);
  // UTF-16 code units when every one is a CJK ideograph U+4E00..U+9FA5; otherwise (and for "") 0.
  static int32_t CountChineseWordsNumber(const std::string& words);
  // Seconds since 1970 (UTC) of a local date and time; std::invalid_argument for an invalid date
  // or a result outside the 32-bit range.
  static int32_t GetTimeStamp(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t min,
                              int32_t sec);

  // ---- hot update and on-demand files (LCC_HotUpdate.cpp) ----
  // The game server for this build mode, from the CheckResource component of Main.Instance; throws
  // std::runtime_error before the shell has started (Main.Instance empty).
  static std::string GetGameServer();
  // CheckResource.LocalResVer: the device's last known resource version.
  static std::string GetLocalResVer();
  static bool IsPreviewMode();
  // Closes the current batch of on-demand downloads (CheckResource.StepDownloadComp).
  static void LoadServerComp();

  // ---- template objects, assets and loading (LCC_Loading.cpp) ----
  // Missing templates, a missing "Canvas", a missing file-table entry where one is required, or no
  // registered resource manager raise std::runtime_error (a script error for the caller).
  static engine::SceneObject* FindPrefabInstance(const std::string& prefabName);
  // Template name -> instantiated object: the cache of template objects (Main.PrefabsInstance), per app.
  static std::unordered_map<std::string, engine::Ref<engine::SceneObject>>& PrefabsInstance();
  static engine::SceneObject* LoadAsset(const std::string& prefabName);
  static engine::SceneObject* LoadAsset(const std::string& prefabName, const std::string& name);
  static std::shared_ptr<engine::PrefabAsset> LoadAssetNoIns(const std::string& prefabName);
  // The completion receives the loaded template, read from the completed bundle, and passes the
  // instance to `func`.
  static void LoadPrefabAnsy(const std::string& prefabName, std::shared_ptr<ScriptFunction> func);
  static void LoadUIAsync(const std::string& prefabName, std::shared_ptr<ScriptFunction> func);
  static std::shared_ptr<engine::Sprite> LoadSpriteNoIns(const std::string& path);
  static std::shared_ptr<engine::Sprite> LoadSpriteNoIns(const std::string& path, const std::string& name);
  static void LoadSprite(const std::string& path, const std::string& name,
                         std::shared_ptr<ScriptFunction> onFinish);
  static void LoadSpriteAsync(const std::string& name, std::shared_ptr<ScriptFunction> func);
  static std::string LoadJsonNoIns(const std::string& path);
  static std::string LoadJsonNoIns(const std::string& path, const std::string& name);
  static void UnLoadAsset(const std::string& prefabName);
  static void UnLoadAsset(engine::SceneObject* go, const std::string& prefabName);
  static void UnLoad(const std::string& prefabName);
  // Not bound for scripts; `assetType` stands for the generic parameter.
  static void LoadBundleFromServer(const std::string& BundleName, ResourceType assetType,
                                   std::shared_ptr<ScriptFunction> func, LoadPriority loadPriority);
  static bool CheckLocalFileData(const std::string& prefabName);
  static void LoadServerCache(const std::string& abname, std::shared_ptr<ScriptFunction> func,
                              LoadPriority loadPriority);
  static void LoadServerSprite(const std::string& abname, std::shared_ptr<ScriptFunction> func);

  // ---- sound and vibration (LCC_Sound.cpp) ----
  // Each forwards to SoundManager.Instance, or to the VibrateManager of the object "GameManager";
  // std::runtime_error when there is none.
  static void PlayGuideSound(const std::string& name);
  static void PlayBGM(const std::string& name);
  static void PlaySound(const std::string& name);
  static void PlaySoundEff(const std::string& name);
  static void StopSoundEffect(const std::string& name);
  static void ClearSoundEff();
  static void SetMusicVolume(float value);
  static void SetEffectVolume(float value);
  static bool GetVibrateSwitch();
  static void SetVibrateSwitch(bool swit);
  static void StartVibrate();

  // ---- files and textures (LCC_Files.cpp) ----
  // A texture from the image (PNG or JPEG) in the file; std::runtime_error naming the file when it
  // cannot be read or decoded.
  static std::shared_ptr<engine::Texture2D> LoadTextureFromFile(const std::string& filePath);
  // The texture as PNG at `path`, replacing a file there (written atomically).
  static void SaveTexture(const std::string& path, const engine::Texture2D& texture);
  // The texture as JPEG in the persistent data directory, named after the local date and time
  // ("12_24_2026_14_05_09.jpg"); returns the path. A picture saved in the same second gets "_2", ...
  static std::string SaveTexture(const engine::Texture2D& texture);
  static void CreateDirectory(const std::string& path);

  // ---- scene helpers (LCC_Scene.cpp) ----
  // Whether the touch on the virtual joystick's area is free of other user-interface elements. The
  // joystick is the one set with SetTouchJoystick (JoyMonoBehavior's, the last made), else the
  // scene's first enabled one; std::runtime_error when there is none.
  static bool touchUI();
  static void SetTouchJoystick(engine::VirtualJoystick* joystick);
  // A ray cast up to `length` against the layer mask `layer`; the hit in `hit`.
  static bool RayFunction(const engine::Ray& ray, engine::RaycastHit& hit, int32_t length, int32_t layer);
  // A tween of one number from startV to toV over `duration`, calling `setter` with every value.
  static std::shared_ptr<engine::Tween> GlissaTo(std::function<void(float)> setter, float startV, float toV,
                                                 float duration);
  // The first child of the object's node (logged); std::out_of_range when it has none.
  static engine::Node* GetTransfromChild(engine::SceneObject* go);
  static void SetPosition(engine::Node* tran, float x, float y, float z);
  static void SetLocalPosition(engine::Node* tran, float x, float y, float z);
  static void SetEularAngles(engine::Node* tran, float x, float y, float z);
  static void SetLocalEularAngles(engine::Node* tran, float x, float y, float z);
  static void SetAnchordPosition(engine::RectNode* tran, float x, float y, float z);
  // The world point on the plane of "Canvas" under the screen point of `pos`, seen from the main
  // camera.
  static engine::Vector3 GetScreenToWroldPoint(const engine::Vector3& pos);

  // ---- Android side (LCC_Native.cpp) ----
  // Sends a JSON command to the Android side through the native bridge; never throws for Android
  // failures (they are logged and yield nothing).
  static NativeResult CallNative(const std::string& jsonStr);
  // Whether the Android class "com.umeng.commonsdk.UMConfigure" loads; the lookup's error is thrown.
  static bool HasUmengSDK();

  // ---- navigation agents (LCC_Agents.cpp) ----
  // When `tran` carries an EntityAI, its destination becomes the world position of `tar`; otherwise
  // nothing. A missing `tran` or `tar` raises std::runtime_error.
  static void SetAITarget(engine::Node* tran, engine::Node* tar);
  // Re-centres every grid graph of the active Pathfinder on (x, y, z), re-sizes it to width x depth
  // cells of nodeSize and scans them all once; std::runtime_error without a Pathfinder, and
  // std::invalid_argument for a bad size.
  static void ScanNavMesh(float x, float y, float z, float nodeSize, int32_t width, int32_t depth);

  // ---- curves and skeletal animation (LCC_Anim.cpp) ----
  // The curve of the object's AnimationCurveUtil at `precent`; std::runtime_error without the object
  // or the component.
  static float GetAnimationCurve(engine::SceneObject* curObj, float precent);
  // Time and value of key `index` of that curve; std::out_of_range for a bad index.
  static void GetAnimationKeyValue(engine::SceneObject* curObj, int32_t index, float& time, float& value);
  // The user-interface skeleton of `tran`, else its scene skeleton (neither: nothing): its time scale
  // becomes `timeScale`, `function` (when given) the state's one-shot completion function, and `ani`
  // plays on track 0 with `loop`, replacing what played there.
  static void PlayTarvoAnimation(engine::Node* tran, const std::string& ani, bool loop, float timeScale,
                                 std::shared_ptr<ScriptFunction> function);
  // Only for a user-interface skeleton on `tran`: queues `ani` on track 0 with `loop` and `delay`.
  static void AddTarvoAnimation(engine::Node* tran, const std::string& ani, bool loop, float delay);
};

}  // namespace shoal
