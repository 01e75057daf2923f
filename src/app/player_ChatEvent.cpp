/*
 * Turns an event name and a JSON array into a callable that invokes one YmChat member function
 * with typed arguments. The table in entries() pairs each name with a Maker whose parameter types
 * come from the member function pointer itself. parseChatEvent picks the Maker, which checks and
 * converts the arguments at once, so the returned ChatEvent has nothing left to do but make the
 * call. The target object is found separately by findChat and passed in at delivery.
 */
#include "app/player_ChatEvent.h"

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace gh::app {
namespace {

using Json = nlohmann::json;

// The index is zero-based, the message one-based: index 0 is reported as "argument 1".
[[noreturn]] void badArgument(const std::string& name, size_t index, const std::string& expected) {
  throw std::invalid_argument("--chat-event " + name + ": argument " + std::to_string(index + 1) + " must be " +
                              expected);
}

// Picks the conversion at compile time from the parameter type and never coerces between JSON
// kinds: 1 is refused for a bool and "5" for an integer.
template <class T>
T argument(const Json& value, const std::string& name, size_t index) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) badArgument(name, index, "true or false");
    return value.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    using Limits = std::numeric_limits<T>;
    // JSON keeps non-negative whole numbers unsigned, negative ones signed.
    const bool fits = value.is_number_unsigned()  ? value.get<uint64_t>() <= static_cast<uint64_t>(Limits::max())
                      : value.is_number_integer() ? std::is_signed_v<T> && value.get<int64_t>() >= static_cast<int64_t>(Limits::min())
                                                  : false;
    // For int32_t, 2147483648 is stored unsigned and exceeds the maximum; for an unsigned T, -1
    // fails the is_signed test; 1.0 is stored as floating point and fails too.
    if (!fits)
      badArgument(name, index,
                  "a whole number from " + std::to_string(Limits::min()) + " to " + std::to_string(Limits::max()));
    // Read back through the type it is stored as; the range check above makes the narrowing cast
    // lossless.
    return value.is_number_unsigned() ? static_cast<T>(value.get<uint64_t>()) : static_cast<T>(value.get<int64_t>());
  } else if constexpr (std::is_floating_point_v<T>) {
    // is_number() also covers whole numbers, so 3 is accepted for a floating-point parameter.
    if (!value.is_number() || !std::isfinite(value.get<double>())) badArgument(name, index, "a number");
    return value.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) badArgument(name, index, "a string");
    return value.get<std::string>();
  } else {
    // A YmChat parameter of a type not handled above stops the build here instead of being read as
    // a string array.
    static_assert(std::is_same_v<T, YmChat::Strings>);
    if (!value.is_array()) badArgument(name, index, "an array of strings");
    YmChat::Strings out;
    for (const Json& item : value) {
      // A bad element is reported under the position of the whole array argument, not its own
      // position in the array.
      if (!item.is_string()) badArgument(name, index, "an array of strings");
      out.push_back(item.get<std::string>());
    }
    return out;
  }
}

using Maker = std::function<ChatEvent(const std::string& name, const Json& args)>;

template <class... A, size_t... I>
std::tuple<std::decay_t<A>...> arguments(const std::string& name, const Json& args, std::index_sequence<I...>) {
  // Braced initialisation reads the arguments left to right.
  return std::tuple<std::decay_t<A>...>{argument<std::decay_t<A>>(args[I], name, I)...};
}

// Deducing A from the member pointer means that a new event needs just a line in entries(), with
// no parsing code of its own.
template <class... A>
Maker entry(void (YmChat::*call)(A...)) {
  return [call](const std::string& name, const Json& args) -> ChatEvent {
    // Must come before the conversion: indexing a const JSON array past its end is undefined
    // behaviour.
    if (args.size() != sizeof...(A))
      throw std::invalid_argument("--chat-event " + name + ": takes " + std::to_string(sizeof...(A)) +
                                  " arguments, got " + std::to_string(args.size()));
    // Converted here rather than in the inner lambda, so a wrong argument throws while parsing and
    // not at delivery.
    auto values = arguments<A...>(name, args, std::index_sequence_for<A...>{});
    // Captures copies, so the event outlives the JSON it came from and can be delivered more than
    // once.
    return [call, values](YmChat& chat) {
      std::apply([&](const auto&... v) { (chat.*call)(v...); }, values);
    };
  };
}

