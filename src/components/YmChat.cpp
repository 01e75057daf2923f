#include "components/YmChat.h"

#include "components/ChatMessages.h"
#include "platform/Log.h"

namespace gh {

void YmChat::OnLogout() {
  if (logoutCb) logoutCb();
}

void YmChat::OnStartSendAudioMessage(uint64_t iRequestID, int32_t errorcode, const std::string& strText,
                                     const std::string& strAudioPath, int32_t iDuration) {
  if (!beginSendAudioCb) return;
  auto data = std::make_shared<YmStartSendData>();
  data->requestID = iRequestID;
  data->errorcode = errorcode;
  data->strText = strText;
  data->strAudioPath = strAudioPath;
  data->duration = iDuration;
  beginSendAudioCb(std::move(data));
}

void YmChat::OnSendAudioMessageStatus(uint64_t iRequestID, int32_t errorcode, const std::string& /*strText*/,
                                      const std::string& /*strAudioPath*/, int32_t /*iDuration*/,
                                      uint32_t /*sendTime*/, bool /*isForbidRoom*/, int32_t /*reasonType*/,
                                      uint64_t /*forbidEndTime*/) {
  if (sendAudioStatusCb) sendAudioStatusCb(errorcode, iRequestID);
}

void YmChat::OnPlayCompletion(int32_t errorcode, const std::string& /*path*/) {
  Log::log(chat_msg::playCompletion(errorcode));
}

void YmChat::OnGetUserInfo(int32_t code, const std::string& /*userID*/, const std::string& userInfo) {
  Log::log(chat_msg::getUserInfo(code, userInfo));
}

void YmChat::OnQueryUserStatus(int32_t code, const std::string& userID, int32_t status) {
  Log::log(chat_msg::queryUserStatus(code, userID, status));
}

}  // namespace gh
