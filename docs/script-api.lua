---@meta
-- Type stubs of the script API for the Lua language server (and editors built on it), generated
-- from the bindings like docs/script-api.md; do not edit by hand. Refresh with
-- `cmake --build build --target script-api-doc`. Add this folder to the workspace library
-- ("Lua.workspace.library") to get completion and checks for the shell's tables.

---@class rapidjson
---@field null lightuserdata
---@field _NAME string
---@field _VERSION string
---@field encode fun(value: any, option?: {pretty?: boolean, sort_keys?: boolean, empty_table_as_array?: boolean}): string
---@field decode fun(text: string): any, string?
---@field load fun(path: string): any, string?
---@field dump fun(value: any, path: string, option?: table): boolean?, string?
---@field object fun(t?: table): table
---@field array fun(t?: table): table
---@field isobject fun(v: any): boolean
---@field isarray fun(v: any): boolean

-- begin: AnimationCurve
--- A designer's curve: cubic Hermite between keys, clamped outside them (a copy).
---@class AnimationCurve
---@field length integer (read-only)
---@field keys Keyframe[] (read-only)
---@overload fun(): AnimationCurve
AnimationCurve = {}

---@return AnimationCurve
function AnimationCurve.New() end

---@param time number
---@return number
function AnimationCurve:Evaluate(time) end

---@param key Keyframe
function AnimationCurve:AddKey(key) end
-- end: AnimationCurve

-- begin: AnimationCurveUtil
--- A designer's curve, evaluated by LCC.GetAnimationCurve.
---@class AnimationCurveUtil : Component
---@field mCurve AnimationCurve
---@field maxRidus number
---@field loopCount integer
AnimationCurveUtil = {}
-- end: AnimationCurveUtil

-- begin: AppFacade
--- The registry of the shell's managers.
---@class AppFacade
---@field resourceManager ResourceManager (read-only)
AppFacade = {}
-- end: AppFacade

-- begin: Application
--- The running application.
---@class Application
---@field platform integer (read-only)
---@field version string (read-only)
---@field identifier string (read-only)
---@field persistentDataPath string (read-only)
---@field streamingAssetsPath string (read-only)
---@field isPlaying boolean (read-only)
---@field targetFrameRate integer
Application = {}

--- Ends the run after this frame.
---@param exitCode integer?
function Application.Quit(exitCode) end
-- end: Application

-- begin: Asset
--- A loaded asset (texture, sprite, clip, text, template).
---@class Asset : Object
Asset = {}
-- end: Asset

-- begin: AssetCache
---@enum AssetCache
AssetCache = {
  None = 0,
  ShortTime = 1,
  LongTime = 2,
  Scene = 3,
  Persistant = 4,
}
-- end: AssetCache

-- begin: AssetLoader
--- Holds one loaded asset at a time; each Load replaces it once the new one has arrived.
---@class AssetLoader
---@field asset Object (read-only)
---@overload fun(): AssetLoader
AssetLoader = {}

---@return AssetLoader
function AssetLoader.New() end

--- onFinish receives the loaded asset
---@param path string
---@param name string?
---@param type string?
---@param onFinish any
---@param delay number?
---@param cache AssetCache?
---@param source LoadSource?
---@param priority LoadPriority?
function AssetLoader:Load(path, name, type, onFinish, delay, cache, source, priority) end

---@param path string
---@param onFinish any
function AssetLoader:LoadPrefab(path, onFinish) end

function AssetLoader:StopLoading() end

function AssetLoader:UnloadTask() end

function AssetLoader:Unload() end
-- end: AssetLoader

-- begin: AudioClip
--- A decoded sound (16-bit samples).
---@class AudioClip : Asset
---@field length number (read-only)
---@field channels integer (read-only)
---@field frequency integer (read-only)
---@field samples integer (read-only)
AudioClip = {}
-- end: AudioClip

-- begin: AudioSource
--- Plays one clip, once or looping, at a volume 0..1.
---@class AudioSource : Component
---@field clip AudioClip
---@field loop boolean
---@field volume number
---@field isPlaying boolean (read-only)
AudioSource = {}

function AudioSource:Play() end

function AudioSource:Stop() end

--- Plays the clip once at volume times volumeScale (default 1).
---@param clip AudioClip
---@param volumeScale number?
function AudioSource:PlayOneShot(clip, volumeScale) end

--- Plays the clip once on a temporary object at the position.
---@param clip AudioClip
---@param position Vector3
---@param volume number?
---@return AudioSource
function AudioSource.PlayClipAtPoint(clip, position, volume) end
-- end: AudioSource

-- begin: BoxCollider
---@class BoxCollider : Collider
---@field size Vector3
BoxCollider = {}
-- end: BoxCollider

-- begin: Button
--- A push button.
---@class Button : Selectable
---@field onClick ButtonClickedEvent (read-only)
Button = {}
-- end: Button

-- begin: ButtonClickedEvent
--- The click listeners of a button.
---@class ButtonClickedEvent
---@field listenerCount integer (read-only)
ButtonClickedEvent = {}

--- Returns an id for RemoveListener. A listener that raises an error is logged; the others still run.
---@param func function
---@return integer
function ButtonClickedEvent:AddListener(func) end

---@param id integer
function ButtonClickedEvent:RemoveListener(id) end

function ButtonClickedEvent:RemoveAllListeners() end

--- Runs the listeners now.
function ButtonClickedEvent:Invoke() end
-- end: ButtonClickedEvent

-- begin: ButtonTriggerEvent
--- Click, double-click or long-press listeners of a ButtonTriggerListener.
---@class ButtonTriggerEvent
---@field listenerCount integer (read-only)
ButtonTriggerEvent = {}

--- Returns an id for RemoveListener. A listener that raises an error is logged; the others still run.
---@param func function
---@return integer
function ButtonTriggerEvent:AddListener(func) end

---@param id integer
function ButtonTriggerEvent:RemoveListener(id) end

function ButtonTriggerEvent:RemoveAllListeners() end

--- Runs the listeners now.
function ButtonTriggerEvent:Invoke() end
-- end: ButtonTriggerEvent

-- begin: ButtonTriggerListener
--- Click, double click (clicks within doubleClickIntervalTime) and long press of an element.
---@class ButtonTriggerListener : Component
---@field pressDurationTime number
---@field responseOnceByPress boolean
---@field doubleClickIntervalTime number
---@field onClick ButtonTriggerEvent (read-only)
---@field onDoubleClick ButtonTriggerEvent (read-only)
---@field onPress ButtonTriggerEvent (read-only)
ButtonTriggerListener = {}
-- end: ButtonTriggerListener

-- begin: Camera
--- A view along its object's forward axis. Viewport points run 0..1 across the camera's screen rectangle, z being the distance in front of the camera; screen points are pixels from the lower-left corner.
---@class Camera : Component
---@field main Camera (read-only)
---@field orthographic boolean
---@field orthographicSize number
---@field fieldOfView number
---@field nearClipPlane number
---@field farClipPlane number
---@field depth number
---@field cullingMask integer
---@field backgroundColor Color
---@field clearFlags integer
---@field targetTexture Texture2D
---@field rect Rect
---@field aspect number (read-only)
---@field pixelWidth integer (read-only)
---@field pixelHeight integer (read-only)
Camera = {}

---@param position Vector3
---@return Vector3
function Camera:WorldToViewportPoint(position) end

---@param position Vector3
---@return Vector3
function Camera:ViewportToWorldPoint(position) end

---@param position Vector3
---@return Vector3
function Camera:WorldToScreenPoint(position) end

---@param position Vector3
---@return Vector3
function Camera:ScreenToWorldPoint(position) end

---@param position Vector3
---@return Vector3
function Camera:ViewportToScreenPoint(position) end

---@param position Vector3
---@return Vector3
function Camera:ScreenToViewportPoint(position) end

---@param position Vector3
---@return Ray
function Camera:ViewportPointToRay(position) end

---@param position Vector3
---@return Ray
function Camera:ScreenPointToRay(position) end
-- end: Camera

-- begin: CapsuleCollider
---@class CapsuleCollider : Collider
---@field radius number
---@field height number
---@field direction integer
CapsuleCollider = {}
-- end: CapsuleCollider

-- begin: Collider
--- A collision shape on a scene object.
---@class Collider : Component
---@field isTrigger boolean
---@field center Vector3
---@field attachedRigidbody Rigidbody (read-only)
Collider = {}

---@param position Vector3
---@return Vector3
function Collider:ClosestPoint(position) end
-- end: Collider

-- begin: Color
--- An RGBA colour, channels 0..1.
---@class Color
---@field r number
---@field g number
---@field b number
---@field a number
---@field white Color (read-only)
---@field black Color (read-only)
---@field red Color (read-only)
---@field green Color (read-only)
---@field blue Color (read-only)
---@field yellow Color (read-only)
---@field cyan Color (read-only)
---@field magenta Color (read-only)
---@field gray Color (read-only)
---@field grey Color (read-only)
---@field clear Color (read-only)
---@operator add(Color): Color
---@operator sub(Color): Color
---@operator mul(Color): Color
---@operator mul(number): Color
---@operator mul(Color): Color
---@operator div(number): Color
---@overload fun(): Color
---@overload fun(r: number, g: number, b: number): Color
---@overload fun(r: number, g: number, b: number, a: number): Color
Color = {}

---@return Color
---@overload fun(r: number, g: number, b: number): Color
---@overload fun(r: number, g: number, b: number, a: number): Color
function Color.New() end

---@param a Color
---@param b Color
---@param t number
---@return Color
function Color.Lerp(a, b, t) end
-- end: Color

-- begin: Component
--- A component attached to a scene object.
---@class Component : Object
---@field gameObject SceneObject (read-only)
---@field node Node (read-only)
---@field transform Node (read-only)
---@field enabled boolean
---@field isActiveAndEnabled boolean (read-only)
Component = {}

---@param typeName string
---@return Component
function Component:GetComponent(typeName) end
-- end: Component

-- begin: Debug
--- The engine log.
---@class Debug
Debug = {}

--- An info line: the message as tostring shows it.
---@type fun(...): any
Debug.Log = nil

---@type fun(...): any
Debug.LogWarning = nil

---@type fun(...): any
Debug.LogError = nil
-- end: Debug

