// `gamehost api --json` against the classes and members that scripts are
// promised, and the text form and a wrong option as a user meets them.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "ChildProcess.h"

namespace {

using gh::test::runGamehost;

struct Promised {
  const char* name;
  std::vector<const char*> members;
  bool later = false;  // bound by work still open: required from the moment the class appears
};

// The one list of what scripts are promised. When a class lands, drop its
// `true` (or add its line): from then on a missing member fails.
//
// Own classes, with their reachable members.
const std::vector<Promised> kOwnClasses = {
    {"FileUtils", {"New", "getFiles", "copy", "exists", "fileExists", "AddSearchPath", "RemoveSeachPath", "createDir",
                   "read", "create", "delete", "writeAppend", "getSize", "getLastWriteTime", "bytesToString", "Md5Sum",
                   "DeleteDirectory"}},
    {"Util", {"New", "str2file", "file2str", "installAPK"}},
    {"SevenZip.Compression.LZMA.SevenZipHelper", {"Compress", "Decompress", "StreamDecompress", "isCompress"}},
    {"AndroidZip", {"unzip", "init", "loadZipFile", "hasZipFile", "getFileLength", "getBuffer", "support"}},
    {"AndroidHelper",
     {"New", "LoadFromMemoryAssetBundle", "LoadFromMemoryAsyncAssetBundle", "AyncLoadFromMemoryAsyncAssetBundle",
      "MiscRead", "proxyLuaReadFile", "init", "android", "ReadFileTypeProxy", "proxyLuaFilePath"}},
    {"Misc", {"init", "read", "readBuffer", "readFile", "readFileIntPtr", "MAX_BUFF_SIZE"}},
    {"Misc.INFO", {"New", "a", "b", "bytes", "textureFormat", "list", "flag"}},
    {"SocketManager", {"New", "getBufSend", "threadRun", "init", "setup", "destroy", "connect", "close", "send",
                       "update", "onConnect", "onDisconnect", "onRecv"}},
    {"WebDownload", {"Download"}},
    {"LuaBehaviour", {"onStart", "onEnable", "onDisable", "onUpdate", "onLateUpdate", "onFixedUpdate", "onDestroy",
                      "onValueChanged", "values", "luaPath", "component"}},
    {"LuaBehaviour.ValueData", {"New", "key", "value", "strValue", "objValue", "boolValue", "type"}},
    {"Eventer", {"add", "remove", "onMouseDown", "onMouseDrag", "onMouseUp", "onMouseClick", "onCollisionEnter",
                 "onCollisionExit", "onCollisionStay"}},
    {"RawGraphic", {"Rebuild", "UpdateMesh", "mesh", "texture", "vertices", "uv", "mainTexture"}},
    {"CommonInterface", {"New", "PointerClickHandler", "GetAndroidJavaActivity", "cameraGray", "setTable", "setUV"}},
    // Placed on scene objects; bound so that scripts can place them too.
    {"BurnToFadeOut", {"material", "alphaCutoff"}},
    {"Rotate", {"angle"}},
    {"UnityToIOS", {"New", "getIDFA", "isPhoneX", "CallStatic"}},
    {"YmChat", {"loginCb", "enterRoomCb", "logoutCb", "playAudioComplete", "readySendAudioCb", "sendAudioStatusCb",
                "beginSendAudioCb", "recvMsgCb", "downAudioCb"}},
    {"YmCustomMessage", {"New", "Write", "getBytes", "Read", "chatChannel", "accountId", "sendName", "vipLv",
                         "guildName", "teamId", "errorState", "bw"}},
    {"YmStartSendData", {"New", "requestID", "errorcode", "strText", "strAudioPath", "duration"}},
    {"DebuggerX", {"AllowDebugging"}},
    {"ScriptFileLoader", {"AddSearchPath", "RemoveSearchPath", "ReadFile", "FindFile", "getBuffer", "MAX_BUFF_SIZE",
                          "beZip", "ReadFileProxy", "ExistsFileProxy", "LuaFileRaw"}},
    {"DelegateFactory", {"Init", "Register", "CreateDelegate", "RemoveDelegate"}},
};

// Engine classes that game scripts commonly touch, with the members they use.
const std::vector<Promised> kEngineClasses = {
    {"Component", {"gameObject", "transform"}},
    {"Behaviour", {"gameObject", "transform", "enabled"}},
    {"GameObject", {"New", "Find", "Destroy", "SetActive", "activeSelf", "activeInHierarchy", "transform",
                    "GetComponent", "AddComponent", "name"}},
    {"Transform", {"position", "localPosition", "eulerAngles", "localEulerAngles", "localScale", "parent",
                   "SetParent", "Find", "GetChild", "childCount", "gameObject"}},
    {"RectTransform", {"anchoredPosition", "sizeDelta", "pivot", "anchorMin", "anchorMax", "rect", "gameObject",
                       "transform"}},
    {"Text", {"text", "color", "fontSize", "alignment", "enabled"}},
    {"Image", {"fillAmount", "color", "sprite"}},
    {"RawImage", {"texture", "color", "uvRect"}},
    {"Button", {"onClick", "interactable"}},
    {"Button.ButtonClickedEvent", {"AddListener", "RemoveListener", "RemoveAllListeners", "Invoke"}},
    {"Toggle", {"isOn", "onValueChanged"}},
    {"Canvas", {"renderMode", "sortingOrder"}},
    {"UnityEngine.UI.GraphicRaycaster", {"enabled"}},
    {"UnityEngine.EventSystems.EventSystem", {"currentSelectedGameObject", "SetSelectedGameObject"}},
    {"UnityEngine.EventSystems.EventTrigger.Entry", {"New", "eventID", "callback"}},
    {"PointerEventData", {"position", "pressPosition", "button", "clickCount", "pointerPress", "pointerEnter"}},
    {"BoxCollider", {"center", "size", "isTrigger"}},
    {"SphereCollider", {"center", "radius", "isTrigger"}},
    {"Rigidbody", {"velocity", "useGravity", "isKinematic"}},
    {"Collision", {"gameObject", "collider", "rigidbody", "point", "normal", "relativeVelocity"}},
    {"Texture2D", {"New", "width", "height", "format", "LoadImage", "GetPixel"}},
    {"Sprite", {"Create", "texture", "rect"}},
    {"Color", {"New", "r", "g", "b", "a"}},
    {"Rect", {"New", "x", "y", "width", "height"}},
    {"Camera", {"main", "ScreenToWorldPoint", "ScreenPointToRay", "fieldOfView", "orthographic", "orthographicSize"}},
    {"Ray", {"New", "origin", "direction", "GetPoint"}},
    {"Input", {"mousePosition", "GetMouseButton", "GetMouseButtonDown", "GetMouseButtonUp", "touchCount", "GetTouch",
               "GetKey"}},
    {"Touch", {"position", "deltaPosition", "fingerId", "phase"}},
    {"Screen", {"width", "height", "dpi", "orientation", "sleepTimeout", "fullScreen", "resolutions"}},
    {"SystemInfo", {"deviceUniqueIdentifier", "deviceModel", "operatingSystem", "processorCount", "systemMemorySize",
                    "graphicsDeviceName"}},
    {"PlayerPrefs", {"SetInt", "GetInt", "SetFloat", "GetFloat", "SetString", "GetString", "HasKey", "DeleteKey",
                     "DeleteAll", "Save"}},
    {"Time", {"time", "deltaTime", "frameCount", "realtimeSinceStartup"}},
    {"Application", {"persistentDataPath", "dataPath", "platform", "Quit", "logMessageReceived"}},
    {"Debug", {"Log", "LogWarning", "LogError"}},
    {"Resources", {"UnloadUnusedAssets"}},
    {"Material", {"SetFloat", "GetFloat", "SetColor"}, true},
    {"Mesh", {"vertices", "uv", "triangles"}, true},
    {"CanvasRenderer", {}, true},
};

nlohmann::json apiJson() {
  const auto result = runGamehost({"api", "--json"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return nlohmann::json::parse(result.output);
}

TEST(Api, ListsEveryPromisedClassAndMember) {
  const nlohmann::json api = apiJson();
  std::map<std::string, std::set<std::string>> bound;
  for (const auto& c : api["classes"]) {
    auto& members = bound[c["fullName"].get<std::string>()];
    if (!c["constructor"].is_null()) members.insert("New");
    for (const auto& m : c["members"]) members.insert(m["name"].get<std::string>());
  }
  for (const auto* list : {&kOwnClasses, &kEngineClasses})
    for (const Promised& p : *list) {
      auto it = bound.find(p.name);
      if (it == bound.end()) {
        EXPECT_TRUE(p.later) << p.name << " is not bound";
        continue;
      }
      for (const char* member : p.members)
        EXPECT_TRUE(it->second.count(member)) << p.name << "." << member << " is missing";
    }
}

TEST(Api, DescribesMembersAndCallbackTypes) {
  const nlohmann::json api = apiJson();
  std::map<std::string, nlohmann::json> members;
  for (const auto& c : api["classes"])
    for (const auto& m : c["members"]) members[c["fullName"].get<std::string>() + "." + m["name"].get<std::string>()] = m;
  struct Case {
    const char* member;
    const char* kind;
    bool readOnly;
  };
  for (const Case& c : {Case{"SocketManager.onRecv", "static property", false}, Case{"SocketManager.send", "static", true},
                        Case{"ScriptFileLoader.beZip", "field", false}, Case{"Application.persistentDataPath", "static property", true},
                        Case{"AndroidZip.unzip", "method", true}}) {
    ASSERT_TRUE(members.count(c.member)) << c.member;
    EXPECT_EQ(members[c.member]["kind"], c.kind) << c.member;
    EXPECT_EQ(members[c.member]["readOnly"], c.readOnly) << c.member;
  }
  EXPECT_EQ(members["SocketManager.connect"]["signature"], "(string, number)");
  std::map<std::string, std::string> types;
  for (const auto& t : api["callbackTypes"]) types[t["name"]] = t["signature"];
  EXPECT_EQ(types["System.Comparison_int"], "Callback<int32(int32, int32)>");
  EXPECT_EQ(types["ScriptFileLoader.READ_FILE_PROXY"], "Callback<MemoryRegionStream(string, ref int32)>");
  EXPECT_EQ(types["Misc.DEC"], types["Misc.DECH"]);
}

TEST(Api, TextFormAndAWrongOption) {
  const auto text = runGamehost({"api"});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.output.find("class SocketManager\n"), std::string::npos) << text.output.substr(0, 400);
  EXPECT_NE(text.output.find("System.Action_int "), std::string::npos);
  const auto wrong = runGamehost({"api", "--jsn"});
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_NE(wrong.output.find("--jsn"), std::string::npos) << wrong.output;
}

}  // namespace
