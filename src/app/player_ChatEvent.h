// The player's `--chat-event 'NAME JSON-ARGS'`: one event entry point of the
// chat bridge (OnLogout, OnStartSendAudioMessage, ...) with its arguments as
// a JSON array, delivered to the scene's YmChat once the scripts run, the
// way the voice SDK would deliver it. Lets a developer try chat flows
// without the SDK. Name and arguments come as one word, so that the
// command line keeps the array whole.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "components/YmChat.h"
#include "platform/engine/Engine.h"

namespace gh::app {

using ChatEvent = std::function<void(YmChat&)>;

// "OnPlayCompletion [0, \"a\"]" as the name and the arguments ("[]" when
// only a name is given); surrounding spaces do not count.
std::pair<std::string, std::string> splitChatEvent(const std::string& text);

// The event ready to deliver. Throws std::invalid_argument naming the entry
// point and the argument for an unknown name, text that is not a JSON
// array, a wrong argument count or an argument of the wrong type or range.
ChatEvent parseChatEvent(const std::string& name, const std::string& jsonArgs);

// The first live YmChat of the scene (depth first from the roots), or null.
std::shared_ptr<YmChat> findChat(const engine::Engine& engine);

}  // namespace gh::app