-- begin: EditorBullet
--- A bullet's data on its template, as the level tools keep it.
---@class EditorBullet : Component
---@field ID string
---@field name string
---@field speed number
---@field harm number
---@field lifetime number
EditorBullet = {}

--- Every field as compact JSON, in the tools' order.
---@return string
function EditorBullet:GetJson() end
-- end: EditorBullet

-- begin: EditorBulletGroup
--- A volley's data on its template: the bullets it fires and its sub-volleys.
---@class EditorBulletGroup : Component
---@field mID string
---@field name string
EditorBulletGroup = {}

--- Every field as compact JSON, in the tools' order.
---@return string
function EditorBulletGroup:GetJson() end
-- end: EditorBulletGroup

-- begin: EditorMap
--- A level map's data on its template: its cells' monster waves, obstacles and gears.
---@class EditorMap : Component
---@field mapID string
---@field name string
---@field defaultWave integer
EditorMap = {}

--- Every field as compact JSON, in the tools' order.
---@return string
function EditorMap:GetJson() end
-- end: EditorMap

-- begin: EntityAI
--- A path-following agent: walks round obstacles to its destination on the scene's grid graphs.
---@class EntityAI : Component
---@field lastDeltaPos Vector2 (read-only)
---@field reachedEndOfPath boolean (read-only)
---@field maxSpeed number
---@field rotationSpeed number
---@field endReachedDistance number
---@field canMove boolean
EntityAI = {}

--- The object's EntityAI, added when it has none
---@param go SceneObject
---@return EntityAI
function EntityAI.GetEntityAI(go) end

---@param pos Vector3
---@overload fun(self: EntityAI, x: number, y: number, z: number)
function EntityAI:SetDestination(pos) end

--- Only the graph named layerName may be used
---@param layerName string
function EntityAI:SetTraversableGraphs(layerName) end
-- end: EntityAI

-- begin: FPSDisplay
--- Shows the smoothed frame time and rate.
---@class FPSDisplay : Component
---@field text string (read-only)
FPSDisplay = {}
-- end: FPSDisplay

-- begin: GameCameraCtrl
--- Follows Target at the offset of the first frame.
---@class GameCameraCtrl : Component
---@field frozeX boolean
---@field Target Node
GameCameraCtrl = {}
-- end: GameCameraCtrl

-- begin: Graphic
--- A drawn user-interface element.
---@class Graphic : Component
---@field color Color
---@field raycastTarget boolean
Graphic = {}
-- end: Graphic

-- begin: Image
--- An image (a sprite, or a plain coloured rectangle).
---@class Image : Graphic
---@field sprite Sprite
---@field fillAmount number
---@field preserveAspect boolean
---@field type integer
---@field fillMethod integer
---@field fillOrigin integer
Image = {}

function Image:SetVerticesDirty() end
-- end: Image

-- begin: ImageGradient
--- A vertical two-colour gradient over the image or text beside it.
---@class ImageGradient : Component
---@field topColor Color
---@field bottomColor Color
ImageGradient = {}
-- end: ImageGradient

-- begin: Input
--- Keys, the mouse and touches of this frame.
---@class Input
---@field touchCount integer (read-only)
---@field multiTouchEnabled boolean
---@field mousePosition Vector3 (read-only)
---@field anyKey boolean (read-only)
---@field anyKeyDown boolean (read-only)
Input = {}

--- Fingers on the screen this frame (one that lifted this frame still counts).
---@return integer
function Input.GetTouchCount() end

--- 0-based.
---@param index integer
---@return Touch
function Input.GetTouch(index) end

---@param button integer
---@return boolean
function Input.GetMouseButton(button) end

---@param button integer
---@return boolean
function Input.GetMouseButtonDown(button) end

---@param button integer
---@return boolean
function Input.GetMouseButtonUp(button) end

--- Key names: "Escape", "A", "Alpha1", "F1", "Mouse0", ...
---@param name string
---@return boolean
function Input.GetKey(name) end

---@param name string
---@return boolean
function Input.GetKeyDown(name) end

---@param name string
---@return boolean
function Input.GetKeyUp(name) end

--- Whether the pointer (0, the default: the mouse or first finger; else a Touch.fingerId) belongs to the user interface this frame: a press that began on an element that takes pointer events (Graphic.raycastTarget) stays the interface's until it lifts, the frame of the release included; the mouse, not pressed, while such an element is under it. Code that aims, fires or picks in the world with the pointer skips it while this is true.
---@param pointerId integer?
---@return boolean
function Input.IsPointerOverUI(pointerId) end
-- end: Input

-- begin: InputField
--- A text input.
---@class InputField : Selectable
---@field text string
---@field characterLimit integer
---@field isFocused boolean (read-only)
---@field onValueChanged InputFieldEvent (read-only)
---@field onEndEdit InputFieldEvent (read-only)
InputField = {}

function InputField:EndEdit() end
-- end: InputField

-- begin: InputFieldEvent
--- The change or end-of-edit listeners of an input field (the text).
---@class InputFieldEvent
---@field listenerCount integer (read-only)
InputFieldEvent = {}

--- Returns an id for RemoveListener. A listener that raises an error is logged; the others still run.
---@param func function
---@return integer
function InputFieldEvent:AddListener(func) end

---@param id integer
function InputFieldEvent:RemoveListener(id) end

function InputFieldEvent:RemoveAllListeners() end

--- Runs the listeners now.
---@param arg1 string
function InputFieldEvent:Invoke(arg1) end
-- end: InputFieldEvent

-- begin: JoyMonoBehavior
--- The joystick's direction arrow and idle hint. The stick starts deactivated: switch it with TouchInput.SetControlActivated.
---@class JoyMonoBehavior : Component
---@field DirRect RectNode
---@field ShowArea RectNode (read-only)
JoyMonoBehavior = {}

--- Fingers on the screen now.
---@return integer
function JoyMonoBehavior.GetTouchCount() end
-- end: JoyMonoBehavior

-- begin: JoystickEvent
--- Listeners of a joystick event.
---@class JoystickEvent
---@field listenerCount integer (read-only)
JoystickEvent = {}

--- Returns an id for RemoveListener. A listener that raises an error is logged; the others still run.
---@param func function
---@return integer
function JoystickEvent:AddListener(func) end

---@param id integer
function JoystickEvent:RemoveListener(id) end

function JoystickEvent:RemoveAllListeners() end

--- Runs the listeners now.
function JoystickEvent:Invoke() end
-- end: JoystickEvent

-- begin: JoystickMoveEvent
--- The move listeners of a joystick (the direction).
---@class JoystickMoveEvent
---@field listenerCount integer (read-only)
JoystickMoveEvent = {}

--- Returns an id for RemoveListener. A listener that raises an error is logged; the others still run.
---@param func function
---@return integer
function JoystickMoveEvent:AddListener(func) end

---@param id integer
function JoystickMoveEvent:RemoveListener(id) end

function JoystickMoveEvent:RemoveAllListeners() end

--- Runs the listeners now.
---@param arg1 Vector2
function JoystickMoveEvent:Invoke(arg1) end
-- end: JoystickMoveEvent

-- begin: Keyframe
--- A key of an animation curve.
---@class Keyframe
---@field time number
---@field value number
---@field inTangent number
---@field outTangent number
---@overload fun(): Keyframe
Keyframe = {}

---@return Keyframe
function Keyframe.New() end
-- end: Keyframe

-- begin: LCC
--- The scripts' static service API.
---@class LCC
LCC = {}

--- The channel code ("0" when the Android side reports none); nil when the call fails
---@return string?
function LCC.GetQDCode() end

--- Always the empty text
---@return string
function LCC.GetIDFA() end

--- Test switch: use the local-network game server
---@return boolean
function LCC.UseLocalServer() end

--- Test switch: non-zero selects the local-network content server
---@return integer
function LCC.UseLocalHotUpdateServer() end

--- The local-network game server address
---@return string
function LCC.LocalServerAddress() end

--- True in the debug build mode
---@return boolean
function LCC.GetDebugTag() end

--- True when this shell is a bot player of a load test (`shoal swarm`, `shoal run --bot`); false on a device
---@return boolean
function LCC.IsBot() end

--- The bot's player identity given by its runner (e.g. "bot-00042"); empty when not a bot
---@return string
function LCC.GetBotName() end

--- Sends a JSON command to the Android side; returns nil, a text or an integer as "type" asks
---@param jsonStr string
---@return nil|string|integer
function LCC.CallNative(jsonStr) end

--- True when the Android class com.umeng.commonsdk.UMConfigure loads; otherwise raises the lookup's error
---@return boolean
function LCC.HasUmengSDK() end

--- Stores the game server address and closes the session.
---@param address string
function LCC.SetServerAddress(address) end

--- Starts a connection attempt.
function LCC.ConnectServer() end

--- Closes the session; no "disconnected" follows.
function LCC.DisconnectServer() end

--- Sends an encrypted message; msgKey comes back through socketSended.
---@param msgKey integer
---@param msg string
function LCC.Send(msgKey, msg) end

--- Milliseconds since 1970 (UTC).
---@return integer
function LCC.GetTimeStampMilliSecond() end

--- Gap between the two latest time stamps.
---@return integer
function LCC.GetIntervalMilliSecond() end

--- Time from the first time stamp to the latest.
---@return integer
function LCC.GetUseMilliSecond() end

--- Local IP address of the last connected socket.
---@return string
function LCC.GetLocalIp() end

--- MD5 of the text as 32 lower-case hexadecimal digits.
---@param msg string
---@return string
function LCC.GetMD5(msg) end

--- A fresh 8-character DES key.
---@return string
function LCC.GenerateDESKey() end

--- DES-CBC (key = IV), lower-case hexadecimal.
---@param dataToEncrypt string
---@param DESKey string
---@return string
function LCC.DESEncrypt(dataToEncrypt, DESKey) end

--- Inverse of DESEncrypt.
---@param dataToDecrypt string
---@param DESKey string
---@return string
function LCC.DESDecrypt(dataToDecrypt, DESKey) end

--- Number of characters when all are CJK ideographs U+4E00..U+9FA5, else 0.
---@param words string
---@return integer
function LCC.CountChineseWordsNumber(words) end

--- Seconds since 1970 (UTC) of a local date and time.
---@param year integer
---@param month integer
---@param day integer
---@param hour integer
---@param min integer
---@param sec integer
---@return integer
function LCC.GetTimeStamp(year, month, day, hour, min, sec) end