const std::map<std::string, Maker>& entries() {
  static const std::map<std::string, Maker> all = {
      {"OnLogout", entry(&YmChat::OnLogout)},
      {"OnStartSendAudioMessage", entry(&YmChat::OnStartSendAudioMessage)},
      {"OnSendAudioMessageStatus", entry(&YmChat::OnSendAudioMessageStatus)},
      {"OnPlayCompletion", entry(&YmChat::OnPlayCompletion)},
      {"OnGetUserInfo", entry(&YmChat::OnGetUserInfo)},
      {"OnQueryUserStatus", entry(&YmChat::OnQueryUserStatus)},
      {"OnLogin", entry(&YmChat::OnLogin)},
      {"OnQueryHistoryMessage", entry(&YmChat::OnQueryHistoryMessage)},
      {"OnStopAudioSpeechStatus", entry(&YmChat::OnStopAudioSpeechStatus)},
      {"OnRecvMessage", entry(&YmChat::OnRecvMessage)},
      {"OnRecvNewMessage", entry(&YmChat::OnRecvNewMessage)},
      {"OnTranslateTextComplete", entry(&YmChat::OnTranslateTextComplete)},
      {"OnDownload", entry(&YmChat::OnDownload)},
      {"OnDownloadByUrl", entry(&YmChat::OnDownloadByUrl)},
      {"OnGetForbiddenSpeakInfo", entry(&YmChat::OnGetForbiddenSpeakInfo)},
      {"OnJoinRoom", entry(&YmChat::OnJoinRoom)},
      {"OnLeaveRoom", entry(&YmChat::OnLeaveRoom)},
      {"OnUserJoinChatRoom", entry(&YmChat::OnUserJoinChatRoom)},
      {"OnUserLeaveChatRoom", entry(&YmChat::OnUserLeaveChatRoom)},
      {"OnAccusationResultNotify", entry(&YmChat::OnAccusationResultNotify)},
      {"OnGetMicrophoneStatus", entry(&YmChat::OnGetMicrophoneStatus)},
      {"OnGetContact", entry(&YmChat::OnGetContact)},
      {"OnUpdateLocation", entry(&YmChat::OnUpdateLocation)},
      {"OnGetNearbyObjects", entry(&YmChat::OnGetNearbyObjects)},
      {"OnKickOff", entry(&YmChat::OnKickOff)},
      {"OnSendMessageStatus", entry(&YmChat::OnSendMessageStatus)},
      {"OnQueryRoomHistoryMessageFromServer", entry(&YmChat::OnQueryRoomHistoryMessageFromServer)},
      {"OnGetRecognizeSpeechText", entry(&YmChat::OnGetRecognizeSpeechText)},
      {"OnBlockUser", entry(&YmChat::OnBlockUser)},
      {"OnUnBlockAllUser", entry(&YmChat::OnUnBlockAllUser)},
      {"OnGetBlockUsers", entry(&YmChat::OnGetBlockUsers)},
      {"OnRecordVolumeChange", entry(&YmChat::OnRecordVolumeChange)},
      {"OnLeaveAllRooms", entry(&YmChat::OnLeaveAllRooms)},
      {"OnGetRoomMemberCount", entry(&YmChat::OnGetRoomMemberCount)},
      {"OnGetDistance", entry(&YmChat::OnGetDistance)},
  };
  return all;
}

// Checks the object itself before its children, in order, and returns null when the whole subtree
// has no YmChat.
std::shared_ptr<YmChat> findIn(const engine::GameObject& object) {
  if (auto chat = object.GetComponent<YmChat>()) return chat;
  for (const auto& child : object.children())
    if (auto chat = findIn(*child)) return chat;
  return nullptr;
}

}  // namespace

// Splits at the first gap only, so spaces inside the array survive: "OnPlayCompletion [0, 1]"
// gives "OnPlayCompletion" and "[0, 1]". Blank text gives an empty name, which parseChatEvent
// rejects as unknown.
std::pair<std::string, std::string> splitChatEvent(const std::string& text) {
  const char* space = " \t\n";
  const size_t start = text.find_first_not_of(space);
  if (start == std::string::npos) return {"", "[]"};
  const size_t end = text.find_first_of(space, start);
  std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Stays npos both when nothing follows the name and when only spaces do; either way the
  // arguments become "[]".
  const size_t args = end == std::string::npos ? std::string::npos : text.find_first_not_of(space, end);
  return {std::move(name), args == std::string::npos ? "[]" : text.substr(args)};
}

// Looks the name up before parsing, so an unknown name is reported even if its arguments are
// malformed too.
ChatEvent parseChatEvent(const std::string& name, const std::string& jsonArgs) {
  const auto it = entries().find(name);
  if (it == entries().end())
    throw std::invalid_argument("--chat-event " + name + ": no such event entry point of YmChat (OnLogout, "
                                "OnStartSendAudioMessage, ...)");
  Json args;
  try {
    args = Json::parse(jsonArgs);
  } catch (const Json::parse_error& e) {
    throw std::invalid_argument("--chat-event " + name + ": the arguments are not JSON (" + e.what() + ")");
  }
  // A scalar also has size() 1, so without this test a bare `5` would pass the count check of a
  // one-argument event.
  if (!args.is_array()) throw std::invalid_argument("--chat-event " + name + ": the arguments must be a JSON array");
  return it->second(name, args);
}

std::shared_ptr<YmChat> findChat(const engine::Engine& engine) {
  for (const auto& root : engine.roots())
    if (auto chat = findIn(*root)) return chat;
  return nullptr;
}

}  // namespace gh::app
