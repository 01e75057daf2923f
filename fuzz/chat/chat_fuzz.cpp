// Reads hostile text through YmCustomMessage.Read twice: the input as it
// came (mostly not Base64), and the Base64 of the input (every byte pattern
// reaching the field reader). Text that is not Base64 must leave every field
// as it was; a read that got through must write back to text that reads to
// the same fields without an error.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "components/Base64.h"
#include "components/YmCustomMessage.h"

namespace {

using gh::YmCustomMessage;
using gh::fuzz::check;

YmCustomMessage previous() {
  YmCustomMessage m;
  m.chatChannel = 7;
  m.accountId = "old-account";
  m.sendName = "old-name";
  m.vipLv = 9;
  m.guildName = "old-guild";
  m.teamId = "old-team";
  return m;
}

bool sameFields(const YmCustomMessage& a, const YmCustomMessage& b) {
  return a.chatChannel == b.chatChannel && a.accountId == b.accountId && a.sendName == b.sendName &&
         a.vipLv == b.vipLv && a.guildName == b.guildName && a.teamId == b.teamId;
}

void readOne(const std::string& text) {
  YmCustomMessage m = previous();
  try {
    m.Read(text);
  } catch (const gh::Base64Error&) {
    check(sameFields(m, previous()) && !m.errorState);
    return;
  }
  if (m.errorState) return;
  YmCustomMessage back;
  back.Read(m.Write());
  check(!back.errorState && sameFields(back, m));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  readOne(std::string(reinterpret_cast<const char*>(data), size));
  readOne(gh::encodeBase64(std::vector<uint8_t>(data, data + size)));
  return 0;
}