--- Game server "host:port" for this build mode: manifest "server" entry 0 (debug) or 1 (release).
---@return string
function LCC.GetGameServer() end

--- The device's last known resource version.
---@return string
function LCC.GetLocalResVer() end

--- Whether the default game server ends with 11118.
---@return boolean
function LCC.IsPreviewMode() end

--- Closes the current batch of on-demand downloads: totals back to 0, "加载文件", bar full.
function LCC.LoadServerComp() end

--- The cached instance of a template, made under "Canvas" (first, inactive) on first use
---@param prefabName string
---@return SceneObject
function LCC.FindPrefabInstance(prefabName) end

--- Loads and instantiates a template; the instance is named prefabName
---@param prefabName string
---@return SceneObject
---@overload fun(prefabName: string, name: string): SceneObject
function LCC.LoadAsset(prefabName) end

--- The template itself (renamed prefabName), not an instance
---@param prefabName string
---@return Object
function LCC.LoadAssetNoIns(prefabName) end

--- func receives the instance of the template once its bundle is ready
---@param prefabName string
---@param func any
function LCC.LoadPrefabAnsy(prefabName, func) end

--- From the content server; func is called with no arguments
---@param prefabName string
---@param func any
function LCC.LoadUIAsync(prefabName, func) end

---@param path string
---@param name string?
---@return Sprite
function LCC.LoadSpriteNoIns(path, name) end

---@param path string
---@param name string
---@param onFinish any
function LCC.LoadSprite(path, name, onFinish) end

---@param name string
---@param func any
function LCC.LoadSpriteAsync(name, func) end

--- The text of a text asset
---@param path string
---@param name string?
---@return string
function LCC.LoadJsonNoIns(path, name) end

---@param prefabName string
---@overload fun(go: SceneObject, prefabName: string)
function LCC.UnLoadAsset(prefabName) end

--- Unloads the asset and, at once, its bundle
---@param prefabName string
function LCC.UnLoad(prefabName) end

--- Whether a bundle and its direct dependencies are on the device
---@param prefabName string
---@return boolean
function LCC.CheckLocalFileData(prefabName) end

--- func is called at once when the bundle is on the device, else once downloaded
---@param abname string
---@param func any
---@param loadPriority LoadPriority?
function LCC.LoadServerCache(abname, func, loadPriority) end

---@param abname string
---@param func any
function LCC.LoadServerSprite(abname, func) end

--- The guide voice "Audio/" .. name, once
---@param name string
function LCC.PlayGuideSound(name) end

--- Music "Audio/" .. name in a loop; the same name again changes nothing
---@param name string
function LCC.PlayBGM(name) end

--- A clip already loaded under name exactly (effects need the "Audio/" prefix), once at the main camera
---@param name string
function LCC.PlaySound(name) end

--- The effect "Audio/" .. name on its own source, downloading its bundle first when needed
---@param name string
function LCC.PlaySoundEff(name) end

--- Stops the effect; one still loading is not played when it arrives
---@param name string
function LCC.StopSoundEffect(name) end

--- Stops every effect
function LCC.ClearSoundEff() end

--- 0..1, stored as "MusicVolmue"
---@param value number
function LCC.SetMusicVolume(value) end

--- 0..1, stored as "EffectVolmue"
---@param value number
function LCC.SetEffectVolume(value) end

--- The stored switch ("VibrateSwitch") when there is one
---@return boolean
function LCC.GetVibrateSwitch() end

---@param swit boolean
function LCC.SetVibrateSwitch(swit) end

--- Vibrates once when allowed
function LCC.StartVibrate() end

--- A texture from the PNG or JPEG image in the file
---@param filePath string
---@return Texture2D
function LCC.LoadTextureFromFile(filePath) end

--- Writes the texture as PNG, replacing the file
---@param path string
---@param texture Texture2D
---@overload fun(texture: Texture2D): string
function LCC.SaveTexture(path, texture) end

--- Creates the directory with missing parents
---@param path string
function LCC.CreateDirectory(path) end

--- Whether the touch on the virtual joystick lies over no other user-interface element
---@return boolean
function LCC.touchUI() end

--- Ray cast up to length against the layer mask; true on a hit, which comes back as a second result
---@param ray Ray
---@param hit RaycastHit
---@param length integer
---@param layer integer
---@return boolean
---@return RaycastHit
function LCC.RayFunction(ray, hit, length, layer) end

--- Tweens a number; setter receives every value
---@param setter function
---@param startV number
---@param toV number
---@param duration number
---@return Tween
function LCC.GlissaTo(setter, startV, toV, duration) end

--- The first child's node
---@param go SceneObject
---@return Node
function LCC.GetTransfromChild(go) end

--- World position
---@param tran Node
---@param x number
---@param y number
---@param z number
function LCC.SetPosition(tran, x, y, z) end

---@param tran Node
---@param x number
---@param y number
---@param z number
function LCC.SetLocalPosition(tran, x, y, z) end

--- World rotation, Euler degrees
---@param tran Node
---@param x number
---@param y number
---@param z number
function LCC.SetEularAngles(tran, x, y, z) end

---@param tran Node
---@param x number
---@param y number
---@param z number
function LCC.SetLocalEularAngles(tran, x, y, z) end

--- Anchored position in 3D
---@param tran RectNode
---@param x number
---@param y number
---@param z number
function LCC.SetAnchordPosition(tran, x, y, z) end

--- The point on the canvas's plane under pos's screen point, seen from the main camera
---@param pos Vector3
---@return Vector3
function LCC.GetScreenToWroldPoint(pos) end

--- When tran carries an EntityAI, its destination becomes tar's world position; otherwise nothing
---@param tran Node
---@param tar Node
function LCC.SetAITarget(tran, tar) end

--- Re-centres and re-sizes every grid graph, then scans them once
---@param x number
---@param y number
---@param z number
---@param nodeSize number
---@param width integer
---@param depth integer
function LCC.ScanNavMesh(x, y, z, nodeSize, width, depth) end

--- The curve of the object's AnimationCurveUtil at precent
---@param curObj SceneObject
---@param precent number
---@return number
function LCC.GetAnimationCurve(curObj, precent) end

--- Time and value of key index of that curve (as the two extra results)
---@param curObj SceneObject
---@param index integer
---@param time number
---@param value number
---@return number
---@return number
function LCC.GetAnimationKeyValue(curObj, index, time, value) end

--- Plays ani on track 0 of tran's skeleton; function (optional) runs once at the next completion
---@param tran Node
---@param ani string
---@param loop boolean
---@param timeScale number
---@param function_ function
function LCC.PlayTarvoAnimation(tran, ani, loop, timeScale, function_) end

--- Queues ani on track 0 of tran's user-interface skeleton
---@param tran Node
---@param ani string
---@param loop boolean
---@param delay number
function LCC.AddTarvoAnimation(tran, ani, loop, delay) end
-- end: LCC

-- begin: LayerMask
--- Layer numbers, names and masks.
---@class LayerMask
LayerMask = {}

--- -1 when no layer has the name.
---@param layerName string
---@return integer
function LayerMask.NameToLayer(layerName) end

--- "" when unnamed.
---@param layer integer
---@return string
function LayerMask.LayerToName(layer) end

--- The mask of the named layers (1 to 4 names); unknown names add nothing.
---@param layerName string
---@return integer
---@overload fun(arg1: string, arg2: string): integer
---@overload fun(arg1: string, arg2: string, arg3: string): integer
---@overload fun(arg1: string, arg2: string, arg3: string, arg4: string): integer
function LayerMask.GetMask(layerName) end
-- end: LayerMask

-- begin: LoadPriority
---@enum LoadPriority
LoadPriority = {
  Idle = 0,
  Low = 1,
  Normal = 2,
  High = 3,
  Realtime = 4,
}
-- end: LoadPriority

-- begin: LoadSource
---@enum LoadSource
LoadSource = {
  Auto = 0,
  Package = 1,
  Data = 2,
  Server = 3,
  None = 4,
}
-- end: LoadSource

-- begin: LoadTaskR
--- A handle on a load: one reference, given back with Unload().
---@class LoadTaskR
---@field path string (read-only)
---@field source LoadSource (read-only)
---@field progress number (read-only)
---@field error string (read-only)
---@field isDone boolean (read-only)
---@field resource nil|string|Object (read-only)
LoadTaskR = {}

--- Gives the handle's reference back
function LoadTaskR:Unload() end
-- end: LoadTaskR

-- begin: Login
--- A login panel with a phone-login and a WeChat-login button.
---@class Login : Component
---@field phoneLoginBtnShow boolean
---@field weChatLoginBtnShow boolean
Login = {}

--- Finds loginBtns/phonelogin and loginBtns/wechatlogin, shows them by their flags; a phone-login click calls onHallEnter
---@param onHallEnter function?
function Login:Init(onHallEnter) end
-- end: Login

-- begin: LuaEntity
--- Forwards an object's lifecycle and physics events to script functions registered by event name.
---@class LuaEntity : Component
LuaEntity = {}

--- The object's LuaEntity, added first when it has none
---@param go SceneObject
---@return LuaEntity
function LuaEntity.GetLuaEntity(go) end

--- Sets the function for the event name (Awake, Update, OnTriggerEnter, ...)
---@param typeName string
---@param func function
function LuaEntity:AddMonoCallBack(typeName, func) end

---@param typeName string
function LuaEntity:RemoveMonoCallBack(typeName) end

function LuaEntity:ClearMonoCallBack() end
-- end: LuaEntity

-- begin: LuaHelper
--- Lookups of the shell's managers.
---@class LuaHelper
LuaHelper = {}

--- The registered resource manager
---@return ResourceManager
function LuaHelper.GetResManager() end
-- end: LuaHelper

-- begin: LuaUIEventListener
--- Forwards a widget's pointer and drag events to script functions registered by event name.
---@class LuaUIEventListener : Component
LuaUIEventListener = {}

--- The object's listener, added first when it has none
---@param go SceneObject
---@return LuaUIEventListener
function LuaUIEventListener.GetLuaUIEventListener(go) end

--- Sets the function for OnPointerClick, OnPointerDown, OnDrag, ...
---@param typeName string
---@param func function
function LuaUIEventListener:AddLuaListener(typeName, func) end

