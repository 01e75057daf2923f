// The voice-chat bridge as scripts see it: the YmChat component (its SDK
// operations, event entry points and nine callback fields), the
// YmStartSendData record and YmCustomMessage with the writer it keeps.
#include "components/YmChat.h"
#include "components/YmCustomMessage.h"
#include "components/YmStartSendData.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

// Makes the chat bridge usable from Lua by tying script names to C++ members. This function
// registers a callback shape whose handler receives one shared YmStartSendData, and bindChat
// builds the class tables: the record first, then the component, then the message class. YmChat
// members are bound by address with no code between, while the message class needs small adapters
// where bytes cross between C++ and Lua. No state is kept here: everything goes into the lua_State
// passed in, so a second state needs both calls again.
void registerChatCallbackTypes(lua_State* L) {
  gh::lua::registerCallbackType<void(std::shared_ptr<YmStartSendData>)>(L, "System.Action_YmStartSendData");
}

namespace {

// Scripts find members by the quoted names, which the compiler cannot check. Changing a string
// breaks the scripts that use it, so YmCancleAudioMessage has to be called, and kept, with exactly
// that spelling.
void bindYmChat(lua_State* L) {
  // Every entry is a plain member pointer, so argument conversion follows the declarations in
  // YmChat: changing a parameter there changes what scripts must pass, without a line changing
  // here.
  gh::lua::ClassBuilder<YmChat>(L, "YmChat")
      .field("loginCb", &YmChat::loginCb)
      .field("logoutCb", &YmChat::logoutCb)
      .field("enterRoomCb", &YmChat::enterRoomCb)
      .field("readySendAudioCb", &YmChat::readySendAudioCb)
      .field("beginSendAudioCb", &YmChat::beginSendAudioCb)
      .field("sendAudioStatusCb", &YmChat::sendAudioStatusCb)
      .field("recvMsgCb", &YmChat::recvMsgCb)
      .field("downAudioCb", &YmChat::downAudioCb)
      .field("playAudioComplete", &YmChat::playAudioComplete)
      .method("YmInit", &YmChat::YmInit)
      .method("YmLoginChat", &YmChat::YmLoginChat)
      .method("YmEnterRoom", &YmChat::YmEnterRoom)
      .method("YmReadySendAudioMsg", &YmChat::YmReadySendAudioMsg)
      .method("YmCancleAudioMessage", &YmChat::YmCancleAudioMessage)
      .method("YmBeginSendAudioMsg", &YmChat::YmBeginSendAudioMsg)
      .method("YmDownloadAudioFile", &YmChat::YmDownloadAudioFile)
      .method("YmStartPlayAudio", &YmChat::YmStartPlayAudio)
      .method("YmStopPlayAudio", &YmChat::YmStopPlayAudio)
      .method("YmSetVolume", &YmChat::YmSetVolume)
      .method("YmLogout", &YmChat::YmLogout)
      .method("OnLogout", &YmChat::OnLogout)
      .method("OnStartSendAudioMessage", &YmChat::OnStartSendAudioMessage)
      .method("OnSendAudioMessageStatus", &YmChat::OnSendAudioMessageStatus)
      .method("OnPlayCompletion", &YmChat::OnPlayCompletion)
      .method("OnGetUserInfo", &YmChat::OnGetUserInfo)
      .method("OnQueryUserStatus", &YmChat::OnQueryUserStatus)
      .method("OnLogin", &YmChat::OnLogin)
      .method("OnQueryHistoryMessage", &YmChat::OnQueryHistoryMessage)
      .method("OnStopAudioSpeechStatus", &YmChat::OnStopAudioSpeechStatus)
      .method("OnRecvMessage", &YmChat::OnRecvMessage)
      .method("OnRecvNewMessage", &YmChat::OnRecvNewMessage)
      .method("OnTranslateTextComplete", &YmChat::OnTranslateTextComplete)
      .method("OnDownload", &YmChat::OnDownload)
      .method("OnDownloadByUrl", &YmChat::OnDownloadByUrl)
      .method("OnGetForbiddenSpeakInfo", &YmChat::OnGetForbiddenSpeakInfo)
      .method("OnJoinRoom", &YmChat::OnJoinRoom)
      .method("OnLeaveRoom", &YmChat::OnLeaveRoom)
      .method("OnUserJoinChatRoom", &YmChat::OnUserJoinChatRoom)
      .method("OnUserLeaveChatRoom", &YmChat::OnUserLeaveChatRoom)
      .method("OnAccusationResultNotify", &YmChat::OnAccusationResultNotify)
      .method("OnGetMicrophoneStatus", &YmChat::OnGetMicrophoneStatus)
      .method("OnGetContact", &YmChat::OnGetContact)
      .method("OnUpdateLocation", &YmChat::OnUpdateLocation)
      .method("OnGetNearbyObjects", &YmChat::OnGetNearbyObjects)
      .method("OnKickOff", &YmChat::OnKickOff)
      .method("OnSendMessageStatus", &YmChat::OnSendMessageStatus)
      .method("OnQueryRoomHistoryMessageFromServer", &YmChat::OnQueryRoomHistoryMessageFromServer)
      .method("OnGetRecognizeSpeechText", &YmChat::OnGetRecognizeSpeechText)
      .method("OnBlockUser", &YmChat::OnBlockUser)
      .method("OnUnBlockAllUser", &YmChat::OnUnBlockAllUser)
      .method("OnGetBlockUsers", &YmChat::OnGetBlockUsers)
      .method("OnRecordVolumeChange", &YmChat::OnRecordVolumeChange)
      .method("OnLeaveAllRooms", &YmChat::OnLeaveAllRooms)
      .method("OnGetRoomMemberCount", &YmChat::OnGetRoomMemberCount)
      .method("OnGetDistance", &YmChat::OnGetDistance);
}

void bindYmCustomMessage(lua_State* L) {
  // The writer is bound before the message class whose bw field hands it out. It gets no
  // constructor and no setter here, so scripts can read its BaseStream but not replace it.
  gh::lua::ClassBuilder<BinaryWriter>(L, "System.IO.BinaryWriter")
      .property("BaseStream", [](BinaryWriter& writer) { return writer.BaseStream(); });
  // getBytes and Read use adapters because bytes change form at the border: makeByteArray turns
  // the outgoing bytes into a byte array for scripts, and incoming data arrives as a std::string,
  // which carries its length, so zero bytes inside a Lua string survive. The Read adapter returns
  // nothing to the script.
  gh::lua::ClassBuilder<YmCustomMessage>(L, "YmCustomMessage")
      .constructor<>()
      .method("Write", &YmCustomMessage::Write)
      .method("getBytes", [](YmCustomMessage& m) { return makeByteArray(m.getBytes()); })
      .method("Read", [](YmCustomMessage& m, std::string data) { m.Read(data); })
      .field("chatChannel", &YmCustomMessage::chatChannel)
      .field("accountId", &YmCustomMessage::accountId)
      .field("sendName", &YmCustomMessage::sendName)
      .field("vipLv", &YmCustomMessage::vipLv)
      .field("guildName", &YmCustomMessage::guildName)
      .field("teamId", &YmCustomMessage::teamId)
      .field("errorState", &YmCustomMessage::errorState)
      .field("bw", &YmCustomMessage::bw);
}

}  // namespace

void bindChat(lua_State* L) {
  // The default constructor lets a script build the record itself and fill in its fields, for
  // example to call a handler by hand.
  gh::lua::ClassBuilder<YmStartSendData>(L, "YmStartSendData")
      .constructor<>()
      .field("requestID", &YmStartSendData::requestID)
      .field("errorcode", &YmStartSendData::errorcode)
      .field("strText", &YmStartSendData::strText)
      .field("strAudioPath", &YmStartSendData::strAudioPath)
      .field("duration", &YmStartSendData::duration);
  bindYmChat(L);
  bindYmCustomMessage(L);
}

}  // namespace gh::script
