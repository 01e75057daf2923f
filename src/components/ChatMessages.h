// Every text the chat bridge writes to the engine log or raises to a
// calling script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gh::chat_msg {

// -- Engine log, info level ----
inline std::string playCompletion(int32_t errorcode) { return "play audio done errorcode:" + std::to_string(errorcode); }
inline std::string getUserInfo(int32_t code, std::string_view userInfo) {
  return "OnGetUserInfo code:" + std::to_string(code) + " userInfo: " + std::string(userInfo);
}
inline std::string queryUserStatus(int32_t code, std::string_view userID, int32_t status) {
  return "OnQueryUserStatus code:" + std::to_string(code) + " userID: " + std::string(userID) +
         " status:" + std::to_string(status);
}

// -- Errors raised to scripts ----
inline std::string unsetField(std::string_view field) {
  return "YmCustomMessage.Write: " + std::string(field) + " is not set";
}
inline constexpr std::string_view NO_WRITER = "YmCustomMessage.getBytes: no writer (call Write first)";
inline std::string notBase64(std::string_view reason) {
  return "YmCustomMessage.Read: the data is not Base64: " + std::string(reason);
}

}  // namespace gh::chat_msg
