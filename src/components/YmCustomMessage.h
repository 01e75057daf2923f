// The game's own encoding of a chat message's sender details: chatChannel
// (1 byte), accountId, sendName (length-prefixed UTF-8), vipLv (1 byte),
// guildName, teamId, in this order with nothing around them; the text form
// is the Base64 of those bytes. The four strings start unset, which is
// distinct from empty.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/BinaryWriter.h"

namespace gh {

class YmCustomMessage {
 public:
  uint8_t chatChannel = 0;
  std::optional<std::string> accountId;
  std::optional<std::string> sendName;
  uint8_t vipLv = 0;
  std::optional<std::string> guildName;
  std::optional<std::string> teamId;
  // Set by a Read that failed after Base64; a later good Read keeps it.
  bool errorState = false;
  // The writer of the last Write, so getBytes can be called again.
  std::shared_ptr<BinaryWriter> bw;

  // Encodes the fields into a new writer kept in bw; the Base64 text.
  // Throws std::invalid_argument, leaving bw as it was, when a string is unset.
  std::string Write();
  // The bytes of the last Write; throws std::logic_error before any Write.
  std::vector<uint8_t> getBytes();
  // Fills the fields from Base64 text. Text that is not Base64 throws
  // Base64Error with every field unchanged; bytes that end early or carry a
  // bad length prefix set errorState, keeping the fields read before.
  void Read(std::string_view data);
};

}  // namespace gh