---@param typeName string
function LuaUIEventListener:RemoveLuaListener(typeName) end

function LuaUIEventListener:RemoveAllListener() end
-- end: LuaUIEventListener

-- begin: Main
--- The start-up component: brings the application up and drives the scripts.
---@class Main : Component
---@field Instance Main (read-only)
---@field stopgc boolean
---@field gccd number
---@field btnBool boolean (read-only)
---@field backButtonPressTime number
---@field doubleClickTimeThreshold number
Main = {}

--- Sets the loading bar (0 to 1)
---@param progress number
function Main:SetProgress(progress) end

--- Sends the Android exit command
function Main:HandleDoubleClick() end
-- end: Main

-- begin: Node
--- Position, rotation and scale of a scene object in the hierarchy. Euler angles in degrees.
---@class Node : Component
---@field position Vector3
---@field localPosition Vector3
---@field rotation Quaternion
---@field localRotation Quaternion
---@field eulerAngles Vector3
---@field localEulerAngles Vector3
---@field localScale Vector3
---@field lossyScale Vector3 (read-only)
---@field parent Node
---@field childCount integer (read-only)
---@field root Node (read-only)
---@field forward Vector3 (read-only)
---@field up Vector3 (read-only)
---@field right Vector3 (read-only)
Node = {}

---@param parent Node
---@overload fun(self: Node, parent: Node, worldPositionStays: boolean)
function Node:SetParent(parent) end

--- 0-based; an index out of range raises an error.
---@param index integer
---@return Node
function Node:GetChild(index) end

--- A child by name or a descendant by path ("bg/bar"); nil when none.
---@param path string
---@return Node
function Node:Find(path) end

---@return integer
function Node:GetSiblingIndex() end

---@param index integer
function Node:SetSiblingIndex(index) end

function Node:SetAsFirstSibling() end

function Node:SetAsLastSibling() end

---@param parent Node
---@return boolean
function Node:IsChildOf(parent) end

---@param delta Vector3
---@overload fun(self: Node, delta: Vector3, worldSpace: boolean)
---@overload fun(self: Node, x: number, y: number, z: number)
function Node:Translate(delta) end

---@param eulerDegrees Vector3
---@overload fun(self: Node, x: number, y: number, z: number)
function Node:Rotate(eulerDegrees) end

---@param worldPosition Vector3
---@overload fun(self: Node, target: Node)
function Node:LookAt(worldPosition) end

---@param point Vector3
---@return Vector3
function Node:TransformPoint(point) end

---@param point Vector3
---@return Vector3
function Node:InverseTransformPoint(point) end

---@param direction Vector3
---@return Vector3
function Node:TransformDirection(direction) end
-- end: Node

-- begin: Object
--- Base of every engine object. Handles are weak: using a destroyed object raises an error; test with Object.IsNull first.
---@class Object
---@field name string
Object = {}

---@return integer
function Object:GetInstanceID() end

--- Destroys at the end of the frame; nil or an already destroyed object is ignored.
---@param obj Object
function Object.Destroy(obj) end

---@param obj Object
function Object.DestroyImmediate(obj) end

--- True for nil and for a destroyed object.
---@type fun(...): any
Object.IsNull = nil
-- end: Object

-- begin: PageView
--- Pages of a horizontal scroll view: snaps after a swipe, turns on calls, reports the page index.
---@class PageView : Component
---@field smooting number
---@field sensitivity number
---@field clickSpeed number
---@field SetPageIndexLua function
---@field UpPageIndexLua function
---@field DownPageIndexLua function
---@field OnPageChanged function
---@field BeginDragLua function
---@field EndDragLua function
---@field currentPageIndex integer (read-only)
---@field posList number[] (read-only)
PageView = {}

--- Turns to the page over speed seconds (0: clickSpeed).
---@param index integer
---@param speed number
function PageView:pageTo(index, speed) end

function PageView:upPage() end

function PageView:downPage() end

---@param index integer
function PageView:SetPageIndex(index) end

--- Computes the page positions again.
function PageView:RefreshStart() end
-- end: PageView

-- begin: PathMian
--- The path-editing scene's start-up: runs the resource check and the PathMain scripts.
---@class PathMian : Component
---@field Instance PathMian (read-only)
PathMian = {}

--- Calls the scripts' fishGoPathEditor with the node and the path JSON (nothing when unbound)
---@param obj Node
---@param json string
function PathMian:fishGoPathF(obj, json) end
-- end: PathMian

-- begin: Physics
--- Casts and overlaps against the colliders as the last physics step placed them (and those enabled since). Masks default to every layer but "Ignore Raycast"; distances to no limit.
---@class Physics
---@field queriesHitTriggers boolean
Physics = {}

--- True when something was hit; the hit follows.
---@param origin Vector3
---@param direction Vector3
---@param maxDistance number?
---@param layerMask integer?
---@param hitInfo RaycastHit
---@return boolean
---@return RaycastHit
function Physics.Raycast(origin, direction, maxDistance, layerMask, hitInfo) end

--- Every hit, nearest first.
---@param origin Vector3
---@param direction Vector3
---@param maxDistance number?
---@param layerMask integer?
---@return RaycastHit[]
function Physics.RaycastAll(origin, direction, maxDistance, layerMask) end

--- Every collider the swept sphere touches, nearest first.
---@param origin Vector3
---@param radius number
---@param direction Vector3
---@param maxDistance number?
---@param layerMask integer?
---@return RaycastHit[]
function Physics.SphereCastAll(origin, radius, direction, maxDistance, layerMask) end

--- The colliders touching the sphere.
---@param position Vector3
---@param radius number
---@param layerMask integer?
---@return Collider[]
function Physics.OverlapSphere(position, radius, layerMask) end

--- The colliders touching the box.
---@param center Vector3
---@param halfExtents Vector3
---@param orientation Quaternion?
---@param layerMask integer?
---@return Collider[]
function Physics.OverlapBox(center, halfExtents, orientation, layerMask) end

---@param layer1 integer
---@param layer2 integer
---@param ignore boolean?
function Physics.IgnoreLayerCollision(layer1, layer2, ignore) end

---@param layer1 integer
---@param layer2 integer
---@return boolean
function Physics.GetIgnoreLayerCollision(layer1, layer2) end

--- Brings every collider up to date now.
function Physics.SyncTransforms() end
-- end: Physics

-- begin: PlayAnimation
--- Named frame-animation clips of the first child, and the selection that plays.
---@class PlayAnimation : Component
---@field speed number
---@field time number
---@field pause boolean
PlayAnimation = {}

--- Selects the clips under name from their start; an unknown name logs 动画不存在 and changes nothing
---@param name string
---@overload fun(self: PlayAnimation, name: string, action: function)
function PlayAnimation:SetAnimation(name) end

---@param pause boolean
function PlayAnimation:SetPause(pause) end

--- The number of clips under name; 0 with an error line for an unknown name
---@param name string
---@return integer
function PlayAnimation:GetAnimationFrameCount(name) end
-- end: PlayAnimation

-- begin: PlayerPrefs
--- The key-value preferences of the device (docs/settings.md), kept across runs.
---@class PlayerPrefs
PlayerPrefs = {}

--- The stored text, or defaultValue ("") when the key holds none.
---@param key string
---@param defaultValue string?
---@return string
function PlayerPrefs.GetString(key, defaultValue) end

---@param key string
---@param value string
function PlayerPrefs.SetString(key, value) end

--- The stored integer, or defaultValue (0) when the key holds none.
---@param key string
---@param defaultValue integer?
---@return integer
function PlayerPrefs.GetInt(key, defaultValue) end

---@param key string
---@param value integer
function PlayerPrefs.SetInt(key, value) end

---@param key string
---@param defaultValue number?
---@return number
function PlayerPrefs.GetFloat(key, defaultValue) end

---@param key string
---@param value number
function PlayerPrefs.SetFloat(key, value) end

---@param key string
---@return boolean
function PlayerPrefs.HasKey(key) end

---@param key string
function PlayerPrefs.DeleteKey(key) end

--- Commits the changes durably.
function PlayerPrefs.Save() end
-- end: PlayerPrefs

-- begin: PoolCache
--- Pools of inactive scene objects by name, handed out oldest first and taken back up to a cap.
---@class PoolCache : Component
---@field Instance PoolCache (read-only)
---@field CacheLength integer (read-only)
---@field Cache {string: SceneObject[]} (read-only)
---@field LengthMap {string: integer} (read-only)
---@field timeObjs TimeObj[] (read-only)
PoolCache = {}

--- Cap 11 and 10 fresh instances
---@param name string
---@overload fun(self: PoolCache, name: string, length: integer, maxLength: integer)
function PoolCache:PrepareGameObject(name) end

--- Tops the pool up to count objects; sets no cap
---@param name string
---@param count integer
function PoolCache:PrepareGameObjectToPool(name, count) end

---@param name string
---@param len integer
function PoolCache:SetCacheLenth(name, len) end

--- The oldest pooled object or a new instance, activated; nil on failure (logged)
---@param name string
---@return SceneObject
---@overload fun(self: PoolCache, name: string, exitTime: number): SceneObject
function PoolCache:GetCacheByName(name) end

--- As GetCacheByName for a name that has a pool
---@param name string
---@return SceneObject
function PoolCache:GetObj(name) end

--- Returns obj to the pool, or destroys it when the pool is full
---@param name string
---@param obj SceneObject
function PoolCache:RealseObj(name, obj) end

function PoolCache:Clear() end
-- end: PoolCache

-- begin: ProgressBar
--- Sizes its fill element to value (0..1) of the full width.
---@class ProgressBar : Component
---@field value number
---@field loading RectNode
ProgressBar = {}
-- end: ProgressBar

-- begin: Quaternion
--- A rotation. Euler angles are degrees applied z, then x, then y.
---@class Quaternion
---@field x number
---@field y number
---@field z number
---@field w number
---@field eulerAngles Vector3
---@field normalized Quaternion (read-only)
---@field identity Quaternion (read-only)
---@operator mul(Quaternion): Quaternion
---@operator mul(Vector3): Vector3
---@overload fun(): Quaternion
---@overload fun(x: number, y: number, z: number, w: number): Quaternion
Quaternion = {}

--- The identity.
---@return Quaternion
---@overload fun(x: number, y: number, z: number, w: number): Quaternion
function Quaternion.New() end

