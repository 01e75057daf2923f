// One binding function per subsystem (bind_<subsystem>.cpp); each binds its
// classes into the state and returns the list of its callback types.
#pragma once

#include "platform/lua/Bindings.h"

struct lua_State;

namespace gh::script {

void bindStreams(lua_State* L);
void bindEngine(lua_State* L);
void bindEngineEvents(lua_State* L);
// Resources; after the engine events, whose AsyncOperation it returns.
void bindResources(lua_State* L);
// Meshes, materials and shaders; before the widgets.
void bindRender(lua_State* L);
// Widgets, textures and sprites; before the subsystems whose members pass them.
void bindUi(lua_State* L);
// Canvas renderers, the greyscale effect, RawGraphic, BurnToFadeOut, Rotate,
// CommonInterface; after the widgets.
void bindRenderingHelpers(lua_State* L);
// CommonInterface and the Android class and object handles; after the widgets.
void bindCommonInterface(lua_State* L);
void registerEngineCallbackTypes(lua_State* L);
void bindChat(lua_State* L);
// Event system, event triggers, Eventer, colliders and rigid bodies.
void bindPointer(lua_State* L);
// LuaBehaviour and its ValueData; after the widgets and render classes.
void bindBehaviour(lua_State* L);
void registerChatCallbackTypes(lua_State* L);
void bindBoot(lua_State* L);
void registerBootCallbackTypes(lua_State* L);
void bindPackage(lua_State* L);
void registerPackageCallbackTypes(lua_State* L);
void bindScript(lua_State* L);
void bindDownload(lua_State* L);
void bindConsole(lua_State* L);
void bindSocket(lua_State* L);
void registerSocketCallbackTypes(lua_State* L);
// Misc, Misc.INFO and USINIT, with their callback types and those of US.BF.
void bindDecode(lua_State* L);
void registerDecodeCallbackTypes(lua_State* L);
// AndroidHelper, AssetBundle and its request, and Texture2D as bundles give it.
void bindBundles(lua_State* L);
void registerBundleCallbackTypes(lua_State* L);

}  // namespace gh::script
