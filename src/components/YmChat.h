// YmChat: the host-side face of the instant-messaging and voice SDK towards
// the scripts. The SDK is not attached on this host: its operations (Ym...)
// do nothing and answer neutrally, and its event entry points (On...) are
// called by scripts or by the player's --chat-event. Main thread only;
// callbacks run inside the entry point that triggers them, and an unset
// callback field is skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/YmStartSendData.h"
#include "platform/Callback.h"
#include "platform/engine/Component.h"

namespace gh {

class YmChat : public engine::Component {
 public:
  using Strings = std::vector<std::string>;

  std::string typeName() const override { return "YmChat"; }

  // -- Callback fields (only logoutCb, beginSendAudioCb and sendAudioStatusCb
  // are ever called on this host) ----
  Callback<void(int32_t, std::string)> loginCb;
  Callback<void()> logoutCb;
  Callback<void(int32_t, std::string)> enterRoomCb;
  Callback<void(int32_t, uint64_t)> readySendAudioCb;
  Callback<void(std::shared_ptr<YmStartSendData>)> beginSendAudioCb;
  Callback<void(int32_t, uint64_t)> sendAudioStatusCb;
  Callback<void(uint64_t, std::string, std::string, int32_t)> recvMsgCb;
  Callback<void(int32_t, uint64_t, std::string)> downAudioCb;
  Callback<void()> playAudioComplete;

  // -- SDK-facing operations: nothing to do without the SDK ----
  void YmInit(const std::string& /*appKey*/, const std::string& /*strSecrect*/) {}
  void YmLoginChat(const std::string& /*account*/, const std::string& /*password*/) {}
  void YmEnterRoom(const std::string& /*roomId*/) {}
  void YmReadySendAudioMsg(const std::string& /*recvId*/, int32_t /*chatType*/) {}
  void YmCancleAudioMessage() {}
  int32_t YmBeginSendAudioMsg(const std::string& /*param*/) { return 0; }
  int32_t YmDownloadAudioFile(uint64_t /*iRequestID*/, const std::string& /*strSavePath*/) { return 0; }
  void YmStartPlayAudio(const std::string& /*audioPath*/) {}
  void YmStopPlayAudio() {}
  void YmSetVolume(float /*volume*/) {}
  void YmLogout() {}

  // -- Event entry points that forward or log ----
  void OnLogout();
  void OnStartSendAudioMessage(uint64_t iRequestID, int32_t errorcode, const std::string& strText,
                               const std::string& strAudioPath, int32_t iDuration);
  // Passes (errorcode, iRequestID); the other arguments are not used.
  void OnSendAudioMessageStatus(uint64_t iRequestID, int32_t errorcode, const std::string& strText,
                                const std::string& strAudioPath, int32_t iDuration, uint32_t sendTime,
                                bool isForbidRoom, int32_t reasonType, uint64_t forbidEndTime);
  void OnPlayCompletion(int32_t errorcode, const std::string& path);
  void OnGetUserInfo(int32_t code, const std::string& userID, const std::string& userInfo);
  void OnQueryUserStatus(int32_t code, const std::string& userID, int32_t status);

  // -- Event entry points with nothing to do on this host ----
  void OnLogin(int32_t, const std::string&) {}
  void OnQueryHistoryMessage(int32_t, const std::string&, int32_t, const Strings&) {}
  void OnStopAudioSpeechStatus(int32_t, uint64_t, const std::string&, int32_t, int32_t, const std::string&,
                               const std::string&) {}
  void OnRecvMessage(int32_t) {}
  void OnRecvNewMessage(int32_t, const std::string&) {}
  void OnTranslateTextComplete(int32_t, uint32_t, const std::string&, int32_t) {}
  void OnDownload(int32_t, const std::string&, const std::string&) {}
  void OnDownloadByUrl(int32_t, const std::string&, const std::string&) {}
  void OnGetForbiddenSpeakInfo(int32_t, const Strings&) {}
  void OnJoinRoom(int32_t, const std::string&) {}
  void OnLeaveRoom(int32_t, const std::string&) {}
  void OnUserJoinChatRoom(const std::string&, const std::string&) {}
  void OnUserLeaveChatRoom(const std::string&, const std::string&) {}
  void OnAccusationResultNotify(int32_t, const std::string&, uint32_t) {}
  void OnGetMicrophoneStatus(int32_t) {}
  void OnGetContact(const Strings&) {}
  void OnUpdateLocation(int32_t, int32_t) {}
  void OnGetNearbyObjects(int32_t, const Strings&, uint32_t, uint32_t) {}
  void OnKickOff() {}
  void OnSendMessageStatus(uint64_t, int32_t, uint32_t, bool, int32_t, uint64_t) {}
  void OnQueryRoomHistoryMessageFromServer(int32_t, const std::string&, int32_t, const Strings&) {}
  void OnGetRecognizeSpeechText(uint64_t, int32_t, const std::string&) {}
  void OnBlockUser(int32_t, const std::string&, bool) {}
  void OnUnBlockAllUser(int32_t) {}
  void OnGetBlockUsers(int32_t, const Strings&) {}
  void OnRecordVolumeChange(float) {}
  void OnLeaveAllRooms(int32_t) {}
  void OnGetRoomMemberCount(int32_t, const std::string&, uint32_t) {}
  void OnGetDistance(int32_t, const std::string&, uint32_t) {}
};

}  // namespace gh