---@param x number
---@param y number
---@param z number
---@return Quaternion
---@overload fun(euler: Vector3): Quaternion
function Quaternion.Euler(x, y, z) end

---@param angle number
---@param axis Vector3
---@return Quaternion
function Quaternion.AngleAxis(angle, axis) end

---@param q Quaternion
---@return Quaternion
function Quaternion.Inverse(q) end

---@param a Quaternion
---@param b Quaternion
---@return number
function Quaternion.Dot(a, b) end

--- Angle in degrees between two rotations.
---@param a Quaternion
---@param b Quaternion
---@return number
function Quaternion.Angle(a, b) end

---@param a Quaternion
---@param b Quaternion
---@param t number
---@return Quaternion
function Quaternion.Slerp(a, b, t) end

---@param a Quaternion
---@param b Quaternion
---@param t number
---@return Quaternion
function Quaternion.Lerp(a, b, t) end

--- up defaults to Vector3.up.
---@param forward Vector3
---@param up Vector3?
---@return Quaternion
function Quaternion.LookRotation(forward, up) end
-- end: Quaternion

-- begin: Ray
--- An origin and a unit direction.
---@class Ray
---@field origin Vector3
---@field direction Vector3
---@overload fun(origin: Vector3, direction: Vector3): Ray
Ray = {}

--- The direction is normalised.
---@param origin Vector3
---@param direction Vector3
---@return Ray
function Ray.New(origin, direction) end

---@param distance number
---@return Vector3
function Ray:GetPoint(distance) end
-- end: Ray

-- begin: RaycastHit
--- A hit of a ray or sphere cast. Read its objects in the frame of the cast.
---@class RaycastHit
---@field point Vector3
---@field normal Vector3
---@field distance number
---@field collider Collider (read-only)
---@field rigidbody Rigidbody (read-only)
---@field transform Node (read-only)
---@field gameObject SceneObject (read-only)
---@overload fun(): RaycastHit
RaycastHit = {}

--- An empty hit, to pass to a cast that fills it.
---@return RaycastHit
function RaycastHit.New() end
-- end: RaycastHit

-- begin: Rect
--- A rectangle: position of the minimum corner and size.
---@class Rect
---@field x number
---@field y number
---@field width number
---@field height number
---@field min Vector2 (read-only)
---@field max Vector2 (read-only)
---@field size Vector2 (read-only)
---@field center Vector2 (read-only)
---@overload fun(): Rect
---@overload fun(x: number, y: number, width: number, height: number): Rect
Rect = {}

---@return Rect
---@overload fun(x: number, y: number, width: number, height: number): Rect
function Rect.New() end

---@param point Vector2
---@return boolean
function Rect:Contains(point) end
-- end: Rect

-- begin: RectNode
--- The node of a user-interface element: an anchored position and a size inside the parent's rectangle.
---@class RectNode : Node
---@field anchoredPosition Vector2
---@field anchoredPosition3D Vector3
---@field anchorMin Vector2
---@field anchorMax Vector2
---@field pivot Vector2
---@field sizeDelta Vector2
---@field rect Rect (read-only)
RectNode = {}
-- end: RectNode

-- begin: ResourceManager
--- Loads bundles and assets; drives the loading layers every frame.
---@class ResourceManager : Component
ResourceManager = {}

--- Appends ".ab" unless the name is "datas" or has it
---@param abName string
---@return string
function ResourceManager.GetRealPath(abName) end

---@param manifestName string
function ResourceManager:Initialize(manifestName) end

--- Shows or hides the resource debug view
---@param show boolean
function ResourceManager:ShowResourceView(show) end

---@return boolean
function ResourceManager:IsShowResourceView() end

--- Synchronous asset load; nil when not found
---@param path string
---@param name string?
---@param type string?
---@param cache AssetCache?
---@param source LoadSource?
---@return Object
function ResourceManager:LoadAsset(path, name, type, cache, source) end

--- onFinish runs when the asset's bundle is ready (during the call when it is cached)
---@param path string
---@param name string?
---@param type string?
---@param onFinish any
---@param delay number?
---@param cache AssetCache?
---@param source LoadSource?
---@param priority LoadPriority?
---@return LoadTaskR?
function ResourceManager:LoadAssetAsync(path, name, type, onFinish, delay, cache, source, priority) end

---@param path string
---@param name string?
---@param source LoadSource?
---@return boolean
function ResourceManager:UnloadAsset(path, name, source) end

---@param path string
---@param name string?
---@param onFinish any
---@return LoadTaskR?
function ResourceManager:LoadSprite(path, name, onFinish) end

--- Synchronous: func receives the templates, one per name (nil when not found)
---@param path string
---@param names string[]
---@param func any
---@overload fun(self: ResourceManager, path: string, name: string?, onFinish: any, cache: AssetCache?, source: LoadSource?, priority: LoadPriority?, delay: number?): LoadTaskR?
function ResourceManager:LoadPrefab(path, names, func) end

--- Synchronous: func receives the templates as an array
---@param path string
---@param nameOrNames string|string[]
---@param func any
function ResourceManager:TBLoadPrefab(path, nameOrNames, func) end

---@param path string
---@param source LoadSource?
---@return Object
function ResourceManager:LoadBundle(path, source) end

---@param path string
---@param onFinish any
---@param delay number?
---@param source LoadSource?
---@param priority LoadPriority?
---@return LoadTaskR?
function ResourceManager:LoadBundleAsync(path, onFinish, delay, source, priority) end

--- Without a source the bundle is unloaded at once, whatever handles remain
---@param path string
---@param source LoadSource?
---@return boolean
function ResourceManager:UnloadBundle(path, source) end

--- A download; type "byte[]" (default), "string", ...
---@param path string
---@param type string?
---@param onFinish any
---@param delay number?
---@param source LoadSource?
---@param priority LoadPriority?
---@return LoadTaskR?
function ResourceManager:LoadDataAsync(path, type, onFinish, delay, source, priority) end

---@param path string
---@param source LoadSource?
---@return boolean
function ResourceManager:FileExists(path, source) end

---@param path string
---@param source LoadSource?
---@return integer
function ResourceManager:GetFileSize(path, source) end

--- The file's bytes as a string; nil when missing
---@param path string
---@param source LoadSource?
---@return string?
function ResourceManager:LoadData(path, source) end

---@param path string
---@param source LoadSource?
---@param encoding string?
---@return string
function ResourceManager:LoadText(path, source, encoding) end

---@param path string
---@return string?
function ResourceManager:LoadFromCacheDirect(path) end

--- A sprite over an image file, made once per path
---@param url string
---@return Object
function ResourceManager:LoadTexture(url) end

---@param path string
---@param img Image
---@param isLocal boolean
function ResourceManager:LoadPhotoTexture(path, img, isLocal) end
-- end: ResourceManager

-- begin: Rigidbody
--- A body moved by its velocity (and gravity) at every physics step, unless kinematic.
---@class Rigidbody : Component
---@field mass number
---@field isKinematic boolean
---@field useGravity boolean
---@field velocity Vector3
Rigidbody = {}

---@param force Vector3
function Rigidbody:AddForce(force) end

---@param position Vector3
function Rigidbody:MovePosition(position) end
-- end: Rigidbody

-- begin: RuntimePlatform
---@enum RuntimePlatform
RuntimePlatform = {
  WindowsEditor = 7,
  IPhonePlayer = 8,
  Android = 11,
  LinuxPlayer = 13,
}
-- end: RuntimePlatform

-- begin: SceneObject
--- An object of the scene: name, active flag, layer, tag, node and components.
---@class SceneObject : Object
---@field activeSelf boolean (read-only)
---@field activeInHierarchy boolean (read-only)
---@field layer integer
---@field tag string
---@field dontDestroyOnLoad boolean
---@field node Node (read-only)
---@field transform Node (read-only)
---@field rectNode RectNode (read-only)
---@overload fun(name: string): SceneObject
---@overload fun(name: string, parent: Node): SceneObject
SceneObject = {}

--- A new active root object.
---@param name string
---@return SceneObject
---@overload fun(name: string, parent: Node): SceneObject
function SceneObject.New(name) end

--- An active object by name, or by path from a root ("Canvas/Load/bg/bar"); nil when none.
---@param nameOrPath string
---@return SceneObject
function SceneObject.Find(nameOrPath) end

---@param instanceId integer
---@return SceneObject
function SceneObject.FindById(instanceId) end

---@param value boolean
function SceneObject:SetActive(value) end

---@param typeName string
---@return Component
function SceneObject:GetComponent(typeName) end

---@param typeName string
---@param includeInactive boolean?
---@return Component
function SceneObject:GetComponentInChildren(typeName, includeInactive) end

--- Adds a new component of a registered type ("Text", "SoundManager", ...) and returns it
---@param typeName string
---@return Component
function SceneObject:AddComponent(typeName) end
-- end: SceneObject

-- begin: SceneSkeleton
--- A skeleton in the world, drawn with the sprites.
---@class SceneSkeleton : Component
---@field animationName string (read-only)
---@field timeScale number
SceneSkeleton = {}

--- Reads a skeleton file's text (docs/skeleton-format.md) and sets its atlas texture
---@param json string
---@param atlas Texture2D
function SceneSkeleton:SetSkeleton(json, atlas) end

--- Plays name on track, replacing what plays there
---@param track integer
---@param name string
---@param loop boolean
function SceneSkeleton:SetAnimation(track, name, loop) end

--- Queues name behind the last entry of track
---@param track integer
---@param name string
---@param loop boolean
---@param delay number
function SceneSkeleton:AddAnimation(track, name, loop, delay) end

--- Stops every track
function SceneSkeleton:ClearTracks() end
-- end: SceneSkeleton

-- begin: Selectable
--- A widget that takes input.
---@class Selectable : Component
---@field interactable boolean
Selectable = {}

---@return boolean
function Selectable:IsInteractable() end
-- end: Selectable

-- begin: Slider
--- A horizontal slider.
---@class Slider : Selectable
---@field value number
---@field minValue number
---@field maxValue number
---@field normalizedValue number
---@field wholeNumbers boolean
---@field onValueChanged SliderEvent (read-only)
Slider = {}

---@param value number
function Slider:SetValueWithoutNotify(value) end
-- end: Slider

