// What the voice-chat SDK reports when an audio message starts sending:
// the request, its error code, the recognised text, the recording's path
// and its length in seconds. Plain data; the chat bridge fills it in.
#pragma once

#include <cstdint>
#include <string>

namespace gh {

struct YmStartSendData {
  uint64_t requestID = 0;
  int32_t errorcode = 0;
  std::string strText;
  std::string strAudioPath;
  int32_t duration = 0;
};

}  // namespace gh
