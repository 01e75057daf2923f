#include "components/YmCustomMessage.h"

#include <stdexcept>

#include "components/Base64.h"
#include "components/BinaryReader.h"
#include "components/ChatMessages.h"

namespace gh {

std::string YmCustomMessage::Write() {
  for (const auto& [name, value] : {std::pair{"accountId", &accountId}, std::pair{"sendName", &sendName},
                                    std::pair{"guildName", &guildName}, std::pair{"teamId", &teamId}}) {
    if (!value->has_value()) throw std::invalid_argument(chat_msg::unsetField(name));
  }
  auto writer = std::make_shared<BinaryWriter>(std::make_shared<MemoryStream>());
  writer->Write(chatChannel);
  writer->Write(*accountId);
  writer->Write(*sendName);
  writer->Write(vipLv);
  writer->Write(*guildName);
  writer->Write(*teamId);
  writer->BaseStream()->setPosition(0);
  bw = std::move(writer);
  return encodeBase64(getBytes());
}

std::vector<uint8_t> YmCustomMessage::getBytes() {
  if (!bw) throw std::logic_error(std::string(chat_msg::NO_WRITER));
  MemoryStream& stream = *bw->BaseStream();
  std::vector<uint8_t> bytes = stream.ToArray();
  stream.setPosition(0);
  return bytes;
}

void YmCustomMessage::Read(std::string_view data) {
  std::vector<uint8_t> bytes;
  try {
    bytes = decodeBase64(data);
  } catch (const Base64Error& e) {
    throw Base64Error(chat_msg::notBase64(e.what()));
  }
  BinaryReader reader(bytes);
  try {
    chatChannel = reader.ReadByte();
    accountId = reader.ReadString();
    sendName = reader.ReadString();
    vipLv = reader.ReadByte();
    guildName = reader.ReadString();
    teamId = reader.ReadString();
  } catch (const BinaryReadError&) {
    errorState = true;
  }
}

}  // namespace gh