-- begin: SliderEvent
--- The change listeners of a slider (the new value).
---@class SliderEvent
---@field listenerCount integer (read-only)
SliderEvent = {}

--- Returns an id for RemoveListener. A listener that raises an error is logged; the others still run.
---@param func function
---@return integer
function SliderEvent:AddListener(func) end

---@param id integer
function SliderEvent:RemoveListener(id) end

function SliderEvent:RemoveAllListeners() end

--- Runs the listeners now.
---@param arg1 number
function SliderEvent:Invoke(arg1) end
-- end: SliderEvent

-- begin: SoundManager
--- Music, sound effects and the guide voice; volumes kept in the preferences.
---@class SoundManager : Component
---@field Instance SoundManager (read-only)
---@field audio AudioSource (read-only)
---@field guideaudio AudioSource (read-only)
---@field audios {string: AudioSource} (read-only)
---@field backSoundKey string (read-only)
---@field musicVolume number (read-only)
---@field effectVolume number (read-only)
---@field audioKeys string[] (read-only)
---@field audioStatus {string: boolean} (read-only)
SoundManager = {}

--- The manager (as Instance).
---@return SoundManager
function SoundManager.GetInstance() end

---@param assetName string
function SoundManager:PlayBackSound(assetName) end

---@param assetName string
function SoundManager:PlaySound(assetName) end

---@param assetName string
function SoundManager:PlayGuideSound(assetName) end

---@param assetName string
function SoundManager:PlaySoundEff(assetName) end

---@param assetName string
function SoundManager:StopSoundEffect(assetName) end

function SoundManager:ClearSoundEff() end

---@return number
function SoundManager:GetMusicVomlue() end

---@return number
function SoundManager:GetEffectVolmue() end

---@param value number
function SoundManager:SetMusicVomlue(value) end

---@param value number
function SoundManager:SetEffectVolume(value) end
-- end: SoundManager

-- begin: SphereCollider
---@class SphereCollider : Collider
---@field radius number
SphereCollider = {}
-- end: SphereCollider

-- begin: Sprite
--- A rectangle of a texture with a pivot.
---@class Sprite : Asset
---@field texture Texture2D (read-only)
---@field rect Rect (read-only)
---@field pivot Vector2 (read-only)
Sprite = {}

--- A sprite covering the whole texture, pivot at its centre.
---@param texture Texture2D
---@return Sprite
function Sprite.Create(texture) end
-- end: Sprite

-- begin: SpriteRenderer
--- A sprite in the world, drawn at its node: a sprite pixel is 1/pixelsPerUnit units.
---@class SpriteRenderer : Component
---@field sprite Sprite
---@field color Color
---@field sortingOrder integer
---@field flipX boolean
---@field flipY boolean
---@field pixelsPerUnit number
---@field mainTextureOffset Vector2
---@field mainTexture Texture2D
SpriteRenderer = {}
-- end: SpriteRenderer

-- begin: Text
--- A text label.
---@class Text : Graphic
---@field text string
---@field fontSize integer
---@field richText boolean
---@field alignment integer
---@field font string
---@field lineSpacing number
---@field horizontalOverflow integer
---@field verticalOverflow integer
Text = {}

function Text:SetVerticesDirty() end
-- end: Text

-- begin: TextSpacing
--- Extra letter and line spacing of the text beside it.
---@class TextSpacing : Component
---@field spacing_x number
---@field spacing_y number
TextSpacing = {}
-- end: TextSpacing

-- begin: Texture2D
--- An image in memory, 32-bit colour. Pixel (0, 0) is the top-left one.
---@class Texture2D : Asset
---@field width integer (read-only)
---@field height integer (read-only)
---@overload fun(width: integer, height: integer): Texture2D
Texture2D = {}

--- A new transparent texture.
---@param width integer
---@param height integer
---@return Texture2D
function Texture2D.New(width, height) end

--- The render texture of that name (as scene documents declare them), made transparent when there is none yet; an error for another size of the same name or a side outside 1..4096.
---@param name string
---@param width integer
---@param height integer
---@return Texture2D
function Texture2D.RenderTexture(name, width, height) end

--- The render texture of that name, or nil.
---@param name string
---@return Texture2D
function Texture2D.FindRenderTexture(name) end

---@param x integer
---@param y integer
---@return Color
function Texture2D:GetPixel(x, y) end

---@param x integer
---@param y integer
---@param color Color
function Texture2D:SetPixel(x, y, color) end
-- end: Texture2D

-- begin: Time
--- Frame timing of the running app (seconds).
---@class Time
---@field time number (read-only)
---@field deltaTime number (read-only)
---@field unscaledDeltaTime number (read-only)
---@field smoothDeltaTime number (read-only)
---@field realtimeSinceStartup number (read-only)
---@field fixedTime number (read-only)
---@field fixedDeltaTime number (read-only)
---@field frameCount integer (read-only)
---@field timeScale number
Time = {}
-- end: Time

-- begin: TimeObj
--- An object handed out with an automatic return.
---@class TimeObj
---@field obj SceneObject
---@field time number
TimeObj = {}
-- end: TimeObj

-- begin: Toggle
--- An on/off switch.
---@class Toggle : Selectable
---@field isOn boolean
---@field onValueChanged ToggleEvent (read-only)
Toggle = {}

---@param value boolean
function Toggle:SetIsOnWithoutNotify(value) end
-- end: Toggle

-- begin: ToggleEvent
--- The change listeners of a toggle (the new state).
---@class ToggleEvent
---@field listenerCount integer (read-only)
ToggleEvent = {}

--- Returns an id for RemoveListener. A listener that raises an error is logged; the others still run.
---@param func function
---@return integer
function ToggleEvent:AddListener(func) end

---@param id integer
function ToggleEvent:RemoveListener(id) end

function ToggleEvent:RemoveAllListeners() end

--- Runs the listeners now.
---@param arg1 boolean
function ToggleEvent:Invoke(arg1) end
-- end: ToggleEvent

-- begin: ToolFuncHelper
---@class ToolFuncHelper
ToolFuncHelper = {}

--- Whether the public IP address is one of the known intranet addresses (blocks for the request).
---@return boolean
function ToolFuncHelper.CheckIsIntranet() end
-- end: ToolFuncHelper

-- begin: Touch
--- One finger on the screen: phase 0 began, 1 moved, 2 stationary, 3 ended, 4 canceled.
---@class Touch
---@field fingerId integer (read-only)
---@field position Vector2 (read-only)
---@field deltaPosition Vector2 (read-only)
---@field phase integer (read-only)
Touch = {}
-- end: Touch

-- begin: TouchInput
--- Switches of the on-screen touch controls, by the name of the control's object.
---@class TouchInput
TouchInput = {}

---@param name string
---@param activated boolean
function TouchInput.SetControlActivated(name, activated) end

---@param name string
---@return boolean
function TouchInput.GetControlActivated(name) end

---@param name string
---@param visible boolean
function TouchInput.SetControlVisible(name, visible) end

---@param name string
---@return boolean
function TouchInput.GetControlVisible(name) end

--- The direction's x and y.
---@param name string
---@return number
---@return number
function TouchInput.GetJoystickAxis(name) end
-- end: TouchInput

-- begin: Tween
--- A running tween, as scene helpers return it. The handle stays usable after the tween has ended; controlling an ended tween does nothing.
---@class Tween
---@field duration number (read-only)
---@field elapsed number (read-only)
Tween = {}

--- Stops the tween; with complete = true it first jumps to its end value and runs its completion.
---@param complete boolean?
function Tween:Kill(complete) end

--- Jumps to the end value, completes and ends.
function Tween:Complete() end

--- Holds the tween where it is.
function Tween:Pause() end

--- Resumes a paused tween.
function Tween:Play() end

--- True while the tween runs (or waits out its delay) and is not paused.
---@return boolean
function Tween:IsPlaying() end

--- True until the tween has ended.
---@return boolean
function Tween:IsActive() end

--- True once it has completed.
---@return boolean
function Tween:IsComplete() end

--- Replaces the completion call (nil removes it); it runs in the frame's tween phase. Returns the tween. A failing function is logged.
---@param func function
---@return Tween
function Tween:OnComplete(func) end

--- Ease code 0..35 (0: the default, out-quad). Returns the tween.
---@param ease integer
---@return Tween
function Tween:SetEase(ease) end

--- Returns the tween.
---@param seconds number
---@return Tween
function Tween:SetDelay(seconds) end

--- -1 loops forever. Loop type 0 restart (default), 1 yoyo, 2 incremental.
---@param loops integer
---@param loopType integer?
---@return Tween
function Tween:SetLoops(loops, loopType) end
-- end: Tween

-- begin: UIBtnScaleEffect
--- Shrinks the button to _downScale while it is held.
---@class UIBtnScaleEffect : Component
---@field _downScale number
UIBtnScaleEffect = {}
-- end: UIBtnScaleEffect

-- begin: UICircleText
--- Bends the text beside it along a circle.
---@class UICircleText : Component
---@field radius integer
---@field spaceCoff number
UICircleText = {}
-- end: UICircleText

-- begin: UICompatibility
--- The gesture layer's user-interface compatibility switch.
---@class UICompatibility : Component
UICompatibility = {}

---@param value boolean
function UICompatibility.SetCompatibility(value) end

---@return boolean
function UICompatibility.GetCompatibility() end
-- end: UICompatibility

-- begin: UISkeleton
--- A skeleton in the user interface, drawn as the widget's mesh.
---@class UISkeleton : Graphic
---@field animationName string (read-only)
---@field timeScale number
UISkeleton = {}

--- Reads a skeleton file's text (docs/skeleton-format.md) and sets its atlas texture
---@param json string
---@param atlas Texture2D
function UISkeleton:SetSkeleton(json, atlas) end

--- Plays name on track, replacing what plays there
---@param track integer
---@param name string
---@param loop boolean
function UISkeleton:SetAnimation(track, name, loop) end

--- Queues name behind the last entry of track
---@param track integer
---@param name string
---@param loop boolean
---@param delay number
function UISkeleton:AddAnimation(track, name, loop, delay) end

--- Stops every track
function UISkeleton:ClearTracks() end
-- end: UISkeleton

-- begin: UIbottomMove
--- A bottom tab bar: the selected tab shows its image instead of its button.
---@class UIbottomMove : Component
---@field state integer
UIbottomMove = {}

