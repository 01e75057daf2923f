// Every text the script host writes to the log or raises to scripts.
#pragma once

#include "platform/Format.h"

namespace gh::lua::msg {

inline constexpr const char* kOffMainThread = "called off the main thread";
inline constexpr const char* kStateClosed = "the script state has been closed";
inline constexpr const char* kReleased = "the script function of this callback has been released";
// Logged by Awake when the client has no host of its own and openMain() has not been called.
inline constexpr const char* kNoMainState = "LuaClient: no main script state is open";
inline constexpr const char* kScriptNotFound = "script '{0}' not found";
// Starts with a line break and tab because require joins the searchers' notes into one message.
// For require "a.b" the name shown is 'a/b', as it was asked of the source.
inline constexpr const char* kModuleNotFound = "\n\tno file '{0}' through the script file loader";
// Here {0} keeps the dotted name the script used, and {1} is either the compile error or the
// exception text from the source.
inline constexpr const char* kModuleFailed = "error loading module '{0}':\n\t{1}";
inline constexpr const char* kNoGlobalFunction = "global function '{0}' not found in the main script state";
// {0} takes the bare message for a ScriptError, because its traceback is handed to the log as a
// separate argument.
inline constexpr const char* kMainFailed = "LuaClient: the main script failed: {0}";
inline constexpr const char* kBadArgument = "bad argument #{0} to '{1}' ({2})";
inline constexpr const char* kExpected = "{0} expected, got {1}";
inline constexpr const char* kNoOverload = "no form of '{0}' takes ({1})";
inline constexpr const char* kOperationFailed = "{0}: {1}";
inline constexpr const char* kDelegateNotRegistered = "Delegate {0} not register";
inline constexpr const char* kDestroyed = "the {0} has been destroyed";
inline constexpr const char* kNoMember = "'{0}' has no member '{1}'";
inline constexpr const char* kReadOnly = "'{0}.{1}' cannot be set";
inline constexpr const char* kIndexOutOfRange = "index {0} is out of range for an array of length {1}";
inline constexpr const char* kWrongResult = "callback result: {0}";

}  // namespace gh::lua::msg

namespace gh::lua {

// Message patterns go through the host's one formatter.
using gh::format;

}  // namespace gh::lua