function UIbottomMove:Move() end

function UIbottomMove:OnShow() end
-- end: UIbottomMove

-- begin: UItestVW
--- Slides a row of items with two arrow buttons, at most once per half second.
---@class UItestVW : Component
---@field dis Vector3
---@field dis02 Vector3
UItestVW = {}

function UItestVW:moveItemLeft() end

function UItestVW:moveItemRight() end
-- end: UItestVW

-- begin: Vector2
--- A 2-component float vector.
---@class Vector2
---@field x number
---@field y number
---@field magnitude number (read-only)
---@field sqrMagnitude number (read-only)
---@field normalized Vector2 (read-only)
---@field zero Vector2 (read-only)
---@field one Vector2 (read-only)
---@field up Vector2 (read-only)
---@field down Vector2 (read-only)
---@field left Vector2 (read-only)
---@field right Vector2 (read-only)
---@operator add(Vector2): Vector2
---@operator sub(Vector2): Vector2
---@operator mul(number): Vector2
---@operator mul(Vector2): Vector2
---@operator div(number): Vector2
---@operator unm(any): Vector2
---@overload fun(): Vector2
---@overload fun(x: number, y: number): Vector2
Vector2 = {}

---@return Vector2
---@overload fun(x: number, y: number): Vector2
function Vector2.New() end

function Vector2:Normalize() end

---@param x number
---@param y number
function Vector2:Set(x, y) end

---@param a Vector2
---@param b Vector2
---@return number
function Vector2.Distance(a, b) end

---@param a Vector2
---@param b Vector2
---@return number
function Vector2.Dot(a, b) end

---@param a Vector2
---@param b Vector2
---@param t number
---@return Vector2
function Vector2.Lerp(a, b, t) end
-- end: Vector2

-- begin: Vector3
--- A 3-component float vector (left-handed: x right, y up, z forward).
---@class Vector3
---@field x number
---@field y number
---@field z number
---@field magnitude number (read-only)
---@field sqrMagnitude number (read-only)
---@field normalized Vector3 (read-only)
---@field zero Vector3 (read-only)
---@field one Vector3 (read-only)
---@field up Vector3 (read-only)
---@field down Vector3 (read-only)
---@field left Vector3 (read-only)
---@field right Vector3 (read-only)
---@field forward Vector3 (read-only)
---@field back Vector3 (read-only)
---@operator add(Vector3): Vector3
---@operator sub(Vector3): Vector3
---@operator mul(number): Vector3
---@operator mul(Vector3): Vector3
---@operator div(number): Vector3
---@operator unm(any): Vector3
---@overload fun(): Vector3
---@overload fun(x: number, y: number): Vector3
---@overload fun(x: number, y: number, z: number): Vector3
Vector3 = {}

--- Vector3(0, 0, 0).
---@return Vector3
---@overload fun(x: number, y: number): Vector3
---@overload fun(x: number, y: number, z: number): Vector3
function Vector3.New() end

--- Normalises in place.
function Vector3:Normalize() end

---@param x number
---@param y number
---@param z number
function Vector3:Set(x, y, z) end

---@return Vector3
function Vector3:Clone() end

---@param a Vector3
---@param b Vector3
---@return number
function Vector3.Distance(a, b) end

---@param a Vector3
---@param b Vector3
---@return number
function Vector3.Dot(a, b) end

---@param a Vector3
---@param b Vector3
---@return Vector3
function Vector3.Cross(a, b) end

--- t is clamped to 0..1.
---@param a Vector3
---@param b Vector3
---@param t number
---@return Vector3
function Vector3.Lerp(a, b, t) end

---@param a Vector3
---@param b Vector3
---@param t number
---@return Vector3
function Vector3.LerpUnclamped(a, b, t) end

---@param v Vector3
---@return Vector3
function Vector3.Normalize(v) end

---@param v Vector3
---@return number
function Vector3.Magnitude(v) end

--- Angle in degrees, 0..180.
---@param from Vector3
---@param to Vector3
---@return number
function Vector3.Angle(from, to) end

---@param a Vector3
---@param b Vector3
---@return Vector3
function Vector3.Scale(a, b) end

---@param a Vector3
---@param b Vector3
---@return Vector3
function Vector3.Min(a, b) end

---@param a Vector3
---@param b Vector3
---@return Vector3
function Vector3.Max(a, b) end

---@param current Vector3
---@param target Vector3
---@param maxDistanceDelta number
---@return Vector3
function Vector3.MoveTowards(current, target, maxDistanceDelta) end
-- end: Vector3

-- begin: Vector4
--- A 4-component float vector.
---@class Vector4
---@field x number
---@field y number
---@field z number
---@field w number
---@field magnitude number (read-only)
---@field zero Vector4 (read-only)
---@field one Vector4 (read-only)
---@operator add(Vector4): Vector4
---@operator sub(Vector4): Vector4
---@operator mul(number): Vector4
---@operator mul(Vector4): Vector4
---@operator div(number): Vector4
---@operator unm(any): Vector4
---@overload fun(): Vector4
---@overload fun(x: number, y: number, z: number, w: number): Vector4
Vector4 = {}

---@return Vector4
---@overload fun(x: number, y: number, z: number, w: number): Vector4
function Vector4.New() end

---@param a Vector4
---@param b Vector4
---@return number
function Vector4.Dot(a, b) end

---@param a Vector4
---@param b Vector4
---@param t number
---@return Vector4
function Vector4.Lerp(a, b, t) end
-- end: Vector4

-- begin: VelaUtils
--- Scene helpers: objects by id, scene object or node; vectors as three numbers in and three results out.
---@class VelaUtils
VelaUtils = {}

--- The object's instance id; registers it (adding a VelaUtilBehaviour) the first time.
---@param obj SceneObject
---@return integer
function VelaUtils.GetGameObjectID(obj) end

--- Forgets the id; the object itself is left alone.
---@param id integer
function VelaUtils.DisposeGameObject(id) end

--- Moves by (x, y, z): type 1 along the world axes, else the node's own. An id that is not registered does nothing.
---@param id integer
---@param x number
---@param y number
---@param z number
---@param type integer
---@overload fun(obj: SceneObject, x: number, y: number, z: number, type: integer)
---@overload fun(trans: Node, x: number, y: number, z: number, type: integer)
function VelaUtils.Translate(id, x, y, z, type) end

--- Turns the forward axis to the world point. An id that is not registered does nothing.
---@param id integer
---@param x number
---@param y number
---@param z number
---@overload fun(obj: SceneObject, x: number, y: number, z: number)
---@overload fun(trans: Node, x: number, y: number, z: number)
function VelaUtils.LookAt(id, x, y, z) end

--- Rotates by Euler angles about the own axes. An id that is not registered does nothing.
---@param id integer
---@param x number
---@param y number
---@param z number
---@overload fun(obj: SceneObject, x: number, y: number, z: number)
---@overload fun(trans: Node, x: number, y: number, z: number)
function VelaUtils.Rotate(id, x, y, z) end

--- Sets the local position. An id that is not registered does nothing.
---@param id integer
---@param x number
---@param y number
---@param z number
---@overload fun(obj: SceneObject, x: number, y: number, z: number)
---@overload fun(trans: Node, x: number, y: number, z: number)
function VelaUtils.SetLocalPosition(id, x, y, z) end

--- Sets the world position. An id that is not registered does nothing.
---@param id integer
---@param x number
---@param y number
---@param z number
---@overload fun(obj: SceneObject, x: number, y: number, z: number)
---@overload fun(trans: Node, x: number, y: number, z: number)
function VelaUtils.SetPosition(id, x, y, z) end

--- Sets the world Euler angles. An id that is not registered does nothing.
---@param id integer
---@param x number
---@param y number
---@param z number
---@overload fun(obj: SceneObject, x: number, y: number, z: number)
---@overload fun(trans: Node, x: number, y: number, z: number)
function VelaUtils.SetEularAngles(id, x, y, z) end

--- Sets the local Euler angles. An id that is not registered does nothing.
---@param id integer
---@param x number
---@param y number
---@param z number
---@overload fun(obj: SceneObject, x: number, y: number, z: number)
---@overload fun(trans: Node, x: number, y: number, z: number)
function VelaUtils.SetLocalEularAngles(id, x, y, z) end

--- Sets the rect node's anchored 3D position. An id that is not registered does nothing.
---@param id integer
---@param x number
---@param y number
---@param z number
---@overload fun(obj: SceneObject, x: number, y: number, z: number)
---@overload fun(trans: RectNode, x: number, y: number, z: number)
function VelaUtils.SetAnchordPosition(id, x, y, z) end

--- World position. Zeros for an id that is not registered.
---@param id integer
---@return number
---@return number
---@return number
---@overload fun(obj: SceneObject): number, number, number
---@overload fun(trans: Node): number, number, number
function VelaUtils.GetPosition(id) end

--- Local position. Zeros for an id that is not registered.
---@param id integer
---@return number
---@return number
---@return number
---@overload fun(obj: SceneObject): number, number, number
---@overload fun(trans: Node): number, number, number
function VelaUtils.GetLocalPosition(id) end

--- World Euler angles. Zeros for an id that is not registered.
---@param id integer
---@return number
---@return number
---@return number
---@overload fun(obj: SceneObject): number, number, number
---@overload fun(trans: Node): number, number, number
function VelaUtils.GetEulerAngles(id) end

--- Local Euler angles. Zeros for an id that is not registered.
---@param id integer
---@return number
---@return number
---@return number
---@overload fun(obj: SceneObject): number, number, number
---@overload fun(trans: Node): number, number, number
function VelaUtils.GetLocalEulerAngles(id) end

--- The forward (local z) axis in world coordinates. Zeros for an id that is not registered.
---@param id integer
---@return number
---@return number
---@return number
---@overload fun(obj: SceneObject): number, number, number
---@overload fun(trans: Node): number, number, number
function VelaUtils.GetForward(id) end

--- World position and rotation (quaternion x, y, z, w) in one step.
---@param trans Node
---@param x1 number
---@param x2 number
---@param x3 number
---@param q1 number
---@param q2 number
---@param q3 number
---@param q4 number
function VelaUtils.SetPositionAndRotation(trans, x1, x2, x3, q1, q2, q3, q4) end

--- Adds z to the local Euler z angle.
---@param trans Node
---@param z number
function VelaUtils.AddlocalEulerAngles(trans, z) end

---@param trans Node
---@param x number
---@param y number
---@param z number
function VelaUtils.SetlocalScale(trans, x, y, z) end

--- trans2 takes the world position of trans1.
---@param trans1 Node
---@param trans2 Node
function VelaUtils.SetPos(trans1, trans2) end

--- Local position (0, 0, 0).
---@param trans Node
function VelaUtils.SetPosZero(trans) end

--- Local position (0, 9999, 0), out of sight.
---@param trans Node
function VelaUtils.SetPos9999(trans) end

--- Distance between the world positions.
---@param trans1 Node
---@param trans2 Node
---@return number
function VelaUtils.GetDistance(trans1, trans2) end

---@param x1 number
---@param y1 number
---@param z1 number
---@param x2 number
---@param y2 number
---@param z2 number
---@return number
function VelaUtils.Distance(x1, y1, z1, x2, y2, z2) end

--- Unit vector; zeros for a vector too short to normalise.
---@param x number
---@param y number
---@param z number
---@return number
---@return number
---@return number
function VelaUtils.GetNormalized(x, y, z) end

--- The direction reflected off the plane with that normal.
---@param x1 number
---@param y1 number
---@param z1 number
---@param x2 number
---@param y2 number
---@param z2 number
---@return number
---@return number
---@return number
function VelaUtils.Reflect(x1, y1, z1, x2, y2, z2) end

--- Angle in degrees between the world right axis and (x - x1, y - y1, z - z1).
---@param x number
---@param y number
---@param z number
---@param x1 number
---@param y1 number
---@param z1 number
---@return number
function VelaUtils.Vector3_Angle(x, y, z, x1, y1, z1) end

--- The rotation for these Euler angles as quaternion x, y, z, w.
---@param x number
---@param y number
---@param z number
---@return number
---@return number
---@return number
---@return number
function VelaUtils.GetEurle(x, y, z) end

--- The main camera's viewport point (0..1 across the view; z: distance in front).
---@param x number
---@param y number
---@param z number
---@return number
---@return number
---@return number
function VelaUtils.WorldToViewportPoint(x, y, z) end

--- The mask of the named layers; a name no layer has adds nothing.
---@param layername string
---@return integer
---@overload fun(layername1: string, layername2: string): integer
---@overload fun(layername1: string, layername2: string, layername3: string): integer
---@overload fun(layername1: string, layername2: string, layername3: string, layername4: string): integer
function VelaUtils.GetMask(layername) end

--- Every hit along the ray up to maxDistance on the layers of the mask.
---@param ox number
---@param oy number
---@param oz number
---@param dx number
---@param dy number
---@param dz number
---@param maxDistance number
---@param layer integer
---@return RaycastHit[]
function VelaUtils.RaycastAll(ox, oy, oz, dx, dy, dz, maxDistance, layer) end

--- The first hit against the default layers: true and the hit, or false and an empty hit.
---@param ox number
---@param oy number
---@param oz number
---@param dx number
---@param dy number
---@param dz number
---@param maxDis number
---@return boolean
---@return RaycastHit
function VelaUtils.Raycast(ox, oy, oz, dx, dy, dz, maxDis) end

--- Every hit of a sphere of radius radus swept along the ray, on the layers of the mask.
---@param ox number
---@param oy number
---@param oz number
---@param radus number
---@param dx number
---@param dy number
---@param dz number
---@param maxDistance number
---@param layer integer
---@return RaycastHit[]
function VelaUtils.SphereCastAll(ox, oy, oz, radus, dx, dy, dz, maxDistance, layer) end

--- The main camera's ray through the screen point.
---@param x number
---@param y number
---@param z number
---@return Ray
function VelaUtils.ScreenPointToRay(x, y, z) end

--- A red line from the origin along the direction for duration seconds, in the development drawing (gizmos) only.
---@param ox number
---@param oy number
---@param oz number
---@param dx number
---@param dy number
---@param dz number
---@param duration number
function VelaUtils.DrawRay(ox, oy, oz, dx, dy, dz, duration) end

--- The point on the layer "Ground" under the pointer (zeros when none); trans plays no part.
---@param trans Node
---@return number
---@return number
---@return number
function VelaUtils.Press(trans) end

--- Places the user-interface element over trans's position + (0, y, 0).
---@param trans Node
---@param Text Node
---@param y number
function VelaUtils.SetDesPos(trans, Text, y) end

--- Places the speech bubble over trans's position + (x, y, z).
---@param trans Node
---@param qipao Node
---@param x number
---@param y number
---@param z number
function VelaUtils.SetQipaoDesPos(trans, qipao, x, y, z) end

--- The floating label "+<gold>" over trans1, in the layer trans2, from the pool for 1.5 s.
---@param trans1 Node
---@param trans2 Node
---@param y number
---@param _gold number
function VelaUtils.ShowText(trans1, trans2, y, _gold) end

--- Moves to the world point over delay seconds with the ease code; then calls func (may be nil).
---@param trans Node
---@param x number
---@param y number
---@param z number
---@param delay number
---@param func function
---@param ease integer
function VelaUtils.DoMove(trans, x, y, z, delay, func, ease) end

--- DoMove with ease 11 (in-quart) and no completion call.
---@param trans Node
---@param x number
---@param y number
---@param z number
---@param delay number
function VelaUtils.DoMoveInQuart(trans, x, y, z, delay) end

--- Steps back 0.3 along z, stops the node's tweens, then moves to the point at constant speed and calls func.
---@param x number
---@param y number
---@param z number
---@param speed number
---@param trans Node
---@param func function
function VelaUtils.PosIn4(x, y, z, speed, trans, func) end

--- Distance to the point divided by speed.
---@param x number
---@param y number
---@param z number
---@param trans Node
---@param speed number
---@return number
function VelaUtils.gettime(x, y, z, trans, speed) end

--- Tweens the local rotation to the Euler angles; mode 0 fast, 1 beyond 360, 2 world add, 3 local add. Returns the tween.
---@param obj SceneObject
---@param x number
---@param y number
---@param z number
---@param duration number
---@param mode integer
---@return Tween
---@overload fun(trans: Node, x: number, y: number, z: number, duration: number, mode: integer): Tween
function VelaUtils.DOLocalRotate(obj, x, y, z, duration, mode) end

--- Sets the sprite's tint (0..1).
---@param sprite SpriteRenderer
---@param r number
---@param g number
---@param b number
---@param a number
function VelaUtils.SetSpriteColor(sprite, r, g, b, a) end

--- Red, then three 0.3 s fades from red to white; the sprite ends white.
---@param sprite SpriteRenderer
function VelaUtils.HurtColor(sprite) end

--- x > -2.8 and 2 < z < 16.5.
---@param trans Node
---@return boolean
function VelaUtils.PosIn1(trans) end

--- x < 2.8 and 2 < z < 16.5.
---@param trans Node
---@return boolean
function VelaUtils.PosIn2(trans) end

--- The same test as PosIn2.
---@param trans Node
---@return boolean
function VelaUtils.PosIn3(trans) end

--- -3.6 < x < 3.6.
---@param trans Node
---@return boolean
function VelaUtils.WithInRange(trans) end

--- True when z lies between trans1's world z and the main camera's z + 19.9 (either order).
---@param z number
---@param trans1 Node
---@return boolean
function VelaUtils.compz(z, trans1) end

--- Name of the selected user-interface object; "" when none is.
---@return string
function VelaUtils.currentSelectedGameObject() end
-- end: VelaUtils

-- begin: VibrateManager
--- The vibration switch (preference "VibrateSwitch") and the device's vibration.
---@class VibrateManager : Component
---@field isAllowVibrate boolean
VibrateManager = {}

function VibrateManager:StartVibrate() end

---@return boolean
function VibrateManager:GetVibrateSwitch() end

---@param value boolean
function VibrateManager:SetVibrateSwitch(value) end
-- end: VibrateManager

-- begin: VirtualJoystick
--- An on-screen joystick; its direction has length 0..1 and is zero inside the dead zone.
---@class VirtualJoystick : Component
---@field activated boolean
---@field visible boolean
---@field radius number
---@field deadZone number
---@field axis Vector2 (read-only)
---@field isTouched boolean (read-only)
---@field isMoving boolean (read-only)
---@field onMove JoystickMoveEvent (read-only)
---@field onMoveStart JoystickEvent (read-only)
---@field onMoveEnd JoystickEvent (read-only)
---@field onTouchStart JoystickEvent (read-only)
---@field onTouchUp JoystickEvent (read-only)
VirtualJoystick = {}
-- end: VirtualJoystick

-- begin: WebView
--- An in-app page over the game; the page's shoal://PATH?key=value messages reach the callback as JSON.
---@class WebView : Component
WebView = {}

--- Loads url and shows the page (no fade, no slide, 0.4 s)
---@param url string
function WebView:SetUrl(url) end

--- Hides the page and clears the view's cache
function WebView:Close() end

--- The function that receives each page message as a JSON object text ("path" first)
---@param callback function
function WebView:SetCallback(callback) end
-- end: WebView

-- begin: bulletcontrol
--- A bullet: flies forward at speed, bounces off the field's walls (x = +-3.5, the near and far lines), homes on enemytrans while targetId is not 0, and as a piercing bullet (pass) returns to the pool under its name after ExitTime seconds. Contacts with layer-9 objects call the TriggerEnter function of SetDelegate.
---@class bulletcontrol : Component
---@field targetId integer
---@field pass boolean
---@field reflect Vector3
---@field TriggerDir integer
---@field ExitTime number
---@field enemytrans Node
---@field speed number
bulletcontrol = {}

--- Stores the four values and forgets the last wall (TriggerDir = -1).
---@param targetId integer
---@param name string
---@param pass boolean
---@param enemytrans Node
function bulletcontrol:SetParmas(targetId, name, pass, enemytrans) end

--- updateDelegate runs first every frame; triggerEnterDelegate gets the layer-9 object touched.
---@param updateDelegate function
---@param triggerEnterDelegate function
function bulletcontrol:SetDelegate(updateDelegate, triggerEnterDelegate) end
-- end: bulletcontrol

-- begin: follow
--- Keeps this object just below its follower.
---@class follow : Component
---@field follower Node
follow = {}
-- end: follow
